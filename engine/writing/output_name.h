// Names a recording after its local start time: FOLDER/YYYYMMDD_HHMMSS.mp4 (.m4a for sound),
// or FOLDER/YYYYMMDD_HHMMSS_2.mp4 and on when a recording of that second is already there.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "engine/record_mode.h"

namespace orvane {

// An empty folder means the current directory; a folder already ending in "/" gets no
// second separator.
// `copy` 1 is the plain name; 2 and on add "_2"… before the extension.
std::string BuildOutputName(std::string_view folder, const std::tm& localTime, RecordMode mode,
                            int copy = 1);

// The first of those names that no file has yet: a recording started in the same second as
// the last one (stop and start again at once) must not overwrite it.
std::string FreeOutputName(std::string_view folder, const std::tm& localTime, RecordMode mode);

}  // namespace orvane
