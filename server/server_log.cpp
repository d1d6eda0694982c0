#include "server/server_log.h"

#include <atomic>

namespace orvane {
namespace {

std::atomic<ServerLogSink> g_sink{nullptr};

}  // namespace

void SetServerLogSink(ServerLogSink sink) {
    g_sink.store(sink, std::memory_order_release);
}

void ServerLog(std::string_view line) {
    ServerLogSink sink = g_sink.load(std::memory_order_acquire);
    if (sink)
        sink(line);
}

}  // namespace orvane
