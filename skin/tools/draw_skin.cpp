// Draws every picture of the skin into the folder given on the command line. Run at build
// time; the pictures are ours and are made here rather than kept as binaries, so changing
// a colour or a shape is an edit of this file.
//
// Every picture is drawn twice: at its size, and at twice its size as name@2x.png beside it,
// for screens scaled by more than 100 %. The drawing below is in the 1× picture's pixels; at
// 2× the painter scales it, so the second picture is drawn, not enlarged.
//
// Look: window #F5F7FA, title bar #1F2937, accent #2563EB, record red #E11D48, secondary
// text #6B7280, 8 px corners, line icons with 2 px strokes.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

const QColor kAccent(0x25, 0x63, 0xEB);
const QColor kRed(0xE1, 0x1D, 0x48);
const QColor kTitle(0x1F, 0x29, 0x37);
const QColor kGrey(0x6B, 0x72, 0x80);
// The slider track in Controls repeats this colour as a literal, and the float window and
// countdown do the same with kTitle's, so changing a constant here does not change those places.
const QColor kLine(0xD1, 0xD5, 0xDB);

// Set by main before any drawing starts; Save resolves the picture names against it.
QString g_folder;
// Starts true and can only turn false: Save clears it on a failed write and main turns it into the
// exit code, so one bad file does not stop the others from being drawn.
bool g_ok = true;
int g_scale = 1;  // the pictures being drawn: 1× or 2×

using CellPainter = std::function<void(QPainter&, const QRectF& cell, int state)>;

// A picture of w × h (1× pixels), with g_scale times as many pixels.
QImage NewImage(int w, int h) {
    // The size is in real pixels: 176 x 22 becomes 352 x 44 when g_scale is 2.
    QImage image(w * g_scale, h * g_scale, QImage::Format_ARGB32_Premultiplied);
    // The ratio makes a painter opened on this image map 1× coordinates to the real pixels.
    // Without it the 2× picture would hold a 1×-sized drawing in its top left quarter.
    image.setDevicePixelRatio(g_scale);
    // A new QImage has undefined pixels, so it must be cleared before anything is painted; what no
    // shape covers stays transparent.
    image.fill(Qt::transparent);
    return image;
}

// The name must have an extension, because the scale suffix goes in front of its last dot.
void Save(const QImage& image, const char* name) {
    QString file = QString::fromLatin1(name);
    if (g_scale != 1)
        file.insert(file.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(g_scale));
    if (!image.save(QDir(g_folder).filePath(file), "PNG")) {
        std::fprintf(stderr, "draw_skin: cannot write %s\n", name);
        g_ok = false;
    }
}

