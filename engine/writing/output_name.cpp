#include "engine/writing/output_name.h"

#include <sys/stat.h>

#include <cstdio>

namespace orvane {

std::string BuildOutputName(std::string_view folder, const std::tm& localTime, RecordMode mode,
                            int copy) {
    char suffix[16] = "";
    if (copy > 1)
        std::snprintf(suffix, sizeof suffix, "_%d", copy);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u_%02u%02u%02u%s.%s",
                  unsigned(localTime.tm_year + 1900), unsigned(localTime.tm_mon + 1),
                  unsigned(localTime.tm_mday), unsigned(localTime.tm_hour),
                  unsigned(localTime.tm_min), unsigned(localTime.tm_sec), suffix,
                  mode == RecordMode::Audio ? "m4a" : "mp4");
    std::string name(folder);
    if (!name.empty() && name.back() != '/')
        name += '/';
    name += stamp;
    return name;
}

std::string FreeOutputName(std::string_view folder, const std::tm& localTime, RecordMode mode) {
    for (int copy = 1;; ++copy) {
        std::string name = BuildOutputName(folder, localTime, mode, copy);
        struct stat st {};
        // Taken when anything is there. A folder that cannot be looked into gets the plain
        // name: opening it fails later, with the reason.
        if (lstat(name.c_str(), &st) != 0 || copy >= 1000)
            return name;
    }
}

}  // namespace orvane
