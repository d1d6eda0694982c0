// Choosing the recorded rectangle on the virtual display, from the main window as a user
// does it: the selection window (drag, click on a window or a child, Esc), the frame (moving
// its edge, clicks on it before, during and after a recording), the region kept across a
// restart, and recordings of the region read back. Pictures of the selection window and of
// the frame are saved as artifacts.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTest>
#include <QWidget>

#include <X11/Xlib.h>

#include <optional>
#include <string>

#include "settings/settings_table.h"
#include "tests/app/main_window_test.h"
#include "tests/app/region_windows.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/child_process.h"
#include "tests/support/media_file.h"
#include "tests/support/x11_test_client.h"
#include "toolkit/button_ui.h"
#include "toolkit/label_ui.h"
#include "ui/record_area.h"
#include "ui/region_wnd.h"
#include "ui/sel_rgn_wnd.h"

namespace orvane {
namespace {

using RegionWindows = test::RegionWindowTest;
using test::kDesk;
using test::kFrameDark;
using test::kFrameDots;
using test::kTimeoutMs;

TEST_F(RegionWindows, ADraggedSelectionIsStoredFramedAndRecordedExactly) {
    // Two windows inside the rectangle to come, one outside it.
    client_.ShowWindow(100, 100, 150, 100, 0xE02020);
    client_.ShowWindow(350, 250, 150, 150, 0x20C040);
    client_.ShowWindow(520, 100, 100, 100, 0xF0F000);
    Open(0);
    EXPECT_EQ(RegionKind(), QStringLiteral("全屏")) << "nothing stored: the whole screen";
    const QRect mainWindow = window_->geometry();

    CSelRgnWnd* selection = OpenSelection();
    ASSERT_NE(selection, nullptr);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_FALSE(Frame()->isVisible());
    // The frozen picture is the desk, not our main window.
    const QImage& frozen = selection->Screenshot();
    ASSERT_EQ(frozen.size(), QSize(1920, 1080));
    EXPECT_EQ(frozen.pixel(mainWindow.center()) & 0xFFFFFF, kDesk);
    EXPECT_EQ(frozen.pixel(150, 150) & 0xFFFFFF, 0xE02020u);

    // Hovering over a window shows it bright with its label and the magnifier.
    test::MovePointer({560, 150});
    ASSERT_TRUE(test::WaitFor(
        [&] {
            return selection->Selection() == Region{520, 100, 619, 199};
        },
        kTimeoutMs));
    QTest::qWait(200);
    EXPECT_TRUE(SaveArtifact("region_selection.png"));

    test::DragPointer({100, 100}, {499, 399});
    ASSERT_TRUE(WaitSelectionClosed());
    ASSERT_TRUE(
        test::WaitFor([&] { return window_->isVisible() && Frame()->isVisible(); }, kTimeoutMs));
    EXPECT_EQ(StoredRegion(), (BinaryValue{100, 100, 499, 399}));
    EXPECT_EQ(Frame()->GetRegion(), (Region{100, 100, 499, 399}));
    EXPECT_EQ(RegionLabelText(Frame()->GetRegion()),
              QStringLiteral("400 × 300  [100, 100, 500, 400]"));
    EXPECT_EQ(RegionKind(), QStringLiteral("区域"));
    ASSERT_TRUE(Frame()->LabelBox().has_value());
    EXPECT_EQ(Frame()->geometry(),
              FrameWindowBounds(Frame()->GetRegion(), Frame()->LabelBox(), false, {1920, 1080})
                  .ToQRect());
    QTest::qWait(200);
    EXPECT_TRUE(SaveArtifact("region_frame.png"));

    bool thinDuringRecording = false;
    const std::string file = Record(
        1200,
        [&] {
            thinDuringRecording =
                Frame()->isVisible() && Frame()->Recording() && !Frame()->LabelBox().has_value();
        },
        500);
    EXPECT_TRUE(thinDuringRecording);
    // Places in the region, among them its edges and corners: the desk, never the frame.
    test::ExpectRecorded(file, {400, 300},
                         {{75, 50, 0xE02020},
                          {300, 200, 0x20C040},
                          {200, 50, kDesk},
                          {50, 200, kDesk},
                          {0, 150, kDesk},
                          {399, 100, kDesk},
                          {200, 0, kDesk},
                          {250, 299, 0x20C040},
                          {399, 0, kDesk},
                          {0, 299, kDesk},
                          {160, 0, kDesk},
                          {20, 0, 0xE02020}});
}

TEST_F(RegionWindows, AClickSnapsToTheWindowOrChildUnderItAndEscChangesNothing) {
    const unsigned long parent = client_.ShowWindow(200, 150, 500, 400, 0x3060C0);
    Display* display = client_.Display();
    const Window child = XCreateSimpleWindow(display, parent, 50, 60, 140, 110, 0, 0, 0xC06030);
    XMapWindow(display, child);
    XSync(display, False);
    Open(0);

    ASSERT_NE(OpenSelection(), nullptr);
    test::ClickAt({600, 450});
    ASSERT_TRUE(WaitSelectionClosed());
    EXPECT_EQ(StoredRegion(), (BinaryValue{200, 150, 699, 549}));

    // The frame now shows; the next frozen picture holds the window, not the frame.
    ASSERT_TRUE(test::WaitFor([&] { return Frame()->isVisible(); }, kTimeoutMs));
    const QPoint onFrame(200 - 2, 400);
    CSelRgnWnd* selection = OpenSelection();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->Screenshot().pixel(onFrame) & 0xFFFFFF, kDesk);
    EXPECT_EQ(selection->Screenshot().pixel(600, 450) & 0xFFFFFF, 0x3060C0u);
    test::ClickAt({300, 250});
    ASSERT_TRUE(WaitSelectionClosed());
    EXPECT_EQ(StoredRegion(), (BinaryValue{250, 210, 389, 319}));
    EXPECT_EQ(Frame()->GetRegion(), (Region{250, 210, 389, 319}));