// `cells` cells of w x h side by side; state = cell index (0 normal, 1 hot, 2 pushed ...).
void Strip(const char* name, int cells, int w, int h, const CellPainter& paint) {
    // All cells share one image, so three cells of 100 x 100 make a picture of 300 x 100. The
    // painter is not clipped to a cell: a shape that reaches past its cell shows up in the
    // neighbour's.
    QImage image = NewImage(cells * w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // One painter serves all cells and is not reset between them, so pen, brush and transform left
    // by one cell are what the next one starts with. A callback has to set the pen and brush it
    // needs and undo any transform.
    for (int k = 0; k < cells; ++k)
        paint(p, QRectF(k * w, 0, w, h), k);
    // Painting must be finished before the image is written, so the painter is ended here rather
    // than left to its destructor, which would run after Save.
    p.end();
    Save(image, name);
}

QColor ForState(QColor base, int state) {
    // lighter(112) multiplies the HSV value by 1.12 and darker(115) divides it by 1.15: kRed, with
    // a value of 225, goes to 252 when hot and to about 196 when pushed. Any state other than 1
    // and 2 gives the base colour.
    return state == 1 ? base.lighter(112) : state == 2 ? base.darker(115) : base;
}

// Round caps reach half the width past the end points, so a 2 px line covers 1 px more at both
// ends than its coordinates say. Leave that room when placing a line near a cell's edge.
QPen Stroke(const QColor& color, qreal width = 2) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The big round buttons of the record area: a disc with a symbol; a soft ring when hot.
void RoundButton(const char* name, const QColor& base,
                 const std::function<void(QPainter&, const QPointF& c)>& symbol) {
    // Capturing by reference works because Strip calls the callback only while it runs and does
    // not keep it.
    Strip(name, 3, 100, 100, [&](QPainter& p, const QRectF& cell, int state) {
        // A pushed button moves down by 1 px. The symbol gets the same shifted centre, so disc and
        // symbol move together.
        const QPointF c = cell.center() + QPointF(0, state == 2 ? 1 : 0);
        if (state == 1) {
            p.setPen(Qt::NoPen);
            QColor halo = base;
            // The halo has a radius of 48 and the disc drawn over it 42, so what remains visible
            // is a translucent ring 6 px wide, 2 px short of the cell's edge.
            halo.setAlpha(50);
            p.setBrush(halo);
            p.drawEllipse(c, 48, 48);
        }
        // The symbol callbacks rely on this too: they are called with no pen, so one that sets
        // just a brush draws a plain filled shape.
        p.setPen(Qt::NoPen);
        p.setBrush(ForState(base, state));
        p.drawEllipse(c, 42, 42);
        symbol(p, c);
    });
}

void Symbols() {
    RoundButton("start.png", kRed, [](QPainter& p, const QPointF& c) {
        p.setBrush(Qt::white);
        p.drawEllipse(c, 15, 15);
    });
    RoundButton("stop.png", kRed, [](QPainter& p, const QPointF& c) {
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(c.x() - 14, c.y() - 14, 28, 28), 4, 4);
    });
    RoundButton("pause.png", kAccent, [](QPainter& p, const QPointF& c) {
        p.setBrush(Qt::white);
        // The bars run from -13 to -4 and from 4 to 13 around the centre: 9 px each with a gap of
        // 8, so the pair stays centred.
        p.drawRoundedRect(QRectF(c.x() - 13, c.y() - 16, 9, 32), 2, 2);
        p.drawRoundedRect(QRectF(c.x() + 4, c.y() - 16, 9, 32), 2, 2);
    });
    RoundButton("continue.png", kAccent, [](QPainter& p, const QPointF& c) {
        QPainterPath path;
        // The triangle reaches 9 px to the left but 17 to the right, which puts its centre of mass
        // about on the disc's centre: (-9 - 9 + 17) / 3 is -0.33.
        path.moveTo(c + QPointF(-9, -17));
        path.lineTo(c + QPointF(17, 0));
        path.lineTo(c + QPointF(-9, 17));
        path.closeSubpath();
        p.setBrush(Qt::white);
        // RoundButton hands over a painter without a pen. This one, with its round joins, rounds
        // the triangle's corners and makes it 1.5 px larger all round.
        p.setPen(Stroke(Qt::white, 3));
        p.drawPath(path);
    });
    // Full screen and region: outlined squares in the window's colours.
    auto frameButton = [](const char* name, bool region) {
        Strip(name, 3, 100, 100, [region](QPainter& p, const QRectF& cell, int state) {
            const QRectF box = cell.adjusted(10, 10, -10, -10).translated(0, state == 2 ? 1 : 0);
            p.setPen(Stroke(state == 0 ? kLine : kAccent, 2));
            p.setBrush(state == 0 ? QColor(Qt::white) : QColor(0xEF, 0xF4, 0xFF));
            p.drawRoundedRect(box, 8, 8);
            // Out of the 80 x 80 box this leaves 48 x 36. The margin below is larger than the one
            // above to make room for the monitor's stand, whose foot lies 8 px under the screen.
            const QRectF screen = box.adjusted(16, 18, -16, -26);
            p.setPen(Stroke(state == 0 ? kGrey : kAccent));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(screen, 3, 3);
            p.drawLine(QPointF(box.center().x(), screen.bottom()),
                       QPointF(box.center().x(), screen.bottom() + 6));
            p.drawLine(QPointF(box.center().x() - 10, screen.bottom() + 8),
                       QPointF(box.center().x() + 10, screen.bottom() + 8));
            if (region) {
                QPen dash = Stroke(kRed, 2);
                dash.setStyle(Qt::DashLine);
                p.setPen(dash);
                p.drawRect(screen.adjusted(8, 6, -8, -6));
            } else {
                p.setPen(Stroke(kRed, 2));
                const QRectF in = screen.adjusted(6, 5, -6, -5);
                for (const QPointF& corner :
                     {in.topLeft(), in.topRight(), in.bottomLeft(), in.bottomRight()}) {
                    // The signs make both arms point inwards: the top left corner gets (5, 5) and
                    // the bottom right one (-5, -5), so the four corners form brackets around the
                    // picture.
                    const qreal dx = corner.x() < in.center().x() ? 5 : -5;
                    const qreal dy = corner.y() < in.center().y() ? 5 : -5;
                    p.drawLine(corner, corner + QPointF(dx, 0));
                    p.drawLine(corner, corner + QPointF(0, dy));
                }
            }
        });
    };
    frameButton("fullscreen.png", false);
    frameButton("region.png", true);
}

