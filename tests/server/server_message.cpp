/*
 * Builds and takes apart messages made of a four-byte little-endian flags word, an optional check
 * block and the text, all carried as base64. Flag 1 scrambles the text, flag 2 adds a bare CRC-32,
 * and flag 4 adds one passed through the key pair instead, winning over flag 2. The checksum
 * covers the readable text, so packing computes it before scrambling and unpacking compares it
 * after unscrambling.
 */
#include "tests/server/server_message.h"

#include <openssl/evp.h>

#include <array>

namespace orvane::test {
namespace {

// Deliberately not the recorder's helpers: table-free bitwise versions.
uint32_t BitwiseCrc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        // 0u - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // mixed in only for a set bit.
        for (int i = 0; i < 8; ++i)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Swaps the two halves of each byte and inverts the result: 0x41 becomes 0x14, then 0xEB. A second
// pass gives 0x41 again, so the same function scrambles and unscrambles.
std::string Flip(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const uint8_t b = uint8_t(c);
        c = char(uint8_t(~(uint8_t(b << 4) | uint8_t(b >> 4))));
    }
    return out;
}

std::string Le32(uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char(v >> 24)};
}

uint32_t GetLe32(std::string_view s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

std::string OpensslBase64(std::string_view bytes) {
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: 5 bytes need 4 * 2 + 1 = 9,
    // and the resize to the returned 8 drops it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(size_t(n));
    return out;
}

std::optional<std::string> OpensslUnbase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0)
        return std::nullopt;
    // Four bytes encode to eight characters ending in "==", which decode to 6; the two checks
    // below bring that down to 4.
    size_t size = size_t(n);
    // EVP_DecodeBlock counts padding as zero bytes.
    if (text.back() == '=')
        --size;
    if (text[text.size() - 2] == '=')
        --size;
    out.resize(size);
    return out;
}

}  // namespace

std::string PackMessage(uint32_t flags, std::string_view text, const TestKeyPair& key) {
    std::string message = Le32(flags);
    const uint32_t crc = BitwiseCrc32(text);
    if (flags & 4) {
        message += key.Sign(Le32(crc));
    } else if (flags & 2) {
        message += Le32(crc);
    }
    message += (flags & 1) ? Flip(text) : std::string(text);
    return message;
}

std::string EncodeReply(uint32_t flags, std::string_view text, const TestKeyPair& key) {
    return OpensslBase64(PackMessage(flags, text, key));
}

std::string WithNonce(std::string_view json, std::string_view nonce) {
    return std::string(json) + "{\"nonce\":\"" + std::string(nonce) + "\"}";
}

std::string DecodedRequest::Param(std::string_view name) const {
    // With the "=" in the prefix, "id" matches neither "softid=1001" nor "idx=3". The first match
    // wins, and its value is returned without URL decoding.
    const std::string prefix = std::string(name) + "=";
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = std::min(text.find('&', at), text.size());
        const std::string_view part = std::string_view(text).substr(at, end - at);
        if (part.substr(0, prefix.size()) == prefix)
            return std::string(part.substr(prefix.size()));
        at = end + 1;
    }
    return {};
}

// A message that is cut short gives nullopt, but a wrong checksum still gives a request, so
// callers have to look at checksumOk.
std::optional<DecodedRequest> DecodeRequest(std::string_view v, const TestKeyPair& key) {
    const std::optional<std::string> message = OpensslUnbase64(v);
    if (!message || message->size() < 4)
        return std::nullopt;
    DecodedRequest request;
    request.flags = GetLe32(*message, 0);
    size_t at = 4;
    std::optional<uint32_t> crc;
    if (request.flags & 4) {
        const size_t block = key.BlockSize();
        if (message->size() < at + block)
            return std::nullopt;
        const std::string plain = key.Decrypt(std::string_view(*message).substr(at, block));
        if (plain.size() != 4)
            return std::nullopt;
        crc = GetLe32(plain, 0);
        at += block;
    } else if (request.flags & 2) {
        if (message->size() < at + 4)
            return std::nullopt;
        crc = GetLe32(*message, at);
        at += 4;
    }
    request.text = message->substr(at);
    if (request.flags & 1)
        request.text = Flip(request.text);
    request.checksumOk = !crc || *crc == BitwiseCrc32(request.text);
    return request;
}

}  // namespace orvane::test
