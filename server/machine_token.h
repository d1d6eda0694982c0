// The machine token: 12 bytes (three 16-bit hardware fingerprints, the creation time and a
// CRC-16/XMODEM check value, all little-endian) as 16 characters of URL-safe base64.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr size_t kTokenLength = 16;

struct TokenPayload {
    std::array<uint16_t, 3> fingerprints{};
    // Low 32 bits of the seconds since 1970 when the token was made.
    uint32_t createdAt = 0;
};

std::string EncodeToken(const TokenPayload& payload);

// Nullopt unless the token has 16 characters, decodes to 12 bytes and carries the right
// check value.
std::optional<TokenPayload> DecodeToken(std::string_view token);

}  // namespace orvane
