/*
 * Keeps the button, the open list and the stored setting in step with the monitors attached.
 * Everything works from monitors_, which the constructor fills and Refresh replaces whenever a
 * screen signal arrives; Choice resolves the stored name against it each time it is called. A
 * click on the button goes to OpenList, a click on a row to Choose, which stores the value,
 * relabels the button and calls changed_. Both Refresh and the closing after a choice are queued
 * on the event loop, so monitors_ may lag a signal by one turn.
 */
#include "ui/screen_chooser.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "platform/log.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "toolkit/button_ui.h"
#include "toolkit/notify.h"
#include "toolkit/paint_manager_ui.h"
#include "toolkit/vertical_layout_ui.h"
#include "ui/desktop_monitors.h"
#include "ui/pop_list_wnd.h"

namespace orvane {

namespace {

// Gives both the height of a row and, in OpenList, the height of the whole list.
constexpr int kRowHeight = 28;

QString SizeText(const ScreenRect& r) {
    return QStringLiteral("%1 × %2").arg(r.width).arg(r.height);
}

}  // namespace

// The name kAllMonitors is a reserved value, not a monitor's name, so it gets translated words
// instead of being shown as it is.
QString ScreenChoiceLabel(const ScreenChoice& choice) {
    if (choice.name == settings::kAllMonitors) {
        return QCoreApplication::translate("CScreenChooser", "所有显示器  %1")
            .arg(SizeText(choice.rect));
    }
    return QStringLiteral("%1  %2").arg(QString::fromStdString(choice.name), SizeText(choice.rect));
}

// The button and the store are kept by pointer and reference and must stay alive while this object
// uses them. changed_ is not called from here; the owner reads the first state itself through
// Choice().
CScreenChooser::CScreenChooser(CButtonUI* button, SettingsStore& store,
                               std::function<void()> changed)
    : button_(button), store_(store), changed_(std::move(changed)) {
    button_->SetToolTip(QCoreApplication::translate("CScreenChooser", "全屏录制的显示器"));
    button_->AddNotifyDelegate([this](TNotifyUI& msg) {
        if (msg.sType == notify::kClick && msg.pSender == button_)
            OpenList();
    });
    auto* app = static_cast<QGuiApplication*>(QCoreApplication::instance());
    // A new screen has no geometryChanged connection yet, so it is watched before the refresh; the
    // two signals below need only the refresh.
    connect(app, &QGuiApplication::screenAdded, this, [this] {
        WatchScreens();
        Refresh();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this] { Refresh(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { Refresh(); });
    WatchScreens();
    // Must be filled before Choice(), which resolves the stored name against it.
    monitors_ = DesktopMonitors();
    button_->SetText(ScreenChoiceLabel(Choice()));
    button_->SetVisible(monitors_.size() > 1);
}

CScreenChooser::~CScreenChooser() = default;

void CScreenChooser::WatchScreens() {
    for (QScreen* screen : QGuiApplication::screens()) {
        // One connection per screen however often this runs.
        disconnect(screen, &QScreen::geometryChanged, this, nullptr);
        connect(screen, &QScreen::geometryChanged, this, [this] { Refresh(); });
    }
}

// missingLogged_ keeps the warning from repeating. With DP-2 stored and unplugged, the first call
// logs and later ones stay quiet; once DP-2 is back the name is cleared, so unplugging it again
// logs again.
ScreenChoice CScreenChooser::Choice() {
    const std::string stored = settings::ReadDesktopScreen(store_);
    const ScreenChoice choice = ResolveScreenChoice(stored, monitors_);
    if (choice.storedMissing && missingLogged_ != stored) {
        missingLogged_ = stored;
        Log(LogLevel::Warning, "screen: the stored monitor %s is not there; full screen records %s",
            stored.c_str(), ScreenChoiceWords(choice).c_str());
    } else if (!choice.storedMissing) {
        missingLogged_.clear();
    }
    return choice;
}

// Naming this object as the context drops the queued call if the chooser is destroyed first.
// changed_ runs on each refresh, without comparing the old choice with the new.
void CScreenChooser::Refresh() {
    // A screen that is going away is still listed while its removal is announced.
    QMetaObject::invokeMethod(
        this,
        [this] {
            monitors_ = DesktopMonitors();
            if (monitors_.size() < 2)
                ClosePopup();
            button_->SetText(ScreenChoiceLabel(Choice()));
            button_->SetVisible(monitors_.size() > 1);
            if (changed_)
                changed_();
        },
        Qt::QueuedConnection);
}

// Visibility depends on the number of monitors alone. An open list is closed because its rows
// would still reach Choose, which does not ask whether the button is enabled.
void CScreenChooser::SetEnabled(bool enabled) {
    button_->SetEnabled(enabled);
    if (!enabled)
        ClosePopup();
}

// Destroys the list at once, so it must not run while one of the list's own rows is delivering a
// click.
void CScreenChooser::ClosePopup() {
    popup_.reset();
}

void CScreenChooser::OpenList() {
    ClosePopup();
    if (monitors_.size() < 2)
        return;
    CPaintManagerUI* manager = button_->GetManager();
    if (manager == nullptr)
        return;
    const ScreenChoice current = Choice();
    std::vector<std::pair<std::string, QString>> rows;
    for (const ScreenMonitor& m : monitors_) {
        QString text =
            QStringLiteral("%1  %2").arg(QString::fromStdString(m.name), SizeText(m.rect));
        if (m.primary)
            text += QCoreApplication::translate("CScreenChooser", "（主显示器）");
        rows.emplace_back(m.name, text);
    }
    rows.emplace_back(settings::kAllMonitors,
                      QCoreApplication::translate("CScreenChooser", "所有显示器  %1")
                          .arg(SizeText(MonitorsBounds(monitors_))));
    // Held locally until it is complete: when Show fails, popup_ stays null and nothing is left
    // half open.
    auto popup = std::make_unique<CPopListWnd>();
    // With two monitors there are three rows, so the height is 3 * 28 + 4 = 88.
    const int width = std::max(button_->GetFixedWidth(), 220);
    if (!popup->Show(button_, {},
                     QStringLiteral(R"(inset="1, 1, 1, 1" bordersize="1" bordercolor="#FFD1D5DB")"
                                    R"( bkcolor="#FFFFFFFF")"),
                     width, kRowHeight * int(rows.size()) + 4)) {
        return;
    }
    const QString defaults = manager->GetDefaultAttributeList(QStringLiteral("Button"));
    for (const auto& [value, text] : rows) {
        auto* row = new CButtonUI;
        if (!defaults.isEmpty())
            row->ApplyAttributeList(defaults);
        row->SetFixedHeight(kRowHeight);
        row->ApplyAttributeList(
            uR"(textcolor="#FF374151" hottextcolor="#FF2563EB" hotbkcolor="#FFF3F4F6")"
            uR"( align="left" valign="vcenter" textpadding="10,0,6,0")");
        row->SetText(text);
        // Applied last because it sets textcolor again, over the colour every row has just been
        // given.
        if (value == current.name)
            row->ApplyAttributeList(uR"(textcolor="#FF2563EB" bkcolor="#FFEFF6FF")");
        // The delegate outlives this call and the rows vector, so it needs its own copy of the
        // value.
        const std::string chosen = value;
        row->AddNotifyDelegate([this, chosen](TNotifyUI& msg) {
            if (msg.sType == notify::kClick)
                Choose(chosen);
        });
        popup->Layout()->Add(row);
    }
    popup->show();
    popup_ = std::move(popup);
}

// `value` refers to the string held by the clicked row's delegate, one more reason for the list to
// outlive this call.
void CScreenChooser::Choose(const std::string& value) {
    // Closed later: the click that chose is still being delivered inside the list.
    QMetaObject::invokeMethod(
        this, [this] { ClosePopup(); }, Qt::QueuedConnection);
    // The primary monitor is stored as no choice, so that it follows the desktop's primary.
    const ScreenMonitor* primary = nullptr;
    for (const ScreenMonitor& m : monitors_)
        if (m.primary)
            primary = &m;
    // With DP-1 as primary, choosing DP-1 stores an empty string and choosing HDMI-1 stores
    // "HDMI-1". When no monitor is marked primary, the name itself is stored.
    const std::string stored = primary && primary->name == value ? std::string() : value;
    // An unchanged choice is not written again, though the log line and changed_ below still
    // follow.
    if (settings::ReadDesktopScreen(store_) != stored)
        store_.WriteString(settings::kDesktopScreen, stored);
    Log(LogLevel::Info, "screen: full screen records %s",
        ScreenChoiceWords(ResolveScreenChoice(stored, monitors_)).c_str());
    button_->SetText(ScreenChoiceLabel(Choice()));
    if (changed_)
        changed_();
}

}  // namespace orvane
