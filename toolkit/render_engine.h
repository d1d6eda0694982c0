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
