/*
 * Sends a request to the server as one HTTP GET and checks what comes back. The query text gets a
 * fresh nonce, an optional CRC-32 (plain or encrypted with the public key) and optional
 * scrambling, and travels as base64 in a single URL parameter. The reply runs the steps backwards:
 * decode, read the flags, fetch the check value, unscramble, compare the CRC, match the nonce.
 * Request and reply share the layout of flags, check block and text, so a change to one needs its
 * counterpart in the other.
 */
#include "server/request_channel.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <time.h>

#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "server/base64.h"
#include "server/checksum.h"
#include "server/public_key.h"
#include "server/scramble.h"
#include "server/server_log.h"

namespace orvane {
namespace {

constexpr std::string_view kFailedStatus = "\"status\":\"FAILED\"";
constexpr std::string_view kNonceObjectPrefix = "{\"nonce\":\"";
constexpr size_t kMaxTextLength = 2047;
constexpr size_t kFlagsBytes = 4;
constexpr size_t kCrcBytes = 4;
// Bounds what a misbehaving server can make us hold in memory.
constexpr size_t kMaxBodyBytes = size_t(256) << 20;
// A reply body is logged up to this length.
constexpr size_t kMaxLoggedBody = 4096;
// Each request and download may take long on a poor line; an owner that is going away
// cancels through the progress callback instead of waiting for these.
constexpr long kTransferTimeoutMs = 1500000;

struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;

void PutLe32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

uint32_t GetLe32(std::string_view in, size_t offset) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(in[offset + i])) << (8 * i);
    return value;
}

// Returns false so that callers can log and leave in one statement. Clearing OpenSSL's per-thread
// error queue keeps an old error from being taken for one of a later call.
bool Fail(std::string_view why) {
    ServerLog(why);
    ERR_clear_error();
    return false;
}

// The CRC-32 bytes encrypted with the public key, PKCS #1 v1.5 padding.
bool EncryptCrc(EVP_PKEY* key, uint32_t crc, std::string* block) {
    std::string plain;
    PutLe32(plain, crc);
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    // The first encrypt call, with a null output, only asks for the largest block size; the second
    // writes the block and sets `size` to its real length.
    size_t size = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &size, reinterpret_cast<const uint8_t*>(plain.data()),
                         plain.size()) <= 0) {
        return false;
    }
    block->assign(size, '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<uint8_t*>(block->data()), &size,
                         reinterpret_cast<const uint8_t*>(plain.data()), plain.size()) <= 0) {
        return false;
    }
    block->resize(size);
    return true;
}

// Opens a block the server signed with its private key (PKCS #1 v1.5, type 1).
bool RecoverSigned(EVP_PKEY* key, std::string_view block, std::string* plain) {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
        return false;
    }
    size_t size = size_t(EVP_PKEY_get_size(key));
    plain->assign(size, '\0');
    if (EVP_PKEY_verify_recover(ctx.get(), reinterpret_cast<uint8_t*>(plain->data()), &size,
                                reinterpret_cast<const uint8_t*>(block.data()),
                                block.size()) <= 0) {
        return false;
    }
    plain->resize(size);
    return true;
}

// These three base64 characters have a meaning of their own in a URL; a bare "+" in a query is
// commonly read as a blank, which would spoil the message.
std::string EscapeForUrl(std::string_view base64) {
    std::string out;
    out.reserve(base64.size() + base64.size() / 4);
    for (char c : base64) {
        if (c == '+') {
            out += "%2B";
        } else if (c == '=') {
            out += "%3D";
        } else if (c == '/') {
            out += "%2F";
        } else {
            out += c;
        }
    }
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Both pointers are borrowed and must stay valid until curl_easy_perform returns. `cancel` may be
// null.
struct Transfer {
    std::string* body;
    const std::atomic<bool>* cancel;
};

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Returning less than was handed in aborts the transfer.
    if (transfer->body->size() + bytes > kMaxBodyBytes)
        return 0;
    // An exception must not unwind through libcurl's C code, so running out of memory becomes an
    // aborted transfer.
    try {
        transfer->body->append(data, bytes);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return bytes;
}

int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    return transfer->cancel && transfer->cancel->load(std::memory_order_acquire) ? 1 : 0;
}

}  // namespace

RequestChannel::RequestChannel(std::string baseUrl, std::string publicKeyPem,
                               const std::atomic<bool>* cancel)
    : baseUrl_(std::move(baseUrl)), publicKeyPem_(std::move(publicKeyPem)), cancel_(cancel) {}

