/*
 * Turns the texts of skin files into Qt values. The attribute scanner walks the text once with a
 * single index and yields name and value pairs in the order they stand. The number parsers build
 * on each other: rectangles and sizes both go through the margins parser and only read its four
 * numbers differently. Bad input comes back as an empty optional, so the caller picks the
 * fallback.
 */
#include "toolkit/attribute_list.h"

#include <QList>

namespace orvane {

std::optional<AttributePairs> ParseAttributeList(QStringView text) {
    AttributePairs pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    while (true) {
        skipBlanks();
        // The only successful exit: the text ended between pairs. Empty or blank text therefore
        // gives an empty list, not an error.
        if (i >= n)
            return pairs;
        const qsizetype nameStart = i;
        while (i < n && text[i] != u'=' && !text[i].isSpace())
            ++i;
        const QString name = text.mid(nameStart, i - nameStart).toString();
        skipBlanks();
        if (name.isEmpty() || i >= n || text[i] != u'=')
            return std::nullopt;
        ++i;
        skipBlanks();
        if (i >= n || (text[i] != u'"' && text[i] != u'\''))
            return std::nullopt;
        const QChar quote = text[i++];
        const qsizetype valueStart = i;
        while (i < n && text[i] != quote)
            ++i;
        if (i >= n)
            return std::nullopt;
        pairs.emplace_back(name, text.mid(valueStart, i - valueStart).toString());
        ++i;
    }
}

std::optional<QColor> ParseColor(QStringView text) {
    QStringView t = text.trimmed();
    if (t.startsWith(u'#'))
        t = t.mid(1);
    else if (t.startsWith(u"0x", Qt::CaseInsensitive))
        t = t.mid(2);
    else
        return std::nullopt;
    bool ok = false;
    const uint value = t.toUInt(&ok, 16);
    if (!ok || (t.size() != 6 && t.size() != 8))
        return std::nullopt;
    // Six digits leave the alpha byte zero: "#FF0000" reads as 0x00FF0000, fully transparent until
    // the next step sets alpha to 255.
    QColor color = QColor::fromRgba(value);
    if (t.size() == 6)
        color.setAlpha(255);
    return color;
}

std::optional<QMargins> ParseMargins(QStringView text) {
    int v[4] = {0, 0, 0, 0};
    const QList<QStringView> parts = text.split(u',');
    if (parts.size() > 4)
        return std::nullopt;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        // An empty part keeps its 0, so "5,,7" gives 5, 0, 7, 0.
        if (parts[k].trimmed().isEmpty())
            continue;
        bool ok = false;
        v[k] = parts[k].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return QMargins(v[0], v[1], v[2], v[3]);
}

std::optional<QRect> ParseRect(QStringView text) {
    const auto m = ParseMargins(text);
    if (!m)
        return std::nullopt;
    // QRect's second corner is inclusive, hence the -1: "10,20,110,60" ends at (109,59) and is 100
    // wide and 40 high.
    return QRect(QPoint(m->left(), m->top()), QPoint(m->right() - 1, m->bottom() - 1));
}

std::optional<QSize> ParseSize(QStringView text) {
    const auto m = ParseMargins(text);
    if (!m)
        return std::nullopt;
    return QSize(m->left(), m->top());
}

bool ParseBool(QStringView text) {
    return text.trimmed().compare(u"true", Qt::CaseInsensitive) == 0;
}

}  // namespace orvane
