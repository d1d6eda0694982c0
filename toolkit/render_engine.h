// Drawing of skin images and texts: used by the controls, and by the windows that paint
// themselves (onto a QImage or a widget) with the same pictures.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

namespace orvane {

struct TDrawInfo;
class CResourceZip;

class CRenderEngine {
  public:
    // The archive images are read from; set once at start-up (null: none).
    static void SetResourceZip(const CResourceZip* zip);
    static const CResourceZip* ResourceZip();

    // A decoded image of the archive, cached for the process. Null when missing.
    static QImage LoadImage(const QString& file);
    // The picture to draw `file` with where each logical pixel has `ratio` device pixels: its
    // twice as large name@2x.png beside it in the archive (with a device-pixel ratio of 2)
    // when the ratio is above 1 and the archive has one, else the picture itself.
    static QImage LoadImageFor(const QString& file, qreal ratio);
    // Draws the part `source` (in the picture's logical pixels, as the layouts give it) of a
    // picture from LoadImageFor into `target`.
    static void DrawPicture(QPainter& painter, const QRectF& target, const QImage& picture,
                            const QRectF& source);
    static void ClearImageCache();

    // Draws a description into `rc`. False when the image is missing.
    static bool DrawImage(QPainter& painter, const QRect& rc, const TDrawInfo& info);
    static bool DrawImage(QPainter& painter, const QRect& rc, const QString& description);
    // `flags`: Qt alignment flags plus Qt::TextSingleLine / Qt::TextWordWrap.
    static void DrawText(QPainter& painter, const QRect& rc, const QString& text,
                         const QColor& color, const QFont& font, int flags);
    // Whether DrawText with the same arguments shows all of `text`: drawing cuts off what
    // does not fit in `rc`.
    static bool TextFits(const QRect& rc, const QString& text, const QFont& font, int flags);
};

}  // namespace orvane
