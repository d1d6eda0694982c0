#include "app/server_log_sink.h"

#include <string>

#include "platform/log.h"

namespace orvane {

void LogServerLine(std::string_view line) {
    // The line may quote a server's reply: it is data, never a format.
    const std::string text(line);
    Log(LogLevel::Info, "server: %s", text.c_str());
}

}  // namespace orvane
