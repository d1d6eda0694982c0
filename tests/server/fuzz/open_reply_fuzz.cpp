// libFuzzer target for RequestChannel::OpenReply, the parser of everything the server (or
// anyone between it and us) sends back. The first input byte chooses what the rest is:
//   bit 7 set: a text that the server's side packs into a well-formed reply (flags = bits 0-2);
//              it must open to exactly that text, with the trust its flags give, unless the
//              text on the wire holds a zero byte;
//   bit 6 set: an unpacked message (flags, check block, text) that is base64-encoded first,
//              so the fuzzer reaches the binary layout directly;
//   otherwise: the reply body as it arrives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/base64.h"
#include "server/request_channel.h"
#include "tests/server/server_message.h"
#include "tests/server/test_key_pair.h"

namespace {

constexpr char kNonce[] = "1234567842";

const orvane::test::TestKeyPair* g_key = nullptr;
const orvane::RequestChannel* g_channel = nullptr;

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const orvane::test::TestKeyPair key(1024);
    Require(key.Valid());
    static const orvane::RequestChannel channel("http://127.0.0.1:9", key.PublicPem());
    g_key = &key;
    g_channel = &channel;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string text;
    orvane::ReplyTrust trust = orvane::ReplyTrust::kUnchecked;

    if (mode & 0x80) {
        const uint32_t flags = mode & 7;
        const std::string body =
            orvane::test::EncodeReply(flags, orvane::test::WithNonce(input, kNonce), *g_key);
        // A zero byte on the wire is refused; scrambling turns 0xFF into one (JSON, being
        // UTF-8, never holds 0xFF).
        const char zeroOnWire = (flags & orvane::kFlagScrambled) ? '\xff' : '\0';
        const bool opens = g_channel->OpenReply(kNonce, body, &text, &trust);
        Require(opens == (input.find(zeroOnWire) == std::string_view::npos));
        if (!opens)
            return 0;
        Require(text == input);
        const orvane::ReplyTrust expected =
            (flags & orvane::kFlagSignedCrc)  ? orvane::ReplyTrust::kSigned
            : (flags & orvane::kFlagPlainCrc) ? orvane::ReplyTrust::kChecksummed
                                              : orvane::ReplyTrust::kUnchecked;
        Require(trust == expected);
        return 0;
    }

    const std::string body = (mode & 0x40) ? orvane::Base64Encode(input) : std::string(input);
    if (g_channel->OpenReply(kNonce, body, &text, &trust)) {
        if (trust == orvane::ReplyTrust::kRawFailure) {
            Require(text == body);
        } else {
            // What comes out is a part of what went in, decoded.
            Require(text.size() < body.size());
            Require(text.find('\0') == std::string::npos);
        }
    }
    return 0;
}
