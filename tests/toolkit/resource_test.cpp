// Reading the skin archive from memory, attribute lists and image descriptions, and drawing
// images and texts onto a QImage.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <initializer_list>
#include <utility>

#include "tests/toolkit/qt_test_app.h"
#include "toolkit/attribute_list.h"
#include "toolkit/draw_info.h"
#include "toolkit/render_engine.h"
#include "toolkit/resource_zip.h"

namespace orvane {
namespace {

// Checks the way of a skin image from archive bytes to pixels, along with the parsers for
// attribute lists, colours and image descriptions in between. Strip paints a small picture, Png
// encodes it in memory and MakeZip packs it, so no files have to be supplied with the tests. The
// Drawing fixture opens that archive and lends it to CRenderEngine, whose setting is static and
// outlives a single test. Draw then paints one description onto an empty image and keeps the
// engine's answer in drawn_.
QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture of `size` filled rectangle by rectangle.
QImage Painted(const QSize& size, std::initializer_list<std::pair<QRect, QColor>> fills) {
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    for (const auto& [rect, color] : fills)
        painter.fillRect(rect, color);
    return image;
}

// Three 10 x 10 cells: red, green, blue.
QImage Strip() {
    return Painted(
        {30, 10},
        {{{0, 0, 10, 10}, Qt::red}, {{10, 0, 10, 10}, Qt::green}, {{20, 0, 10, 10}, Qt::blue}});
}

// The strip at twice its size as the skin carries it (strip@2x.png), in other colours, its
// middle cell split into a cyan left and a white right half: what only a 1:1 draw shows.
QImage StripAtTwice() {
    return Painted({60, 20}, {{{0, 0, 20, 20}, Qt::yellow},
                              {{20, 0, 10, 20}, Qt::cyan},
                              {{30, 0, 10, 20}, Qt::white},
                              {{40, 0, 20, 20}, Qt::magenta}});
}

TEST(ResourceZip, ReadsFilesFromMemoryAndRefusesWhatIsNotAnArchive) {
    CResourceZip zip;
    ASSERT_TRUE(zip.Open(test::MakeZip({{"a.xml", "<Window/>"}, {"img/b.png", "xyz"}})));
    EXPECT_EQ(zip.FileNames(), (QStringList{"a.xml", "img/b.png"}));
    EXPECT_EQ(zip.Read("a.xml").value_or(""), "<Window/>");
    EXPECT_EQ(zip.Read("img/b.png").value_or(""), "xyz");
    EXPECT_FALSE(zip.Read("missing.png").has_value());
    EXPECT_FALSE(zip.Open("not a zip archive"));
    EXPECT_FALSE(zip.Read("a.xml").has_value());
}

TEST(AttributeList, KeepsInnerQuotesAndRefusesBrokenLists) {
    // The second value contains single quotes inside double ones, and the third is itself in
    // single quotes. A value ends only at the kind of quote that opened it.
    const auto pairs = ParseAttributeList(
        uR"(bordersize="1" normalimage="file='m.png' source='15,0,30,23'" inset='18, 8, 1, 1')");
    ASSERT_TRUE(pairs.has_value());
    ASSERT_EQ(pairs->size(), 3u);
    EXPECT_EQ((*pairs)[1].first, "normalimage");
    EXPECT_EQ((*pairs)[1].second, "file='m.png' source='15,0,30,23'");
    EXPECT_EQ((*pairs)[2].second, "18, 8, 1, 1");
    // In turn: a quote that is never closed, a missing name, a missing equals sign and a value
    // without quotes. One such error refuses the whole list.
    for (const char16_t* broken : {u"a=\"1", u"=\"1\"", u"a 1", u"a=1"})
        EXPECT_FALSE(ParseAttributeList(broken).has_value())
            << QString::fromUtf16(broken).toStdString();
    // Alpha comes first: 80 is 128 in decimal, followed by full red.
    EXPECT_EQ(ParseColor(u"#80FF0000").value_or(QColor()), QColor(255, 0, 0, 128));
    EXPECT_FALSE(ParseColor(u"red").has_value());
}

TEST(DrawInfo, ParsesEveryPartAndSharesParsedDescriptions) {
    const auto info = TDrawInfo::Parse(
        "file='s.png' source='10,0,20,10' dest='2,3,12,13' corner='1,2,3,4' fade='100'");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->file, "s.png");
    // The text gives left, top, right and bottom, with the right and bottom edges not included: 10
    // to 20 is a width of 10. QRect takes width and height instead.
    EXPECT_EQ(info->source, QRect(10, 0, 10, 10));
    EXPECT_EQ(info->dest, QRect(2, 3, 10, 10));
    EXPECT_EQ(info->corner, QMargins(1, 2, 3, 4));
    EXPECT_EQ(info->fade, 100);
    // A text without any key is taken as the file name.
    EXPECT_EQ(TDrawInfo::Parse("plain.png")->file, "plain.png");
    // This compares pointers: equal descriptions give the same parsed object, not two equal ones.
    EXPECT_EQ(TDrawInfo::Shared("file='x.png'"), TDrawInfo::Shared("file='x.png'"));
}

class Drawing : public testing::Test {
  protected:
    void SetUp() override {
        test::EnsureQtApplication();
        const QImage wrongSize = StripAtTwice().scaled(45, 15);
        ASSERT_TRUE(zip_.Open(test::MakeZip({{"strip.png", Png(Strip())},
                                             {"strip@2x.png", Png(StripAtTwice())},
                                             {"odd.png", Png(Strip())},
                                             {"odd@2x.png", Png(wrongSize)}})));
        CRenderEngine::SetResourceZip(&zip_);
    }
    void TearDown() override { CRenderEngine::SetResourceZip(nullptr); }

