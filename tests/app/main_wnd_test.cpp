// The main window built headless: the left tab bar's stored mode, the mode switch it
// drives, display changes reaching a recording job, and pictures of the window for a person to
// look at (saved under the build's artifacts folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>

#include "app/left_tab_bar.h"
#include "app/main_wnd.h"
#include "engine/capture.h"
#include "settings/settings_table.h"
#include "skin/skin_archive.h"
#include "tests/support/test_home.h"
#include "tests/toolkit/qt_test_app.h"
#include "toolkit/button_ui.h"
#include "toolkit/option_ui.h"
#include "toolkit/render_engine.h"
#include "toolkit/resource_zip.h"
#include "ui/record_area.h"
#include "ui/setting_area.h"

namespace orvane {
namespace {

// Builds the window on a settings file of the test's own. What the window should find at its start
// has to be stored before Open; what it writes later is read back through its Settings().
class MainWindow : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::EnsureQtApplication();
        // Made once for the suite and kept for the rest of the run, because CRenderEngine is
        // handed the bare pointer and the windows of all the tests here come after it.
        zip_ = new CResourceZip;
        ASSERT_TRUE(zip_->Open(SkinArchiveBytes()));
        CRenderEngine::SetResourceZip(zip_);
    }
    void SetUp() override {
        // The test's name is part of the file name, so tests do not see each other's settings. The
        // file outlives the run, hence the removal before each test.
        settingsFile_ = test::TestHomePath() + "/main_wnd_" +
                        testing::UnitTest::GetInstance()->current_test_info()->name() + ".conf";
        std::filesystem::remove(settingsFile_);
    }
    void StoreDword(const char* name, uint32_t value) {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile_));
        ASSERT_TRUE(store.WriteDword(name, value));
    }
    std::unique_ptr<CMainWnd> Open() {
        auto window = std::make_unique<CMainWnd>(CMainWnd::Options{false, settingsFile_, {}, {}});
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        // The window is returned even when Create fails, with the test marked as failed.
        EXPECT_TRUE(window->Create());
        return window;
    }
    bool Visible(CMainWnd& window, const char* name) {
        CControlUI* control = window.Manager().FindControl(name);
        // A name that is not found counts as not visible, so a false answer alone does not prove
        // that the control exists.
        return control != nullptr && control->IsVisible();
    }

    inline static CResourceZip* zip_ = nullptr;
    std::string settingsFile_;
};

TEST_F(MainWindow, TheLeftTabBarRestoresOnlyRecordingModes) {
    // A missing value gives the desktop page. So do 3, which is the settings tab and no recording
    // mode, and 7, which is no tab at all.
    const struct {
        std::optional<uint32_t> stored;
        int tab;
        const char* panel;
    } cases[] = {{std::nullopt, 0, "desktop_param_area"},
                 {1, 1, "audio_param_area"},
                 {2, 2, "camera_param_area"},
                 {3, 0, "desktop_param_area"},
                 {7, 0, "desktop_param_area"}};
    for (const auto& c : cases) {
        // 99 marks the case without a stored value in the failure message; no case stores it.
        SCOPED_TRACE(c.stored.value_or(99));
        std::filesystem::remove(settingsFile_);
        if (c.stored)
            StoreDword("left_tab_sel", *c.stored);
        // The window lives for one pass of the loop, so each pass starts from the file just
        // written and asks for the tab bar and the record area anew.
        auto window = Open();
        ASSERT_NE(CLeftTabBar::Instance(), nullptr);
        EXPECT_EQ(CLeftTabBar::Instance()->Current(), c.tab);
        EXPECT_EQ(CRecordArea::Instance()->Mode(), c.tab);
        for (const char* panel : {"desktop_param_area", "audio_param_area", "camera_param_area"})
            EXPECT_EQ(Visible(*window, panel), std::string(panel) == c.panel) << panel;
        // The current tab takes no clicks; the others do.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(CLeftTabBar::Instance()->Tab(k)->IsMouseEnabled(), k != c.tab) << k;
    }
}