    // Dragging up and to the left gives the same rectangle as the other way round.
    ASSERT_NE(OpenSelection(), nullptr);
    test::DragPointer({800, 700}, {301, 401});
    ASSERT_TRUE(WaitSelectionClosed());
    EXPECT_EQ(StoredRegion(), (BinaryValue{301, 401, 800, 700}));

    // The arrow keys move the pointer by one pixel during a drag.
    ASSERT_NE(OpenSelection(), nullptr);
    test::MovePointer({400, 300});
    test::RunCommand("xdotool mousedown 1");
    test::MovePointer({600, 500});
    test::RunCommand("xdotool key Right Right Right Down Down Left");
    ASSERT_TRUE(test::WaitFor(
        [&] {
            return Area()->SelectionWindow() &&
                   Area()->SelectionWindow()->Selection() == Region{400, 300, 602, 502};
        },
        kTimeoutMs));
    test::RunCommand("xdotool mouseup 1");
    ASSERT_TRUE(WaitSelectionClosed());
    EXPECT_EQ(StoredRegion(), (BinaryValue{400, 300, 602, 502}));

    // A small drag gives at least 100 × 100; then Esc closes the selection with nothing
    // changed, and the frame comes back.
    ASSERT_NE(OpenSelection(), nullptr);
    test::DragPointer({10, 10}, {60, 60});
    ASSERT_TRUE(WaitSelectionClosed());
    ASSERT_NE(OpenSelection(), nullptr);
    test::MovePointer({900, 900});
    test::RunCommand("xdotool key Escape");
    ASSERT_TRUE(WaitSelectionClosed());
    EXPECT_EQ(StoredRegion(), (BinaryValue{10, 10, 109, 109}));
    EXPECT_TRUE(
        test::WaitFor([&] { return Frame()->isVisible() && window_->isVisible(); }, kTimeoutMs));
}

TEST_F(RegionWindows, TheFrameIsDraggedTakesClicksIdleAndLetsThemThroughWhileRecording) {
    {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile_));
        ASSERT_TRUE(store.WriteBinary(settings::kDesktopSelectRgn, {50, 100, 449, 499}));
    }
    // A window under the frame's left edge that notes the clicks it gets.
    const unsigned long below = client_.ShowWindow(10, 60, 80, 600, 0x808000);
    client_.ListenForClicks(below);
    Open(0);
    EXPECT_EQ(Frame()->GetRegion(), (Region{50, 100, 449, 499})) << "read at start-up";
    EXPECT_EQ(RegionKind(), QStringLiteral("区域"));
    ASSERT_FALSE(window_->geometry().intersects(QRect(10, 60, 470, 600)));
    EXPECT_FALSE(Frame()->isVisible()) << "shown only once asked for";
    ShowFrameAgain(true);

    // Idle, the frame's edge takes the click (the window below gets none).
    const QPoint onEdge(49, 300);
    client_.TakeClick(below);
    test::ClickAt(onEdge);
    QTest::qWait(300);
    EXPECT_FALSE(client_.TakeClick(below));
    EXPECT_EQ(Frame()->GetRegion(), (Region{50, 100, 449, 499}));

    // While recording the same click reaches the window below.
    bool passed = false;
    const std::string file = Record(
        800,
        [&] {
            client_.TakeClick(below);
            test::ClickAt(onEdge);
            passed = test::WaitFor([&] { return client_.TakeClick(below); }, 3000);
        },
        300);
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(passed);
    EXPECT_FALSE(Frame()->isVisible()) << "a stop hides the frame";

    // After the stop it takes clicks again.
    ShowFrameAgain();
    client_.TakeClick(below);
    test::ClickAt(onEdge);
    QTest::qWait(300);
    EXPECT_FALSE(client_.TakeClick(below));

    // The label's close button hides the frame and changes nothing.
    ASSERT_TRUE(Frame()->LabelBox().has_value());
    const QPoint close = CloseButtonBox(*Frame()->LabelBox()).ToQRect().center();
    test::ClickAt(close);
    ASSERT_TRUE(test::WaitFor([&] { return !Frame()->isVisible(); }, kTimeoutMs));
    EXPECT_EQ(Frame()->GetRegion(), (Region{50, 100, 449, 499}));
    EXPECT_EQ(StoredRegion(), (BinaryValue{50, 100, 449, 499}));
    ShowFrameAgain();

    // The right edge dragged far to the left stops at a width of 100; the main window is
    // away during the drag.
    test::MovePointer({450, 300});
    test::RunCommand("xdotool mousedown 1");
    test::MovePointer({400, 310});
    ASSERT_TRUE(test::WaitFor([&] { return Frame()->Adjusting(); }, kTimeoutMs));
    EXPECT_FALSE(window_->isVisible());
    test::MovePointer({50, 320});
    ASSERT_TRUE(test::WaitFor([&] { return Frame()->GetRegion().right == 149; }, kTimeoutMs));
    QTest::qWait(200);
    EXPECT_TRUE(SaveArtifact("region_frame_drag.png"));
    test::RunCommand("xdotool mouseup 1");
    ASSERT_TRUE(test::WaitFor([&] { return !Frame()->Adjusting(); }, kTimeoutMs));
    EXPECT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, kTimeoutMs));
    EXPECT_EQ(Frame()->GetRegion(), (Region{50, 100, 149, 499}));
    EXPECT_EQ(StoredRegion(), (BinaryValue{50, 100, 149, 499}));

    // A restart restores it; a stored value of another length means the whole screen.
    Close();
    Open(0);
    EXPECT_EQ(Frame()->GetRegion(), (Region{50, 100, 149, 499}));
    Close();
    {
        QSettings raw(QString::fromStdString(settingsFile_), QSettings::NativeFormat);
        raw.setValue(QString::fromUtf8(settings::kDesktopSelectRgn), QByteArray(12, '\x01'));
    }
    Open(0);
    EXPECT_EQ(Frame()->GetRegion(), (Region{0, 0, 1919, 1079}));
    EXPECT_EQ(RegionKind(), QStringLiteral("全屏"));
}

