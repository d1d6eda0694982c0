// The recent changes of the screen pictures a damage-driven capture takes, so that a picture
// coming back from the encoder is brought up to the newest by copying only what changed
// since it was taken, not the whole screen.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/screen_rect.h"

namespace orvane {

class ScreenHistory {
  public:
    // Notes the picture just taken: `changed` is where it differs from the one before, and
    // `whole` says that it was read entirely. Returns the picture's number (never 0).
    uint64_t Taken(const ScreenRect& changed, bool whole) {
        ++newest_;
        changes_[newest_ % kDepth] = changed;
        if (whole)
            lastWhole_ = newest_;
        return newest_;
    }

    uint64_t Newest() const { return newest_; }

    // Adds to `rects` where picture `number` differs from the newest. False when that is not
    // known (0: a picture never numbered; one older than the history or than the last whole
    // read): then all of it must be copied.
    bool ChangedSince(uint64_t number, std::vector<ScreenRect>* rects) const {
        if (number == 0 || number > newest_ || number < lastWhole_ || newest_ - number >= kDepth)
            return false;
        for (uint64_t n = number + 1; n <= newest_; ++n)
            rects->push_back(changes_[n % kDepth]);
        return true;
    }

  private:
    // Pictures circulate among a handful of buffers, so a returning one is a few behind.
    static constexpr uint64_t kDepth = 16;
    std::array<ScreenRect, kDepth> changes_{};
    uint64_t newest_ = 0;
    uint64_t lastWhole_ = 0;
};

}  // namespace orvane
