/*
 * Parses image descriptions into drawing settings and caches the results by their exact text, so
 * repeated paints of one image parse it once.
 */
#include "toolkit/draw_info.h"

#include <QHash>

#include <mutex>

#include "toolkit/attribute_list.h"

namespace orvane {

std::shared_ptr<const TDrawInfo> TDrawInfo::Parse(const QString& description) {
    const QString text = description.trimmed();
    if (text.isEmpty())
        return nullptr;
    auto info = std::make_shared<TDrawInfo>();
    // Without any "=" the whole text is the file name and the other settings keep their defaults.
    if (!text.contains(u'=')) {
        info->file = text;
        return info;
    }
    const auto pairs = ParseAttributeList(text);
    if (!pairs)
        return nullptr;
    for (const auto& [name, value] : *pairs) {
        if (name == u"file" || name == u"res")
            info->file = value;
        else if (name == u"source")
            info->source = ParseRect(value).value_or(QRect());
        else if (name == u"dest")
            info->dest = ParseRect(value).value_or(QRect());
        else if (name == u"corner")
            info->corner = ParseMargins(value).value_or(QMargins());
        else if (name == u"fade")
            info->fade = qBound(0, value.toInt(), 255);
        else if (name == u"hole")
            info->hole = ParseBool(value);
    }
    // A list that names no file gives null, whatever else it sets.
    if (info->file.isEmpty())
        return nullptr;
    return info;
}

// The lock covers lookup, parsing and insertion. Entries are never removed, and the result is
// shared, so a caller that needs other values must copy it.
std::shared_ptr<const TDrawInfo> TDrawInfo::Shared(const QString& description) {
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const TDrawInfo>> cache;
    std::lock_guard lock(mutex);
    auto it = cache.constFind(description);
    if (it != cache.constEnd())
        return *it;
    auto info = Parse(description);
    // Null is stored too, so a malformed description is not parsed again at each paint.
    cache.insert(description, info);
    return info;
}

}  // namespace orvane