// Seven-segment digits, 16 x 22 cells, plus a colon.
void LcdDigits() {
    static const int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // Eleven cells of 16 px: ten digits, then the colon in the last cell, whose centre is at 10 *
    // 16 + 8 = 168.
    QImage image = NewImage(176, 22);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor on(0xF9, 0xFA, 0xFB);
    for (int d = 0; d < 10; ++d) {
        // A digit is 10 x 18 px with 3 px free on both sides and 2 px above and below; t is the
        // thickness of a segment. Digit 3 runs from x = 51 to 61 in its cell from 48 to 64.
        const qreal x = d * 16 + 3, y = 2, w = 10, h = 18, t = 2.4;
        const QRectF seg[7] = {
            {x + 1, y, w - 2, t},                  // a
            {x + w - t, y + 1, t, h / 2 - 1},      // b
            {x + w - t, y + h / 2, t, h / 2 - 1},  // c
            {x + 1, y + h - t, w - 2, t},          // d
            {x, y + h / 2, t, h / 2 - 1},          // e
            {x, y + 1, t, h / 2 - 1},              // f
            {x + 1, y + h / 2 - t / 2, w - 2, t},  // g
        };
        for (int s = 0; s < 7; ++s) {
            // Bit s of the digit's mask belongs to seg[s], so the order of seg and the masks must
            // be changed together. Segments that are off are still drawn, as a faint white, the
            // way an unlit display shows them.
            p.setBrush(kSegments[d] & (1 << s) ? on : QColor(255, 255, 255, 28));
            p.drawRoundedRect(seg[s], 1, 1);
        }
    }
    p.setBrush(on);
    // The dots sit 4 px above and below the middle of the 22 px height, in the same bright colour
    // as a lit segment.
    p.drawEllipse(QPointF(168, 7), 1.8, 1.8);
    p.drawEllipse(QPointF(168, 15), 1.8, 1.8);
    p.end();
    Save(image, "lcd_digit.png");
}

void Logo() {
    QImage image = NewImage(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The shapes are painted from the largest to the smallest, each covering the middle of the one
    // before, so the order matters.
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 8, 8);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 16), 9, 9);
    p.setBrush(kRed);
    p.drawEllipse(QPointF(16, 16), 5, 5);
    p.end();
    Save(image, "logo.png");
}

void FloatWindow() {
    // 200 x 66 with a 16-pixel nine-slice border; the layout takes rows 8 to 58.
    QImage image = NewImage(200, 66);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.setBrush(QColor(0x1F, 0x29, 0x37, 235));
    // The half-pixel offset centres the 1 px outline on pixel rows, so at 1× it fills them
    // sharply: the shape covers rows 8 to 58 and the full width. The 12 px corners fit inside the
    // 16 px border, so stretching the middle does not deform them.
    p.drawRoundedRect(QRectF(0.5, 8.5, 199, 49), 12, 12);
    p.end();
    Save(image, "float_wnd.png");

    auto small = [](const char* name, const std::function<void(QPainter&, QPointF)>& symbol) {
        Strip(name, 3, 32, 32, [&](QPainter& p, const QRectF& cell, int state) {
            // Needed in each cell, not just the first: float_show and float_hide leave a white
            // stroke behind, which would otherwise outline the next cell's background.
            p.setPen(Qt::NoPen);
            if (state > 0) {
                p.setBrush(QColor(255, 255, 255, state == 1 ? 40 : 70));
                p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 8, 8);
            }
            symbol(p, cell.center());
        });
    };
    small("float_pause.png", [](QPainter& p, QPointF c) {
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(c.x() - 7, c.y() - 8, 5, 16), 1, 1);
        p.drawRoundedRect(QRectF(c.x() + 2, c.y() - 8, 5, 16), 1, 1);
    });
    small("float_continue.png", [](QPainter& p, QPointF c) {
        QPainterPath path;
        path.moveTo(c + QPointF(-5, -8));
        path.lineTo(c + QPointF(8, 0));
        path.lineTo(c + QPointF(-5, 8));
        path.closeSubpath();
        // fillPath takes its own brush and draws no outline, so it depends on nothing set before
        // it.
        p.fillPath(path, Qt::white);
    });
    small("float_stop.png", [](QPainter& p, QPointF c) {
        p.setBrush(kRed);
        p.drawRoundedRect(QRectF(c.x() - 7, c.y() - 7, 14, 14), 3, 3);
    });
    small("float_show.png", [](QPainter& p, QPointF c) {
        p.setPen(Stroke(Qt::white));
        // In the hot and pushed cells the brush still holds the background's translucent white,
        // which would fill the window symbol.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(c.x() - 9, c.y() - 7, 18, 14), 2, 2);
        p.drawLine(c + QPointF(-9, -3), c + QPointF(9, -3));
    });
    small("float_hide.png", [](QPainter& p, QPointF c) {
        p.setPen(Stroke(Qt::white));
        p.drawLine(c + QPointF(-4, -6), c + QPointF(3, 0));
        p.drawLine(c + QPointF(3, 0), c + QPointF(-4, 6));
        p.drawLine(c + QPointF(7, -7), c + QPointF(7, 7));
    });
}

