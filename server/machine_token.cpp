/*
 * Packs a token's fields into 12 little-endian bytes and turns them into URL-safe text, and
 * reverses this with a check of length and CRC. The field order in the encoder must match the
 * offsets in the decoder: fingerprints at 0, 2 and 4, time at 6, check value at 10.
 */
#include "server/machine_token.h"

#include "server/base64.h"
#include "server/checksum.h"

namespace orvane {
namespace {

constexpr size_t kPayloadBytes = 12;
constexpr size_t kCheckedBytes = 10;

void PutLe(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

uint32_t GetLe(std::string_view in, size_t offset, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint32_t(uint8_t(in[offset + i])) << (8 * i);
    return value;
}

}  // namespace

std::string EncodeToken(const TokenPayload& payload) {
    std::string bytes;
    for (uint16_t fingerprint : payload.fingerprints)
        PutLe(bytes, fingerprint, 2);
    PutLe(bytes, payload.createdAt, 4);
    // The CRC is computed before its own two bytes are appended, so it covers the first 10.
    PutLe(bytes, Crc16Xmodem(bytes), 2);
    std::string token = Base64Encode(bytes);
    for (char& c : token) {
        if (c == '+')
            c = '-';
        if (c == '/')
            c = '_';
    }
    return token;
}

std::optional<TokenPayload> DecodeToken(std::string_view token) {
    if (token.size() != kTokenLength)
        return std::nullopt;
    std::string text(token);
    for (char& c : text) {
        if (c == '-')
            c = '+';
        if (c == '_')
            c = '/';
    }
    const std::optional<std::string> bytes = Base64Decode(text);
    // White space or padding among the 16 characters can pass the decoder but gives fewer than 12
    // bytes.
    if (!bytes || bytes->size() != kPayloadBytes)
        return std::nullopt;
    if (Crc16Xmodem(std::string_view(*bytes).substr(0, kCheckedBytes)) !=
        GetLe(*bytes, kCheckedBytes, 2)) {
        return std::nullopt;
    }
    TokenPayload payload;
    for (size_t i = 0; i < 3; ++i)
        payload.fingerprints[i] = uint16_t(GetLe(*bytes, 2 * i, 2));
    payload.createdAt = GetLe(*bytes, 6, 4);
    return payload;
}

}  // namespace orvane
