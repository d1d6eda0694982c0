// The byte scrambling of request and reply texts and of the stored public key: the two halves
// of each byte swap places and every bit is inverted. Applying it twice gives the byte back.
#pragma once

#include <cstdint>
#include <string>

namespace orvane {

inline uint8_t ScrambleByte(uint8_t byte) {
    return uint8_t(~((byte << 4) | (byte >> 4)));
}

inline void ScrambleText(std::string& text) {
    for (char& c : text)
        c = char(ScrambleByte(uint8_t(c)));
}

}  // namespace orvane
