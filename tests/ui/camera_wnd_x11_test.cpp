// The camera window on the test display with synthetic cameras, driven as a user does it:
// clicks and drags with xdotool, what the screen shows read back from the X server, and the
// stored values read back from the settings file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QSlider>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "camera/camera.h"
#include "camera/camera_mode.h"
#include "camera/camera_owner.h"
#include "camera/camera_ptr.h"
#include "camera/camera_video_stream.h"
#include "engine/capture.h"
#include "platform/clock.h"
#include "platform/synthetic_camera_config.h"
#include "settings/settings_store.h"
#include "tests/app/program_skin.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/child_process.h"
#include "tests/support/plug_back.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_monitors.h"
#include "tests/support/x11_test_client.h"
#include "toolkit/button_ui.h"
#include "toolkit/vertical_layout_ui.h"
#include "ui/camera_properties_dialog.h"
#include "ui/camera_wnd.h"

namespace orvane {
namespace {

// Upper limit for the polled waits. A wait that succeeds ends early, so a generous limit costs
// time when a condition fails to come, not in a passing run.
constexpr int kTimeoutMs = 15000;
// The synthetic picture's lower half is red on the left and blue on the right.
constexpr const char* kCameras =
    "Desk Cam=YUYV 320x240@30,MJPG 640x480@15;Side Cam=YUYV 320x240@30";
// The first window's place on the 1920 × 1080 test screen.
const QRect kDefaultPlace(1280, 360, 360, 360);
// Green 192 with no red or blue: IsGreen accepts it, while IsRed and IsBlue reject it, so this
// background cannot be taken for the lower half of the camera picture.
constexpr uint32_t kGreen = 0x00C000;

// Grabs one pixel of the root window (id 0), so the answer is what the screen shows at that point,
// whichever window lies on top. A failed grab gives an invalid colour, whose channels are all 0,
// and the three colour tests below then answer false.
QColor ScreenPixel(const QPoint& at) {
    const QImage image =
        QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
}
// The limits leave room for colours that are not pure after conversion. The three tests exclude
// one another, because each wants its own channel above 150 and the other two below 100.
bool IsRed(const QColor& c) {
    return c.red() > 150 && c.green() < 100 && c.blue() < 100;
}
bool IsBlue(const QColor& c) {
    return c.blue() > 150 && c.red() < 100 && c.green() < 100;
}
bool IsGreen(const QColor& c) {
    return c.green() > 150 && c.red() < 100 && c.blue() < 100;
}

// The text keeps the line end of the command's output, as in "IsViewable\n", so callers compare
// with starts_with or include the newline. Without a "Map State" line in the output sed prints
// nothing, so a window that no longer exists does not read as viewable.
std::string MapState(WId window) {
    return test::RunCommand("xwininfo -id " + std::to_string(window) +
                            " | sed -n 's/.*Map State: //p'");
}

// Shows `window` under the window manager and waits until it is on the screen. A manager
// that has only just started has been seen to let a first map request pass unanswered: the
// window is shown again then.
bool ShowManaged(QWidget& window) {
    // Three attempts of up to 3000 ms with a pause of 200 ms after each: about 9.6 s pass before
    // the function gives up.
    for (int attempt = 0; attempt < 3; ++attempt) {
        window.show();
        if (test::WaitFor([&] { return MapState(window.winId()).starts_with("IsViewable"); },
                          3000)) {
            return true;
        }
        // Qt ignores show() on a widget that already counts as visible. Hiding it first makes the
        // next round send a new map request, and the pause lets the unmapping reach the server.
        window.hide();
        test::ProcessEventsFor(200);
    }
    return false;
}

// Gives each test its own settings file, main window and skin manager, and owns the camera windows
// made through Make(). The tests work on the raw pointers Make() returns; TearDown retires
// whatever is still in windows_.
class CameraWindow : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
        qputenv("QT_QPA_PLATFORM", "xcb");
        // Replaces a value inherited from the environment, since the tests rely on these names, on
        // the two modes of Desk Cam, and on the list order behind "synthetic:0" and "synthetic:1".
        setenv(kSyntheticCamerasVariable, kCameras, 1);
        ASSERT_TRUE(test::UseProgramSkin());
    }
    void SetUp() override {
        ASSERT_TRUE(store_.OpenFile(dir_.Str() + "/settings.conf"));
        main_ = std::make_unique<QWidget>();
        main_->setWindowTitle(QStringLiteral("Orvane test main window"));
        main_->setGeometry(100, 100, 400, 300);
        manager_.Init(main_.get());
        manager_.AddFont(1, QStringLiteral("微软雅黑"), 13, false);
        // Clear of the main window and of the default place of the camera window, so a test starts
        // from a known pointer position and not from the last click of the test before it.
        test::MovePointer({20, 20});
    }
    // The order matters: the windows were given pointers to store_ and manager_ and a callback
    // into this object, so they must be finished before these go. Waiting also frees the cameras,
    // which the next test opens under the same names.
    void TearDown() override {
        for (auto& window : windows_)
            RetireCameraWnd(std::move(window));
        WaitForRetiredCameraWnds();
        main_.reset();
    }

