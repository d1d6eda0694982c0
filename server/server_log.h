// The server services' own log line function. The application connects its logger once with
// SetServerLogSink; until then every line is dropped, so the services never print anything.
// Secrets the services hold (the machine token) are masked in every line before the sink
// sees it, whatever the line quotes (a reply body comes from outside and may echo them).
#pragma once

#include <string_view>

namespace orvane {

using ServerLogSink = void (*)(std::string_view line);

// May be called at any time from any thread; null drops the lines again.
void SetServerLogSink(ServerLogSink sink);

// Every occurrence of `secret` (ASCII case ignored) becomes "****" in the lines from now on,
// until it is removed again. Empty secrets are ignored; each Add needs its own Remove.
void AddServerLogSecret(std::string_view secret);
void RemoveServerLogSecret(std::string_view secret);

void ServerLog(std::string_view line);

}  // namespace orvane
