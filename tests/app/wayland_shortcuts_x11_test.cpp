// Hot keys on a Wayland desktop that offers the global-shortcuts portal: the real portal front
// end, with the tests' own backend (tests/support/wayland/shortcuts_backend.py) playing the
// desktop that decides the keys and presses them. The four actions are bound at start with their
// ids, descriptions and the stored keys as wishes; each action runs when the desktop presses it,
// with the window's state checks; the keys the desktop gives are what the settings page and the
// tooltips show (pictures in both languages); a key changed in the page is bound again; a portal
// that goes away leaves the window without hot keys, and saying so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTranslator>

#include "app/left_tab_bar.h"
#include "app/ui_language.h"
#include "settings/settings_table.h"
#include "tests/app/wayland_window_test.h"
#include "tests/support/media_file.h"
#include "toolkit/button_ui.h"
#include "toolkit/combo_ui.h"
#include "toolkit/option_ui.h"
#include "ui/count_down_wnd.h"
#include "ui/float_wnd.h"

namespace orvane {
namespace {

constexpr int kTimeoutMs = test::WaylandWindowTest::kTimeoutMs;
constexpr uint32_t kAlt = 1, kCtrl = 2, kShift = 4;

QJsonObject BackendRecord(const test::WaylandDesktop& desktop) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(desktop.ShortcutsRecord())).object();
}

class WaylandShortcuts : public test::WaylandWindowTest {
  protected:
    void StartWithShortcuts(const std::string& assign = {}) {
        test::ChildProcess::Environment env{{"ORVANE_SHORTCUTS_BACKEND", "1"}};
        if (!assign.empty())
            env.emplace_back("ORVANE_SHORTCUTS_ASSIGN", assign);
        StartDesktop(env);
    }
    // The binds the desktop received, once there are `count`.
    QJsonArray WaitForBinds(int count) {
        QJsonArray binds;
        test::WaitFor(
            [&] {
                binds = BackendRecord(*desktop_)["binds"].toArray();
                return binds.size() >= count;
            },
            kTimeoutMs);
        return binds;
    }
    bool CountDownShown() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (dynamic_cast<CCountDownWnd*>(widget) != nullptr && widget->isVisible())
                return true;
        }
        return false;
    }
    template <typename T>
    T* Control(const char* name) {
        return dynamic_cast<T*>(window_->Manager().FindControl(QString::fromUtf8(name)));
    }
};

