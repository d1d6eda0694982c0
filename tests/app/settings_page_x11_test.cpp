// The settings page on the test display, used as a user uses it: the options it loads and
// stores, the hot-key editor with the desktop's key grabs, start with the system, and the
// folder for recordings.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/autostart_entry.h"
#include "app/left_tab_bar.h"
#include "platform/x11_hot_keys.h"
#include "settings/settings_table.h"
#include "tests/app/main_window_test.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/test_home.h"
#include "toolkit/button_ui.h"
#include "toolkit/check_box_ui.h"
#include "toolkit/combo_ui.h"
#include "toolkit/edit_ui.h"
#include "toolkit/paint_manager_ui.h"
#include "ui/file_list.h"
#include "ui/record_area.h"
#include "ui/setting_area.h"

namespace orvane {
namespace {

// The index OpenPage gives to the tab bar; the hot-key test goes back to tab 0 and then here again
// with it.
constexpr int kSettingsTab = 3;

// Each test starts and ends without an autostart entry, because the page ticks its "start with the
// system" box from the file at AutostartEntryPath(). A leftover entry would change what the next
// test sees. The window, its settings file and the folder dir_ come from the base fixture.
class SettingsPage : public test::MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Removing a file that is not there is no error, so this also holds for a first run.
        std::filesystem::remove(AutostartEntryPath());
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        std::filesystem::remove(AutostartEntryPath());
    }
    // Opens the window on the settings page.
    void OpenPage(CMainWnd::Options options = {}) {
        // The options are moved because they can carry a callable, such as chooseFolder. The tab
        // bar is used only after Open.
        Open(0, std::move(options));
        CLeftTabBar::Instance()->Select(kSettingsTab);
        // Runs the event loop for a moment, so the page change can take effect before a test looks
        // for controls or clicks on them.
        QTest::qWait(100);
    }
    // Finds a control by name and casts it. The result is null when the control is of another
    // type, so T must be its class or a base of it. Click and the table loop handle null, while
    // the other callers dereference the result directly.
    template <typename T>
    T* Control(const char* name) {
        return dynamic_cast<T*>(window_->Manager().FindControl(QString::fromUtf8(name)));
    }
    // Sends a real pointer click, so its effect arrives later through the event loop and callers
    // wait for it with WaitFor. A failed ASSERT here leaves only this helper; the test itself goes
    // on.
    void Click(const char* name) {
        CControlUI* control = Control<CControlUI>(name);
        ASSERT_NE(control, nullptr) << name;
        ASSERT_TRUE(control->isVisible()) << name;
        // Ten pixels from the left edge at half the height: a control 20 high is hit at (10, 10).
        // ClickAt works in screen coordinates, hence the mapping.
        test::ClickAt(control->mapToGlobal(QPoint(10, control->height() / 2)));
    }
    // The keys the key list offers now.
    std::vector<QString> OfferedKeys() {
        // Read afresh on each call, since the list depends on the action selected: keys that
        // belong to other actions are left out.
        std::vector<QString> keys;
        auto* combo = Control<CComboUI>("key_combo");
        for (int i = 0; i < combo->GetCount(); ++i)
            keys.push_back(combo->GetItemAt(i)->GetText());
        return keys;
    }
    bool Offered(const QString& key) {
        const std::vector<QString> keys = OfferedKeys();
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
    // Chooses `key` in the key list, as the list's click on an entry does.
    void ChooseKey(const QString& key) {
        // SelectItem is called directly, without the pointer, so tests can check the stored value
        // right after this returns.
        auto* combo = Control<CComboUI>("key_combo");
        for (int i = 0; i < combo->GetCount(); ++i) {
            if (combo->GetItemAt(i)->GetText() == key) {
                combo->SelectItem(i);
                return;
            }
        }
        // A non-fatal failure: the test goes on with the old key, so later checks may fail as
        // well.
        ADD_FAILURE() << "no key " << key.toStdString() << " offered";
    }
    // The border tells whether the selected action has a working key: 0xFF656565 when it has,
    // 0xFFFF0000 when it has none or another program holds it.
    QColor KeyListBorder() { return Control<CComboUI>("key_combo")->GetColor("bordercolor"); }
    // Returns the bytes unchanged, white space included, or an empty string when the file cannot
    // be opened.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

TEST_F(SettingsPage, AnEmptyStoreShowsTheDefaultsAndMakesTheDefaultFolder) {
    std::filesystem::remove(settingsFile_);
    const std::filesystem::path documents = test::TestHomePath() + "/Documents";
    // Removed beforehand, so the is_directory check below proves that opening the page made the
    // folder.
    std::filesystem::remove_all(documents / "OrvaneRecorder");
    OpenPage();
    EXPECT_EQ(Control<CComboUI>("desktop_frames")->GetSelectedText(), "20");
    EXPECT_TRUE(Control<CCheckBoxUI>("record_mouse")->GetCheck());
    EXPECT_TRUE(Control<CCheckBoxUI>("constant_frame_rate")->GetCheck());
    EXPECT_TRUE(Control<CCheckBoxUI>("count_down")->GetCheck());
    EXPECT_EQ(Control<CComboUI>("count_down_val")->GetSelectedText(), "3");
    EXPECT_EQ(Stored("count_down"), 1) << "the page writes what its countdown box shows";
    EXPECT_FALSE(Control<CCheckBoxUI>("record_hide_wnd")->GetCheck());
    EXPECT_FALSE(Control<CCheckBoxUI>("hide_desk_area_wnd")->GetCheck());
    EXPECT_FALSE(Control<CCheckBoxUI>("separate_sound_tracks")->GetCheck());
    EXPECT_FALSE(Control<CCheckBoxUI>("boot_start_program")->GetCheck());
    EXPECT_TRUE(Control<COptionUI>("close_to_exit")->IsSelected());
    // In the order of the action index: 0 is start/stop, 1 pause, 2 region selection, 3 show/hide
    // window. The same index is used by HotKeyText and, added to 1000, in the settings names such
    // as hotkey_1001.
    const char* const keys[] = {"F7", "F8", "F6", "F9"};
    for (int action = 0; action < 4; ++action)
        EXPECT_EQ(CSettingArea::Instance()->HotKeyText(action),
                  QStringLiteral("热键: ") + keys[action]);
    EXPECT_EQ(Control<CComboUI>("key_combo")->GetSelectedText(), "F7") << "the first action";
    const QString folder = CSettingArea::Instance()->OutputDir();
    EXPECT_TRUE(folder.startsWith(QString::fromStdString((documents / "OrvaneRecorder").string())))
        << folder.toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(folder.toStdString()));
    // The default folder is written to the store too, not just shown.
    EXPECT_EQ(window_->Settings().ReadString(settings::kOutputDir).value_or(""),
              folder.toStdString());
    QTest::qWait(200);
    ASSERT_TRUE(SaveArtifact("settings_page.png"));
}

TEST_F(SettingsPage, StoredValuesLoadByTheirRules) {
    struct Case {
        const char* name;
        uint32_t stored;
        const char* control;
        QString shown;  // the combo's text, or "1"/"0" for a check box
    };
    // An out-of-range number does not always give the default: a countdown of 0 shows 3, the
    // default, but 9 shows 5. A frame rate that is not offered, such as 7, shows 20.
    const Case cases[] = {
        {"count_down_val", 0, "count_down_val", "3"},
        {"count_down_val", 9, "count_down_val", "5"},
        {"count_down_val", 2, "count_down_val", "2"},
        {"desktop_frames", 7, "desktop_frames", "20"},
        {"desktop_frames", 30, "desktop_frames", "30"},
        {"record_mouse", 0, "record_mouse", "0"},
        {"record_mouse", 2, "record_mouse", "1"},  // not 0 or 1: the default
        {"constant_frame_rate", 0, "constant_frame_rate", "0"},
        {"constant_frame_rate", 3, "constant_frame_rate", "1"},
        {"record_hide_wnd", 1, "record_hide_wnd", "1"},
        {"hide_desk_area_wnd", 1, "hide_desk_area_wnd", "1"},
        {"separate_sound_tracks", 1, "separate_sound_tracks", "1"},
        {"separate_sound_tracks", 5, "separate_sound_tracks", "0"},  // not 0 or 1: the default
        {"count_down", 0, "count_down", "0"},
        {"close_to", 0, "close_to_exit", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
        // The order matters: the reset would wipe a value stored before it, and the value has to
        // be in the file before the page opens and loads it.
        ResetSettings();
        StoreDword(c.name, c.stored);
        OpenPage();
        CControlUI* control = Control<CControlUI>(c.control);
        // Check boxes are covered by the COptionUI branch, like the close_to_exit option. A null
        // control fails both casts and ends in the failure below.
        if (auto* combo = dynamic_cast<CComboUI*>(control)) {
            EXPECT_EQ(combo->GetSelectedText(), c.shown);
        } else if (auto* option = dynamic_cast<COptionUI*>(control)) {
            EXPECT_EQ(QString(option->IsSelected() ? "1" : "0"), c.shown);
        } else {
            ADD_FAILURE() << "no combo or check box " << c.control << " on the page";
        }
        Close();
    }
    // The countdown's length can be chosen only while the countdown is on.
    ResetSettings();
    StoreDword("count_down", 0);
    OpenPage();
    EXPECT_FALSE(Control<CComboUI>("count_down_val")->IsEnabled());
    // The countdown counts as 0 seconds while it is off, whatever length is chosen. Switched on
    // below, it gives 3, since the reset store holds no length.
    EXPECT_EQ(CSettingArea::Instance()->CountDownSeconds(), 0);
    Click("count_down");
    ASSERT_TRUE(test::WaitFor([&] { return Stored("count_down") == 1; }, 3000));
    EXPECT_TRUE(Control<CComboUI>("count_down_val")->IsEnabled());
    EXPECT_EQ(CSettingArea::Instance()->CountDownSeconds(), 3);
    // The frame-rate box stores what it shows.
    Click("constant_frame_rate");
    // The box is ticked by default, so one click has to store 0.
    ASSERT_TRUE(test::WaitFor([&] { return Stored("constant_frame_rate") == 0; }, 3000));
    Close();

    // The sound-track box, clicked as a user clicks it, is stored at once, both ways.
    ResetSettings();
    OpenPage();
    Click("separate_sound_tracks");
    ASSERT_TRUE(test::WaitFor([&] { return Stored("separate_sound_tracks") == 1; }, 3000));
    Click("separate_sound_tracks");
    ASSERT_TRUE(test::WaitFor([&] { return Stored("separate_sound_tracks") == 0; }, 3000));
    Close();

    // A stored folder that is a file, or gone, gives way to the default folder.
    for (const std::string& bad : {dir_.Str() + "/a_file", dir_.Str() + "/gone"}) {
        SCOPED_TRACE(bad);
        ResetSettings();
        // Written in both rounds, though only the first path names it; the second path names
        // nothing.
        std::ofstream(dir_.Str() + "/a_file") << "x";
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile_));
        ASSERT_TRUE(store.WriteString(settings::kOutputDir, bad));
        // Closed before the window opens the same settings file.
        store.Close();
        OpenPage();
        const QString folder = CSettingArea::Instance()->OutputDir();
        EXPECT_TRUE(folder.contains("OrvaneRecorder")) << folder.toStdString();
        // The bad path is also replaced in the store, so the next start does not meet it again.
        EXPECT_EQ(window_->Settings().ReadString(settings::kOutputDir).value_or(""),
                  folder.toStdString());
        Close();
    }
}