    // The returned pointer does not own the window: it is good until the entry is moved out of
    // windows_. It is null when Create fails. The camera is not necessarily open on return, so
    // tests call Opened() before they rely on it.
    CCameraWnd* Make(CCameraWnd::Kind kind, int index, const std::string& name) {
        CameraWndHost host{&store_, &manager_, [this] { ++closeClicks_; }};
        auto window = std::make_unique<CCameraWnd>(kind, host);
        if (!window->Create(index, name))
            return nullptr;
        window->show();
        windows_.push_back(std::move(window));
        return windows_.back().get();
    }
    // A desktop camera window that tries again every 0.3 s instead of the product's 30 s:
    // only that the retry comes is tested.
    CCameraWnd* MakeRetryingSoon(int index, const std::string& name) {
        // The interval is a global setting, so it is changed around this one Make() and put back
        // at once. Windows made later get 30 s again, while this one has to have taken up the 300
        // ms by the time Make() returns.
        SetCameraWndRetryInterval(300);
        CCameraWnd* window = Make(CCameraWnd::Kind::Desktop, index, name);
        SetCameraWndRetryInterval(30000);
        return window;
    }
    // The window's opening finished with `result`.
    static bool Opened(CCameraWnd& window, int32_t result) {
        // The result is compared once, after the opening has finished. A wrong result therefore
        // fails straight away and is not covered up by a later retry that happens to succeed.
        return test::WaitFor([&] { return window.OpenDone(); }, kTimeoutMs) &&
               window.OpenResult() == result;
    }
    // The button rectangles are relative to the window, so its top left corner is added to get the
    // screen position xdotool needs. A button the window does not have gives (0, 0), a point
    // outside the default place.
    static QPoint ButtonCentre(CCameraWnd& window, int button) {
        const std::optional<QRect>& rect = window.ButtonRects()[size_t(button)];
        return rect ? window.geometry().topLeft() + rect->center() : QPoint();
    }
    // A point of the picture's lower half, left or right of its middle, on the screen.
    static QPoint LowerHalf(CCameraWnd& window, bool left) {
        // At the default place the points are (1388, 630) and (1532, 630). They lie about 115
        // pixels from the centre (1460, 540), inside the radius of 180, so they show the picture
        // in a round window as well as in a rectangular one.
        const QRect g = window.geometry();
        return {g.x() + g.width() * (left ? 3 : 7) / 10, g.y() + g.height() * 3 / 4};
    }
    // The window's middle band shows white text on black and nothing of the camera picture.
    static void ExpectTextOnBlack(CCameraWnd& window) {
        // For a window 360 pixels wide the band is 280 × 30, that is 8400 pixels, of which more
        // than 2000 must be black. Pixels of middling lightness, such as the smoothed edges of
        // letters, count as neither white nor black.
        const QRect g = window.geometry();
        int white = 0, picture = 0, black = 0;
        ASSERT_TRUE(test::WaitFor(
            [&] {
                const QImage shot =
                    QGuiApplication::primaryScreen()
                        ->grabWindow(0, g.x() + 40, g.center().y() - 15, g.width() - 80, 30)
                        .toImage();
                // The counters live outside the predicate so that the failure message can print
                // them. Starting from zero on each poll keeps them the counts of a single shot;
                // sums over several shots would pass the limits by themselves.
                white = picture = black = 0;
                for (int y = 0; y < shot.height(); ++y) {
                    for (int x = 0; x < shot.width(); ++x) {
                        const QColor p = shot.pixelColor(x, y);
                        white += p.lightness() > 200;
                        black += p.lightness() < 30;
                        picture += IsRed(p) || IsBlue(p);
                    }
                }
                return white > 20 && black > 2000 && picture == 0;
            },
            kTimeoutMs))
            << white << " white, " << black << " black, " << picture << " of the picture";
    }
    // Opens the file anew with a second store instead of asking store_, so the value must really
    // have reached the file. Nothing is returned if the file cannot be opened.
    std::optional<BinaryValue> Binary(const std::string& name) {
        SettingsStore reader;
        return reader.OpenFile(store_.FileName()) ? reader.ReadBinary(name) : std::nullopt;
    }
    std::optional<uint32_t> Dword(const std::string& name) {
        SettingsStore reader;
        return reader.OpenFile(store_.FileName()) ? reader.ReadDword(name) : std::nullopt;
    }

