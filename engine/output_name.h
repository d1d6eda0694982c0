// Names a recording after its local start time: FOLDER/YYYYMMDD_HHMMSS.mp4 (.m4a for sound).
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "engine/record_mode.h"

namespace orvane {

// An empty folder means the current directory; a folder already ending in "/" gets no
// second separator.
std::string BuildOutputName(std::string_view folder, const std::tm& localTime, RecordMode mode);

}  // namespace orvane
