// Drop-down windows: where they open (the shared rule for the combo's list and the pop-up
// lists), and the combo's own list: picking by click and by keys, closing without a pick,
// its place near the bottom of the screen and how its rows look.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/toolkit/qt_test_app.h"
#include "toolkit/combo_ui.h"
#include "toolkit/combo_wnd.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/popup_place.h"
#include "toolkit/scroll_bar_ui.h"
#include "toolkit/vertical_layout_ui.h"
#include "toolkit/window_wnd.h"

namespace orvane {
namespace {

TEST(PopupPlacement, OpensUnderItsAnchorAndStaysInsideTheWorkArea) {
    const QRect work(0, 0, 1920, 1040);
    const struct {
        QRect anchor;
        PopupOverflow overflow;
        QRect expected;
    } cases[] = {
        // Room below: under the anchor, whatever happens on overflow.
        {{100, 100, 24, 24}, PopupOverflow::kPinToWorkBottom, {100, 124, 200, 80}},
        {{100, 100, 24, 24}, PopupOverflow::kAboveAnchor, {100, 124, 200, 80}},
        // Near the bottom: the pop-up list ends at the bottom, the combo's list above it.
        {{100, 1000, 24, 24}, PopupOverflow::kPinToWorkBottom, {100, 960, 200, 80}},
        {{100, 1000, 24, 24}, PopupOverflow::kAboveAnchor, {100, 920, 200, 80}},
        // Near the right: shifted left to end at the edge.
        {{1900, 100, 24, 24}, PopupOverflow::kAboveAnchor, {1720, 124, 200, 80}},
        // Above and left of the screen.
        {{-50, -200, 24, 24}, PopupOverflow::kPinToWorkBottom, {0, 0, 200, 80}},
        // No room above either: it starts at the top of the work area.
        {{100, 40, 24, 1000}, PopupOverflow::kAboveAnchor, {100, 0, 200, 80}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlacePopup(c.anchor, {200, 80}, work, c.overflow), c.expected)
            << c.anchor.x() << "," << c.anchor.y() << " overflow " << int(c.overflow);
    }
}

class ComboList : public testing::Test, public INotifyUI {
  protected:
    void SetUp() override {
        test::EnsureQtApplication();
        window_ = std::make_unique<CWindowWnd>();
        CControlUI* root = CDialogBuilder::CreateFromXml(R"(<Window size="300,200">
          <VerticalLayout>
            <Combo name="combo" width="120" height="28" itemhotbkcolor="#FF00C000">
              <ListLabelElement text="1" height="24"/><ListLabelElement text="5" height="24"/>
              <ListLabelElement text="10" height="24"/><ListLabelElement text="15" height="24"/>
              <ListLabelElement text="20" height="24"/><ListLabelElement text="24" height="24"/>
              <ListLabelElement text="30" height="24"/><ListLabelElement text="50" height="24"/>
            </Combo>
          </VerticalLayout>
        </Window>)",
                                                         nullptr, &window_->Manager());
        ASSERT_NE(root, nullptr);
        root->setParent(window_.get());
        window_->Manager().AttachDialog(root);
        window_->Manager().AddNotifier(this);
        window_->resize(300, 200);
        combo_ = dynamic_cast<CComboUI*>(window_->Manager().FindControl("combo"));
        ASSERT_NE(combo_, nullptr);
    }
    void TearDown() override { window_->Manager().RemoveNotifier(this); }
    void Notify(TNotifyUI& msg) override {
        log_ += msg.sType.toStdString() + ":" + std::to_string(msg.wParam) + " ";
    }
    void ShowAt(const QPoint& where) {
        window_->move(where);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    // Opens the list; null when it did not open.
    CComboWnd* Open() {
        combo_->ShowDropDown();
        CComboWnd* list = combo_->GetDropDown();
        if (list == nullptr || !QTest::qWaitForWindowExposed(list))
            return nullptr;
        return list;
    }
    bool Closed() {
        return QTest::qWaitFor([&] { return combo_->GetDropDown() == nullptr; });
    }

    std::unique_ptr<CWindowWnd> window_;
    CComboUI* combo_ = nullptr;
    std::string log_;
};

TEST_F(ComboList, ARowPickedByClickOrKeysIsSelectedAndAnythingElseClosesWithoutAChange) {
    ShowAt({100, 100});
    using Act = std::function<void(CComboWnd&)>;
    auto keys = [](std::vector<Qt::Key> pressed) -> Act {
        return [pressed](CComboWnd& list) {
            for (Qt::Key key : pressed)
                QTest::keyClick(&list, key);
        };
    };
    const struct {
        const char* name;
        Act act;
        int selected;
        std::string notified;
    } cases[] = {
        {"click on row 3",
         [](CComboWnd& list) { QTest::mouseClick(list.Layout()->GetItemAt(3), Qt::LeftButton); }, 3,
         "itemselect:3 "},
        {"down, down, enter", keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}), 3,
         "itemselect:3 "},
        {"up, enter", keys({Qt::Key_Up, Qt::Key_Enter}), 0, "itemselect:0 "},
        {"end, enter (below the fold)", keys({Qt::Key_End, Qt::Key_Return}), 7, "itemselect:7 "},
        {"down, esc", keys({Qt::Key_Down, Qt::Key_Escape}), 1, ""},
        {"enter on the selected row", keys({Qt::Key_Return}), 1, ""},
        {"a click beside the list",
         [this](CComboWnd&) {
             QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, QPoint(250, 150));
         },
         1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        combo_->SelectItem(1, false);
        log_.clear();
        CComboWnd* list = Open();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->HotIndex(), 1) << "the list opens on the selected item";
        c.act(*list);
        EXPECT_TRUE(Closed());
        EXPECT_EQ(combo_->GetCurSel(), c.selected);
        EXPECT_EQ(log_, c.notified);
    }
}