    // Declared before store_ and so destroyed after it: the directory outlives the store whose
    // settings file lies in it.
    test::TempDir dir_;
    SettingsStore store_;
    std::unique_ptr<QWidget> main_;
    CPaintManagerUI manager_;
    // Owns the windows. A test that ends one early moves out back() and then calls pop_back(),
    // which drops the empty pointer left by the move.
    std::vector<std::unique_ptr<CCameraWnd>> windows_;
    // Raised by the callback Make() hands to the window, so it shows that the window reported its
    // close button to its host.
    int closeClicks_ = 0;
};

TEST_F(CameraWindow, ARoundWindowShowsTheMirroredPictureThenTurnsRectangularMovesAndMirrors) {
    test::X11TestClient x11;
    ASSERT_TRUE(x11.Ok());
    // Something known under the window's corners, which the round shape leaves uncovered.
    const unsigned long under = x11.ShowWindow(1200, 300, 500, 500, kGreen);
    // Made after the green window so that it comes to lie above it. The green one spans 1200 to
    // 1700 across and 300 to 800 down, which surrounds the whole default place.
    CCameraWnd* window = Make(CCameraWnd::Kind::Desktop, 0, "Desk Cam");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Opened(*window, kCameraOk));
    EXPECT_TRUE(window->IsElliptic());
    // Asked of the X server, not of Qt, whose own idea of the geometry could differ. A window the
    // server does not know becomes an empty rectangle and fails the comparison.
    EXPECT_EQ(test::WindowGeometry(std::to_string(window->winId())).value_or(QRect()),
              kDefaultPlace);
    // Stored as left, top, right and bottom, the right and bottom being left and top plus the
    // size: 1280 + 360 = 1640 and 360 + 360 = 720. The place is saved without the user having
    // moved anything.
    EXPECT_EQ(Binary("camera_wnd_pos_0"), (BinaryValue{1280, 360, 1640, 720}));

    // Mirrored by default: blue on the lower left, red on the lower right.
    ASSERT_TRUE(
        test::WaitFor([&] { return IsBlue(ScreenPixel(LowerHalf(*window, true))); }, kTimeoutMs))
        << ScreenPixel(LowerHalf(*window, true)).name().toStdString();
    // Needs no wait of its own: once the left point is blue a picture is on the screen, and its
    // right half came with it.
    EXPECT_TRUE(IsRed(ScreenPixel(LowerHalf(*window, false))));
    // Five pixels inside the window's square in both directions, but about 247 from its centre,
    // well beyond the radius of 180. The round shape leaves the point to the green window and the
    // rectangle covers it.
    const QPoint corner(1285, 365);
    EXPECT_TRUE(IsGreen(ScreenPixel(corner))) << "outside the circle";
    EXPECT_TRUE(test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/camera_wnd_round.png"));

    test::ClickAt(ButtonCentre(*window, kCameraShape));
    ASSERT_TRUE(test::WaitFor([&] { return !window->IsElliptic(); }, kTimeoutMs));
    EXPECT_TRUE(test::WaitFor([&] { return !IsGreen(ScreenPixel(corner)); }, kTimeoutMs))
        << "a rectangle covers its corners";
    EXPECT_EQ(Dword("camera_wnd_style_0"), 0u);
    EXPECT_TRUE(test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/camera_wnd_rect.png"));

    // Grabs the window at its centre, away from the edges that resize it, and moves the pointer by
    // (-400, -100). The left goes from 1280 to 880, the top from 360 to 260, and the size stays
    // 360.
    test::DragPointer({1460, 540}, {1060, 440});
    ASSERT_TRUE(test::WaitFor(
        [&] {
            return window->ShapeRect() == CameraShapeRect{880, 260, 1240, 620};
        },
        kTimeoutMs));
    // The shape the window keeps for itself and the geometry on the server are separate things and
    // need not change at the same moment, so the second gets its own wait.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            return test::WindowGeometry(std::to_string(window->winId())) ==
                   QRect(880, 260, 360, 360);
        },
        kTimeoutMs));
    EXPECT_EQ(Binary("camera_wnd_pos_0"), (BinaryValue{880, 260, 1240, 620}));

    // ButtonCentre and LowerHalf read the geometry afresh, so the click and the colour check
    // follow the window to its new place.
    test::ClickAt(ButtonCentre(*window, kCameraMirror));
    EXPECT_TRUE(
        test::WaitFor([&] { return IsRed(ScreenPixel(LowerHalf(*window, true))); }, kTimeoutMs))
        << "not mirrored any more";
    EXPECT_EQ(Dword("camera_flip_0"), 0u);
    x11.Destroy(under);
}

