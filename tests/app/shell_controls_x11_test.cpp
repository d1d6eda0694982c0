// On the test display, in this process: the title bar's minimise button under a window
// manager, the shell-launch button handing its target to the desktop's opener, and a
// layered skin window letting the desktop show through its transparent pixels.
#include <gtest/gtest.h>
#include <signal.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/control_create.h"
#include "app/main_wnd.h"
#include "app/shell_exe_btn.h"
#include "settings/settings_store.h"
#include "tests/app/program_skin.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_home.h"
#include "toolkit/window_wnd.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// An upper limit for a wait, not a pause.
constexpr int kTimeoutMs = 10000;

// Asks the X server instead of Qt. The window manager writes WM_STATE, so until it has taken
// charge of the window the text contains neither "Normal" nor "Iconic".
std::string WindowState(WId window) {
    return test::RunCommand("xprop -id " + std::to_string(window) + " WM_STATE 2>/dev/null");
}

// The display and the skin are prepared once for the whole suite, because every window built below
// needs both. Each test makes its own windows.
class ShellControls : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
        // Selects Qt's X11 plugin, with which winId is an X window id that xprop understands.
        qputenv("QT_QPA_PLATFORM", "xcb");
        ASSERT_TRUE(test::UseProgramSkin());
    }
};

TEST_F(ShellControls, UnderAWindowManagerTheMinimiseButtonIconifiesTheMainWindow) {
    // Iconifying is the window manager's work; the display has none of its own.
    test::ChildProcess manager;
    ASSERT_TRUE(test::StartWindowManager(manager, kTimeoutMs));

    {
        // The inner block destroys the window while the window manager is still running; the
        // manager is stopped only after that.
        CMainWnd window(CMainWnd::Options{false, test::TestHomePath() + "/minimise.conf", {}, {}});
        ASSERT_TRUE(window.Create());
        window.CenterOnWorkArea();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kTimeoutMs));
        // The manager must have taken charge of the window before the click, or there would be
        // nobody to carry out the request to iconify.
        ASSERT_TRUE(test::WaitFor(
            [&] { return WindowState(window.winId()).find("Normal") != std::string::npos; },
            kTimeoutMs));

        const CControlUI* button = window.Manager().FindControl("main_minbtn");
        ASSERT_NE(button, nullptr);
        const QPoint at = button->mapToGlobal(button->rect().center());
        test::ClickAt(at);
        EXPECT_TRUE(test::WaitFor(
            [&] { return WindowState(window.winId()).find("Iconic") != std::string::npos; },
            kTimeoutMs))
            << WindowState(window.winId());
        // Qt learns of the change from a later event, so its own view is awaited separately from
        // the X property.
        EXPECT_TRUE(test::WaitFor([&] { return window.isMinimized(); }, kTimeoutMs));
    }
    manager.Signal(SIGTERM);
    // Any exit status will do; only an exit within the time limit is required.
    EXPECT_TRUE(manager.Wait(kTimeoutMs).has_value());
}

