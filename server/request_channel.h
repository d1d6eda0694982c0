// The one way the recorder talks to its server. A request's query gets a nonce, is protected
// by a CRC-32 (plain, or encrypted with the server's RSA public key), optionally scrambled,
// packed with its flags into one message and sent as the base64 parameter `v_` of an HTTP GET.
// Replies come back packed the same way with a checksum signed by the server's private key;
// they are accepted only when the signature, the checksum and the echoed nonce all hold.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// Message flags, the first four bytes (little-endian) of every message.
inline constexpr uint32_t kFlagScrambled = 1;  // the text is scrambled (scramble.h)
inline constexpr uint32_t kFlagPlainCrc = 2;   // a CRC-32 of the text follows in clear
inline constexpr uint32_t kFlagSignedCrc = 4;  // the CRC-32 travels as an RSA block

// Requests longer than this are refused before anything is sent.
inline constexpr size_t kMaxRequestLength = 1023;
// Longest URL the channel builds or fetches.
inline constexpr size_t kMaxUrlLength = 5124;

// How much an opened reply can be trusted: only a signed reply is known to come from the
// server (its checksum was signed with the server's private key).
enum class ReplyTrust {
    kRawFailure,   // a failure text taken raw, nothing checked
    kUnchecked,    // no checksum
    kChecksummed,  // a checksum in clear, which anyone on the way could have recomputed
    kSigned,
};

class RequestChannel {
  public:
    // `baseUrl` is put in front of every path; `publicKeyPem` is the server's key (may be
    // empty: then flag 4 requests and signed replies fail). While `*cancel` is true, transfers
    // abort within about a second, so an owner that is going away can join its threads.
    RequestChannel(std::string baseUrl, std::string publicKeyPem,
                   const std::atomic<bool>* cancel = nullptr);

    // Sends `request` (a path with an optional query) with `flags`. Without `reply` the result
    // is whether the HTTP exchange succeeded; with it, whether OpenReply accepted the answer,
    // which then holds the JSON text (or the raw failure reply).
    bool SendRequest(uint32_t flags, std::string_view request, std::string* reply = nullptr,
                     ReplyTrust* trust = nullptr) const;

    // Path + "?v_=" + the escaped base64 message; false when the request or the URL is too
    // long or the key cannot be read or used.
    bool BuildRequestUrl(uint32_t flags, std::string_view nonce, std::string_view request,
                         std::string* url) const;

    // A plain GET of `url` (a full "http://" or "https://" address, else a path behind the base
    // URL). True with the body for status 200 only; redirects are not followed.
    bool HttpGet(std::string_view url, std::string* body) const;

    // Checks and unpacks a reply body for the request that carried `nonce`.
    bool OpenReply(std::string_view nonce, std::string_view body, std::string* text,
                   ReplyTrust* trust = nullptr) const;

    // Decimal digits: the millisecond tick count, then a random number below 100000.
    static std::string MakeNonce();

  private:
    std::string baseUrl_;
    std::string publicKeyPem_;
    const std::atomic<bool>* cancel_;
};

}  // namespace orvane
