// What a recording captures; the values are the ones stored in the settings.
#pragma once

namespace orvane {

enum class RecordMode { Desktop = 0, Audio = 1, Camera = 2 };

}  // namespace orvane
