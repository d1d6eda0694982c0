// Parsing of the texts the skin files use: attribute lists (name="value" pairs whose values
// may hold quotes of the other kind), colours "#AARRGGBB", rectangles "l,t,r,b", sizes.
#pragma once

#include <QColor>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace orvane {

using AttributePairs = std::vector<std::pair<QString, QString>>;

// `name="value" name2='value'`: a value ends at the quote that opened it, so
// normalimage="file='a.png' source='0,0,1,1'" keeps its inner quotes. Nothing on a syntax
// error.
std::optional<AttributePairs> ParseAttributeList(QStringView text);

// "#AARRGGBB" or "#RRGGBB" (opaque), "0x" prefix accepted.
std::optional<QColor> ParseColor(QStringView text);
// Up to four comma-separated integers; missing ones are 0.
std::optional<QMargins> ParseMargins(QStringView text);
// "l,t,r,b" as the rectangle from (l,t) to (r,b), r and b exclusive.
std::optional<QRect> ParseRect(QStringView text);
std::optional<QSize> ParseSize(QStringView text);
bool ParseBool(QStringView text);

}  // namespace orvane