void CameraWindowButtons() {
    // Six buttons (close, mirror, shape, border, format, properties), three states each.
    Strip("camera_wnd.png", 18, 24, 24, [](QPainter& p, const QRectF& cell, int k) {
        // Here the cell index counts through buttons and states together: cell 7 is button 2,
        // shape, in state 1, hot. A new button therefore goes at the end and adds three cells to
        // the count given to Strip.
        const int button = k / 3, state = k % 3;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, state == 0 ? 110 : state == 1 ? 160 : 200));
        p.drawEllipse(cell.adjusted(1, 1, -1, -1));
        const QPointF c = cell.center();
        p.setPen(Stroke(Qt::white, 1.6));
        // Without this the circles and rectangles below would be filled with the dark colour of
        // the disc behind them.
        p.setBrush(Qt::NoBrush);
        switch (button) {
            case 0:
                p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
                p.drawLine(c + QPointF(4, -4), c + QPointF(-4, 4));
                break;
            case 1:
                p.drawLine(c + QPointF(0, -6), c + QPointF(0, 6));
                p.drawLine(c + QPointF(-6, 0), c + QPointF(-2, -3));
                p.drawLine(c + QPointF(-6, 0), c + QPointF(-2, 3));
                p.drawLine(c + QPointF(6, 0), c + QPointF(2, -3));
                p.drawLine(c + QPointF(6, 0), c + QPointF(2, 3));
                break;
            case 2:
                p.drawEllipse(c, 5.5, 5.5);
                break;
            case 3:
                p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
                break;
            case 4:
                p.drawRect(QRectF(c.x() - 6, c.y() - 4, 12, 8));
                p.drawLine(c + QPointF(-2, 4), c + QPointF(-2, 6));
                break;
            default:
                p.drawEllipse(c, 2.5, 2.5);
                p.drawEllipse(c, 6, 6);
                break;
        }
    });
}

void CountDown() {
    Strip("count_down.png", 5, 160, 160, [](QPainter& p, const QRectF& cell, int k) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1F, 0x29, 0x37, 220));
        p.drawEllipse(cell.adjusted(6, 6, -6, -6));
        // The 6 px ring is centred 12 px inside the cell and the disc starts at 6, so 3 px of dark
        // disc stay visible outside the red.
        p.setPen(Stroke(kRed, 6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(cell.adjusted(12, 12, -12, -12));
        QFont font;
        // The families are tried in this order, so the look of the digits depends on the fonts
        // installed where the tool runs.
        font.setFamilies({"DejaVu Sans", "WenQuanYi Micro Hei"});
        // The size is in 1× pixels like the other coordinates; the painter's scaling makes it 176
        // real pixels in the 2× picture.
        font.setPixelSize(88);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        // Cell k shows k + 1, so the cells read 1 to 5 from left to right and the number n is
        // found in cell n - 1.
        p.drawText(cell, Qt::AlignCenter, QString::number(k + 1));
    });
}

