// The server services' own log line function. The application connects its logger once with
// SetServerLogSink; until then every line is dropped, so the services never print anything.
#pragma once

#include <string_view>

namespace orvane {

using ServerLogSink = void (*)(std::string_view line);

// May be called at any time from any thread; null drops the lines again.
void SetServerLogSink(ServerLogSink sink);

void ServerLog(std::string_view line);

}  // namespace orvane
