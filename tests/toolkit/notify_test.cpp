// Notifications: the order of delegates and notifiers, option groups, list and combo
// selection, queued notifications from other threads and to destroyed senders, and the
// window-level disabled state.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <thread>

#include "tests/toolkit/qt_test_app.h"
#include "toolkit/check_box_ui.h"
#include "toolkit/combo_ui.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/list_label_element_ui.h"
#include "toolkit/list_ui.h"
#include "toolkit/paint_manager_ui.h"
#include "toolkit/slider_ui.h"

namespace orvane {
namespace {

// Clicks and changes controls and compares the notifications that come out, in order, as one
// string. SetUp builds a row of controls, registers the fixture itself as a notifier and gives the
// controls a delegate. Delegates write "d:name:type" and Notify writes "n:name:type:wParam" into
// the same log_, so a test sees both who was told and who was told first. Tests clear log_ between
// steps when they want to look at one step alone.
class Notifications : public testing::Test, public INotifyUI {
  protected:
    void SetUp() override {
        test::EnsureQtApplication();
        // Registered before the tree is built, so a notification sent during building would land
        // in log_ as well. The expected logs start with the first user action, which means that
        // selected="true" in the XML reports nothing.
        manager_.AddNotifier(this);
        root_.reset(CDialogBuilder::CreateFromXml(R"(<HorizontalLayout>
          <Option name="o1" group="g" width="20"/>
          <Option name="o2" group="g" width="20" selected="true"/>
          <CheckBox name="c" width="20"/>
          <Slider name="s" width="100" min="0" max="100" value="10"/>
          <Combo name="combo" width="50">
            <ListLabelElement text="1"/><ListLabelElement text="5"/>
          </Combo>
          <List name="list"/>
        </HorizontalLayout>)",
                                                  nullptr, &manager_));
        ASSERT_NE(root_, nullptr);
        manager_.AttachDialog(root_.get());
        root_->SetItemRect(QRect(0, 0, 400, 30));
        for (const char* name : {"o1", "o2", "c", "s", "combo", "list"}) {
            // name is copied into the delegate; it points to a string literal, so it remains valid
            // after the loop.
            manager_.FindControl(name)->AddNotifyDelegate([this, name](TNotifyUI& msg) {
                log_ += std::string("d:") + name + ":" + msg.sType.toStdString() + " ";
            });
        }
    }
    void Notify(TNotifyUI& msg) override {
        log_ += "n:" + (msg.pSender ? msg.pSender->GetName().toStdString() : "?") + ":" +
                msg.sType.toStdString() + ":" + std::to_string(msg.wParam) + " ";
    }
    // Gives null both for an unknown name and for a control of another class.
    template <typename T>
    T* Find(const char* name) {
        return dynamic_cast<T*>(manager_.FindControl(name));
    }

