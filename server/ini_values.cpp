#include "server/ini_values.h"

#include <climits>
#include <cstdint>

namespace orvane {

int ReadIniInt(IniValues& ini, std::string_view section, std::string_view key, int fallback) {
    // A key that is present always reads as a non-empty text here, so "" marks a missing one.
    const std::string text = ini.Read(section, key, "");
    if (text.empty())
        return fallback;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(INT_MAX) + 1)
            break;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

}  // namespace orvane
