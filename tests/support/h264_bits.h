// The bits a BitWriter wrote as a string of '0' and '1', as the standard's tables print codes:
// what the syntax tests compare against.
#pragma once

#include <string>

#include "engine/h264/bits.h"

namespace orvane::test {

inline std::string BitsOf(const h264::BitWriter& w) {
    std::string s;
    for (size_t i = 0; i < w.BitCount(); ++i)
        s += (w.Bytes()[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
    return s;
}

}  // namespace orvane::test
