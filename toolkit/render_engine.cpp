/*
 * Decodes pictures out of a resource zip, keeps them in a process-wide cache, and paints them and
 * texts with a QPainter. A description string becomes a TDrawInfo; its file goes through
 * LoadImageFor and LoadImage, and the result is drawn in one piece or as nine slices. The cache
 * and the archive pointer share one mutex, held while a picture is looked up and decoded but not
 * while it is painted.
 */
#include "toolkit/render_engine.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>

#include <mutex>

#include "toolkit/draw_info.h"
#include "toolkit/resource_zip.h"

namespace orvane {

namespace {

std::mutex g_cacheMutex;
QHash<QString, QImage> g_images;
// Borrowed: nothing here deletes it, so the archive must stay alive until SetResourceZip replaces
// it.
const CResourceZip* g_zip = nullptr;

// Nine-slice: the corners keep their size, the edges stretch along one axis, the middle
// along both. `src` and `c` are in the layout's pixels; the picture may have `k` times as
// many.
void DrawNineSlice(QPainter& painter, const QRect& dst, const QImage& image, const QRect& src,
                   const QMargins& c, bool hole, int k) {
    // Four cut positions per axis, the last one past the edge. A target with left 10 and width
    // 100, with corners of 4 and 6, is cut at 10, 14, 104 and 110. Only the source cuts are
    // multiplied by k, so corners keep their layout size with a sharper picture.
    const int sx[4] = {k * src.left(), k * (src.left() + c.left()),
                       k * (src.right() + 1 - c.right()), k * (src.right() + 1)};
    const int sy[4] = {k * src.top(), k * (src.top() + c.top()),
                       k * (src.bottom() + 1 - c.bottom()), k * (src.bottom() + 1)};
    const int dx[4] = {dst.left(), dst.left() + c.left(), dst.right() + 1 - c.right(),
                       dst.right() + 1};
    const int dy[4] = {dst.top(), dst.top() + c.top(), dst.bottom() + 1 - c.bottom(),
                       dst.bottom() + 1};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (hole && row == 1 && col == 1)
                continue;
            // QRect's second point is inclusive, hence the -1.
            const QRect s(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1));
            const QRect d(QPoint(dx[col], dy[row]), QPoint(dx[col + 1] - 1, dy[row + 1] - 1));
            // A zero margin makes its row or column empty, which gives an invalid rectangle and is
            // skipped.
            if (s.isValid() && d.isValid())
                painter.drawImage(d, image, s);
        }
    }
}

}  // namespace

void CRenderEngine::SetResourceZip(const CResourceZip* zip) {
    std::lock_guard lock(g_cacheMutex);
    g_zip = zip;
    // Pictures and misses remembered from the previous archive must not answer for the new one.
    g_images.clear();
}

const CResourceZip* CRenderEngine::ResourceZip() {
    std::lock_guard lock(g_cacheMutex);
    return g_zip;
}

QImage CRenderEngine::LoadImage(const QString& file) {
    std::lock_guard lock(g_cacheMutex);
    auto it = g_images.constFind(file);
    if (it != g_images.constEnd())
        return *it;
    QImage image;
    if (g_zip != nullptr) {
        if (auto bytes = g_zip->Read(file))
            image.loadFromData(*bytes);
    }
    if (!image.isNull())
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A null image is stored too, so a missing or undecodable file is tried once and not again
    // until the cache is cleared.
    g_images.insert(file, image);
    return image;
}

QImage CRenderEngine::LoadImageFor(const QString& file, qreal ratio) {
    const QImage normal = LoadImage(file);
    if (ratio <= 1 || normal.isNull())
        return normal;
    QString sharper = file;
    const qsizetype dot = sharper.lastIndexOf(QLatin1Char('.'));
    sharper.insert(dot < 0 ? sharper.size() : dot, QStringLiteral("@2x"));
    // If there is no such file this is null with size 0x0, which fails the size comparison below
    // and falls back to the normal picture.
    QImage twice = LoadImage(sharper);
    // A picture of another shape would put every source rectangle of the layouts elsewhere.
    if (twice.size() != normal.size() * 2)
        return normal;
    // QImage detaches on this write, so the cached entry keeps its own ratio.
    twice.setDevicePixelRatio(2);
    return twice;
}

void CRenderEngine::DrawPicture(QPainter& painter, const QRectF& target, const QImage& picture,
                                const QRectF& source) {
    // QPainter takes the source in real picture pixels: at ratio 2, x 3 and width 10 become 6 and
    // 20.
    const qreal k = picture.devicePixelRatio();
    painter.drawImage(
        target, picture,
        QRectF(source.x() * k, source.y() * k, source.width() * k, source.height() * k));
}

void CRenderEngine::ClearImageCache() {
    std::lock_guard lock(g_cacheMutex);
    g_images.clear();
}

bool CRenderEngine::DrawImage(QPainter& painter, const QRect& rc, const TDrawInfo& info) {
    const QPaintDevice* device = painter.device();
    // The painter's horizontal scale counts as well, so a zoomed painter on an ordinary screen
    // also gets the sharper picture.
    const QImage image = LoadImageFor(
        info.file, device ? device->devicePixelRatioF() * painter.transform().m11() : 1.0);
    if (image.isNull())
        return false;
    // The layouts' rectangles are in the 1× picture's pixels.
    const int k = int(image.devicePixelRatio());
    const QRect whole(0, 0, image.width() / k, image.height() / k);
    QRect src = info.source.isNull() ? whole : info.source.intersected(whole);
    QRect dst = rc;
    if (!info.dest.isNull())
        dst = info.dest.translated(rc.topLeft());
    // The picture exists but there is nothing to paint; false is kept for a missing image.
    if (src.isEmpty() || dst.isEmpty())
        return true;
    painter.save();
    // Multiplied into the painter's current opacity: a fade of 255 leaves it as it is, 51 gives a
    // fifth of it.
    painter.setOpacity(painter.opacity() * info.fade / 255.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (info.corner.isNull())
        DrawPicture(painter, dst, image, src);
    else
        DrawNineSlice(painter, dst, image, src, info.corner, info.hole, k);
    painter.restore();
    return true;
}

bool CRenderEngine::DrawImage(QPainter& painter, const QRect& rc, const QString& description) {
    const auto info = TDrawInfo::Shared(description);
    return info != nullptr && DrawImage(painter, rc, *info);
}

void CRenderEngine::DrawText(QPainter& painter, const QRect& rc, const QString& text,
                             const QColor& color, const QFont& font, int flags) {
    if (text.isEmpty() || !rc.isValid())
        return;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rc, flags, text);
    painter.restore();
}

bool CRenderEngine::TextFits(const QRect& rc, const QString& text, const QFont& font, int flags) {
    if (text.isEmpty())
        return true;
    // Measured with the same rectangle and flags as DrawText, so wrapped lines break at the same
    // width.
    return rc.isValid() && rc.contains(QFontMetrics(font).boundingRect(rc, flags, text));
}

}  // namespace orvane
