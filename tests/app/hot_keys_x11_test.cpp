// On the test display, in this process: global hot keys through the X11 key grabs reaching
// the main window's dispatch, and the pop-up list's place on the real screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main_wnd.h"
#include "platform/log.h"
#include "platform/x11_hot_keys.h"
#include "tests/app/program_skin.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/test_home.h"
#include "toolkit/button_ui.h"
#include "toolkit/vertical_layout_ui.h"
#include "ui/pop_list_wnd.h"

namespace orvane {
namespace {

constexpr int kTimeoutMs = 10000;
constexpr uint32_t kF9 = 0x78000000;
constexpr uint32_t kF10 = 0x79000000;
// What the dispatch logs when it takes the pause key.
const std::string kMarker = "hot key " + std::to_string(CMainWnd::kHotKeyPauseContinue);

// Shows every event the application delivers to `see`, and lets it pass.
class EventCounter final : public QObject {
  public:
    explicit EventCounter(std::function<void(QObject*, QEvent*)> see) : see_(std::move(see)) {}
    bool eventFilter(QObject* target, QEvent* event) override {
        see_(target, event);
        return false;
    }

  private:
    std::function<void(QObject*, QEvent*)> see_;
};

class ShellInProcess : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
        qputenv("QT_QPA_PLATFORM", "xcb");
        ASSERT_TRUE(test::UseProgramSkin());
    }
    void SetUp() override {
        // The dispatch logs every hot key it takes.
        std::filesystem::remove(log_);
        ASSERT_TRUE(LogToFile(log_));
        window_ = std::make_unique<CMainWnd>(
            CMainWnd::Options{false, test::TestHomePath() + "/hot_keys.conf", {}, {}});
        ASSERT_TRUE(window_->Create());
        window_->CenterOnWorkArea();
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override {
        window_.reset();
        StopLogging();
    }

    // The hot keys the dispatch has taken so far, in order ("hot key 1003" …).
    std::vector<std::string> Dispatched() const {
        std::vector<std::string> taken;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find("hot key ");
            if (at != std::string::npos)
                taken.push_back(line.substr(at));
        }
        return taken;
    }
    // Presses Ctrl+F10, the pause key (which does nothing while not recording), and waits
    // until the dispatch has taken it. The key grabs deliver presses in order, so a key
    // pressed before it has reached the dispatch by then or never will. What the dispatch
    // took, marker included; empty when the marker never came.
    std::vector<std::string> DispatchedUpToAMarker() {
        EXPECT_TRUE(window_->RegisterHotKey(CMainWnd::kHotKeyPauseContinue, kF10 | kModControl));
        const size_t markers = Markers(Dispatched());
        test::RunCommand("xdotool key ctrl+F10");
        std::vector<std::string> taken;
        if (!test::WaitFor(
                [&] {
                    taken = Dispatched();
                    return Markers(taken) > markers;
                },
                kTimeoutMs))
            return {};
        return taken;
    }
    static size_t Markers(const std::vector<std::string>& taken) {
        return size_t(std::count(taken.begin(), taken.end(), kMarker));
    }

    const std::string log_ = test::TestHomePath() + "/hot_keys.log";
    std::unique_ptr<CMainWnd> window_;
};

TEST_F(ShellInProcess, ARegisteredHotKeyReachesTheDispatchOnlyWithItsModifiers) {
    ASSERT_TRUE(window_->RegisterHotKey(CMainWnd::kHotKeyShowHide, kF9 | kModControl));
    // Without Ctrl the key is not ours: nothing happens.
    test::RunCommand("xdotool key F9");
    EXPECT_EQ(DispatchedUpToAMarker(), std::vector<std::string>{kMarker});
    EXPECT_TRUE(window_->isVisible());

    test::RunCommand("xdotool key ctrl+F9");
    EXPECT_TRUE(test::WaitFor([&] { return !window_->isVisible(); }, kTimeoutMs));
    // With Num Lock on the key still arrives.
    test::RunCommand("xdotool key Num_Lock key ctrl+F9 key Num_Lock");
    EXPECT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, kTimeoutMs));
}