TEST_F(MainWindow, TabClicksSwitchPagesAndStoreModesButNeverTheSettingsTab) {
    // The settings file is empty here, so the window starts on tab 0 and the first click is a real
    // change of page.
    auto window = Open();
    window->resize(960, 593);
    CLeftTabBar* tabs = CLeftTabBar::Instance();
    QTest::mouseClick(tabs->Tab(2), Qt::LeftButton);
    EXPECT_EQ(tabs->Current(), 2);
    EXPECT_TRUE(Visible(*window, "camera_param_area"));
    EXPECT_FALSE(Visible(*window, "sel_rgn_area"));  // region controls are the desktop's
    EXPECT_EQ(window->Manager().FindControl("start_stop_btn")->GetPadding(),
              QMargins(72, 96, 0, 0));

    QTest::mouseClick(tabs->Tab(3), Qt::LeftButton);
    EXPECT_EQ(tabs->Current(), 3);
    EXPECT_FALSE(Visible(*window, "main_record_area"));
    EXPECT_TRUE(Visible(*window, "main_setting_area"));
    // Still the 2 from the camera tab's click: opening the settings page leaves the stored mode
    // alone, so the next start returns to the last recording mode.
    EXPECT_EQ(ReadSetting(window->Settings(), settings::LeftTabSel()), 2u);

    // The tabs are 0 to 3. An index past them is refused and the current page stays.
    EXPECT_FALSE(tabs->Select(4));
    EXPECT_EQ(tabs->Current(), 3);
    QTest::mouseClick(tabs->Tab(0), Qt::LeftButton);
    EXPECT_TRUE(Visible(*window, "main_record_area"));
    EXPECT_TRUE(Visible(*window, "sel_rgn_area"));
    EXPECT_FALSE(Visible(*window, "main_setting_area"));
    EXPECT_EQ(ReadSetting(window->Settings(), settings::LeftTabSel()), 0u);
}

TEST_F(MainWindow, TheCaptionIconOpensTheSystemMenuAndTheCaptionElseDrags) {
    auto window = Open();
    window->resize(960, 593);
    using HitTest = CWindowWnd::HitTest;
    // Points are in the window's own coordinates. The same height, y = 25, gives three answers
    // depending on x: 20 is the icon, 400 the title and 940 the close button, which must stay a
    // client area to receive its click.
    EXPECT_EQ(window->HitTestAt(QPoint(20, 25)), HitTest::kSysMenu);       // the icon
    EXPECT_EQ(window->HitTestAt(QPoint(400, 25)), HitTest::kCaption);      // the title
    EXPECT_EQ(window->HitTestAt(QPoint(960 - 20, 25)), HitTest::kClient);  // close button
    EXPECT_EQ(window->HitTestAt(QPoint(400, 60)), HitTest::kClient);       // below the strip

    // The menu runs its own event loop inside the click: a timer reads and closes it once it
    // is up, however long that takes, and gives up at a deadline so that a menu that never
    // closes cannot hang the test.
    QStringList entries;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = dynamic_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                entries << action->text();
            // Closing the menu ends its event loop, which lets the mouseClick below return. The
            // texts have to be read before that.
            menu->close();
            poll.stop();
        } else if (waited.elapsed() > 20'000) {
            poll.stop();
        }
    });
    // Started before the click, because the click does not return while the menu is open.
    poll.start(10);
    QTest::mouseClick(window->Manager().FindControl("main_icon"), Qt::LeftButton);
    poll.stop();
    // The empty text between the two commas is an entry without a label, as a separator is:
    // minimise, separator, close.
    EXPECT_EQ(entries.join(',').toStdString(), "最小化,,关闭");
}

