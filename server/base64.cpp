/*
 * Turns bytes into base64 text and back, three bytes against four characters, through a 24-bit
 * group. Both directions rest on one alphabet: the encoder indexes it, and the decoder uses a
 * 256-entry reverse table built from it at compile time, so the two cannot drift apart.
 */
#include "server/base64.h"

#include <array>
#include <cstdint>

namespace orvane {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    // -1 marks characters outside the alphabet; the signed entry type keeps it apart from the
    // values 0 to 63.
    for (auto& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[uint8_t(kAlphabet[i])] = int8_t(i);
    return table;
}

constexpr auto kDecode = MakeDecodeTable();

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 |
                           uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes are left; the missing ones count as zero. "Ma" gives 0x4D6100, indices
        // 19, 22 and 4, so "TWE=".
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2)
            v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int count = 0;    // characters in the current group, padding included
    int padding = 0;  // "=" seen; only more "=" may follow
    for (char c : text) {
        if (IsSpace(c))
            continue;
        if (c == '=') {
            // Padding fills the third and fourth places of the last group only.
            if (count < 2)
                return std::nullopt;
            ++padding;
            // Padding shifts in zero bits, so the bytes sit at the same places as in a full group.
            group <<= 6;
        } else {
            const int8_t value = kDecode[uint8_t(c)];
            if (value < 0 || padding > 0)
                return std::nullopt;
            group = group << 6 | uint32_t(value);
        }
        if (++count == 4) {
            out += char(group >> 16);
            if (padding < 2)
                out += char((group >> 8) & 0xFF);
            if (padding < 1)
                out += char(group & 0xFF);
            group = 0;
            count = 0;
            if (padding > 0)
                padding = 3;  // the group closed the text
        }
    }
    // A group left open means cut-off text, which is refused rather than decoded in part.
    if (count != 0)
        return std::nullopt;
    return out;
}

}  // namespace orvane