TEST_F(WaylandShortcuts, TheActionsAreBoundAtStartAndRunWhenTheDesktopPressesThem) {
    ASSERT_NO_FATAL_FAILURE(StartWithShortcuts());
    ASSERT_TRUE(desktop_->SetBackground("#00ff00"));
    // Keys with and without modifiers, of every kind the page offers.
    StoreDword(settings::HotKeyName(settings::kHotKeyStartStop), 0x76000000 | kCtrl | kAlt);
    StoreDword(settings::HotKeyName(settings::kHotKeyPauseContinue), 0x77000000);
    StoreDword(settings::HotKeyName(settings::kHotKeySelectRegion), 0x52000000 | kShift);
    StoreDword(settings::HotKeyName(settings::kHotKeyShowHide), 0x39000000 | kCtrl);
    StoreDword(settings::CountDown().name, 1);
    StoreDword(settings::CountDownVal().name, 3);
    Open(0);

    struct Bound {
        const char* id;
        const char* description;
        const char* trigger;
    };
    const Bound expected[] = {{"start-stop", "开始/停止录制", "CTRL+ALT+F7"},
                              {"pause-continue", "暂停/继续录制", "F8"},
                              {"select-region", "选择屏幕录制区域", "SHIFT+r"},
                              {"show-hide", "显示/隐藏主窗口", "CTRL+9"}};
    const QJsonArray binds = WaitForBinds(1);
    ASSERT_EQ(binds.size(), 1) << desktop_->ShortcutsRecord();
    const QJsonArray shortcuts = binds[0].toObject()["shortcuts"].toArray();
    ASSERT_EQ(shortcuts.size(), 4) << desktop_->ShortcutsRecord();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].id);
        const QJsonObject shortcut = shortcuts[i].toObject();
        EXPECT_EQ(shortcut["id"].toString(), QString::fromUtf8(expected[i].id));
        EXPECT_EQ(shortcut["description"].toString(), QString::fromUtf8(expected[i].description));
        EXPECT_EQ(shortcut["preferred_trigger"].toString(), QString::fromUtf8(expected[i].trigger));
    }

    // Pause means nothing while nothing records.
    ASSERT_TRUE(desktop_->PressShortcut("pause-continue"));
    QTest::qWait(500);
    EXPECT_EQ(Area()->State(), 0);
    EXPECT_FALSE(Area()->Busy());

    // Start: the countdown, during which start/stop is not taken, then the recording and its bar.
    const size_t files = Files().size();
    ASSERT_TRUE(desktop_->PressShortcut("start-stop"));
    ASSERT_TRUE(test::WaitFor([&] { return CountDownShown(); }, kTimeoutMs));
    ASSERT_TRUE(desktop_->PressShortcut("start-stop"));
    ASSERT_TRUE(WaitForState(1));
    ASSERT_TRUE(test::WaitFor(
        [&] { return Area()->FloatWindow() && Area()->FloatWindow()->isVisible(); }, kTimeoutMs));
    QTest::qWait(300);
    ASSERT_TRUE(desktop_->SetBackground("#000080"));
    QTest::qWait(800);
    EXPECT_EQ(Area()->State(), 1) << "start/stop during the countdown must not stop it";

    ASSERT_TRUE(desktop_->PressShortcut("pause-continue"));
    ASSERT_TRUE(WaitForState(2));
    ASSERT_TRUE(desktop_->PressShortcut("pause-continue"));
    ASSERT_TRUE(WaitForState(1));
    ASSERT_TRUE(desktop_->SetBackground("#0000ff"));
    // Long enough for the desktop's new picture to reach the recording on a loaded machine.
    QTest::qWait(2500);
    ASSERT_TRUE(desktop_->PressShortcut("start-stop"));
    ASSERT_TRUE(WaitForState(0));
    ASSERT_TRUE(test::WaitFor([&] { return Files().size() == files + 1; }, kTimeoutMs));
    const std::string file = Files().back();
    ASSERT_TRUE(test::WaitFor([&] { return test::IsFinishedRecording(file); }, kTimeoutMs));
    // The recording went on after the continue: its pictures reach past the 3.6 s recorded
    // before the stop (pause excluded), and show the desktop as it was painted during it.
    // (Whether the headless desktop's last repaint reaches the portal before the stop is the
    // desktop's timing, which the Wayland recording tests cover.)
    const test::MediaSummary media = test::ReadMediaFile(file);
    ASSERT_TRUE(media.opened) << media.error;
    double videoEnd = 0;
    for (const test::StreamSummary& stream : media.streams) {
        if (stream.isVideo)
            videoEnd = stream.endSeconds;
    }
    EXPECT_GT(videoEnd, 3.3);
    const std::optional<test::DecodedPicture> picture = test::DecodeLastPicture(file);
    ASSERT_TRUE(picture);
    const test::DecodedPicture& last = *picture;
    const uint32_t shown = last.Rgb(last.width / 2, last.height / 2);
    EXPECT_TRUE(test::ColorsClose(shown, 0x0000ff) || test::ColorsClose(shown, 0x000080))
        << std::hex << shown;

    // Show/hide, both ways.
    ASSERT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, kTimeoutMs));
    ASSERT_TRUE(desktop_->PressShortcut("show-hide"));
    ASSERT_TRUE(test::WaitFor([&] { return !window_->isVisible(); }, kTimeoutMs));
    ASSERT_TRUE(desktop_->PressShortcut("show-hide"));
    ASSERT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, kTimeoutMs));

    // Region, which means something once a region is chosen: the selection opens again; a
    // click takes the whole screen and closes it.
    ASSERT_NE(OpenSelection(), nullptr);
    test::DragPointer({800, 500}, {1119, 739});
    ASSERT_TRUE(WaitSelectionClosed());
    ASSERT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, kTimeoutMs));
    ASSERT_EQ(RegionKind(), QStringLiteral("区域"));
    ASSERT_TRUE(desktop_->PressShortcut("select-region"));
    ASSERT_TRUE(test::WaitFor(
        [&] { return Area()->SelectionWindow() && Area()->SelectionWindow()->isVisible(); },
        kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Area()->SelectionWindow()));
    test::ClickAt({500, 700});
    ASSERT_TRUE(WaitSelectionClosed());
    ASSERT_TRUE(test::WaitFor([&] { return RegionKind() == QStringLiteral("全屏"); }, kTimeoutMs));

    // The session ends with the window.
    const QString session = binds[0].toObject()["session"].toString();
    Close();
    EXPECT_TRUE(test::WaitFor(
        [&] { return BackendRecord(*desktop_)["closed"].toArray().contains(session); }, kTimeoutMs))
        << desktop_->ShortcutsRecord();
}

struct Language {
    UiLanguage language;
    const char* name;
    const char* desktopKey;  // the settings page's line, with %1 for the key
    const char* tooltip;     // the tooltips' line, with %1
};
const Language kLanguages[] = {
    {UiLanguage::kChinese, "zh", "桌面分配：%1", "热键: %1"},
    {UiLanguage::kEnglish, "en", "Set by the desktop: %1", "Hot key: %1"}};

