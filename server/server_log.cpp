/*
 * Hands log lines from any thread to one installed sink, with the registered secrets blanked out
 * first. The sink is an atomic pointer read once for each line. The secrets have their own mutex,
 * held while a copy of the line is masked and released before the sink runs, so a sink may log or
 * change the secrets itself without deadlock.
 */
#include "server/server_log.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace orvane {
namespace {

constexpr std::string_view kMask = "****";

std::atomic<ServerLogSink> g_sink{nullptr};
std::mutex g_secretsLock;
std::vector<std::string> g_secrets;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Replaces every occurrence of `secret` in `line`, ignoring ASCII case, as a server may echo
// a token in either case.
void Mask(std::string& line, std::string_view secret) {
    const auto equal = [](char a, char b) { return Lower(a) == Lower(b); };
    auto from = line.begin();
    for (;;) {
        auto found = std::search(from, line.end(), secret.begin(), secret.end(), equal);
        if (found == line.end())
            return;
        const size_t at = size_t(found - line.begin());
        line.replace(at, secret.size(), kMask);
        // The search goes on behind the inserted mask, through a fresh iterator because replace()
        // may move the text. With secret "ab", "xABab" becomes "x****ab" and then "x********".
        from = line.begin() + ptrdiff_t(at + kMask.size());
    }
}

}  // namespace

void SetServerLogSink(ServerLogSink sink) {
    g_sink.store(sink, std::memory_order_release);
}

void AddServerLogSecret(std::string_view secret) {
    // Mask relies on this: an empty secret would match everywhere and its loop would not end.
    if (secret.empty())
        return;
    std::lock_guard<std::mutex> lock(g_secretsLock);
    g_secrets.emplace_back(secret);
}

void RemoveServerLogSecret(std::string_view secret) {
    std::lock_guard<std::mutex> lock(g_secretsLock);
    auto it = std::find(g_secrets.begin(), g_secrets.end(), secret);
    if (it != g_secrets.end())
        g_secrets.erase(it);
}

void ServerLog(std::string_view line) {
    ServerLogSink sink = g_sink.load(std::memory_order_acquire);
    if (!sink)
        return;
    std::string masked(line);
    {
        std::lock_guard<std::mutex> lock(g_secretsLock);
        for (const std::string& secret : g_secrets)
            Mask(masked, secret);
    }
    sink(masked);
}

}  // namespace orvane
