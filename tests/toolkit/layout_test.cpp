// Building trees from XML and laying them out: sizes, padding, inset, childpadding, float,
// hidden children, look-ups by name and by point.
#include <gtest/gtest.h>

#include <memory>

#include "tests/toolkit/qt_test_app.h"
#include "toolkit/button_ui.h"
#include "toolkit/container_ui.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/dialog_builder_callback.h"
#include "toolkit/paint_manager_ui.h"

namespace orvane {
namespace {

// Builds control trees from XML and compares where the controls end up, how they are found and
// which attributes they got. A test hands its XML to Build, which creates the tree against
// manager_, attaches it and lays it out at once, so geometry can be read straight afterwards. From
// then on the tests reach the controls by name or point through manager_, which Geometry also
// uses. root_ owns the tree and is declared after manager_, so the controls are destroyed while
// their manager still exists.
class Tree : public testing::Test {
  protected:
    void SetUp() override { test::EnsureQtApplication(); }

    // The new tree is created before reset destroys the previous one, so for a moment both exist
    // with the same manager. The returned pointer stays owned by root_ and is valid until the next
    // Build. If the XML cannot be built the result is null, and the earlier tree is gone too.
    CControlUI* Build(const char* xml, IDialogBuilderCallback* callback = nullptr) {
        root_.reset(CDialogBuilder::CreateFromXml(xml, callback, &manager_));
        if (root_ != nullptr) {
            manager_.AttachDialog(root_.get());
            // No window surrounds the root here, so it gets its rectangle by hand. The size is
            // read after creation because it comes from the XML's Window element: size="200,100"
            // becomes a 200 x 100 rectangle at the origin.
            root_->SetItemRect(QRect(QPoint(0, 0), manager_.GetInitSize()));
        }
        return root_.get();
    }
    // Positions are relative to the parent widget, not to the root. An unknown name yields a
    // rectangle at (-1, -1) without a size, which matches none of the expected ones, so a missing
    // control fails the comparison and does not crash the test.
    QRect Geometry(const char* name) {
        CControlUI* control = manager_.FindControl(name);
        return control != nullptr ? control->geometry() : QRect(-1, -1, 0, 0);
    }

