#include "platform/signal_stack.h"

#include <signal.h>
#include <sys/mman.h>

#include <cstddef>

namespace orvane {

namespace {

// Enough for the fatal-signal handler's own frames, with room for a sanitizer's report.
// SIGSTKSZ is no constant on current C libraries.
constexpr size_t kStackBytes = 64 * 1024;

class AlternateStack {
  public:
    AlternateStack() {
        void* memory = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = kStackBytes;
        if (sigaltstack(&stack, &previous_) != 0) {
            munmap(memory, kStackBytes);
            return;
        }
        memory_ = memory;
    }
    ~AlternateStack() {
        if (!memory_)
            return;
        // The thread is ending: hand back whatever it had before, then free ours.
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory_) {
            if (previous_.ss_flags & SS_DISABLE) {
                stack_t off{};
                off.ss_flags = SS_DISABLE;
                sigaltstack(&off, nullptr);
            } else {
                sigaltstack(&previous_, nullptr);
            }
        }
        munmap(memory_, kStackBytes);
    }
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;

    bool Ok() const { return memory_ != nullptr; }

  private:
    void* memory_ = nullptr;
    stack_t previous_{};
};

}  // namespace

bool UseAlternateSignalStack() {
    thread_local AlternateStack stack;
    return stack.Ok();
}

}  // namespace orvane