class WaylandShortcutKeys : public WaylandShortcuts, public testing::WithParamInterface<Language> {
  protected:
    void SetUp() override {
        WaylandShortcuts::SetUp();
        ASSERT_TRUE(InstallUiLanguage(GetParam().language, translator_));
    }
    void TearDown() override {
        WaylandShortcuts::TearDown();
        QCoreApplication::removeTranslator(&translator_);
    }
    QString DesktopKeyLine(const char* key) {
        return QString::fromUtf8(GetParam().desktopKey).arg(QString::fromUtf8(key));
    }
    QString TooltipLine(const char* key) {
        return QString::fromUtf8(GetParam().tooltip).arg(QString::fromUtf8(key));
    }
    // Picks an action in the page as the user does, and returns the page's line for its key.
    QString ShownForAction(const char* option) {
        test::ClickAt(CentreOf(Control<COptionUI>(option)));
        test::WaitFor([&] { return Control<COptionUI>(option)->IsSelected(); }, kTimeoutMs);
        QTest::qWait(100);
        return Control<CControlUI>("hotkey_desktop_key")->GetText();
    }
    QTranslator translator_;
};

TEST_P(WaylandShortcutKeys, ThePageAndTheTooltipsShowTheKeysTheDesktopGave) {
    ASSERT_NO_FATAL_FAILURE(StartWithShortcuts("start-stop=CTRL+SHIFT+r;show-hide=LOGO+F12"));
    Open(0);
    CLeftTabBar::Instance()->Select(test::kSettingsTab);
    CControlUI* desktopKey = Control<CControlUI>("hotkey_desktop_key");
    ASSERT_NE(desktopKey, nullptr);
    // The bind's answer: other keys than the ones stored (F7, F9), and the stored ones where
    // the desktop took the wish (F8, F6).
    ASSERT_TRUE(test::WaitFor(
        [&] {
            return desktopKey->isVisible() &&
                   desktopKey->GetText() == DesktopKeyLine("Ctrl+Shift+R");
        },
        kTimeoutMs))
        << desktopKey->GetText().toStdString();
    EXPECT_FALSE(Control<CControlUI>("hotkey_notice_line")->isVisible());
    EXPECT_EQ(ShownForAction("show_hide_main_wnd"), DesktopKeyLine("Super+F12"));
    EXPECT_EQ(ShownForAction("pause_continue_item"), DesktopKeyLine("F8"));
    EXPECT_TRUE(Button("start_stop_btn")->GetToolTip().contains(TooltipLine("Ctrl+Shift+R")))
        << Button("start_stop_btn")->GetToolTip().toStdString();
    EXPECT_TRUE(Button("pause_continue_btn")->GetToolTip().contains(TooltipLine("F8")))
        << Button("pause_continue_btn")->GetToolTip().toStdString();

    // The user gives pause another key in the desktop's settings.
    ASSERT_TRUE(desktop_->AssignShortcut("pause-continue", "ALT+p"));
    ASSERT_TRUE(
        test::WaitFor([&] { return desktopKey->GetText() == DesktopKeyLine("Alt+P"); }, kTimeoutMs))
        << desktopKey->GetText().toStdString();
    EXPECT_TRUE(Button("pause_continue_btn")->GetToolTip().contains(TooltipLine("Alt+P")))
        << Button("pause_continue_btn")->GetToolTip().toStdString();
    ASSERT_TRUE(
        SaveArtifact(std::string("wayland_shortcuts_settings_") + GetParam().name + ".png"));

    // A key changed in the page is asked of the desktop again, which takes it here.
    EXPECT_EQ(ShownForAction("select_desktop_rgn_item"), DesktopKeyLine("F6"));
    auto* keys = Control<CComboUI>("key_combo");
    ASSERT_TRUE(keys->IsEnabled());
    for (int i = 0; i < keys->GetCount(); ++i) {
        if (keys->GetItemAt(i)->GetText() == u"F11")
            keys->SelectItem(i);
    }
    const QJsonArray binds = WaitForBinds(2);
    ASSERT_EQ(binds.size(), 2) << desktop_->ShortcutsRecord();
    EXPECT_EQ(
        binds[1].toObject()["shortcuts"].toArray()[2].toObject()["preferred_trigger"].toString(),
        "F11");
    ASSERT_TRUE(
        test::WaitFor([&] { return desktopKey->GetText() == DesktopKeyLine("F11"); }, kTimeoutMs))
        << desktopKey->GetText().toStdString();
    EXPECT_FALSE(Control<CControlUI>("hotkey_notice_line")->isVisible());

    // The portal goes away: no hot keys any more, and the page says so.
    desktop_->Stop("xdp");
    CControlUI* noticeLine = Control<CControlUI>("hotkey_notice_line");
    ASSERT_TRUE(test::WaitFor([&] { return noticeLine->isVisible(); }, kTimeoutMs));
    EXPECT_EQ(Control<CControlUI>("hotkey_notice")->GetText(),
              QCoreApplication::translate(
                  "skin", "此桌面不提供全局热键，请用浮动窗口或托盘图标控制录制。"));
    EXPECT_FALSE(keys->IsEnabled());
    EXPECT_FALSE(desktopKey->isVisible());
    EXPECT_FALSE(Button("start_stop_btn")->GetToolTip().contains(TooltipLine("Ctrl+Shift+R")));
    ASSERT_TRUE(SaveArtifact(std::string("wayland_shortcuts_gone_") + GetParam().name + ".png"));
}

INSTANTIATE_TEST_SUITE_P(Languages, WaylandShortcutKeys, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<Language>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace orvane