// The drag starts two pixels inside the left edge at mid-height, where the circle touches that
// edge; higher or lower the same x would lie outside the circle. Afterwards the centre is still
// ((1320 + 1600) / 2, (400 + 680) / 2) = (1460, 540).
TEST_F(CameraWindow, ResizingARoundWindowByItsEdgeKeepsItsCentre) {
    CCameraWnd* window = Make(CCameraWnd::Kind::Desktop, 0, "Desk Cam");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Opened(*window, kCameraOk));
    // The left edge 40 pixels in: 40 off every side.
    test::DragPointer({1282, 540}, {1322, 540});
    ASSERT_TRUE(test::WaitFor(
        [&] {
            return window->ShapeRect() == CameraShapeRect{1320, 400, 1600, 680};
        },
        kTimeoutMs))
        << window->ShapeRect().left << "," << window->ShapeRect().top;
    EXPECT_EQ(Binary("camera_wnd_pos_0"), (BinaryValue{1320, 400, 1600, 680}));
    EXPECT_EQ(window->geometry(), QRect(1320, 400, 280, 280));
}

TEST_F(CameraWindow, ASavedPlaceIsUsedUnlessCtrlAndAltAreHeld) {
    struct Case {
        const char* keys;
        QRect place;
    };
    const Case cases[] = {
        {nullptr, QRect(100, 120, 250, 250)},
        {"ctrl+alt", kDefaultPlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys != nullptr ? c.keys : "no keys");
        // Written again for each case, because the window stores the place it really used and
        // would otherwise pass one case's result on to the next.
        ASSERT_TRUE(store_.WriteBinary("camera_wnd_pos_2", {100, 120, 350, 370}));
        if (c.keys != nullptr)
            test::RunCommand(std::string("xdotool keydown ") + c.keys);
        CCameraWnd* window = Make(CCameraWnd::Kind::Desktop, 2, "Desk Cam");
        // Released before the assertions: a failing ASSERT leaves the test at once, and the keys
        // would stay held down for the tests that follow.
        if (c.keys != nullptr)
            test::RunCommand(std::string("xdotool keyup ") + c.keys);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->geometry(), c.place);
        // The place in use replaces the saved one, so opening with Ctrl and Alt held also resets
        // the stored value to the default place.
        EXPECT_EQ(Binary("camera_wnd_pos_2"),
                  (BinaryValue{c.place.x(), c.place.y(), c.place.x() + c.place.width(),
                               c.place.y() + c.place.height()}));
        RetireCameraWnd(std::move(windows_.back()));
        windows_.pop_back();
    }
}