TEST_F(MainWindow, ADisplayChangeIsKeptAndRaisesTheGenerationOfAHandedOverJobOnly) {
    auto window = Open();
    window->OnDisplayChange(QSize(1280, 720));
    EXPECT_EQ(window->ScreenSize(), QSize(1280, 720));

    CRecordArea* area = CRecordArea::Instance();
    ASSERT_NE(area, nullptr);
    // With no job there is nothing to tell.
    area->OnDisplayChange();
    // Declared after the window, so it is destroyed before it. The area is given a bare pointer to
    // the job, which is why that pointer must be cleared before this scope ends.
    auto job = CCapture::Create(RecordMode::Desktop, test::TestHomePath());
    ASSERT_NE(job, nullptr);
    area->OnDisplayChange();
    EXPECT_EQ(job->displayGeneration.load(), 0) << "a job the area does not know is left alone";

    // From here the area knows the job: the two changes that follow take its generation from 0 to
    // 2, while the earlier ones left it at 0.
    area->SetCaptureJob(job.get());
    area->OnDisplayChange();
    area->OnDisplayChange();
    EXPECT_EQ(job->displayGeneration.load(), 2) << "one step per change";

    // Taken back by the recording thread before it destroys the job.
    area->SetCaptureJob(nullptr);
    area->OnDisplayChange();
    EXPECT_EQ(job->displayGeneration.load(), 2);
}

TEST_F(MainWindow, TheCloseOptionSetsTheCloseButtonsTooltipAndIsStored) {
    // 0 hides the window on close and 1 ends the program. The tooltip has to name the behaviour in
    // force, first from the stored value and then right after the option is switched.
    StoreDword("close_to", 0);
    auto window = Open();
    EXPECT_TRUE(CSettingArea::Instance()->CloseToHide());
    EXPECT_EQ(window->Manager().FindControl("main_closebtn")->GetToolTip(), "隐藏主窗口");
    // Selecting the option in code is enough: the tooltip and the stored value are checked
    // straight after it, without an event loop run in between.
    dynamic_cast<COptionUI*>(window->Manager().FindControl("close_to_exit"))->Selected(true);
    EXPECT_EQ(window->Manager().FindControl("main_closebtn")->GetToolTip(), "退出程序");
    EXPECT_EQ(ReadSetting(window->Settings(), settings::CloseTo()), 1u);
}

TEST_F(MainWindow, PicturesOfTheWindowAndEachPageAreSaved) {
    auto window = Open();
    window->resize(960, 593);
    const QString folder = QString::fromUtf8(ORVANE_ARTIFACT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const char* pages[] = {"desktop", "audio", "camera", "settings"};
    // What only that page shows.
    const char* panels[] = {"desktop_param_area", "audio_param_area", "camera_param_area",
                            "main_setting_area"};
    // Null at first, so the comparison for the first page holds by itself; from the second page on
    // it compares neighbours.
    QImage previous;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(pages[k]);
        CLeftTabBar::Instance()->Select(k);
        for (int other = 0; other < 4; ++other)
            EXPECT_EQ(Visible(*window, panels[other]), other == k) << panels[other];
        EXPECT_EQ(Visible(*window, "main_record_area"), k != 3);
        // grab() paints the widget into a picture without the window being on a screen. The
        // picture is measured in device pixels, so the size below fits a scale factor of 1.
        const QImage picture = window->grab().toImage();
        // Must stop the test on a mismatch, as the pixel read below needs a picture at least 481
        // wide and 3 high.
        ASSERT_EQ(picture.size(), QSize(960, 593));
        // The caption strip is the dark title bar colour; the page below is light.
        EXPECT_EQ(QColor(picture.pixel(480, 2)), QColor(0x1F, 0x29, 0x37));
        EXPECT_NE(picture, previous) << "the page looks as the one before";
        previous = picture;
        // The page's name completes the file name, as in main_window_audio.png, so a later run
        // replaces the pictures of the one before.
        EXPECT_TRUE(picture.save(folder + QStringLiteral("/main_window_%1.png").arg(pages[k])));
    }
}

}  // namespace
}  // namespace orvane
