// Draws the program's icon for the desktop's icon theme: a scalable SVG and the usual PNG
// sizes, laid out as hicolor wants them (FOLDER/scalable/apps/NAME.svg,
// FOLDER/NxN/apps/NAME.png). Run at build time. The icon is the window's logo: a blue
// rounded square holding a white disc with the red record dot. Both pictures come from the
// one list of shapes below, so they cannot drift apart.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

// On a 32-unit square, as the window's logo is drawn.
constexpr double kUnits = 32;

struct Shape {
    enum Kind { kRoundedSquare, kDisc } kind;
    double x, y, size;  // top left and side of the square; centre and radius of a disc
    double corner;      // the square's corner radius
    QColor color;
};

const Shape kShapes[] = {
    {Shape::kRoundedSquare, 1, 1, 30, 8, QColor(0x25, 0x63, 0xEB)},
    {Shape::kDisc, 16, 16, 9, 0, QColor(Qt::white)},
    {Shape::kDisc, 16, 16, 5, 0, QColor(0xE1, 0x1D, 0x48)},
};

constexpr int kPixelSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QByteArray Svg() {
    QByteArray svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
        "viewBox=\"0 0 32 32\">\n";
    for (const Shape& s : kShapes) {
        const QByteArray fill = s.color.name().toLatin1();
        if (s.kind == Shape::kRoundedSquare) {
            svg += QStringLiteral(
                       "  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%3\" rx=\"%4\" "
                       "fill=\"%5\"/>\n")
                       .arg(s.x)
                       .arg(s.y)
                       .arg(s.size)
                       .arg(s.corner)
                       .arg(QString::fromLatin1(fill))
                       .toLatin1();
        } else {
            svg += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n")
                       .arg(s.x)
                       .arg(s.y)
                       .arg(s.size)
                       .arg(QString::fromLatin1(fill))
                       .toLatin1();
        }
    }
    return svg + "</svg>\n";
}

QImage Png(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pixels / kUnits, pixels / kUnits);
    p.setPen(Qt::NoPen);
    for (const Shape& s : kShapes) {
        p.setBrush(s.color);
        if (s.kind == Shape::kRoundedSquare)
            p.drawRoundedRect(QRectF(s.x, s.y, s.size, s.size), s.corner, s.corner);
        else
            p.drawEllipse(QPointF(s.x, s.y), s.size, s.size);
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: draw_icon FOLDER NAME\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QString name = QString::fromLocal8Bit(argv[2]);
    bool ok = folder.mkpath(QStringLiteral("scalable/apps"));
    QFile svg(folder.filePath(QStringLiteral("scalable/apps/%1.svg").arg(name)));
    const QByteArray text = Svg();
    ok = ok && svg.open(QIODevice::WriteOnly) && svg.write(text) == text.size();
    svg.close();
    for (int pixels : kPixelSizes) {
        const QString apps = QStringLiteral("%1x%1/apps").arg(pixels);
        ok = ok && folder.mkpath(apps) &&
             Png(pixels).save(folder.filePath(QStringLiteral("%1/%2.png").arg(apps, name)), "PNG");
    }
    if (!ok)
        std::fprintf(stderr, "draw_icon: cannot write the icon into %s\n", argv[1]);
    return ok ? 0 : 1;
}
