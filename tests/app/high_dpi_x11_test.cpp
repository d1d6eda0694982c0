// The window and the region windows on a 3840 × 2160 screen that Qt scales (each run says by
// how much: Xft.dpi 192, or QT_SCALE_FACTOR 1.5): "full screen" records every device pixel,
// a region dragged with the pointer and a window snapped to are recorded exactly as those
// device pixels, the label names them, the frozen screen is shown 1:1. Pictures of the main
// window, the selection and the frame at the scale are saved as artifacts, in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTranslator>

#include <cstdlib>
#include <string>

#include "app/ui_language.h"
#include "tests/app/region_windows.h"
#include "tests/support/media_file.h"
#include "ui/count_down_wnd.h"
#include "ui/float_wnd.h"

namespace orvane {
namespace {

using test::kDesk;
using test::kTimeoutMs;

constexpr uint32_t kGreen = 0x20C040;
constexpr uint32_t kRed = 0xE02020;
constexpr uint32_t kYellow = 0xF0F000;

const QSize kScreen(3840, 2160);

using HighDpi = test::RegionWindowTest;
using test::ExpectRecorded;

TEST_F(HighDpi, FullScreenRecordsEveryDevicePixelOfTheMonitor) {
    // The top right and bottom left corners (the floating bar stands at the bottom right).
    client_.ShowWindow(3440, 0, 400, 200, kRed);
    client_.ShowWindow(0, 1960, 300, 200, kGreen);
    Open(0);
    ASSERT_EQ(RegionKind(), QStringLiteral("全屏"));
    EXPECT_EQ(DesktopExtent(), kScreen);
    EXPECT_EQ(Frame()->GetRegion(), (Region{0, 0, 3839, 2159}));
    EXPECT_TRUE(Frame()->FullScreen());
    test::MovePointer({2000, 1500});
    const std::string file = Record(
        800, [] {}, 300);
    ExpectRecorded(file, kScreen,
                   {{3839, 0, kRed},
                    {3440, 199, kRed},
                    {3439, 200, kDesk},
                    {0, 2159, kGreen},
                    {299, 1960, kGreen},
                    {300, 1959, kDesk},
                    {0, 0, kDesk},
                    {1920, 1080, kDesk}});
}

TEST_F(HighDpi, ADraggedRegionIsTheDevicePixelsBetweenThePressAndTheRelease) {
    // The region to come exactly covered by one window, another inside it, the desk around.
    client_.ShowWindow(200, 200, 800, 600, kGreen);
    client_.ShowWindow(600, 500, 100, 100, kRed);
    Open(0);
    CSelRgnWnd* selection = OpenSelection();
    ASSERT_NE(selection, nullptr);
    // The frozen picture has the screen's device pixels, and the window covers them 1:1.
    const QImage& frozen = selection->Screenshot();
    ASSERT_EQ(frozen.size(), kScreen);
    EXPECT_EQ(frozen.pixel(200, 200) & 0xFFFFFF, kGreen);
    EXPECT_EQ(frozen.pixel(199, 199) & 0xFFFFFF, kDesk);
    const std::optional<QRect> placed = test::WindowGeometry(std::to_string(selection->winId()));
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(*placed, QRect(QPoint(0, 0), kScreen));

    test::DragPointer({200, 200}, {999, 799});
    ASSERT_TRUE(WaitSelectionClosed());
    ASSERT_TRUE(
        test::WaitFor([&] { return window_->isVisible() && Frame()->isVisible(); }, kTimeoutMs));
    EXPECT_EQ(StoredRegion(), (BinaryValue{200, 200, 999, 799}));
    EXPECT_EQ(Frame()->GetRegion(), (Region{200, 200, 999, 799}));
    EXPECT_EQ(RegionLabelText(Frame()->GetRegion()),
              QStringLiteral("800 × 600  [200, 200, 1000, 800]"));
    QTest::qWait(200);
    EXPECT_TRUE(SaveArtifact("region_frame.png"));

    // The pointer out of the region, so that the cursor is not in the picture.
    test::MovePointer({2000, 1500});
    bool thinDuringRecording = false;
    const std::string file = Record(
        1000, [&] { thinDuringRecording = Frame()->isVisible() && Frame()->Recording(); }, 400);
    EXPECT_TRUE(thinDuringRecording);
    ExpectRecorded(file, {800, 600},
                   {{0, 0, kGreen},
                    {799, 0, kGreen},
                    {0, 599, kGreen},
                    {799, 599, kGreen},
                    {400, 0, kGreen},
                    {0, 300, kGreen},
                    {799, 300, kGreen},
                    {400, 599, kGreen},
                    {400, 300, kRed},
                    {499, 399, kRed},
                    {399, 299, kGreen},
                    {500, 400, kGreen}});
}

// Where the X server has a window of ours, in device pixels.
QRect OnScreen(const QWidget& window) {
    return test::WindowGeometry(std::to_string(window.winId())).value_or(QRect());
}

// Qt's logical rectangle scaled as Qt places the window on a monitor at the origin.
QRect Scaled(const QRect& logical, double scale) {
    return {QPoint(logical.topLeft() * scale), QSize(logical.size() * scale)};
}

TEST_F(HighDpi, TheCountdownAndTheFloatingBarAreDrawnAtTheScaleOnTheMonitor) {
    StoreDword("count_down", 1);  // 3 seconds
    Open(0);
    const double scale = window_->devicePixelRatioF();
    test::RunCommand("xdotool key F7");
    CCountDownWnd* countDown = nullptr;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* c = dynamic_cast<CCountDownWnd*>(w); c && c->isVisible())
                    countDown = c;
            }
            return countDown != nullptr;
        },
        kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(countDown));
    // 160 logical pixels centred on the monitor: 320 device pixels at 200 %, 240 at 150 %.
    const QRect digits = OnScreen(*countDown);
    EXPECT_EQ(digits.size(), QSize(160, 160) * scale);
    EXPECT_EQ(digits, Scaled(countDown->geometry(), scale));
    EXPECT_LE(std::abs(digits.center().x() - kScreen.width() / 2), 2);
    EXPECT_LE(std::abs(digits.center().y() - kScreen.height() / 2), 2);
    // The floating bar at the bottom right of the monitor, at the window's scale.
    CFloatWnd* bar = Area()->FloatWindow();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(test::WaitFor([&] { return bar->isVisible(); }, kTimeoutMs));
    const QRect barOnScreen = OnScreen(*bar);
    EXPECT_EQ(barOnScreen, Scaled(bar->geometry(), scale));
    EXPECT_GE(barOnScreen.bottom(), kScreen.height() - 1 - int(8 * scale));
    EXPECT_GE(barOnScreen.right(), kScreen.width() - 1 - int(16 * scale));
    QTest::qWait(400);
    EXPECT_TRUE(SaveArtifact("countdown.png"));
    ASSERT_TRUE(WaitForState(1));
    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(WaitForState(0));
}