// Ctrl+P for pause, chosen on the page, is stored, named in the tooltips and pauses a running
// recording; a key of another action is not offered; "无" leaves the action without a key.
TEST_F(SettingsPage, AHotKeyChosenOnThePageWorksAtOnce) {
    OpenPage();
    EXPECT_TRUE(Offered("F7")) << "the start action's own key";
    Click("pause_continue_item");
    ASSERT_TRUE(test::WaitFor(
        [&] { return Control<COptionUI>("pause_continue_item")->IsSelected(); }, 3000));
    EXPECT_EQ(Control<CComboUI>("key_combo")->GetSelectedText(), "F8");
    EXPECT_FALSE(Offered("F7")) << "start/stop has it";
    EXPECT_FALSE(Offered("F6")) << "region selection has it";
    EXPECT_TRUE(Offered(QStringLiteral("无")));

    Click("ctrl_key");
    ASSERT_TRUE(test::WaitFor([&] { return Control<CCheckBoxUI>("ctrl_key")->GetCheck(); }, 3000));
    // The top byte is the key and the low bits are the modifiers: 0x77 is F8 and 2 is Ctrl. The
    // number in the name is 1000 plus the action's index, here 1 for pause.
    EXPECT_EQ(Stored("hotkey_1001"), 0x77000002) << "Ctrl+F8 at once";
    ChooseKey("P");
    // Only the key byte changes, from 0x77 to 0x50 for P; the Ctrl bit stays because its box is
    // still ticked.
    EXPECT_EQ(Stored("hotkey_1001"), 0x50000002);
    EXPECT_EQ(CSettingArea::Instance()->HotKeyText(1), QStringLiteral("热键: Ctrl+P"));
    EXPECT_EQ(KeyListBorder(), QColor(0xFF656565));
    EXPECT_TRUE(Button("pause_continue_btn")->GetToolTip().endsWith("\r\n热键: Ctrl+P"));

    CLeftTabBar::Instance()->Select(0);
    // The keys go to the display and not to a widget, so this exercises the desktop-wide grabs.
    // State 1 is recording, 2 paused and 0 stopped.
    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(WaitForState(1));
    test::RunCommand("xdotool key ctrl+p");
    ASSERT_TRUE(WaitForState(2)) << "paused by the new key";
    {
        // The old key is free again: another program can take it (while this program still
        // held it, the server would refuse).
        X11HotKeys other;
        ASSERT_TRUE(other.Open());
        EXPECT_TRUE(other.Register(1, 0, 0x77)) << "F8 is still held";
    }
    test::RunCommand("xdotool key ctrl+p");
    ASSERT_TRUE(WaitForState(1));
    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(WaitForState(0));

    // "无": no key, a red border, no line in the tooltip.
    CLeftTabBar::Instance()->Select(kSettingsTab);
    // The page has kept the selected action while another tab was shown; ChooseKey changes
    // whichever action is selected.
    ASSERT_TRUE(Control<COptionUI>("pause_continue_item")->IsSelected());
    ChooseKey(QStringLiteral("无"));
    // The key byte is now 0, but the Ctrl bit remains, as the box was not unticked.
    EXPECT_EQ(Stored("hotkey_1001"), 0x00000002);
    EXPECT_EQ(KeyListBorder(), QColor(0xFFFF0000));
    EXPECT_TRUE(CSettingArea::Instance()->HotKeyText(1).isEmpty());
    EXPECT_EQ(Button("pause_continue_btn")->GetToolTip(), QStringLiteral("暂停录制"));
}

