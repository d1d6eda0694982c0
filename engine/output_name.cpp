/*
 * Formats the time stamp into a local buffer, then appends it to the folder, adding a slash only
 * where one is missing.
 */
#include "engine/output_name.h"

#include <cstdio>

namespace orvane {

std::string BuildOutputName(std::string_view folder, const std::tm& localTime, RecordMode mode) {
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from 0: 124 and 2 print as 202403.
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u_%02u%02u%02u.%s",
                  unsigned(localTime.tm_year + 1900), unsigned(localTime.tm_mon + 1),
                  unsigned(localTime.tm_mday), unsigned(localTime.tm_hour),
                  unsigned(localTime.tm_min), unsigned(localTime.tm_sec),
                  mode == RecordMode::Audio ? "m4a" : "mp4");
    std::string name(folder);
    if (!name.empty() && name.back() != '/')
        name += '/';
    name += stamp;
    return name;
}

}  // namespace orvane
