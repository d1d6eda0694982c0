#include "app/tray_icon.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include "app/main_wnd.h"
#include "app/product.h"
#include "platform/log.h"
#include "ui/float_wnd_host.h"
#include "ui/record_area.h"
#include "ui/setting_area.h"

namespace orvane {

namespace {

// The pictures are drawn at this size; trays scale them to their own (22 to 48 pixels).
constexpr int kPictureSize = 64;
const QColor kRecordRed(0xE1, 0x1D, 0x48);
const QColor kPausedGrey(0x6B, 0x72, 0x80);

}  // namespace

CTrayIcon::CTrayIcon(CMainWnd& window) : window_(window), base_(window.windowIcon()) {
    menu_ = new QMenu();
    show_ = menu_->addAction(QCoreApplication::translate("tray", "显示主窗口"), &window_,
                             [this] { window_.BringForward(); });
    // Their texts follow the state (Update).
    startStop_ = menu_->addAction(QString(), this, [this] { StartStop(); });
    pauseContinue_ = menu_->addAction(QString(), this, [this] { PauseContinue(); });
    menu_->addSeparator();
    menu_->addAction(QCoreApplication::translate("tray", "退出"), &window_,
                     [this] { window_.Quit("the tray's menu"); });
    // The state may have moved on since the last update (a countdown ended): the menu is
    // read again just before it opens.
    connect(menu_, &QMenu::aboutToShow, this, &CTrayIcon::Update);

    icon_ = new QSystemTrayIcon(this);
    icon_->setContextMenu(menu_);
    icon_->setIcon(Picture(look_, base_));
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
                    window_.BringForward();
            });
    window_.installEventFilter(this);
    // Once the start-up has shown the window or left it hidden: no icon that flashes by.
    QMetaObject::invokeMethod(this, &CTrayIcon::Update, Qt::QueuedConnection);
}

CTrayIcon::~CTrayIcon() {
    window_.removeEventFilter(this);
    // The icon first: it refers to the menu.
    delete icon_;
    delete menu_;
}

QIcon CTrayIcon::Picture(Look look, const QIcon& base) {
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Drawn to the full size: an icon paints its pixmaps no larger than they are, and the
    // logo may be smaller.
    painter.drawPixmap(image.rect(), base.pixmap(image.size()));
    if (look != Look::kIdle) {
        // A badge at the bottom right, large enough to read at 22 pixels: a red dot while
        // recording, two bars on grey while paused; the white ring keeps it apart from the
        // logo under it.
        const QPointF centre(kPictureSize * 0.72, kPictureSize * 0.72);
        const qreal radius = kPictureSize * 0.27;
        painter.setPen(QPen(Qt::white, kPictureSize / 16.0));
        painter.setBrush(look == Look::kRecording ? kRecordRed : kPausedGrey);
        painter.drawEllipse(centre, radius, radius);
        if (look == Look::kPaused) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            const qreal barWidth = radius * 0.3;
            const qreal barHeight = radius;
            for (const qreal dx : {-radius * 0.4, radius * 0.4}) {
                painter.drawRect(QRectF(centre.x() + dx - barWidth / 2, centre.y() - barHeight / 2,
                                        barWidth, barHeight));
            }
        }
    }
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

void CTrayIcon::Update() {
    const CRecordArea* area = CRecordArea::Instance();
    const CSettingArea* settings = CSettingArea::Instance();
    const int state = area ? area->State() : 0;
    // A start counts down (or prepares) with the state still idle and the window disabled.
    const bool starting = state == 0 && window_.Manager().IsWindowDisabled();
    const bool closeToHide = settings != nullptr && settings->CloseToHide();
    const bool wanted = !window_.isVisible() && (closeToHide || state != 0 || starting);

    const Look look = state == 1 ? Look::kRecording : state == 2 ? Look::kPaused : Look::kIdle;
    if (look != look_) {
        look_ = look;
        icon_->setIcon(Picture(look_, base_));
    }
    const QString status =
        starting                   ? QCoreApplication::translate("tray", "即将开始录制")
        : look == Look::kRecording ? QCoreApplication::translate("tray", "正在录制")
        : look == Look::kPaused    ? QCoreApplication::translate("tray", "录制已暂停")
                                   : QCoreApplication::translate("tray", "未在录制");
    icon_->setToolTip(QString::fromUtf8(kProductTitle) + QLatin1Char('\n') + status);

    // What the window's own buttons allow: nothing while a start counts down.
    show_->setEnabled(!starting);
    startStop_->setText(state == 0 ? QCoreApplication::translate("tray", "开始录制")
                                   : QCoreApplication::translate("tray", "停止录制"));
    startStop_->setEnabled(!starting && area != nullptr && area->CanStart());
    pauseContinue_->setText(state == 2 ? QCoreApplication::translate("tray", "继续录制")
                                       : QCoreApplication::translate("tray", "暂停录制"));
    pauseContinue_->setEnabled(state != 0);

    if (wanted == icon_->isVisible())
        return;
    if (wanted && !QSystemTrayIcon::isSystemTrayAvailable() && !toldNoTray_) {
        toldNoTray_ = true;
        Log(LogLevel::Info,
            "tray: the desktop has no system tray; the show/hide hot key or a "
            "second start brings the window back");
    }
    icon_->setVisible(wanted);
    Log(LogLevel::Info, "tray: icon %s", wanted ? "shown" : "hidden");
}

void CTrayIcon::StartStop() {
    // The floating bar's way: a click on the window's own button, with the window's checks.
    if (CRecordArea* area = CRecordArea::Instance())
        area->OnFloatAction(FloatAction::kStartStop);
}

void CTrayIcon::PauseContinue() {
    if (CRecordArea* area = CRecordArea::Instance())
        area->OnFloatAction(FloatAction::kPauseContinue);
}

bool CTrayIcon::eventFilter(QObject* watched, QEvent* event) {
    // Later, not now: the window's visibility is settled once its show or hide event is over.
    if (watched == &window_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        QMetaObject::invokeMethod(this, &CTrayIcon::Update, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

}  // namespace orvane