// On the display with two monitors (a run of its own): a saved place on a monitor that is
// there is kept, one on a monitor that is gone, or on none, gives way to the default place
// on the primary monitor.
TEST_F(CameraWindow, OnTwoMonitorsASavedPlaceNeedsItsMonitorElseThePrimaryTakesTheWindow) {
    const test::TestMonitor& primary = test::PrimaryMonitor();
    const test::TestMonitor& second = test::SecondMonitor();
    // The default place: a square of a third of the primary's height in its right third.
    auto defaultOn = [](int x, int y, int width, int height) {
        // On a 1920 × 1080 monitor the side is min(640, 360) = 360, x is 1920 - 640 = 1280 and y
        // is (1080 - 360) / 2 = 360, the same as kDefaultPlace. The minimum matters on a monitor
        // taller than wide, where a third of the height would not fit into a third of the width.
        const int side = std::min(width / 3, height / 3);
        return QRect(x + width - width / 3, y + (height - side) / 2, side, side);
    };
    const QRect onSecond(second.x + 100, second.y + 120, 250, 250);
    const QRect onPrimary(primary.x + 300, primary.y + 200, 250, 250);
    struct Case {
        const char* what;
        QRect saved;
        bool primaryOff;
        QRect place;
    };
    const Case cases[] = {
        {"on the second monitor", onSecond, false, onSecond},
        {"on the primary", onPrimary, false, onPrimary},
        {"right of both", QRect(test::kMonitorsRootWidth + 100, 100, 250, 250), false,
         defaultOn(primary.x, primary.y, primary.width, primary.height)},
        // The second monitor is then the primary one, alone at the left.
        {"on the primary, turned off", onPrimary, true,
         defaultOn(second.x, second.y, second.width, second.height)},
    };
    // The monitors as the script arranged them again, however the test ends.
    struct Restore {
        ~Restore() { EXPECT_TRUE(test::RestoreMonitors()); }
    } restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This case has to stay the last one, since the monitor remains off until `restore` is
        // destroyed. The wait lets Qt learn of the change first; before that the window could
        // still be placed by the old list of screens.
        if (c.primaryOff) {
            ASSERT_TRUE(test::RunXrandr({"--output", primary.output, "--off"}));
            ASSERT_TRUE(
                test::WaitFor([] { return QGuiApplication::screens().size() == 1; }, kTimeoutMs));
        }
        const QRect& r = c.saved;
        ASSERT_TRUE(store_.WriteBinary("camera_wnd_pos_2",
                                       {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}));
        CCameraWnd* window = Make(CCameraWnd::Kind::Desktop, 2, "Desk Cam");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->geometry(), c.place);
        RetireCameraWnd(std::move(windows_.back()));
        windows_.pop_back();
    }
}

