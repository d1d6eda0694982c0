// The vertical scroll bar of a list: shown only when the rows do not fit, drawn with the
// skin's thumb image, and scrolling the rows by the wheel and by dragging its thumb.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <memory>

#include "tests/toolkit/qt_test_app.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/list_label_element_ui.h"
#include "toolkit/list_ui.h"
#include "toolkit/render_engine.h"
#include "toolkit/resource_zip.h"
#include "toolkit/scroll_bar_ui.h"
#include "toolkit/window_wnd.h"

namespace orvane {
namespace {

const QColor kThumb(0xFFFF0000);
const QColor kListBack(0xFFFFFFFF);

QByteArray ThumbPng() {
    QImage image(8, 24, QImage::Format_ARGB32);
    image.fill(kThumb);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ListScrollBar : public testing::Test {
  protected:
    void SetUp() override {
        test::EnsureQtApplication();
        ASSERT_TRUE(zip_.Open(test::MakeZip({{"bar.png", ThumbPng()}})));
        CRenderEngine::SetResourceZip(&zip_);
    }
    void TearDown() override {
        window_.reset();
        CRenderEngine::SetResourceZip(nullptr);
        CRenderEngine::ClearImageCache();
    }
    // A 100 x 100 list of `rows` rows of 20 pixels, in a shown window.
    CListUI* Show(int rows) {
        QByteArray xml = R"(<Window size="100,100">
          <Default name="VScrollBar" value="thumbnormalimage=&quot;file='bar.png'&quot; width=&quot;8&quot;"/>
          <List name="list" bkcolor="#FFFFFFFF">)";
        for (int k = 0; k < rows; ++k)
            xml += R"(<ListLabelElement height="20"/>)";
        xml += "</List></Window>";
        window_ = std::make_unique<CWindowWnd>();
        CControlUI* root = CDialogBuilder::CreateFromXml(xml, nullptr, &window_->Manager());
        if (root == nullptr)
            return nullptr;
        root->setParent(window_.get());
        window_->Manager().AttachDialog(root);
        window_->resize(100, 100);
        window_->show();
        if (!QTest::qWaitForWindowExposed(window_.get()))
            return nullptr;
        return dynamic_cast<CListUI*>(root);
    }
    static QColor At(CListUI* list, int x, int y) {
        return list->grab().toImage().pixelColor(x, y);
    }

    CResourceZip zip_;
    std::unique_ptr<CWindowWnd> window_;
};

TEST_F(ListScrollBar, ShowsTheSkinsThumbOnlyWhenTheRowsDoNotFit) {
    const struct {
        int rows;
        bool bar;
        int rowWidth;
    } cases[] = {{3, false, 100}, {5, false, 100}, {6, true, 92}, {10, true, 92}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        CListUI* list = Show(c.rows);
        ASSERT_NE(list, nullptr);
        CScrollBarUI* bar = list->GetVerticalScrollBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->isVisible(), c.bar);
        EXPECT_EQ(list->GetItemAt(0)->width(), c.rowWidth)
            << "the bar takes its width from the rows";
        EXPECT_EQ(At(list, 95, 2), c.bar ? kThumb : kListBack);
        if (c.bar) {
            EXPECT_EQ(bar->geometry(), QRect(92, 0, 8, 100));
            // The thumb stands for the part that is seen: 100 of rows x 20.
            EXPECT_EQ(bar->ThumbRect().height(), 100 * 100 / (c.rows * 20));
            EXPECT_EQ(At(list, 95, 99), kListBack);
        }
    }

    // Rows the program adds to a shown list bring the bar as soon as they overflow it.
    CListUI* list = Show(3);
    ASSERT_NE(list, nullptr);
    for (int k = 0; k < 7; ++k) {
        auto* row = new CListLabelElementUI;
        row->SetFixedHeight(20);
        list->Add(row);
    }
    EXPECT_TRUE(list->GetVerticalScrollBar()->isVisible());
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(list->GetItemAt(k)->width(), 92) << k;
    EXPECT_EQ(At(list, 95, 2), kThumb);
}

TEST_F(ListScrollBar, TheWheelAndTheThumbScrollTheRowsToTheLastOne) {
    CListUI* list = Show(10);
    ASSERT_NE(list, nullptr);
    CScrollBarUI* bar = list->GetVerticalScrollBar();

    QWheelEvent down(QPointF(40, 40), list->mapToGlobal(QPointF(40, 40)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list, &down);
    EXPECT_EQ(list->GetScrollPos(), 24);
    EXPECT_EQ(list->GetItemAt(0)->y(), -24);
    EXPECT_EQ(bar->GetScrollPos(), 24);

    // Dragging the thumb past the bottom of the bar: the last row ends at the list's bottom.
    const QPoint grip = bar->ThumbRect().center();
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    const QPoint past = grip + QPoint(0, 200);
    QMouseEvent move(QEvent::MouseMove, past, bar->mapToGlobal(past), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, past);
    EXPECT_EQ(list->GetScrollPos(), 100);
    EXPECT_EQ(list->GetItemAt(9)->geometry().bottom(), 99);
    EXPECT_EQ(bar->ThumbRect().bottom(), 99);
    EXPECT_EQ(At(list, 95, 97), kThumb);
    EXPECT_EQ(At(list, 95, 2), kListBack);

    // A press on the track above the thumb goes up one page.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(4, 2));
    EXPECT_EQ(list->GetScrollPos(), 0);
}

}  // namespace
}  // namespace orvane