// Keys another program holds (as a second copy of this one would) stay unregistered and show
// the red border; nothing else is said.
TEST_F(SettingsPage, KeysHeldByAnotherProgramShowARedBorder) {
    // Lives until the test ends, so its grabs are in place before the page opens and still hold
    // when Shift is added below.
    X11HotKeys other;
    ASSERT_TRUE(other.Open());
    // F7, F8, F6 and F9 without modifiers, the defaults of actions 0 to 3.
    const uint32_t keys[] = {0x76, 0x77, 0x75, 0x78};
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(other.Register(i + 1, 0, keys[i]));
    OpenPage();
    EXPECT_EQ(KeyListBorder(), QColor(0xFFFF0000));
    for (int action = 0; action < 4; ++action)
        EXPECT_TRUE(CSettingArea::Instance()->HotKeyText(action).isEmpty()) << action;
    EXPECT_EQ(Button("start_stop_btn")->GetToolTip(), QStringLiteral("开始录制"));
    // Selects action 3, so the Shift click below edits that one and not the first.
    Click("show_hide_main_wnd");
    ASSERT_TRUE(test::WaitFor(
        [&] { return Control<COptionUI>("show_hide_main_wnd")->IsSelected(); }, 3000));
    EXPECT_EQ(KeyListBorder(), QColor(0xFFFF0000));
    // Once given another key that is free, it works.
    Click("shift_key");
    // 0x78 is F9 and 4 is Shift. The other program holds plain F9 only, and Shift+F9 is a separate
    // grab, so it can be registered.
    ASSERT_TRUE(test::WaitFor([&] { return Stored("hotkey_1003") == 0x78000004; }, 3000));
    EXPECT_EQ(KeyListBorder(), QColor(0xFF656565));
    EXPECT_EQ(CSettingArea::Instance()->HotKeyText(3), QStringLiteral("热键: Shift+F9"));
}

