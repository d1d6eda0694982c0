/*
 * Drives a real main window inside the test process. Each test gets fresh settings and an empty
 * window pointer; opening the window stores the wanted page first, because the window takes its
 * mode from the settings file. Input goes through xdotool to the X server, while results are read
 * directly from the record area singleton, the window's settings and the recordings folder.
 * Teardown closes the window, so a test may end with it still open.
 */
#include "tests/app/main_window_test.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
}

#include "settings/settings_table.h"
#include "tests/app/program_skin.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/media_file.h"
#include "toolkit/button_ui.h"
#include "ui/camera_wnd.h"
#include "ui/desktop_monitors.h"
#include "ui/float_wnd_host.h"
#include "ui/record_area.h"

namespace orvane::test {

namespace {

// The scale a high-DPI run gives the desktop through the X resources, which Qt reads when it
// starts: "Xft.dpi: N" merged, or "none" to clear what an earlier run left on the display.
void ApplyDisplayDpi() {
    const char* dpi = std::getenv("ORVANE_TEST_XFT_DPI");
    if (dpi == nullptr)
        return;
    // "none" has to be handled before the digit check, which would reject it. Digits only, because
    // the value is pasted into a shell command: "144" merges "Xft.dpi: 144".
    const std::string value(dpi);
    if (value == "none") {
        RunCommand("xrdb -remove");
        return;
    }
    ASSERT_FALSE(value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
        << "ORVANE_TEST_XFT_DPI: " << value;
    RunCommand("echo 'Xft.dpi: " + value + "' | xrdb -merge");
}

}  // namespace

void MainWindowTest::SetUpTestSuite() {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
    qputenv("QT_QPA_PLATFORM", "xcb");
    ApplyDisplayDpi();
    // Reading back files that are not finished yet fails, as it should, and says so.
    av_log_set_level(AV_LOG_QUIET);
    ASSERT_TRUE(UseProgramSkin());
}

void MainWindowTest::SetUp() {
    // A high-DPI run that Qt did not scale would test nothing of it.
    if (const char* scale = std::getenv("ORVANE_TEST_SCALE")) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        ASSERT_DOUBLE_EQ(screen->devicePixelRatio(), std::atof(scale));
    }
    // Both paths must be set before ResetSettings, which writes the one into the other.
    settingsFile_ = dir_.Str() + "/settings.conf";
    folder_ = dir_.Path() / "recordings";
    std::filesystem::create_directories(folder_);
    ResetSettings();
    MovePointer({5, 5});
}

void MainWindowTest::ResetSettings() {
    // Removing the file drops whatever a test stored earlier; the first StoreDword below then
    // starts from no file.
    std::filesystem::remove(settingsFile_);
    StoreDword("count_down", 0);
    StoreDword("floatwnd_auto_hide", 0);
    SettingsStore store;
    ASSERT_TRUE(store.OpenFile(settingsFile_));
    ASSERT_TRUE(store.WriteString(settings::kOutputDir, folder_.string()));
}

void MainWindowTest::StoreDword(const std::string& name, uint32_t value) {
    SettingsStore store;
    ASSERT_TRUE(store.OpenFile(settingsFile_));
    ASSERT_TRUE(store.WriteDword(name, value));
}

int64_t MainWindowTest::Stored(const std::string& name) {
    const std::optional<uint32_t> value = window_->Settings().ReadDword(name);
    // Widening to 64 bits keeps -1 distinct from every stored value: 0xFFFFFFFF comes back as
    // 4294967295.
    return value ? int64_t(*value) : -1;
}

void MainWindowTest::Open(int tab, CMainWnd::Options options) {
    StoreDword("left_tab_sel", uint32_t(tab));
    // These two override whatever the caller passed in the options.
    options.startServer = false;
    options.settingsFile = settingsFile_;
    window_ = std::make_unique<CMainWnd>(options);
    ASSERT_TRUE(window_->Create());
    window_->CenterOnWorkArea();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_EQ(CRecordArea::Instance()->Mode(), tab);
}

void MainWindowTest::Close() {
    // Does nothing when no window is open, so a test may call Close itself before TearDown does.
    window_.reset();
    WaitForRetiredCameraWnds();
}

CButtonUI* MainWindowTest::Button(const char* name) {
    // Null when the control is of another class, so callers should check the result.
    return dynamic_cast<CButtonUI*>(window_->Manager().FindControl(QString::fromUtf8(name)));
}

QPoint MainWindowTest::CentreOf(QWidget* control) {
    // Where xdotool clicks: the X screen's device pixels.
    return DeviceFromLogical(QPointF(control->mapToGlobal(control->rect().center())),
                             ScaledDesktopMonitors());
}

std::string MainWindowTest::ArtifactPath(const std::string& name) {
    std::string file = name;
    // Pictures of a high-DPI run are named after its scale: "main_window_en_at150.png".
    if (const char* scale = std::getenv("ORVANE_TEST_SCALE")) {
        // Adding 0.5 rounds before the cast truncates: 1.15 * 100 lands just below 115 as a
        // double, yet gives "_at115". A name without a dot gets the tag at its end.
        const std::string tag = "_at" + std::to_string(int(std::atof(scale) * 100 + 0.5));
        const size_t dot = file.rfind('.');
        file.insert(dot == std::string::npos ? file.size() : dot, tag);
    }
    return std::string(ORVANE_ARTIFACT_DIR) + "/" + file;
}

bool MainWindowTest::SaveArtifact(const std::string& name) {
    return SaveScreen(ArtifactPath(name));
}

bool MainWindowTest::WaitForState(int state) {
    return WaitFor([&] { return CRecordArea::Instance()->State() == state; }, 15000);
}

std::vector<std::string> MainWindowTest::Files() const {
    return RecordingsIn(folder_.string());
}

std::string MainWindowTest::Record(int before, const std::function<void()>& during, int after) {
    // Counted before the start, so that the check after the stop can demand exactly one new file.
    const size_t files = Files().size();
    RunCommand("xdotool key F7");
    if (!WaitForState(1)) {
        // ADD_FAILURE with a return, since the ASSERT macros only work in functions returning
        // void.
        ADD_FAILURE() << "the recording did not start";
        return {};
    }
    QTest::qWait(before);
    CRecordArea::Instance()->OnFloatAction(FloatAction::kShowMainWindow);
    WaitFor([&] { return window_->isVisible(); }, 3000);
    // This pause adds to the recording's length: before 1000 and after 500 give at least 1800 ms,
    // plus the time `during` takes.
    QTest::qWait(300);
    during();
    QTest::qWait(after);
    RunCommand("xdotool key F7");
    if (!WaitForState(0) || Files().size() != files + 1) {
        ADD_FAILURE() << "state " << CRecordArea::Instance()->State() << ", " << Files().size()
                      << " files";
        return {};
    }
    const std::string file = Files().back();
    // State 0 can be reached before the file is in its finished form, so that is waited for
    // separately.
    WaitFor([&] { return IsFinishedRecording(file); }, 15000);
    return file;
}

}  // namespace orvane::test
