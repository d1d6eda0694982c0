/*
 * Brings a configured key, plain or scrambled, into uniform PEM text and loads it as an RSA key
 * object. Both forms end in the same normalising step, and failures come back as an empty string
 * or a null pointer, so the empty result of the first step can go straight into the second.
 */
#include "server/public_key.h"

#include <array>

#include <openssl/bio.h>
#include <openssl/pem.h>

#include "server/base64.h"
#include "server/scramble.h"

namespace orvane {
namespace {

constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";

// The scrambled key decodes into a zeroed buffer of this size and ends at its first zero.
constexpr size_t kScrambledKeyBuffer = 512;

std::string NormalisePem(std::string_view text) {
    const size_t begin = text.find(kBegin);
    if (begin == std::string_view::npos)
        return {};
    const size_t bodyStart = begin + kBegin.size();
    const size_t end = text.find(kEnd, bodyStart);
    if (end == std::string_view::npos)
        return {};
    std::string body;
    for (size_t i = bodyStart; i < end; ++i) {
        const char c = text[i];
        // A written-out "\n" or "\r" is two characters, and both are dropped; base64 has no
        // backslash, so no key data is lost.
        if (c == '\\' && i + 1 < end && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        body += c;
    }
    if (body.empty())
        return {};
    std::string pem(kBegin);
    pem += '\n';
    // append stops at the end of the body: 216 characters give three lines of 64 and one of 24.
    for (size_t i = 0; i < body.size(); i += 64) {
        pem.append(body, i, 64);
        pem += '\n';
    }
    pem += kEnd;
    pem += '\n';
    return pem;
}

}  // namespace

std::string PublicKeyPemFromSetting(std::string_view setting) {
    if (setting.find(kBegin) != std::string_view::npos)
        return NormalisePem(setting);
    const std::optional<std::string> decoded = Base64Decode(setting);
    if (!decoded || decoded->empty() || decoded->size() >= kScrambledKeyBuffer)
        return {};
    std::string text = *decoded;
    ScrambleText(text);
    return NormalisePem(std::string_view(text.c_str()));  // the key text ends at its first zero
}

EvpPkeyPtr ReadPublicKey(std::string_view pem) {
    if (pem.empty())
        return nullptr;
    // The BIO reads the caller's bytes in place, so `pem` must stay alive until BIO_free.
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    if (!bio)
        return nullptr;
    EvpPkeyPtr key(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (!key || !EVP_PKEY_is_a(key.get(), "RSA"))
        return nullptr;
    if (EVP_PKEY_get_size(key.get()) > kMaxKeyBytes)
        return nullptr;
    return key;
}

}  // namespace orvane