TEST_F(ShellInProcess, AKeyThatIsAlreadyTakenIsReportedAsNotRegistered) {
    ASSERT_TRUE(window_->RegisterHotKey(CMainWnd::kHotKeyShowHide, kF9 | kModShift));
    EXPECT_TRUE(window_->IsHotKeyRegistered(CMainWnd::kHotKeyShowHide));

    // Another program (another X client) cannot have it, nor can another action of ours.
    X11HotKeys other;
    ASSERT_TRUE(other.Open());
    EXPECT_FALSE(other.Register(1, kModShift, 0x78));
    EXPECT_FALSE(window_->RegisterHotKey(CMainWnd::kHotKeyStartStop, kF9 | kModShift));
    EXPECT_FALSE(window_->IsHotKeyRegistered(CMainWnd::kHotKeyStartStop));
    // Keys outside A-Z, 0-9 and F1-F12 are never registered.
    EXPECT_FALSE(window_->RegisterHotKey(CMainWnd::kHotKeyPauseContinue, 0x20000000));

    // Once given up, the other program can take it, and ours then fails.
    window_->UnregisterHotKey(CMainWnd::kHotKeyShowHide);
    EXPECT_TRUE(other.Register(1, kModShift, 0x78));
    EXPECT_FALSE(window_->RegisterHotKey(CMainWnd::kHotKeyShowHide, kF9 | kModShift));
    // A key pressed while unregistered does not reach the dispatch.
    test::RunCommand("xdotool key shift+F9");
    EXPECT_EQ(DispatchedUpToAMarker(), std::vector<std::string>{kMarker});
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(ShellInProcess, ThePopUpListOpensUnderItsAnchorOrUpwardsAndGivesItsRowsBack) {
    CControlUI* anchor = window_->Manager().FindControl("switch_btn");
    ASSERT_NE(anchor, nullptr);
    CVerticalLayoutUI home;
    home.SetAutoDestroy(true);
    std::vector<CControlUI*> rows;
    for (int k = 0; k < 3; ++k) {
        auto* row = new CButtonUI;
        row->SetFixedWidth(120);
        row->SetFixedHeight(30);
        home.Add(row);
        rows.push_back(row);
    }
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    for (const bool nearBottom : {false, true}) {
        SCOPED_TRACE(nearBottom);
        if (nearBottom)
            window_->move(window_->x(), work.bottom() - 200);
        QTest::qWait(100);
        const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        auto popup = std::make_unique<CPopListWnd>();
        ASSERT_TRUE(popup->Show(
            anchor, rows, R"(bordersize="1" bordercolor="#FF656565" bkcolor="#FF303030")", 6, 16));
        popup->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup.get()));
        const QRect placed = popup->geometry();
        EXPECT_EQ(placed.size(), QSize(126, 3 * 30 + 16));
        EXPECT_EQ(placed.left(), anchorRect.left());
        if (nearBottom)
            EXPECT_EQ(placed.bottom(), work.bottom());
        else
            EXPECT_EQ(placed.top(), anchorRect.bottom() + 1);
        EXPECT_EQ(home.GetCount(), 0);
        EXPECT_EQ(popup->Layout()->GetCount(), 3);
        EXPECT_EQ(popup->Layout()->GetBorderSize(), 1);

        // Esc closes it, and the rows are back home, alive and in order.
        QTest::keyClick(popup.get(), Qt::Key_Escape);
        EXPECT_TRUE(test::WaitFor([&] { return !popup->isVisible(); }, kTimeoutMs));
        ASSERT_EQ(home.GetCount(), 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(home.GetItemAt(k), rows[size_t(k)]);
    }

    // A click inside keeps it open; a click on the window below closes it.
    auto popup = std::make_unique<CPopListWnd>();
    ASSERT_TRUE(popup->Show(anchor, rows, QString(), 6, 16));
    popup->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup.get()));
    // The click inside is known to have arrived (its release reached the list) before the
    // list is checked to be still open.
    int releasesInside = 0;
    QObject* const list = popup.get();
    const std::unique_ptr<QObject> counter(new EventCounter([&](QObject* target, QEvent* e) {
        if (e->type() != QEvent::MouseButtonRelease)
            return;
        for (QObject* o = target; o != nullptr; o = o->parent())
            if (o == list)
                ++releasesInside;
    }));
    qApp->installEventFilter(counter.get());
    const QPoint inside = popup->geometry().center();
    test::ClickAt(inside);
    EXPECT_TRUE(test::WaitFor([&] { return releasesInside > 0; }, kTimeoutMs));
    qApp->removeEventFilter(counter.get());
    EXPECT_TRUE(popup->isVisible());
    const QPoint caption = window_->geometry().topLeft() + QPoint(400, 25);
    test::ClickAt(caption);
    EXPECT_TRUE(test::WaitFor([&] { return !popup->isVisible(); }, kTimeoutMs));
    EXPECT_EQ(home.GetCount(), 3);
}

}  // namespace
}  // namespace orvane