    CPaintManagerUI manager_;
    std::unique_ptr<CControlUI> root_;
};

TEST_F(Tree, LayoutsPlaceFixedStretchingPaddedFloatingAndHiddenChildren) {
    ASSERT_NE(Build(R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100" caption="0,0,0,30">
  <Font id="1" name="微软雅黑" size="14" bold="true"/>
  <VerticalLayout name="root" inset="5,5,5,5" childpadding="4">
    <Label name="top" height="20" padding="10,2,0,0"/>
    <HorizontalLayout name="row" childpadding="2">
      <Button name="a" width="30"/>
      <Button name="gone" width="50" visible="false"/>
      <Control name="b"/>
      <Button name="c" width="40" padding="0,3,5,3"/>
    </HorizontalLayout>
    <Label name="bottom" height="10" width="60"/>
    <Label name="floating" float="true" pos="100,0,150,8"/>
  </VerticalLayout>
</Window>)"),
              nullptr);
    EXPECT_EQ(manager_.GetInitSize(), QSize(200, 100));
    EXPECT_EQ(manager_.GetCaptionRect(), QMargins(0, 0, 0, 30));
    EXPECT_EQ(manager_.GetFont(1).pixelSize(), 14);
    EXPECT_TRUE(manager_.GetFont(1).bold());
    // Inner area 190 x 90 from (5,5): top 20 + padding 2, bottom 10, 2 x childpadding 4.
    EXPECT_EQ(Geometry("top"), QRect(15, 7, 180, 20));
    // Its top is 5 inset + 2 padding + 20 label + 4 childpadding = 31. It has no height of its own
    // and takes the 50 pixels that are left.
    EXPECT_EQ(Geometry("row"), QRect(5, 31, 190, 90 - 22 - 10 - 8));
    // 31 + 50 + 4 = 85, so the label ends at 95, exactly where the bottom inset starts. Its own
    // width of 60 wins over the 190 available.
    EXPECT_EQ(Geometry("bottom"), QRect(5, 85, 60, 10));
    // pos holds left, top, right and bottom, so 100 to 150 is a width of 50. The inset does not
    // move it, and it adds no childpadding to the column.
    EXPECT_EQ(Geometry("floating"), QRect(100, 0, 50, 8));
    // In the row: a 30, (hidden 50 takes nothing), b stretches, c 40 with padding.
    EXPECT_EQ(Geometry("a"), QRect(0, 0, 30, 50));
    // It starts after a and one gap, 30 + 2. The 4 taken off at the end are two gaps of 2, because
    // the hidden button brings none; 111 pixels remain.
    EXPECT_EQ(Geometry("b"), QRect(32, 0, 190 - 30 - 40 - 5 - 4, 50));
    EXPECT_EQ(Geometry("c"), QRect(190 - 45, 3, 40, 44));

    // Showing a child lays the row out again without a further call. There are now three gaps, and
    // b shrinks from 111 to 59.
    manager_.FindControl("gone")->SetVisible(true);
    EXPECT_EQ(Geometry("b").width(), 190 - 30 - 50 - 40 - 5 - 6);
}

TEST_F(Tree, LooksUpByNameWithinSubtreesAndByPointPastMouseOffControls) {
    ASSERT_NE(Build(R"(<Window size="100,100"><VerticalLayout name="root">
      <VerticalLayout name="p1"><Label name="same" height="50"/></VerticalLayout>
      <VerticalLayout name="p2">
        <Button name="same" height="20"/>
        <Label name="deaf" height="30" mouse="false"/>
      </VerticalLayout>
    </VerticalLayout></Window>)"),
              nullptr);
    CControlUI* p2 = manager_.FindControl("p2");
    // Both p1 and p2 hold a control called "same", so the class of the result tells which subtree
    // was searched.
    CControlUI* inP2 = CPaintManagerUI::FindSubControlByName(p2, "same");
    ASSERT_NE(inP2, nullptr);
    EXPECT_EQ(inP2->GetClass(), "ButtonUI");
    // Over the whole tree the first match in document order wins, which is the label in p1.
    EXPECT_EQ(manager_.FindControl("same")->GetClass(), "LabelUI");
    // The two panels share the height of 100 equally. p2 starts at 50, its button covers 50 to 69
    // and its label 70 to 99, so y = 60 hits the button and y = 90 the label.
    EXPECT_EQ(manager_.FindControl(QPoint(10, 60)), inP2);
    // The mouse-off label is skipped: its container answers.
    EXPECT_EQ(manager_.FindControl(QPoint(10, 90)), p2);
}

TEST_F(Tree, UnknownElementsGoToTheCallbackAndFailTheBuildWhenNobodyKnowsThem) {
    struct Callback : IDialogBuilderCallback {
        CControlUI* CreateControl(const QString& name) override {
            // The separator makes repeated or additional questions visible: "Mine;" means one
            // question, and none for the built-in VerticalLayout.
            asked += name + ";";
            return name == "Mine" ? new CButtonUI : nullptr;
        }
        QString asked;
    } callback;
    ASSERT_NE(Build(R"(<VerticalLayout><Mine name="m"/></VerticalLayout>)", &callback), nullptr);
    EXPECT_EQ(callback.asked, "Mine;");
    // The control made by the callback still gets the attributes of its element, or it could not
    // be found as "m".
    EXPECT_EQ(manager_.FindControl("m")->GetClass(), "ButtonUI");
    // The callback answers null for this name, and one unknown child is enough to lose the whole
    // tree.
    EXPECT_EQ(Build(R"(<VerticalLayout><Nobody/></VerticalLayout>)", &callback), nullptr);
    EXPECT_EQ(Build("<VerticalLayout><Label></VerticalLayout>"), nullptr);
}

TEST_F(Tree, AttributesDefaultsAndRunTimeListsApply) {
    // Registered before the build, so that the labels find it when they are created. The label d
    // takes tag 7 from it, while l has its own tag 9, which wins.
    manager_.AddDefaultAttributeList("Label", R"(textcolor="#FF112233" tag="7")", false);
    ASSERT_NE(Build(R"(<VerticalLayout>
      <Label name="l" text="a" tooltip="line1&#13;&#10;line2" userdata="/tmp/x" tag="9"
             enabled="false"/>
      <Label name="d"/>
    </VerticalLayout>)"),
              nullptr);
    CControlUI* l = manager_.FindControl("l");
    // The line break is written as character references because an XML parser turns a literal one
    // inside an attribute into a space.
    EXPECT_EQ(l->GetToolTip(), "line1\r\nline2");
    EXPECT_EQ(l->GetUserData(), "/tmp/x");
    EXPECT_EQ(l->GetTag(), 9u);
    EXPECT_FALSE(l->IsEnabled());
    EXPECT_EQ(manager_.FindControl("d")->GetTag(), 7u);
    EXPECT_EQ(manager_.FindControl("d")->GetColor("textcolor"), QColor(0xFF112233));
    // Run-time lists use the same syntax as the defaults. The image description keeps its single
    // quotes, as they are part of the value.
    EXPECT_TRUE(l->ApplyAttributeList(
        uR"(bordersize="1" bordercolor="#FF656565" normalimage="file='m.png' source='0,0,15,23'")"));
    EXPECT_EQ(l->GetBorderSize(), 1);
    EXPECT_EQ(l->GetImage("normalimage"), "file='m.png' source='0,0,15,23'");
}

TEST_F(Tree, AControlMovesToAnotherParentAndBackAlive) {
    ASSERT_NE(Build(R"(<VerticalLayout>
      <VerticalLayout name="home"><Button name="row" height="20"/></VerticalLayout>
    </VerticalLayout>)"),
              nullptr);
    auto* home = dynamic_cast<CContainerUI*>(manager_.FindControl("home"));
    CControlUI* row = manager_.FindControl("row");
    int clicks = 0;
    // Attached before the move, to show that a delegate stays with the control when its manager
    // changes.
    row->AddNotifyDelegate([&](TNotifyUI& msg) { clicks += msg.sType == notify::kClick; });

    CPaintManagerUI otherManager;
    CContainerUI away;
    away.SetManager(&otherManager, nullptr);
    away.SetAutoDestroy(false);
    // There is no Remove beforehand: adding the row to a second container takes it out of the
    // first.
    ASSERT_TRUE(away.Add(row));
    EXPECT_EQ(home->GetCount(), 0);
    EXPECT_EQ(row->GetManager(), &otherManager);
    dynamic_cast<CButtonUI*>(row)->Activate();
    EXPECT_EQ(clicks, 1);

    // The row returns before away, a local container, goes out of scope, so it ends the test
    // inside the tree that root_ owns.
    ASSERT_TRUE(home->Add(row));
    EXPECT_EQ(away.GetCount(), 0);
    EXPECT_EQ(row->GetManager(), &manager_);
    EXPECT_EQ(manager_.FindControl("row"), row);
    EXPECT_EQ(row->geometry().height(), 20);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

TEST_F(Tree, AHeldLayoutPlacesItsNewAndRemainingChildrenOnceLetGo) {
    ASSERT_NE(Build(R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="100,200">
  <VerticalLayout name="list">
    <Control name="first" height="20"/>
  </VerticalLayout>
</Window>)"),
              nullptr);
    auto* list = dynamic_cast<CContainerUI*>(manager_.FindControl("list"));
    ASSERT_NE(list, nullptr);
    list->HoldLayout(true);
    auto* second = new CControlUI;
    second->SetName("second");
    second->SetFixedHeight(30);
    // Index 0 puts it in front of "first", so the order is second, first, third until "first" is
    // removed below.
    ASSERT_TRUE(list->AddAt(second, 0));
    auto* third = new CControlUI;
    third->SetName("third");
    third->SetFixedHeight(40);
    ASSERT_TRUE(list->Add(third));
    // Not placed yet, and the old child keeps its place.
    EXPECT_EQ(Geometry("first"), QRect(0, 0, 100, 20));
    EXPECT_NE(Geometry("second"), QRect(0, 0, 100, 30));
    EXPECT_TRUE(list->Remove(manager_.FindControl("first")));
    list->HoldLayout(false);
    // Letting go lays out once for all three changes: 30 pixels for second, then third from 30 to
    // 70, with no gap where first was.
    EXPECT_EQ(Geometry("second"), QRect(0, 0, 100, 30));
    EXPECT_EQ(Geometry("third"), QRect(0, 30, 100, 40));
    // Let go, every change lays out again at once.
    list->Remove(second);
    EXPECT_EQ(Geometry("third"), QRect(0, 0, 100, 40));
}

}  // namespace
}  // namespace orvane