TEST_F(ShellControls, TheShellButtonHandsItsTargetToTheOpenerAsOneArgumentAndNoShell) {
    // A stand-in for the desktop's opener that only writes down what it was given.
    test::TempDir dir;
    const fs::path bin = dir.Path() / "bin";
    fs::create_directories(bin);
    const fs::path seen = dir.Path() / "seen";
    {
        std::ofstream opener(bin / "xdg-open");
        // Writes the number of arguments and then each argument on a line of its own. The text
        // goes to a .part file that is renamed when complete, so once "seen" exists it can be read
        // whole.
        opener << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << seen.string() << ".part'\n"
               << "mv '" << seen.string() << ".part' '" << seen.string() << "'\n";
    }
    // The search through PATH accepts only executable files.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    // Put in front, so that this xdg-open is found before an installed one.
    qputenv("PATH", QByteArray(bin.c_str()) + ":" + path);

    // A target that would run commands if a shell ever saw it.
    const fs::path marker = dir.Path() / "ran";
    // The quote would end a quoted argument and let the touch after the semicolon run, and $(...)
    // is carried out even inside double quotes. Either way the marker file would appear.
    const std::string target = (dir.Path() / "a b\";touch ").string() + marker.string() +
                               " $(touch " + marker.string() + ")";
    CWindowWnd host;
    auto* button = new CShellExeBtn;
    button->SetManager(&host.Manager(), nullptr);
    // The host deletes the button as its Qt parent, so the plain new needs no delete.
    button->setParent(&host);
    host.Manager().AttachDialog(button);
    button->SetUserData(QString::fromStdString(target));
    host.resize(80, 30);
    // After the resize, so that the button fills the host at its final size.
    button->SetItemRect(host.rect());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Sent to the button inside Qt, at its centre, as no position is given.
    QTest::mouseClick(button, Qt::LeftButton);
    const bool opened = test::WaitFor([&] { return fs::exists(seen); }, kTimeoutMs);
    // Restored before the result is asserted, so that an opener that never ran does not leave the
    // changed PATH to later tests.
    qputenv("PATH", path);

    ASSERT_TRUE(opened);
    std::ifstream lines(seen);
    std::string count, argument;
    std::getline(lines, count);
    std::getline(lines, argument);
    EXPECT_EQ(count, "1");
    // The opener receives a file URL with special characters encoded. toLocalFile decodes it and
    // gives an empty string for other kinds of URL, so this checks the kind as well as the path.
    EXPECT_EQ(QUrl(QString::fromStdString(argument)).toLocalFile().toStdString(), target);
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ShellControls, ALayeredSkinWindowShowsTheDesktopThroughItsTransparentPixels) {
    // Something known under the window, in place of a desktop picture.
    const QColor backdropColor(0xFF, 0x00, 0xFF);
    QWidget backdrop(nullptr, Qt::Window | Qt::FramelessWindowHint);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, backdropColor);
    backdrop.setPalette(palette);
    backdrop.setAutoFillBackground(true);
    // Reaches from (50, 50) to (550, 200), so the skin window's corner at (100, 100) lies well
    // inside it.
    backdrop.setGeometry(50, 50, 500, 150);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));

    SettingsStore store;
    ASSERT_TRUE(store.OpenFile(test::TestHomePath() + "/layered.conf"));
    // The store and the factory are declared before the window, so they outlive the controls built
    // with them.
    CControlCreate factory(store);
    CWindowWnd window;
    ASSERT_NE(window.BuildSkin(QStringLiteral("FloatWnd.xml"), &factory), nullptr);
    EXPECT_TRUE(window.isWindow());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // No window manager decides the stacking here, so the window is put above the backdrop
    // explicitly.
    window.raise();

    // The bar's rounded corner is transparent in float_wnd.png; its middle is not.
    const QPoint corner(1, 1);
    const QPoint middle(window.width() / 2, window.height() / 2);
    // The mask cuts the window's shape on the X server, so what lies below shows at the corner
    // even without a compositor.
    EXPECT_FALSE(window.mask().contains(corner));
    EXPECT_TRUE(window.mask().contains(middle));
    QImage screen;
    // Grabs the screen until the middle no longer has the backdrop's colour, which means the
    // window has been painted. Before that the corner would match with no window there at all.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            // Window 0 is the whole screen, so the picture holds both windows as they are stacked.
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return screen.pixelColor(window.pos() + middle) != backdropColor;
        },
        kTimeoutMs));
    // The same picture serves both checks, so the corner is judged at a moment when the window was
    // visibly there.
    EXPECT_EQ(screen.pixelColor(window.pos() + corner), backdropColor);
    EXPECT_NE(screen.pixelColor(window.pos() + middle), backdropColor);
}

}  // namespace
}  // namespace orvane