TEST_F(CameraWindow, ACameraInUseOrMissingIsShownAsTextOnBlack) {
    // Keeps Side Cam open until the test ends, so the window finds it in use. "Nobody" is not
    // among the synthetic cameras, which gives the other result.
    CameraOwner holder("Side Cam");
    ASSERT_EQ(OpenCamera(holder), kCameraOk);
    struct Case {
        const char* name;
        int32_t result;
    };
    const Case cases[] = {{"Side Cam", kCameraCannotCue}, {"Nobody", kCameraFailed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCameraWnd* window = Make(CCameraWnd::Kind::Desktop, 1, c.name);
        // A camera that cannot be opened does not make Create fail: the window exists all the same
        // and reports the failure through OpenResult().
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(Opened(*window, c.result)) << std::hex << window->OpenResult();
        ExpectTextOnBlack(*window);
        if (c.result == kCameraCannotCue) {
            EXPECT_TRUE(
                test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/camera_wnd_busy.png"));
        }
        RetireCameraWnd(std::move(windows_.back()));
        windows_.pop_back();
    }
}

// Unplugged while its window shows it, a camera is shown as one that cannot be opened instead
// of a frozen picture; the window tries again and shows its pictures once it is back. The
// retry comes sooner than the product's 30 s here: only that it comes is tested.
TEST_F(CameraWindow, AnUnpluggedCameraIsShownAsMissingAndComesBackByTheRetry) {
    const std::string node = "synthetic:1";  // Side Cam
    const test::PlugBackAtEnd plugBack{node};
    CCameraWnd* window = MakeRetryingSoon(1, "Side Cam");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Opened(*window, kCameraOk));
    // Asks for both halves in their mirrored order, which neither a black window nor one with text
    // can satisfy.
    auto showsPicture = [&] {
        return IsBlue(ScreenPixel(LowerHalf(*window, true))) &&
               IsRed(ScreenPixel(LowerHalf(*window, false)));
    };
    ASSERT_TRUE(test::WaitFor(showsPicture, kTimeoutMs));

    SetSyntheticCameraPlugged(node, false);
    // Nothing is clicked here: the window has to notice the loss by itself and turn its earlier
    // kCameraOk into a failure.
    ASSERT_TRUE(test::WaitFor([&] { return window->OpenResult() == kCameraFailed; }, kTimeoutMs))
        << std::hex << window->OpenResult();
    ExpectTextOnBlack(*window);
    EXPECT_TRUE(test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/camera_wnd_unplugged.png"));
    // Retries while the camera is away fail and change nothing on the screen.
    test::ProcessEventsFor(1000);
    EXPECT_EQ(window->OpenResult(), kCameraFailed);
    ExpectTextOnBlack(*window);

    SetSyntheticCameraPlugged(node, true);
    ASSERT_TRUE(test::WaitFor([&] { return window->OpenResult() == kCameraOk; }, kTimeoutMs))
        << std::hex << window->OpenResult();
    EXPECT_TRUE(test::WaitFor(showsPicture, kTimeoutMs));
    CameraPtr camera(window->GetCamera());
    ASSERT_TRUE(camera);
    EXPECT_FALSE(camera->DeviceGone());
}

TEST_F(CameraWindow, TheFormatMenuMarksTheCurrentModeAndReopensTheCameraInTheChosenOne) {
    CCameraWnd* window = Make(CCameraWnd::Kind::Desktop, 0, "Desk Cam");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Opened(*window, kCameraOk));
    {
        // The block ends the test's own hold on the camera before the window is asked to reopen it
        // in another mode.
        CameraPtr camera(window->GetCamera());
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera->Width(), 320);
    }
    test::ClickAt(ButtonCentre(*window, kCameraFormats));
    ASSERT_TRUE(test::WaitFor(
        [&] { return window->FormatMenu() != nullptr && window->FormatMenu()->isVisible(); },
        kTimeoutMs));
    CPopListWnd* menu = window->FormatMenu();
    EXPECT_GE(menu->geometry().top(),
              window->geometry().top() + ButtonCentre(*window, 4).y() - window->geometry().top())
        << "below the formats button";
    CButtonUI* other = nullptr;
    struct Row {
        QString text;
        bool enabled;
    };
    // Copies of text and state, so the rows can be compared after the loop without touching the
    // buttons again.
    std::vector<Row> rows;
    for (int i = 0; i < menu->Layout()->GetCount(); ++i) {
        auto* button = dynamic_cast<CButtonUI*>(menu->Layout()->GetItemAt(i));
        ASSERT_NE(button, nullptr);
        rows.push_back({button->GetText(), button->IsEnabled()});
        // The current mode is the disabled row, drawn in red. The enabled row is remembered as the
        // one to click; with two modes there is just one.
        if (button->IsEnabled())
            other = button;
        else
            EXPECT_EQ(button->GetColor(QStringLiteral("disabledtextcolor")), QColor(0xFFF00000));
    }
    ASSERT_EQ(rows.size(), 2u);
    // The menu has an order of its own: kCameras names 320x240 first, yet it comes second here.
    EXPECT_EQ(rows[0].text, QStringLiteral("15 FPS,  640 × 480"));
    EXPECT_TRUE(rows[0].enabled);
    EXPECT_EQ(rows[1].text, QStringLiteral("30 FPS,  320 × 240"));
    EXPECT_FALSE(rows[1].enabled) << "the current mode";
    EXPECT_TRUE(test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/camera_wnd_formats.png"));

    ASSERT_NE(other, nullptr);
    test::ClickAt(other->mapToGlobal(other->rect().center()));
    EXPECT_TRUE(test::WaitFor(
        [&] {
            // Fetched from the window on each poll, because the change of format may put another
            // camera object in place of the old one, and there may be none for a moment.
            CameraPtr camera(window->GetCamera());
            return camera && camera->Width() == 640 && camera->Height() == 480;
        },
        kTimeoutMs));
    EXPECT_EQ(Binary("camera_format_0"), (BinaryValue{640, 480, 15, 0}));
    // From here on `menu` and `other` must not be used: the window has given up the menu they
    // belong to.
    EXPECT_TRUE(test::WaitFor([&] { return window->FormatMenu() == nullptr; }, kTimeoutMs))
        << "the menu closes";
    // Pictures of the new mode reach the window.
    EXPECT_TRUE(
        test::WaitFor([&] { return IsBlue(ScreenPixel(LowerHalf(*window, true))); }, kTimeoutMs));
}

// The camera a recording takes its pictures from stays that camera when its format is
// changed: a restart in the new mode that fails leaves it to the recording (the window says
// the camera failed) instead of opening another camera behind the recording's back; once the
// recording has let it go, the retry opens the camera again.
TEST_F(CameraWindow, AFormatChangeUnderARecordingNeverReplacesTheRecordingsCamera) {
    const std::string node = "synthetic:0";  // Desk Cam
    const test::PlugBackAtEnd plugBack{node};
    CCameraWnd* window = MakeRetryingSoon(0, "Desk Cam");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Opened(*window, kCameraOk));
    // The temporary CameraPtr is gone at the end of this line, so `recorded` holds nothing itself.
    // It stays valid through the window and, once the stream is added, through the recording.
    CCamera* recorded = CameraPtr(window->GetCamera()).get();
    ASSERT_NE(recorded, nullptr);
    std::string error;
    std::unique_ptr<CCapture> job =
        CCapture::Create(RecordMode::Camera, dir_.Str(), SystemClock(), &error);
    ASSERT_TRUE(job) << error;
    ASSERT_TRUE(AddCameraVideoStream(*job, 23, kCameraBitRates, *recorded, &error)) << error;
    ASSERT_TRUE(job->Start()) << job->LastError();
    ASSERT_TRUE(recorded->HasRecording());

    test::ClickAt(ButtonCentre(*window, kCameraFormats));
    ASSERT_TRUE(test::WaitFor(
        [&] { return window->FormatMenu() != nullptr && window->FormatMenu()->isVisible(); },
        kTimeoutMs));
    // The row is looked up while the camera is still plugged in, so that after the unplugging
    // nothing but the click remains to be done.
    CButtonUI* other = nullptr;
    for (int i = 0; i < window->FormatMenu()->Layout()->GetCount(); ++i) {
        auto* button = dynamic_cast<CButtonUI*>(window->FormatMenu()->Layout()->GetItemAt(i));
        if (button != nullptr && button->IsEnabled())
            other = button;
    }
    ASSERT_NE(other, nullptr);
    // Gone for the moment: the restart in the new mode cannot work.
    SetSyntheticCameraPlugged(node, false);
    // Waits until the camera itself has noticed the loss. A click before that could still find a
    // working device, and the restart that is meant to fail might succeed.
    ASSERT_TRUE(test::WaitFor([&] { return recorded->DeviceGone(); }, kTimeoutMs));
    test::ClickAt(other->mapToGlobal(other->rect().center()));
    ASSERT_TRUE(test::WaitFor([&] { return window->FormatMenu() == nullptr; }, kTimeoutMs));
    EXPECT_EQ(window->OpenResult(), kCameraFailed);
    // Plugged in again, while retries come and go, the recording keeps its camera.
    SetSyntheticCameraPlugged(node, true);
    // Time for about five retries at 300 ms, with the device present and the recording still
    // holding the camera.
    test::ProcessEventsFor(1500);
    // Comparing addresses is meaningful because the recording keeps the old camera alive, so a new
    // one could not have been given the same address.
    EXPECT_EQ(CameraPtr(window->GetCamera()).get(), recorded) << "another camera took its place";
    EXPECT_TRUE(recorded->HasRecording());

    // Destroying the job after Finish() ends the recording's hold on the camera. `recorded` may
    // dangle from then on and is not used again; the window gets its camera back by a retry,
    // without a click.
    job->MarkStopped();
    job->Finish();
    job.reset();
    EXPECT_TRUE(test::WaitFor([&] { return window->OpenResult() == kCameraOk; }, kTimeoutMs))
        << "opened again once the recording let it go";
}