void SmallPictures() {
    Strip("selclose.png", 1, 20, 20, [](QPainter& p, const QRectF& cell, int) {
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(cell.adjusted(1, 1, -1, -1));
        p.setPen(Stroke(Qt::white, 2));
        const QPointF c = cell.center();
        p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
        p.drawLine(c + QPointF(4, -4), c + QPointF(-4, 4));
    });
    // Radio cells: normal, hot, selected.
    Strip("radiobox.png", 3, 21, 21, [](QPainter& p, const QRectF& cell, int state) {
        const QPointF c = cell.center();
        p.setPen(Stroke(state == 0 ? QColor(0x9C, 0xA3, 0xAF) : kAccent, 1.6));
        p.setBrush(Qt::white);
        p.drawEllipse(c, 8, 8);
        if (state == 2) {
            p.setPen(Qt::NoPen);
            p.setBrush(kAccent);
            p.drawEllipse(c, 4.5, 4.5);
        }
    });
    // Check box cells: normal, hot, checked, checked hot.
    Strip("checkbox.png", 4, 21, 21, [](QPainter& p, const QRectF& cell, int state) {
        const QRectF box = cell.adjusted(3, 3, -3, -3);
        const bool checked = state >= 2;
        p.setPen(Stroke(checked || state == 1 ? kAccent : QColor(0x9C, 0xA3, 0xAF), 1.6));
        // Cells 2 and 3 mean checked and checked hot, not pushed, so the state is translated
        // first. Passed on as it is, 2 would make ForState darken the ordinary checked box.
        p.setBrush(checked ? ForState(kAccent, state == 3 ? 1 : 0) : QColor(Qt::white));
        p.drawRoundedRect(box, 3, 3);
        if (checked) {
            p.setPen(Stroke(Qt::white, 2));
            // The two strokes of the tick share the point (6.5, 11), where their round caps join
            // them without a notch. The offsets are from the corner of the 15 x 15 box.
            p.drawLine(box.topLeft() + QPointF(3.5, 8), box.topLeft() + QPointF(6.5, 11));
            p.drawLine(box.topLeft() + QPointF(6.5, 11), box.topLeft() + QPointF(11.5, 4.5));
        }
    });
    // Device icons, 15 x 23 cells: disabled, then normal.
    auto device = [](const char* name, bool microphone) {
        Strip(name, 2, 15, 23, [microphone](QPainter& p, const QRectF& cell, int state) {
            p.setPen(Stroke(state == 0 ? kLine : kGrey, 1.6));
            p.setBrush(Qt::NoBrush);
            const QPointF c = cell.center();
            if (microphone) {
                p.drawRoundedRect(QRectF(c.x() - 3, c.y() - 9, 6, 11), 3, 3);
                // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock.
                // Starting at 180° and going 180° further gives the lower half, a cradle under the
                // capsule that ends at y = 6, where the stem begins.
                p.drawArc(QRectF(c.x() - 5.5, c.y() - 4, 11, 10), 180 * 16, 180 * 16);
                p.drawLine(c + QPointF(0, 6), c + QPointF(0, 9));
            } else {
                QPainterPath path;
                path.moveTo(c + QPointF(-6, -3));
                path.lineTo(c + QPointF(-3, -3));
                path.lineTo(c + QPointF(2, -7));
                path.lineTo(c + QPointF(2, 7));
                path.lineTo(c + QPointF(-3, 3));
                path.lineTo(c + QPointF(-6, 3));
                path.closeSubpath();
                p.drawPath(path);
                // From -60° to 60° is the right-hand side of the circle, which makes a sound wave
                // opening away from the speaker.
                p.drawArc(QRectF(c.x() - 1, c.y() - 4, 8, 8), -60 * 16, 120 * 16);
            }
        });
    };
    device("microphone.png", true);
    device("speaker.png", false);
    // The drop-down arrow of list buttons and combos.
    Strip("list_btn.png", 3, 20, 20, [](QPainter& p, const QRectF& cell, int state) {
        if (state > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xE5, 0xE7, 0xEB, state == 1 ? 255 : 200));
            p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 4, 4);
        }
        const QPointF c = cell.center();
        p.setPen(Stroke(state == 0 ? kGrey : kAccent));
        p.drawLine(c + QPointF(-4, -2), c + QPointF(0, 2));
        p.drawLine(c + QPointF(0, 2), c + QPointF(4, -2));
    });
}