TEST_F(ComboList, TheListOpensUnderTheComboAtItsWidthOrAboveItNearTheBottom) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Eight rows of 24 do not fit the default height of 150: the list scrolls.
    const QSize size(120, CComboWnd::kDefaultDropHeight);
    for (const bool nearBottom : {false, true}) {
        SCOPED_TRACE(nearBottom);
        ShowAt(nearBottom ? QPoint(100, work.bottom() - 60) : QPoint(100, 100));
        const QRect combo(combo_->mapToGlobal(QPoint(0, 0)), combo_->size());
        CComboWnd* list = Open();
        ASSERT_NE(list, nullptr);
        const QRect placed = list->geometry();
        EXPECT_EQ(placed.size(), size);
        EXPECT_EQ(placed.left(), combo.left());
        if (nearBottom)
            EXPECT_EQ(placed.bottom(), combo.top() - 1);
        else
            EXPECT_EQ(placed.top(), combo.bottom() + 1);
        EXPECT_TRUE(list->Layout()->GetVerticalScrollBar()->isVisible());

        // The hot row is drawn in the combo's colour for it, the others on the list's white.
        list->SetHotIndex(2);
        const QImage picture = list->grab().toImage();
        const QRect hot = list->Layout()->GetItemAt(2)->geometry();
        const QRect other = list->Layout()->GetItemAt(4)->geometry();
        EXPECT_EQ(QColor(picture.pixel(hot.right() - 2, hot.center().y())), QColor(0xFF00C000));
        EXPECT_EQ(QColor(picture.pixel(other.right() - 2, other.center().y())), QColor(Qt::white));

        // The last row, below the fold, is scrolled into the list when the keys reach it.
        QTest::keyClick(list, Qt::Key_End);
        const QRect last = list->Layout()->GetItemAt(7)->geometry();
        EXPECT_GE(last.top(), 0);
        EXPECT_LE(last.bottom(), list->Layout()->height() - 1);
        QTest::keyClick(list, Qt::Key_Escape);
        EXPECT_TRUE(Closed());
    }
}

}  // namespace
}  // namespace orvane
