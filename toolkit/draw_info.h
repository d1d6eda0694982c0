// An image description of the skin: "file='a.png' source='l,t,r,b' dest='l,t,r,b'
// corner='l,t,r,b' fade='128'", or just a file name. Parsed once and shared.
#pragma once

#include <QMargins>
#include <QRect>
#include <QString>

#include <memory>

namespace orvane {

struct TDrawInfo {
    QString file;
    QRect source;  // null: the whole image
    QRect dest;    // null: the whole target rectangle; else relative to it
    QMargins corner;
    int fade = 255;
    bool hole = false;  // nine-slice without its middle

    // Nothing for an empty description.
    static std::shared_ptr<const TDrawInfo> Parse(const QString& description);
    // A cached parse: descriptions used by many controls are parsed once.
    static std::shared_ptr<const TDrawInfo> Shared(const QString& description);
};

}  // namespace orvane