TEST_F(CameraWindow, ThePropertiesDialogSetsTheCamerasControlsAsTheyChange) {
    CCameraWnd* window = Make(CCameraWnd::Kind::Desktop, 0, "Desk Cam");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Opened(*window, kCameraOk));
    test::ClickAt(ButtonCentre(*window, kCameraProperties));
    CameraPropertiesDialog* dialog = nullptr;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            // The cast gives null both when no modal window is open and when it is a different
            // one, so the wait ends at the right dialog.
            dialog = dynamic_cast<CameraPropertiesDialog*>(QApplication::activeModalWidget());
            return dialog != nullptr && dialog->isVisible();
        },
        kTimeoutMs));
    CameraPtr camera(window->GetCamera());
    ASSERT_TRUE(camera);
    const std::vector<CameraControl> controls = camera->Device()->Controls();
    ASSERT_FALSE(controls.empty());
    for (const CameraControl& control : controls) {
        SCOPED_TRACE(control.name);
        // The sliders carry the name of their control as object name, which is how they are
        // matched to the device's list.
        auto* slider = dialog->findChild<QSlider*>(QString::fromStdString(control.name));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->value(), control.value);
        // Picks an end of the range that differs from the current value, so a slider that does
        // nothing is noticed. A control at its maximum goes to its minimum, any other to its
        // maximum.
        const int wanted = control.value == control.maximum ? control.minimum : control.maximum;
        slider->setValue(wanted);
        int32_t value = -1;
        // Read without a wait: setValue() emits its signal before it returns, and the dialog is
        // expected to have set the device by then.
        ASSERT_TRUE(camera->Device()->GetControl(control.id, &value));
        EXPECT_EQ(value, wanted);
    }
    dialog->reject();
    EXPECT_TRUE(
        test::WaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, kTimeoutMs));
}

