#include "toolkit/window_wnd.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>

#include "toolkit/button_ui.h"
#include "toolkit/control_ui.h"
#include "toolkit/dialog_builder.h"

namespace orvane {

CWindowWnd::CWindowWnd(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
    manager_.Init(this);
}

CWindowWnd::~CWindowWnd() {
    // The tree goes before the manager it refers to.
    delete manager_.GetRoot();
}

CControlUI* CWindowWnd::BuildSkin(const QString& layout, IDialogBuilderCallback* callback) {
    CControlUI* root = CDialogBuilder::Create(layout, callback, &manager_);
    if (root == nullptr)
        return nullptr;
    root->setParent(this);
    manager_.AttachDialog(root);
    if (manager_.IsLayered()) {
        // Qt gives such a window an ARGB visual; this must be set before the native window
        // exists, which it does not until the window is first shown.
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    const QSize size = manager_.GetInitSize();
    if (size.isValid() && !size.isEmpty())
        setFixedSize(size);
    root->SetItemRect(rect());
    root->setVisible(root->IsVisible());
    return root;
}

void CWindowWnd::CenterOnWorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect work = screen->availableGeometry();
    move(work.left() + (work.width() - width()) / 2, work.top() + (work.height() - height()) / 2);
}

CWindowWnd::HitTest CWindowWnd::HitTestAt(const QPoint& point) const {
    const QMargins caption = manager_.GetCaptionRect();
    const bool inCaption = point.x() >= caption.left() && point.x() < width() - caption.right() &&
                           point.y() >= caption.top() && point.y() < caption.bottom();
    if (!inCaption)
        return HitTest::kClient;
    CControlUI* control = manager_.FindControl(point);
    if (control == nullptr || dynamic_cast<CButtonUI*>(control) != nullptr)
        return HitTest::kClient;
    return HitTest::kCaption;
}

void CWindowWnd::CloseOnDeactivation() {
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive && isVisible())
                    close();
            });
}

void CWindowWnd::ShowSystemMenu(const QPoint& globalPos) {
    QMenu menu(this);
    QAction* minimise = menu.addAction(QCoreApplication::translate("CWindowWnd", "最小化"));
    menu.addSeparator();
    QAction* close = menu.addAction(QCoreApplication::translate("CWindowWnd", "关闭"));
    QAction* chosen = menu.exec(globalPos);
    if (chosen == minimise)
        showMinimized();
    else if (chosen == close)
        this->close();
}

void CWindowWnd::UpdateLayeredShape() {
    CControlUI* root = manager_.GetRoot();
    if (!manager_.IsLayered() || root == nullptr || size().isEmpty())
        return;
    // Per-pixel alpha alone shows black where the skin is transparent when no compositor
    // runs; a shape of the drawn pixels shows the desktop there with or without one, and
    // with one the alpha of the edges still blends.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    root->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QRegion shape;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width();) {
            while (x < image.width() && qAlpha(line[x]) == 0)
                ++x;
            const int start = x;
            while (x < image.width() && qAlpha(line[x]) != 0)
                ++x;
            if (x > start)
                shape += QRect(start, y, x - start, 1);
        }
    }
    setMask(shape);
}

void CWindowWnd::resizeEvent(QResizeEvent*) {
    if (CControlUI* root = manager_.GetRoot())
        root->SetItemRect(rect());
    UpdateLayeredShape();
}

void CWindowWnd::showEvent(QShowEvent*) {
    UpdateLayeredShape();
}

void CWindowWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    switch (HitTestAt(event->position().toPoint())) {
        case HitTest::kCaption:
            // Moved by hand rather than by the window manager, so the drag behaves the same
            // with any window manager and with none.
            dragging_ = true;
            dragStartGlobal_ = event->globalPosition().toPoint();
            dragStartPos_ = pos();
            event->accept();
            return;
        case HitTest::kSysMenu:
            event->accept();
            ShowSystemMenu(mapToGlobal(QPoint(0, manager_.GetCaptionRect().bottom())));
            return;
        case HitTest::kClient:
            event->ignore();
            return;
    }
}

void CWindowWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        event->ignore();
        return;
    }
    move(DragTarget(dragStartPos_ + event->globalPosition().toPoint() - dragStartGlobal_));
    event->accept();
}

void CWindowWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        event->accept();
        return;
    }
    event->ignore();
}

}  // namespace orvane
