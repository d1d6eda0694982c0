// Where the server services' lines go in this program: the product's log, one record each.
#pragma once

#include <string_view>

namespace orvane {

// A ServerLogSink: the line arrives with the server's secrets already masked.
void LogServerLine(std::string_view line);

}  // namespace orvane
