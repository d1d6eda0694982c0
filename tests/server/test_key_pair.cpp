/*
 * Generates an RSA key in the constructor, keeps its public half as PEM text, and runs raw
 * private-key operations on it. Sign and Decrypt follow the same path: a fresh context, PKCS #1
 * v1.5 padding, one call that asks for the buffer size and a second that fills the buffer. A step
 * that fails gives an empty string.
 */
#include "tests/server/test_key_pair.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "server/base64.h"
#include "server/scramble.h"

namespace orvane::test {
namespace {

struct CtxDeleter {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_PKEY_CTX, CtxDeleter>;

const uint8_t* Bytes(std::string_view s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

}  // namespace

TestKeyPair::TestKeyPair(int bits) : key_(EVP_RSA_gen(unsigned(bits))) {
    if (!key_)
        return;
    BIO* bio = BIO_new(BIO_s_mem());
    if (PEM_write_bio_PUBKEY(bio, key_.get()) == 1) {
        char* data = nullptr;
        // data points into the BIO's own buffer, so the text is copied before BIO_free releases
        // it.
        const long size = BIO_get_mem_data(bio, &data);
        publicPem_.assign(data, size_t(size));
    }
    BIO_free(bio);
}

std::string TestKeyPair::ScrambledPublicKey() const {
    std::string text = publicPem_;
    ScrambleText(text);
    return Base64Encode(text);
}

std::string TestKeyPair::Sign(std::string_view bytes) const {
    CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
    size_t size = 0;
    // No digest is set, so the bytes are padded as they are, without hashing. Padding takes at
    // least 11 bytes: a 1024-bit key has 128-byte blocks and signs at most 117 bytes.
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_sign(ctx.get(), nullptr, &size, Bytes(bytes), bytes.size()) <= 0) {
        return {};
    }
    std::string block(size, '\0');
    if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<uint8_t*>(block.data()), &size, Bytes(bytes),
                      bytes.size()) <= 0) {
        return {};
    }
    block.resize(size);
    return block;
}

std::string TestKeyPair::Decrypt(std::string_view block) const {
    CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
    size_t size = 0;
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_decrypt(ctx.get(), nullptr, &size, Bytes(block), block.size()) <= 0) {
        return {};
    }
    std::string plain(size, '\0');
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<uint8_t*>(plain.data()), &size, Bytes(block),
                         block.size()) <= 0) {
        return {};
    }
    // The first call gave only an upper bound; the second sets size to the real length, and the
    // unused tail is cut here.
    plain.resize(size);
    return plain;
}

}  // namespace orvane::test