TEST_F(CameraWindow, ThePanelsWindowIsARectangleOfFourButtonsWhoseCloseButtonOnlyHidesIt) {
    // A value other than the 0 that is stored for a rectangle, under the panel's name without
    // index. The panel's window must come up rectangular all the same.
    ASSERT_TRUE(store_.WriteDword("camera_wnd_style", 1));
    CCameraWnd* window = Make(CCameraWnd::Kind::CameraPanel, 1, "Desk Cam");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Opened(*window, kCameraOk));
    EXPECT_FALSE(window->IsElliptic());
    EXPECT_FALSE(window->ButtonRects()[kCameraShape].has_value());
    EXPECT_EQ(Binary("camera_wnd_pos"), (BinaryValue{1280, 360, 1640, 720}))
        << "the panel's value has no index";
    EXPECT_FALSE(Binary("camera_wnd_pos_1").has_value());

    test::ClickAt(ButtonCentre(*window, kCameraClose));
    ASSERT_TRUE(test::WaitFor([&] { return closeClicks_ == 1; }, kTimeoutMs));
    EXPECT_FALSE(window->isVisible());
    CameraPtr camera(window->GetCamera());
    ASSERT_TRUE(camera);
    // Asks for at least three more pictures after the window was hidden, so one or two that were
    // already on their way do not pass for a running camera.
    const uint64_t before = camera->PicturesDelivered();
    EXPECT_TRUE(test::WaitFor([&] { return camera->PicturesDelivered() > before + 2; }, kTimeoutMs))
        << "the camera keeps running";
}

TEST_F(CameraWindow, ARetiredWindowLeavesTheScreenAtOnceAndItsCameraIsFreedAfterTheWait) {
    CCameraWnd* window = Make(CCameraWnd::Kind::Desktop, 0, "Desk Cam");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Opened(*window, kCameraOk));
    // Taken while the window is there, since `window` must not be used once it is retired. The
    // number can still be put to the server afterwards.
    const WId id = window->winId();
    // Without this wait the later check for "not viewable" could pass merely because the window
    // had not been mapped yet.
    ASSERT_TRUE(test::WaitFor([&] { return MapState(id).starts_with("IsViewable"); }, kTimeoutMs));
    RetireCameraWnd(std::move(windows_.back()));
    windows_.pop_back();
    EXPECT_TRUE(test::WaitFor([&] { return !MapState(id).starts_with("IsViewable"); }, kTimeoutMs));
    // Leaving the screen does not yet mean that the camera is free. Opening it before this wait
    // could meet the retired window's hold and report the camera as in use.
    WaitForRetiredCameraWnds();
    CameraOwner next("Desk Cam");
    EXPECT_EQ(OpenCamera(next), kCameraOk) << "the camera is free again";
}

TEST_F(CameraWindow, UnderAWindowManagerItStaysOnTheScreenWhenTheMainWindowIsMinimised) {
    test::ChildProcess manager;
    ASSERT_TRUE(test::StartWindowManager(manager, kTimeoutMs));
    const WId mainId = main_->winId();
    ASSERT_TRUE(ShowManaged(*main_));
    CCameraWnd* window = Make(CCameraWnd::Kind::Desktop, 0, "Desk Cam");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Opened(*window, kCameraOk));
    const WId id = window->winId();
    // Make() has already called show(), but perhaps without an answer from the manager; this
    // confirms the mapping and repeats the request if needed.
    ASSERT_TRUE(ShowManaged(*window));

    test::RunCommand("xdotool windowminimize " + std::to_string(mainId));
    ASSERT_TRUE(
        test::WaitFor([&] { return !MapState(mainId).starts_with("IsViewable"); }, kTimeoutMs));
    // Gives the manager time to take other windows of the program off the screen along with the
    // main one, so the check below does not pass too early.
    test::ProcessEventsFor(500);
    EXPECT_EQ(MapState(id), "IsViewable\n");
    // Being mapped is not enough, as another window could cover it: the camera picture itself must
    // be seen on the screen.
    EXPECT_TRUE(
        test::WaitFor([&] { return IsBlue(ScreenPixel(LowerHalf(*window, true))); }, kTimeoutMs));
}

}  // namespace
}  // namespace orvane
