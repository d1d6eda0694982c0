// A fixture for the region windows on the test display: the main window over a desk of one
// colour, the selection window opened as a user opens it, the frame brought back.
#pragma once

#include <QSettings>
#include <QSize>
#include <QTest>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "settings/settings_table.h"
#include "tests/app/main_window_test.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/media_file.h"
#include "tests/support/x11_test_client.h"
#include "toolkit/button_ui.h"
#include "toolkit/label_ui.h"
#include "ui/desktop_monitors.h"
#include "ui/record_area.h"
#include "ui/region_wnd.h"
#include "ui/sel_rgn_wnd.h"

namespace orvane::test {

inline constexpr int kTimeoutMs = 15000;
inline constexpr uint32_t kDesk = 0x203040;
// The frame's own colours: a recording that shows any of them has recorded the frame.
inline constexpr uint32_t kFrameDark = 0x646464;
inline constexpr uint32_t kFrameDots = 0xA0A0A0;

class RegionWindowTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(client_.Ok());
        // A desk of one colour under everything, so that what is recorded can be told apart.
        const QSize desktop = DesktopExtent();
        desk_ = client_.ShowWindow(0, 0, desktop.width(), desktop.height(), kDesk);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        RunCommand("xdotool mouseup 1");
    }

    CRecordArea* Area() { return CRecordArea::Instance(); }
    CRegionWnd* Frame() { return Area()->RegionWindow(); }
    QString RegionKind() {
        auto* label = dynamic_cast<CLabelUI*>(
            window_->Manager().FindControl(QStringLiteral("sel_rgn_btn_info")));
        return label ? label->GetText() : QString();
    }
    std::optional<BinaryValue> StoredRegion() {
        return window_->Settings().ReadBinary(settings::kDesktopSelectRgn);
    }
    // Opens the selection window with the region button (the switch button while the whole
    // screen is chosen) and waits until it covers the screen.
    // With `hotKey`, through the region hot key (F6) instead.
    CSelRgnWnd* OpenSelection(bool hotKey = false) {
        const bool region = RegionKind() == QStringLiteral("区域");
        if (hotKey)
            RunCommand("xdotool key F6");
        else
            ClickAt(CentreOf(Button(region ? "sel_rgn_btn" : "switch_btn")));
        if (!WaitFor(
                [&] { return Area()->SelectionWindow() && Area()->SelectionWindow()->isVisible(); },
                kTimeoutMs))
            return nullptr;
        CSelRgnWnd* selection = Area()->SelectionWindow();
        if (!QTest::qWaitForWindowExposed(selection))
            return nullptr;
        return selection;
    }
    bool WaitSelectionClosed() {
        return WaitFor(
            [&] { return !Area()->SelectionWindow() || !Area()->SelectionWindow()->isVisible(); },
            kTimeoutMs);
    }
    // Brings the frame back as a user does after a stop: the selection, given up with Esc.
    void ShowFrameAgain(bool hotKey = false) {
        ASSERT_NE(OpenSelection(hotKey), nullptr);
        RunCommand("xdotool key Escape");
        ASSERT_TRUE(WaitSelectionClosed());
        ASSERT_TRUE(WaitFor([&] { return Frame()->isVisible(); }, kTimeoutMs));
        QTest::qWait(200);
    }

    X11TestClient client_;
    unsigned long desk_ = 0;
};

// A colour expected at a place of a recorded picture.
struct Probe {
    int x, y;
    uint32_t rgb;
};

// The recording's last picture (of its first eight) is `size`, shows each probe's colour and
// nowhere the frame's own colours.
inline void ExpectRecorded(const std::string& file, const QSize& size,
                           const std::vector<Probe>& probes) {
    ASSERT_FALSE(file.empty());
    const std::vector<DecodedPicture> pictures = DecodePictures(file, 8);
    ASSERT_FALSE(pictures.empty());
    const DecodedPicture& picture = pictures.back();
    ASSERT_EQ(picture.width, size.width());
    ASSERT_EQ(picture.height, size.height());
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        const uint32_t seen = picture.Rgb(p.x, p.y);
        EXPECT_TRUE(ColorsClose(seen, p.rgb)) << std::hex << seen << " vs " << p.rgb;
        EXPECT_FALSE(ColorsClose(seen, kFrameDark, 12));
        EXPECT_FALSE(ColorsClose(seen, kFrameDots, 12));
    }
}

}  // namespace orvane::test