TEST_F(SettingsPage, StartWithTheSystemWritesAndRemovesOnlyItsOwnEntry) {
    const std::string entry = AutostartEntryPath();
    OpenPage();
    Click("boot_start_program");
    ASSERT_TRUE(test::WaitFor([&] { return std::filesystem::exists(entry); }, 3000));
    // The running executable is the test program, so that is the path the entry must start.
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    EXPECT_NE(ReadFile(entry).find("Exec=" + AutostartExec(program)), std::string::npos)
        << ReadFile(entry);
    EXPECT_NE(AutostartExec(program).find("-autostart"), std::string::npos);
    Click("boot_start_program");
    ASSERT_TRUE(test::WaitFor([&] { return !std::filesystem::exists(entry); }, 3000));
    Close();

    // An entry of another copy is shown unticked and left as it is.
    std::filesystem::create_directories(std::filesystem::path(entry).parent_path());
    // Differs from this program's own entry in the path on its Exec line, which makes it another
    // copy's.
    const std::string foreign =
        "[Desktop Entry]\nType=Application\nName=Orvane "
        "Recorder\nExec=\"/opt/other/orvane-recorder\" "
        "-autostart\n";
    std::ofstream(entry) << foreign;
    OpenPage();
    EXPECT_FALSE(Control<CCheckBoxUI>("boot_start_program")->GetCheck());
    Close();
    // Compared byte for byte after opening and closing the page, so even a rewrite with other
    // formatting would fail.
    EXPECT_EQ(ReadFile(entry), foreign);
}

