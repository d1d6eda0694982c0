// The product's name as the user sees it: the main window's title and the caption of the
// program's message boxes.
#pragma once

namespace orvane {

inline constexpr char kProductTitle[] = "Orvane Recorder";

}  // namespace orvane