void Controls() {
    // Slider: track (nine-slice), filled part, thumb in three states.
    Strip("slider_bk.png", 1, 20, 16, [](QPainter& p, const QRectF& cell, int) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD1, 0xD5, 0xDB));
        // Taking 5 px off above and below leaves a 6 px bar, and the 3 px radius makes its ends
        // half circles. The filled part below uses the same numbers so that it covers the track
        // exactly; change both together.
        p.drawRoundedRect(cell.adjusted(0, 5, 0, -5), 3, 3);
    });
    Strip("slider_fore.png", 1, 20, 16, [](QPainter& p, const QRectF& cell, int) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(cell.adjusted(0, 5, 0, -5), 3, 3);
    });
    Strip("slider_thumb.png", 3, 16, 16, [](QPainter& p, const QRectF& cell, int state) {
        p.setPen(Stroke(ForState(kAccent, state), 2));
        p.setBrush(Qt::white);
        // The radius of 6.5 plus half the 2 px stroke makes 7.5, which just fits the 16 px cell.
        p.drawEllipse(cell.center(), 6.5, 6.5);
    });
    // Title bar buttons, 3 states of 40 x 50.
    auto titleButton = [](const char* name, bool close) {
        Strip(name, 3, 40, 50, [close](QPainter& p, const QRectF& cell, int state) {
            if (state > 0) {
                p.setPen(Qt::NoPen);
                // The close button is plain red when hot and darker when pushed; state 1 is not
                // passed to ForState, which would lighten it. The normal cell has no background at
                // all.
                p.setBrush(close ? ForState(kRed, state == 2 ? 2 : 0)
                                 : QColor(255, 255, 255, state == 1 ? 30 : 55));
                p.drawRect(cell);
            }
            const QPointF c = cell.center();
            p.setPen(Stroke(Qt::white, 1.6));
            if (close) {
                p.drawLine(c + QPointF(-6, -6), c + QPointF(6, 6));
                p.drawLine(c + QPointF(6, -6), c + QPointF(-6, 6));
            } else {
                p.drawLine(c + QPointF(-7, 0), c + QPointF(7, 0));
            }
        });
    };
    titleButton("min.png", false);
    titleButton("close.png", true);
    // Left tabs: 48 x 48 line icons in three colours (normal, hot, selected).
    auto tabIcon = [](const char* name, int kind) {
        Strip(name, 3, 48, 48, [kind](QPainter& p, const QRectF& cell, int state) {
            // The third state means selected here, not pushed, and gets the brightest colour.
            const QColor color = state == 2   ? QColor(Qt::white)
                                 : state == 1 ? QColor(0xE5, 0xE7, 0xEB)
                                              : QColor(0x9C, 0xA3, 0xAF);
            p.setPen(Stroke(color, 2));
            p.setBrush(Qt::NoBrush);
            const QPointF c = cell.center();
            switch (kind) {
                case 0:
                    p.drawRoundedRect(QRectF(c.x() - 11, c.y() - 9, 22, 15), 2, 2);
                    p.drawLine(c + QPointF(-5, 10), c + QPointF(5, 10));
                    p.drawLine(c + QPointF(0, 6), c + QPointF(0, 10));
                    break;
                case 1:
                    p.drawRoundedRect(QRectF(c.x() - 4, c.y() - 11, 8, 14), 4, 4);
                    p.drawArc(QRectF(c.x() - 8, c.y() - 5, 16, 13), 180 * 16, 180 * 16);
                    p.drawLine(c + QPointF(0, 8), c + QPointF(0, 11));
                    break;
                case 2:
                    p.drawRoundedRect(QRectF(c.x() - 11, c.y() - 7, 15, 14), 2, 2);
                    p.drawLine(c + QPointF(5, -2), c + QPointF(11, -6));
                    p.drawLine(c + QPointF(11, -6), c + QPointF(11, 6));
                    p.drawLine(c + QPointF(11, 6), c + QPointF(5, 2));
                    break;
                default:
                    p.drawEllipse(c, 4, 4);
                    for (int k = 0; k < 8; ++k) {
                        // The transform has to be undone after each tooth, or the next translate
                        // would start from the turned and moved origin. With k = 2 the line is
                        // turned by 90° and points right, from 7.5 to 10.5 px off the centre, so
                        // it stands on the circle drawn below.
                        p.save();
                        p.translate(c);
                        p.rotate(k * 45);
                        p.drawLine(QPointF(0, -7.5), QPointF(0, -10.5));
                        p.restore();
                    }
                    p.drawEllipse(c, 7.5, 7.5);
                    break;
            }
        });
    };
    tabIcon("tab_desktop.png", 0);
    tabIcon("tab_sound.png", 1);
    tabIcon("tab_camera.png", 2);
    tabIcon("tab_setting.png", 3);
    // File row buttons: play, folder, delete; 3 states of 24 x 24.
    auto rowButton = [](const char* name, int kind) {
        Strip(name, 3, 24, 24, [kind](QPainter& p, const QRectF& cell, int state) {
            if (state > 0) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0xE5, 0xE7, 0xEB, state == 1 ? 255 : 200));
                p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 6, 6);
            }
            const QPointF c = cell.center();
            // Only delete, kind 2, turns red under the pointer; the other two turn to the accent
            // colour, and all three are grey at rest.
            const QColor color = kind == 2 && state > 0 ? kRed : state > 0 ? kAccent : kGrey;
            p.setPen(Stroke(color, 1.6));
            // Clears the background's brush, which would otherwise fill the outlined icons in the
            // hot and pushed cells.
            p.setBrush(Qt::NoBrush);
            if (kind == 0) {
                QPainterPath path;
                path.moveTo(c + QPointF(-4, -6));
                path.lineTo(c + QPointF(6, 0));
                path.lineTo(c + QPointF(-4, 6));
                path.closeSubpath();
                p.drawPath(path);
            } else if (kind == 1) {
                p.drawRoundedRect(QRectF(c.x() - 7, c.y() - 5, 14, 11), 2, 2);
                p.drawLine(c + QPointF(-7, -3), c + QPointF(-1, -3));
            } else {
                p.drawRect(QRectF(c.x() - 5, c.y() - 4, 10, 11));
                p.drawLine(c + QPointF(-7, -5), c + QPointF(7, -5));
                p.drawLine(c + QPointF(-2, -7), c + QPointF(2, -7));
            }
        });
    };
    rowButton("file_play.png", 0);
    rowButton("file_dir.png", 1);
    rowButton("file_del.png", 2);
    // Plain text buttons and combos: rounded boxes, nine-sliced by the layouts.
    Strip("button.png", 3, 40, 28, [](QPainter& p, const QRectF& cell, int state) {
        p.setPen(Stroke(state == 0 ? kLine : kAccent, 1));
        p.setBrush(state == 2 ? QColor(0xEF, 0xF4, 0xFF) : QColor(Qt::white));
        // Half a pixel in, the 1 px outline covers whole pixels at 1× and ends exactly at the
        // cell's edge.
        p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    });
    Strip("combo.png", 3, 40, 28, [](QPainter& p, const QRectF& cell, int state) {
        p.setPen(Stroke(state == 0 ? kLine : kAccent, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        // The arrow lies 8 to 16 px from the right edge, plus its round caps. A layout that slices
        // this picture needs a right border of at least 17 px, or the arrow is stretched with the
        // middle.
        const QPointF c(cell.right() - 12, cell.center().y());
        p.setPen(Stroke(kGrey, 1.6));
        p.drawLine(c + QPointF(-4, -2), c + QPointF(0, 2));
        p.drawLine(c + QPointF(0, 2), c + QPointF(4, -2));
    });
    Strip("scrollbar.png", 3, 8, 24, [](QPainter& p, const QRectF& cell, int state) {
        p.setPen(Qt::NoPen);
        p.setBrush(state == 0 ? kLine : kGrey);
        p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 3, 3);
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before any drawing, since the text in CountDown needs Qt's font system. It also
    // removes Qt's own options from argc and argv, so "draw_skin -platform offscreen out" still
    // passes the check below.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_skin FOLDER\n");
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders as well and accepts a folder that is already there. If it
    // cannot be made, the writes in Save fail and are reported there.
    QDir().mkpath(g_folder);
    for (const int scale : {1, 2}) {
        // Must be set before the drawing functions run: NewImage takes the pixel size from it and
        // Save the file name.
        g_scale = scale;
        Symbols();
        LcdDigits();
        Logo();
        FloatWindow();
        CameraWindowButtons();
        CountDown();
        SmallPictures();
        Controls();
    }
    // 1 means that at least one picture could not be written, as opposed to 2 for a wrong command
    // line, so a build step can stop on either.
    return g_ok ? 0 : 1;
}
