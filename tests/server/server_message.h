// The server's side of the message format: packing replies and unpacking requests, written
// independently of the recorder's code so that the two check each other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tests/server/test_key_pair.h"

namespace orvane::test {

// The unpacked message, before base64: flags, check block, (scrambled) text.
std::string PackMessage(uint32_t flags, std::string_view text, const TestKeyPair& key);

// Base64 of PackMessage: a reply body as the server sends it.
std::string EncodeReply(uint32_t flags, std::string_view text, const TestKeyPair& key);

// A JSON reply text followed by the nonce object of `nonce`.
std::string WithNonce(std::string_view json, std::string_view nonce);

struct DecodedRequest {
    uint32_t flags = 0;
    std::string text;         // unscrambled
    bool checksumOk = false;  // the carried CRC-32 matched (true when none was carried)
    std::string Param(std::string_view name) const;  // "" when absent
};

// Unpacks the value of `v_` (already URL-decoded); nullopt when it is not a message.
std::optional<DecodedRequest> DecodeRequest(std::string_view v, const TestKeyPair& key);

}  // namespace orvane::test