TEST_F(SettingsPage, AChosenFolderIsStoredAndTheFilesListFollowsIt) {
    const std::string chosen = dir_.Str() + "/elsewhere";
    std::filesystem::create_directories(chosen);
    std::vector<QString> asked;
    CMainWnd::Options options;
    // Takes the place of the folder dialog and records the folder it was given. It refers to
    // locals of this test, so it may be called only while the test body runs.
    options.chooseFolder = [&](const QString& current) {
        asked.push_back(current);
        return QString::fromStdString(chosen);
    };
    OpenPage(std::move(options));
    // Read before the click, because the choice replaces it.
    const QString before = CSettingArea::Instance()->OutputDir();
    Click("browse_btn");
    ASSERT_TRUE(test::WaitFor(
        [&] { return CSettingArea::Instance()->OutputDir().toStdString() == chosen; }, 3000));
    // One click must ask exactly once; checked before asked[0] is read.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], before) << "the dialog starts at the current folder";
    EXPECT_EQ(Control<CEditUI>("output_dir")->GetText().toStdString(), chosen);
    EXPECT_EQ(window_->Settings().ReadString(settings::kOutputDir).value_or(""), chosen);
    ASSERT_NE(CFileList::Instance(), nullptr);
    // The list of files follows in the same open window, without a restart.
    EXPECT_EQ(CFileList::Instance()->Folder().toStdString(), chosen);
}

}  // namespace
}  // namespace orvane