    CPaintManagerUI manager_;
    std::unique_ptr<CControlUI> root_;
    std::string log_;
};

TEST_F(Notifications, AClickOnAGroupOptionReportsClickThenEveryChangedOptionDelegatesFirst) {
    QTest::mouseClick(Find<COptionUI>("o1"), Qt::LeftButton);
    // One click yields three reports: the click itself, then o2 losing its selection, then o1
    // gaining it. For each report the delegate comes before the notifier.
    EXPECT_EQ(log_,
              "d:o1:click n:o1:click:0 "
              "d:o2:selectchanged n:o2:selectchanged:0 "
              "d:o1:selectchanged n:o1:selectchanged:0 ");
    EXPECT_TRUE(Find<COptionUI>("o1")->IsSelected());
    EXPECT_FALSE(Find<COptionUI>("o2")->IsSelected());

    log_.clear();
    // With false as the second argument the change is silent, but the group still holds: o1 is
    // deselected.
    Find<COptionUI>("o2")->Selected(true, false);
    EXPECT_EQ(log_, "");
    EXPECT_FALSE(Find<COptionUI>("o1")->IsSelected());

    // A check box toggles on its own.
    QTest::mouseClick(Find<CCheckBoxUI>("c"), Qt::LeftButton);
    QTest::mouseClick(Find<CCheckBoxUI>("c"), Qt::LeftButton);
    EXPECT_EQ(log_,
              "d:c:click n:c:click:0 d:c:selectchanged n:c:selectchanged:0 "
              "d:c:click n:c:click:0 d:c:selectchanged n:c:selectchanged:0 ");
    // Two clicks lead back to the unchecked state.
    EXPECT_FALSE(Find<CCheckBoxUI>("c")->GetCheck());
}

TEST_F(Notifications, SlidersCombosAndListsReportValueAndItemChanges) {
    auto* slider = Find<CSliderUI>("s");
    // The slider is 100 wide with a range of 0 to 100, so a click at x = 95 must give a high
    // value; the loose bound leaves room for how the thumb is placed.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(95, 15));
    EXPECT_GT(slider->GetValue(), 80);
    EXPECT_EQ(log_, "d:s:valuechanged n:s:valuechanged:0 ");
    slider->SetValue(500);
    // Values above the maximum are cut to it.
    EXPECT_EQ(slider->GetValue(), 100);

    log_.clear();
    auto* combo = Find<CComboUI>("combo");
    EXPECT_TRUE(combo->SelectItem(1));
    EXPECT_EQ(combo->GetSelectedText(), "5");
    // A choice that is no item leaves the selection as it was, shown as such.
    EXPECT_FALSE(combo->SelectItem(7));
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_TRUE(dynamic_cast<IListItemUI*>(combo->GetItemAt(1))->IsItemSelected());
    auto* extra = new CListLabelElementUI;
    extra->SetText("9");
    combo->AddAt(extra, 0);
    // Inserting an item in front moves the selected one from index 1 to 2, and removing it moves
    // it back. The selection follows the item, and the log below shows no further itemselect for
    // it.
    EXPECT_EQ(combo->GetCurSel(), 2);
    combo->Remove(extra);
    EXPECT_EQ(combo->GetCurSel(), 1);

    auto* list = Find<CListUI>("list");
    for (const char* text : {"x", "y"}) {
        auto* item = new CListLabelElementUI;
        item->SetText(text);
        list->Add(item);
    }
    // A press without a release is enough to select a row.
    QTest::mousePress(list->GetItemAt(1), Qt::LeftButton);
    EXPECT_EQ(list->GetCurSel(), 1);
    // wParam carries the index of the selected item, 1 in both cases.
    EXPECT_EQ(log_,
              "d:combo:itemselect n:combo:itemselect:1 d:list:itemselect n:list:itemselect:1 ");
}

TEST_F(Notifications, QueuedNotificationsArriveOnTheUiThreadAndAreDroppedForDestroyedSenders) {
    CControlUI* slider = manager_.FindControl("s");
    CControlUI* check = manager_.FindControl("c");
    std::thread worker([&] {
        // The last argument queues the notification; without a running event loop on this thread
        // nothing is delivered yet.
        manager_.SendNotify(slider, "stop_record", 3, 0, true);
        manager_.SendNotify(check, "doomed", 0, 0, true);
    });
    // After the join both notifications are surely queued, so the empty log shows that they wait
    // and were not delivered from the worker.
    worker.join();
    EXPECT_EQ(log_, "");
    // Destroyed while its notification is still waiting. Delivery must notice this and not touch
    // the dead sender.
    delete check;
    test::ProcessEventsFor(50);
    EXPECT_EQ(log_, "d:s:stop_record n:s:stop_record:3 ");

    // The direct path reaches the control's own delegates only.
    log_.clear();
    TNotifyUI msg{notify::kSelectChanged, slider, 0, 0};
    slider->DeliverToDelegates(msg);
    EXPECT_EQ(log_, "d:s:selectchanged ");
}

TEST_F(Notifications, DisabledControlsAndADisabledWindowTakeNoClicksButKeepTheirLook) {
    auto* o1 = Find<COptionUI>("o1");
    root_->SetEnabled(false);
    EXPECT_TRUE(o1->IsEnabled());  // not inherited
    manager_.SetWindowDisabled(true);
    QTest::mouseClick(o1, Qt::LeftButton);
    EXPECT_TRUE(o1->IsEnabled());
    // Lifted again so that the second click is stopped by the option's own state alone. The empty
    // log at the end covers both clicks.
    manager_.SetWindowDisabled(false);
    o1->SetEnabled(false);
    QTest::mouseClick(o1, Qt::LeftButton);
    EXPECT_EQ(log_, "");
    EXPECT_FALSE(o1->IsSelected());
}

}  // namespace
}  // namespace orvane