// With the settings page's "hide the region frame while recording" the frame is away for the
// whole recording and the region is still what is recorded.
TEST_F(RegionWindows, TheFrameCanBeHiddenWhileRecording) {
    StoreDword("hide_desk_area_wnd", 1);
    {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile_));
        ASSERT_TRUE(store.WriteBinary(settings::kDesktopSelectRgn, {200, 100, 519, 339}));
    }
    Open(0);
    ShowFrameAgain();
    bool hidden = false;
    const std::string file = Record(
        800, [&] { hidden = !Frame()->isVisible(); }, 300);
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(hidden);
    const std::vector<test::DecodedPicture> pictures = test::DecodePictures(file, 4);
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(pictures.back().width, 320);
    EXPECT_EQ(pictures.back().height, 240);
}

// Under a reparenting window manager a click on a window's client area snaps to the client,
// one on its title bar to the whole framed window; our windows stand where they must.
TEST_F(RegionWindows, UnderAWindowManagerClicksSnapToTheClientOrItsFrame) {
    client_.Destroy(desk_);  // managed windows must be able to come above it
    test::ChildProcess manager;
    ASSERT_TRUE(test::StartWindowManager(manager, kTimeoutMs));
    QWidget target;
    target.setWindowTitle(QStringLiteral("region target"));
    target.setStyleSheet(QStringLiteral("background: #3060C0"));
    target.setGeometry(40, 150, 380, 300);
    // A manager that has only just started has been seen to let a first map request pass
    // unanswered: the window is shown again then.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        target.show();
        shown = QTest::qWaitForWindowExposed(&target, 3000);
        if (!shown) {
            target.hide();
            QTest::qWait(200);
        }
    }
    ASSERT_TRUE(shown);
    ASSERT_TRUE(test::WaitFor(
        [&] { return target.frameGeometry().top() < target.geometry().top(); }, kTimeoutMs))
        << "the manager puts a title bar on it";
    Open(0);
    const QRect client = target.geometry();
    const QRect framed = target.frameGeometry();
    ASSERT_FALSE(window_->geometry().intersects(framed)) << "the main window stands apart";

    CSelRgnWnd* selection = OpenSelection();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(test::WindowGeometry(std::to_string(selection->winId())).value_or(QRect()),
              QRect(0, 0, 1920, 1080));
    test::ClickAt(client.center());
    ASSERT_TRUE(WaitSelectionClosed());
    EXPECT_EQ(StoredRegion(),
              (BinaryValue{client.left(), client.top(), client.right(), client.bottom()}));

    ASSERT_NE(OpenSelection(), nullptr);
    test::ClickAt({client.center().x(), (framed.top() + client.top()) / 2});
    ASSERT_TRUE(WaitSelectionClosed());
    EXPECT_EQ(StoredRegion(),
              (BinaryValue{framed.left(), framed.top(), framed.right(), framed.bottom()}));
    ASSERT_TRUE(test::WaitFor([&] { return Frame()->isVisible(); }, kTimeoutMs));
    const Region r = Frame()->GetRegion();
    EXPECT_EQ(test::WindowGeometry(std::to_string(Frame()->winId())).value_or(QRect()),
              FrameWindowBounds(r, Frame()->LabelBox(), false, {1920, 1080}).ToQRect())
        << "the manager does not move the frame";
}

}  // namespace
}  // namespace orvane
