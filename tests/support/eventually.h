// Waiting in tests for something another thread does: polls a condition until it holds, for
// as long as a loaded machine (or a sanitizer) may need. Not a measure of speed: the limit
// only keeps a broken program from hanging the test.
#pragma once

#include <chrono>
#include <thread>

namespace orvane::test {

template <typename Condition>
bool Eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace orvane::test
