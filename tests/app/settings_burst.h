// The values settings_burst_writer writes, and how a reader recognises them.
#pragma once

#include <cstdint>
#include <string>

#include "settings/settings_store.h"

namespace orvane::test {

inline constexpr int kBurstKeys = 40;

inline std::string BurstName(int key, const char* kind) {
    return "burst_" + std::to_string(key) + "_" + kind;
}
inline uint32_t BurstDword(int key, uint32_t round) {
    return round * 1000 + uint32_t(key);
}
inline BinaryValue BurstBinary(int key, uint32_t round) {
    return {int32_t(round), key, int32_t(round) + key, -key};
}
// Long enough that writing the file takes a while, so kills land inside writes.
inline std::string BurstText(int key, uint32_t round) {
    return "round " + std::to_string(round) + " key " + std::to_string(key) + " " +
           std::string(200, char('a' + key % 26));
}

}  // namespace orvane::test