struct Language {
    UiLanguage language;
    const char* tag;
};

class HighDpiLanguages : public HighDpi, public testing::WithParamInterface<Language> {
  protected:
    void SetUp() override {
        HighDpi::SetUp();
        ASSERT_TRUE(InstallUiLanguage(GetParam().language, translator_));
    }
    void TearDown() override {
        HighDpi::TearDown();
        QCoreApplication::removeTranslator(&translator_);
    }
    QTranslator translator_;
};

TEST_P(HighDpiLanguages, AClickSnapsToTheWindowsDevicePixels) {
    // A window at odd device pixels, which no logical coordinate at 200 % names.
    client_.ShowWindow(1001, 303, 301, 201, kYellow);
    Open(0);
    QTest::qWait(200);
    const std::string tag = GetParam().tag;
    EXPECT_TRUE(SaveArtifact("main_window_screen_" + tag + ".png"));
    CSelRgnWnd* selection = OpenSelection();
    ASSERT_NE(selection, nullptr);
    test::MovePointer({1100, 400});
    ASSERT_TRUE(test::WaitFor(
        [&] {
            return selection->Selection() == Region{1001, 303, 1301, 503};
        },
        kTimeoutMs))
        << testing::PrintToString(BoxOf(selection->Selection()).ToQRect());
    QTest::qWait(200);
    EXPECT_TRUE(SaveArtifact("region_selection_" + tag + ".png"));
    test::ClickAt({1100, 400});
    ASSERT_TRUE(WaitSelectionClosed());
    EXPECT_EQ(StoredRegion(), (BinaryValue{1001, 303, 1301, 503}));
    EXPECT_EQ(Frame()->GetRegion(), (Region{1001, 303, 1301, 503}));
    ASSERT_TRUE(test::WaitFor([&] { return Frame()->isVisible(); }, kTimeoutMs));
    QTest::qWait(200);
    EXPECT_TRUE(SaveArtifact("region_frame_" + tag + ".png"));
}

INSTANTIATE_TEST_SUITE_P(Languages, HighDpiLanguages,
                         testing::Values(Language{UiLanguage::kEnglish, "en"},
                                         Language{UiLanguage::kChinese, "zh"}),
                         [](const testing::TestParamInfo<Language>& info) {
                             return std::string(info.param.tag);
                         });

}  // namespace
}  // namespace orvane