    // Draws into a 40 × 20 picture of `ratio` device pixels per pixel.
    QImage Draw(const QString& description, int ratio = 1) {
        QImage target(40 * ratio, 20 * ratio, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        drawn_ = CRenderEngine::DrawImage(painter, QRect(5, 5, 30, 10), description);
        return target;
    }

    CResourceZip zip_;
    bool drawn_ = false;
};

TEST_F(Drawing, SourceDestAndFadePickTheCellThePlaceAndTheOpacity) {
    // The green cell lands at x 5 to 14. Pixel (8, 8) lies within it, and (20, 8) is inside the
    // rectangle but outside dest, so it stays transparent.
    const QImage cell = Draw("file='strip.png' source='10,0,20,10' dest='0,0,10,10'");
    EXPECT_TRUE(drawn_);
    EXPECT_EQ(QColor(cell.pixel(8, 8)), QColor(Qt::green));
    EXPECT_EQ(qAlpha(cell.pixel(20, 8)), 0);

    const QImage faded = Draw("file='strip.png' source='20,0,30,10' dest='0,0,10,10' fade='128'");
    // A fade of 128 out of 255 gives about half opacity; the tolerance allows for rounding.
    EXPECT_NEAR(qAlpha(faded.pixel(8, 8)), 128, 2);

    // Nine-slice: 10-pixel corners keep their colours, the stretched middle takes the
    // middle cell.
    const QImage sliced = Draw("file='strip.png' corner='10,0,10,0'");
    // The left corner covers x 5 to 14, the middle 15 to 24 and the right corner 25 to 34, so the
    // three samples fall into one part each.
    EXPECT_EQ(QColor(sliced.pixel(6, 8)), QColor(Qt::red));
    EXPECT_EQ(QColor(sliced.pixel(20, 8)), QColor(Qt::green));
    EXPECT_EQ(QColor(sliced.pixel(33, 8)), QColor(Qt::blue));

    Draw("file='missing.png'");
    EXPECT_FALSE(drawn_);
}

TEST_F(Drawing, ScaledPaintersDrawTheTwiceAsLargePictureOneToOne) {
    struct Case {
        const char* description;
        int ratio;
        QPoint device;  // in the target picture's own pixels
        QColor color;
    };
    const Case cases[] = {
        // 1×: the strip itself.
        {"file='strip.png' source='10,0,20,10' dest='0,0,10,10'", 1, {8, 8}, Qt::green},
        // 2×: the cell's source rectangle in the large picture, each of its pixels on one of
        // the target's: the cyan half, then the white half.
        {"file='strip.png' source='10,0,20,10' dest='0,0,10,10'", 2, {10, 15}, Qt::cyan},
        {"file='strip.png' source='10,0,20,10' dest='0,0,10,10'", 2, {19, 15}, Qt::cyan},
        {"file='strip.png' source='10,0,20,10' dest='0,0,10,10'", 2, {20, 15}, Qt::white},
        {"file='strip.png' source='10,0,20,10' dest='0,0,10,10'", 2, {29, 15}, Qt::white},
        // Nine-slice at 2×: the corners are 10 pixels of the layout, 20 of the picture.
        {"file='strip.png' corner='10,0,10,0'", 2, {12, 16}, Qt::yellow},
        {"file='strip.png' corner='10,0,10,0'", 2, {29, 16}, Qt::yellow},
        {"file='strip.png' corner='10,0,10,0'", 2, {66, 16}, Qt::magenta},
        {"file='strip.png' corner='10,0,10,0'", 2, {34, 16}, Qt::cyan},
        {"file='strip.png' corner='10,0,10,0'", 2, {45, 16}, Qt::white},
        // A large picture of another shape is not the same picture: the 1× one is drawn.
        {"file='odd.png' source='10,0,20,10' dest='0,0,10,10'", 2, {16, 16}, Qt::green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.description << " at " << c.ratio << "x, "
                                        << c.device.x() << "," << c.device.y());
        const QImage drawn = Draw(c.description, c.ratio);
        EXPECT_TRUE(drawn_);
        EXPECT_EQ(QColor(drawn.pixel(c.device)), c.color);
    }
}

TEST_F(Drawing, TextLandsInsideItsRectangle) {
    QImage target(100, 30, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QPainter painter(&target);
    QFont font;
    font.setPixelSize(18);
    CRenderEngine::DrawText(painter, QRect(50, 0, 50, 30), "录制", Qt::black, font,
                            Qt::AlignLeft | Qt::AlignVCenter);
    painter.end();
    int dark = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Only clearly dark pixels count, which leaves out the pale edges of smoothed glyphs.
            if (qGray(target.pixel(x, y)) < 128) {
                EXPECT_GE(x, 50);
                ++dark;
            }
        }
    }
    // Without this the test would also pass if no text were drawn at all.
    EXPECT_GT(dark, 10);
}

// The measurement agrees with the drawing, which cuts a text off at its rectangle: a text
// said to fit comes out the same as when drawn without the cut, one said not to fit does not.
TEST_F(Drawing, TextFitsWhereItIsDrawnWhole) {
    QFont font;
    font.setPixelSize(13);
    const int left = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    const int centre = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
    const struct {
        QRect rc;
        const char* text;
        int flags;
        bool fits;
    } cases[] = {
        {{100, 20, 200, 30}, "Start recording", left, true},
        {{100, 20, 60, 30}, "Start recording", left, false},
        {{100, 20, 60, 30}, "Start recording", centre, false},
        {{100, 20, 40, 30}, "录制", centre, true},
        {{100, 20, 20, 30}, "录制声音", left, false},
        {{100, 20, 200, 30}, "", left, true},
    };
    // The target is much larger than the rectangles and leaves 100 pixels to their left, so that
    // centred text drawn without the cut can spill to both sides and still be seen.
    auto draw = [&](const QRect& rc, const QString& text, int flags) {
        QImage target(400, 70, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::white);
        QPainter painter(&target);
        CRenderEngine::DrawText(painter, rc, text, Qt::black, font, flags);
        return target;
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(CRenderEngine::TextFits(c.rc, text, font, c.flags), c.fits) << c.text;
        // TextDontClip is the only difference between the two drawings. Equal images mean that the
        // cut removed nothing, which is what TextFits has to predict.
        const bool whole =
            draw(c.rc, text, c.flags) == draw(c.rc, text, c.flags | Qt::TextDontClip);
        EXPECT_EQ(whole, c.fits) << c.text;
    }
    // Too low for a line of text.
    EXPECT_FALSE(CRenderEngine::TextFits({0, 0, 200, 6}, "Start", font, left));
}

}  // namespace
}  // namespace orvane