std::string RequestChannel::MakeNonce() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds of the monotonic clock, cut to 32 bits, so the value wraps after about 49.7
    // days.
    const uint32_t ticks = uint32_t(uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000);
    uint32_t random = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&random), sizeof random) != 1) {
        random = uint32_t(now.tv_nsec);
    }
    char text[32];
    // Ticks 5000 and random 1234567 give "500034567".
    std::snprintf(text, sizeof text, "%u%u", ticks, random % 100000);
    return text;
}

// The nonce made here goes out with the request and is handed to OpenReply, which ties the reply
// to this one request.
bool RequestChannel::SendRequest(uint32_t flags, std::string_view request, std::string* reply,
                                 ReplyTrust* trust) const {
    const std::string nonce = MakeNonce();
    std::string url;
    if (!BuildRequestUrl(flags, nonce, request, &url))
        return false;
    std::string body;
    if (!HttpGet(url, &body))
        return false;
    std::string logged = "服务器返回的Base64数据:: ";
    logged.append(body, 0, kMaxLoggedBody);
    if (body.size() > kMaxLoggedBody)
        logged += " ...";
    ServerLog(logged);
    // A caller that passes no `reply` learns only that the GET succeeded: the body is logged but
    // neither decoded nor checked, and `trust` stays untouched.
    if (!reply)
        return true;
    return OpenReply(nonce, body, reply, trust);
}

bool RequestChannel::BuildRequestUrl(uint32_t flags, std::string_view nonce,
                                     std::string_view request, std::string* url) const {
    if (request.empty() || request.size() > kMaxRequestLength) {
        return Fail("server request refused: empty or too long");
    }
    const size_t question = request.find('?');
    const std::string_view path = request.substr(0, question);
    std::string text;
    // "/a?x=1" splits into path "/a" and text "x=1&nonce=..."; without a query the text is the
    // nonce alone.
    if (question != std::string_view::npos && question + 1 < request.size()) {
        text = request.substr(question + 1);
        text += '&';
    }
    text += "nonce=";
    text += nonce;
    if (text.size() > kMaxTextLength)
        return Fail("server request refused: text too long");

    std::string checkBlock;
    // The CRC is taken over the text with its nonce, before scrambling. When both CRC flags are
    // set, the encrypted form wins, and OpenReply uses the same precedence.
    if (flags & (kFlagPlainCrc | kFlagSignedCrc)) {
        const uint32_t crc = Crc32(text);
        if (flags & kFlagSignedCrc) {
            const EvpPkeyPtr key = ReadPublicKey(publicKeyPem_);
            if (!key)
                return Fail("server request refused: the public key cannot be read");
            if (!EncryptCrc(key.get(), crc, &checkBlock)) {
                return Fail("server request refused: encryption failed");
            }
        } else {
            PutLe32(checkBlock, crc);
        }
    }
    if (flags & kFlagScrambled)
        ScrambleText(text);

    std::string message;
    // Message layout: four flag bytes, a check block (empty, 4 bytes or the encrypted block), then
    // the text. Flags and block stay unscrambled.
    PutLe32(message, flags);
    message += checkBlock;
    message += text;
    const std::string escaped = EscapeForUrl(Base64Encode(message));
    // The 10 covers the four characters of "?v_=" with six to spare, so a URL accepted here also
    // stays under the limit in HttpGet.
    if (path.size() + baseUrl_.size() + escaped.size() + 10 > kMaxUrlLength) {
        return Fail("server request refused: URL too long");
    }
    *url = std::string(path) + "?v_=" + escaped;
    return true;
}

bool RequestChannel::HttpGet(std::string_view url, std::string* body) const {
    std::string full;
    if (StartsWith(url, "http://") || StartsWith(url, "https://")) {
        full = url;
    } else {
        full = baseUrl_ + std::string(url);
    }
    if (full.size() >= kMaxUrlLength)
        return Fail("server request refused: URL too long");

    CURL* curl = curl_easy_init();
    if (!curl)
        return Fail("server request failed: no transfer handle");
    // Bytes gather in a local string, so a transfer that breaks off leaves the caller's `body` as
    // it was.
    std::string received;
    Transfer transfer{&received, cancel_};
    curl_easy_setopt(curl, CURLOPT_URL, full.c_str());
    // Whatever the server names, only web addresses are fetched (no file://, no other schemes).
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which does not go with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kTransferTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // libcurl calls the progress callback only when NOPROGRESS is 0; without this line cancelling
    // would have no effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckCancel);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        return Fail(std::string("server request failed: ") + curl_easy_strerror(result));
    }
    // libcurl counts an HTTP error as a finished transfer, so the status needs its own test.
    // Redirects are not followed by default, so a 301 fails here too.
    if (status != 200)
        return Fail("server request failed: HTTP status " + std::to_string(status));
    *body = std::move(received);
    return true;
}

