// The server's RSA public key: turning the configured text into PEM and reading it with
// OpenSSL. Every request reads its own key object, so requests can run in parallel.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <openssl/evp.h>

namespace orvane {

struct EvpPkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyDeleter>;

// Keys above 2048 bits are refused; the server's key is 1024 bits.
inline constexpr int kMaxKeyBytes = 256;

// The configured key is either PEM text ("-----BEGIN PUBLIC KEY-----" ... ) or the scrambled
// form: base64 of the PEM text with every byte scrambled (see scramble.h). Returns clean PEM
// with 64-character lines, or "" when the text is neither. Line breaks may be real ones or
// written as "\n", as one-line configuration values often carry them.
std::string PublicKeyPemFromSetting(std::string_view setting);

// Null unless `pem` holds an RSA SubjectPublicKeyInfo of at most kMaxKeyBytes.
EvpPkeyPtr ReadPublicKey(std::string_view pem);

}  // namespace orvane
