// An RSA key pair made at test time, standing in for the server's: its public half configures
// the recorder, its private half signs replies and opens request checksums.
#pragma once

#include <string>
#include <string_view>

#include "server/public_key.h"

namespace orvane::test {

class TestKeyPair {
  public:
    explicit TestKeyPair(int bits = 1024);

    bool Valid() const { return key_ != nullptr; }
    // SubjectPublicKeyInfo PEM.
    const std::string& PublicPem() const { return publicPem_; }
    // Bytes of a signed or encrypted block (the modulus size).
    size_t BlockSize() const { return key_ ? size_t(EVP_PKEY_get_size(key_.get())) : 0; }
    // The PEM in the recorder's scrambled storage form.
    std::string ScrambledPublicKey() const;

    // PKCS #1 v1.5 type-1 block over `bytes` with the private key ("private encrypt").
    std::string Sign(std::string_view bytes) const;
    // Opens a block encrypted with the public key; "" on failure.
    std::string Decrypt(std::string_view block) const;

  private:
    EvpPkeyPtr key_;
    std::string publicPem_;
};

}  // namespace orvane::test