bool RequestChannel::OpenReply(std::string_view nonce, std::string_view body, std::string* text,
                               ReplyTrust* trust) const {
    // A failure reply in plain JSON is handed over whole, before any decoding. Neither CRC nor
    // nonce has been looked at, and kRawFailure tells the caller so.
    if (body.find(kFailedStatus) != std::string_view::npos) {
        *text = body;
        if (trust)
            *trust = ReplyTrust::kRawFailure;
        return true;
    }
    const std::optional<std::string> decoded = Base64Decode(body);
    if (!decoded)
        return Fail("server reply rejected: not base64");
    const std::string_view message = *decoded;
    if (message.size() < kFlagsBytes)
        return Fail("server reply rejected: too short");
    const uint32_t flags = GetLe32(message, 0);

    size_t textStart = kFlagsBytes;
    uint32_t expectedCrc = 0;
    ReplyTrust level = ReplyTrust::kUnchecked;
    if (flags & kFlagSignedCrc) {
        const EvpPkeyPtr key = ReadPublicKey(publicKeyPem_);
        if (!key)
            return Fail("server reply rejected: the public key cannot be read");
        // The signed block is as long as the key: 128 bytes for a 1024-bit key, so the text starts
        // at 132.
        const size_t blockSize = size_t(EVP_PKEY_get_size(key.get()));
        if (message.size() < kFlagsBytes + blockSize) {
            return Fail("server reply rejected: too short");
        }
        std::string plain;
        if (!RecoverSigned(key.get(), message.substr(kFlagsBytes, blockSize), &plain) ||
            plain.size() < kCrcBytes) {
            return Fail("server reply rejected: bad signature block");
        }
        expectedCrc = GetLe32(plain, 0);
        textStart = kFlagsBytes + blockSize;
        level = ReplyTrust::kSigned;
    } else if (flags & kFlagPlainCrc) {
        if (message.size() < kFlagsBytes + kCrcBytes) {
            return Fail("server reply rejected: too short");
        }
        expectedCrc = GetLe32(message, kFlagsBytes);
        textStart = kFlagsBytes + kCrcBytes;
        level = ReplyTrust::kChecksummed;
    }

    std::string plainText(message.substr(textStart));
    if (plainText.find('\0') != std::string::npos) {
        return Fail("server reply rejected: zero byte in the text");
    }
    if (flags & kFlagScrambled)
        ScrambleText(plainText);
    // The CRC belongs to the unscrambled text, so this must follow the step above. Without a CRC
    // flag nothing is compared and the level stays kUnchecked.
    if ((flags & (kFlagPlainCrc | kFlagSignedCrc)) && Crc32(plainText) != expectedCrc) {
        return Fail("server reply rejected: checksum mismatch");
    }

    // The nonce object must be the last one in the text. In {"a":1}{"nonce":"500034567"} the last
    // opening brace is at 7, and the resize below leaves {"a":1}.
    const size_t lastBrace = plainText.rfind('{');
    if (lastBrace == std::string::npos ||
        !StartsWith(std::string_view(plainText).substr(lastBrace), kNonceObjectPrefix)) {
        return Fail("server reply rejected: no nonce");
    }
    const std::string expectedNonce = std::string(kNonceObjectPrefix) + std::string(nonce) + "\"}";
    if (plainText.find(expectedNonce, lastBrace) == std::string::npos &&
        plainText.find(kFailedStatus) == std::string::npos) {
        return Fail("server reply rejected: wrong nonce");
    }
    // Cuts off the nonce object and whatever follows it. `text` and `trust` are written after the
    // last check, so a rejected reply leaves them unchanged.
    plainText.resize(lastBrace);
    *text = std::move(plainText);
    if (trust)
        *trust = level;
    return true;
}

}  // namespace orvane
