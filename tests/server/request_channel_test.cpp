/*
 * Follows a request through RequestChannel in both directions: building the URL with a nonce and a
 * packed message, sending it to a server on loopback, and opening the reply. A packed message is
 * four bytes of flags, a check block that depends on them, and the text. Flag 4 asks for an RSA
 * signature and flag 2 for a checksum in clear; with both set the signature counts. The tests hold
 * the whole key pair, so they can read requests and sign replies as the server does. Building and
 * opening are tested without a network first, since sending relies on both.
 */
#include "server/request_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <regex>

#include "server/base64.h"
#include "server/public_key.h"
#include "tests/server/server_message.h"
#include "tests/server/test_key_pair.h"
#include "tests/server/usage_server.h"

namespace orvane {
namespace {

using test::DecodeRequest;
using test::EncodeReply;
using test::PackMessage;
using test::TestKeyPair;
using test::UsageServer;
using test::WithNonce;

constexpr char kNonce[] = "12345678901234";
constexpr char kJson[] = "{\"status\":\"SUCCESS\",\"version\":100}";

// One key pair serves the whole suite, because making an RSA key is slow. It exists from
// SetUpTestSuite to TearDownTestSuite, and Key() must not be called outside that time.
class RequestChannelTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // A proxy from the environment would take loopback requests elsewhere.
        setenv("no_proxy", "*", 1);
        setenv("NO_PROXY", "*", 1);
        key_ = new TestKeyPair();
    }
    static void TearDownTestSuite() {
        delete key_;
        key_ = nullptr;
    }
    const TestKeyPair& Key() const { return *key_; }
    RequestChannel Channel(const std::string& baseUrl = "http://127.0.0.1:9") const {
        return RequestChannel(baseUrl, Key().PublicPem());
    }

    static TestKeyPair* key_;
};

TestKeyPair* RequestChannelTest::key_ = nullptr;

// Undoes just the three escapes a Base64 text needs in a query, so "a%2Fb%3D" becomes "a/b=". No
// replacement contains a percent sign, so each search runs out.
std::string PercentDecode(std::string text) {
    for (const auto& [escaped, plain] : {std::pair{"%2B", "+"}, {"%3D", "="}, {"%2F", "/"}}) {
        for (size_t at; (at = text.find(escaped)) != std::string::npos;)
            text.replace(at, 3, plain);
    }
    return text;
}

TEST_F(RequestChannelTest, UrlCarriesPathAndEscapedMessageWithTheNonce) {
    ASSERT_TRUE(Key().Valid());
    struct Case {
        const char* request;
        uint32_t flags;
        const char* path;
        std::string text;
    };
    // A request without a query gets the nonce alone, with no leading ampersand.
    const Case cases[] = {
        {"/client/reportlog?uuid=abc&softid=1001", 1, "/client/reportlog",
         std::string("uuid=abc&softid=1001&nonce=") + kNonce},
        {"/client/queryversion", 7, "/client/queryversion", std::string("nonce=") + kNonce},
        {"/client/queryversion?softid=1001&version=100&type=1", 7, "/client/queryversion",
         std::string("softid=1001&version=100&type=1&nonce=") + kNonce},
        {"/a?b=c", 2, "/a", std::string("b=c&nonce=") + kNonce},
        {"/a?b=c", 0, "/a", std::string("b=c&nonce=") + kNonce},
    };
    // The URL begins with the path, without the base address, and the message may hold Base64
    // characters only, with plus, slash and equals sign escaped.
    const std::regex shape(R"(([^?]*)\?v_=((?:[A-Za-z0-9]|%2B|%2F|%3D)+))");
    for (const Case& c : cases) {
        std::string url;
        ASSERT_TRUE(Channel().BuildRequestUrl(c.flags, kNonce, c.request, &url)) << c.request;
        std::smatch match;
        ASSERT_TRUE(std::regex_match(url, match, shape)) << url;
        EXPECT_EQ(match[1], c.path);
        const auto message = DecodeRequest(PercentDecode(match[2]), Key());
        ASSERT_TRUE(message) << url;
        EXPECT_EQ(message->flags, c.flags);
        EXPECT_EQ(message->text, c.text);
        EXPECT_TRUE(message->checksumOk) << c.request;
    }
}

TEST_F(RequestChannelTest, LengthAndKeyLimits) {
    std::string url;
    // Exactly at the limit, counting the three characters of "/p?"; one more makes 1024 and is
    // refused.
    const std::string longest = "/p?" + std::string(kMaxRequestLength - 3, 'x');
    EXPECT_TRUE(Channel().BuildRequestUrl(1, kNonce, longest, &url));
    EXPECT_FALSE(Channel().BuildRequestUrl(1, kNonce, longest + "x", &url)) << "1024 characters";
    EXPECT_FALSE(Channel().BuildRequestUrl(1, kNonce, "", &url));

    const RequestChannel noKey("http://127.0.0.1:9", "");
    EXPECT_TRUE(noKey.BuildRequestUrl(3, kNonce, "/a?b", &url)) << "flags without RSA need no key";
    EXPECT_FALSE(noKey.BuildRequestUrl(7, kNonce, "/a?b", &url));
    // 4096 bits make an RSA block of 512 bytes, twice the largest size accepted.
    const TestKeyPair big(4096);
    const RequestChannel bigKey("http://127.0.0.1:9", big.PublicPem());
    EXPECT_FALSE(bigKey.BuildRequestUrl(7, kNonce, "/a?b", &url)) << "keys above 256 bytes";
    // The base uses 17 characters before the filler, which leaves 43 below the limit for path and
    // message; the request is refused although it is short itself.
    const std::string baseNearLimit = "http://127.0.0.1/" + std::string(kMaxUrlLength - 60, 'b');
    EXPECT_FALSE(RequestChannel(baseNearLimit, "").BuildRequestUrl(1, kNonce, "/a?b", &url));
}

TEST_F(RequestChannelTest, PublicKeySettingMayBeScrambledOrPlain) {
    const std::string pem = Key().PublicPem();
    std::string oneLine = pem;
    for (size_t at; (at = oneLine.find('\n')) != std::string::npos;)
        oneLine.replace(at, 1, "\\n");
    for (const std::string& setting : {pem, Key().ScrambledPublicKey(), oneLine}) {
        EXPECT_EQ(PublicKeyPemFromSetting(setting), pem) << setting;
        EXPECT_TRUE(ReadPublicKey(PublicKeyPemFromSetting(setting)));
    }
    EXPECT_EQ(PublicKeyPemFromSetting("not a key"), "");
    // The frame is right and AAAA is valid Base64, so the refusal has to come from reading the key
    // itself.
    EXPECT_FALSE(ReadPublicKey("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"));
}

TEST_F(RequestChannelTest, OpenReplyAcceptsOnlyCheckedRepliesForThisNonce) {
    const std::string good = PackMessage(7, WithNonce(kJson, kNonce), Key());
    std::string flippedText = good;
    // Skips the flags and the signature block; byte 12 of the text is the U in SUCCESS.
    flippedText[4 + Key().BlockSize() + 12] ^= 0x01;  // inside the JSON, not the nonce
    std::string badSignature = good;
    badSignature[10] ^= 0x01;
    const std::string failed = "{\"status\":\"FAILED\",\"msg\":\"no such product\"}";

    struct Case {
        const char* name;
        std::string body;
        bool accepted;
        std::string text;
        ReplyTrust trust;
    };
    // A reply that is no packed message passes only as failure text, and a signed failure passes
    // even with another nonce. A success, by contrast, must end with the nonce object of this very
    // request; the wrong nonce below differs from it in the last digit only.
    const Case cases[] = {
        {"signed", Base64Encode(good), true, kJson, ReplyTrust::kSigned},
        {"signed, with a line break", Base64Encode(good) + "\r\n", true, kJson,
         ReplyTrust::kSigned},
        {"checksum in clear", EncodeReply(3, WithNonce(kJson, kNonce), Key()), true, kJson,
         ReplyTrust::kChecksummed},
        {"no checksum", EncodeReply(0, WithNonce(kJson, kNonce), Key()), true, kJson,
         ReplyTrust::kUnchecked},
        {"failure text, raw", failed, true, failed, ReplyTrust::kRawFailure},
        {"signed failure for another nonce",
         EncodeReply(7, WithNonce("{\"status\":\"FAILED\"}", "1"), Key()), true,
         "{\"status\":\"FAILED\"}", ReplyTrust::kSigned},
        {"flipped text byte", Base64Encode(flippedText), false, "", {}},
        {"wrong nonce", EncodeReply(7, WithNonce(kJson, "12345678901235"), Key()), false, "", {}},
        {"bad signature block", Base64Encode(badSignature), false, "", {}},
        {"signed but too short", Base64Encode(good.substr(0, 100)), false, "", {}},
        {"checksum in clear but too short",
         Base64Encode(std::string("\x02\0\0\0\x01\x02", 6)),
         false,
         "",
         {}},
        {"shorter than the flags", Base64Encode("\x07\0"), false, "", {}},
        {"not base64", "<html>Bad gateway</html>", false, "", {}},
        {"zero byte in the text",
         EncodeReply(0, std::string("a\0b", 3) + WithNonce("", kNonce), Key()),
         false,
         "",
         {}},
        {"no nonce object", EncodeReply(7, kJson, Key()), false, "", {}},
        {"nonce object not last",
         EncodeReply(7, WithNonce("", kNonce) + kJson, Key()),
         false,
         "",
         {}},
    };
    for (const Case& c : cases) {
        // A refused reply must leave the caller's text alone, which this marker makes visible.
        std::string text = "untouched";
        ReplyTrust trust = ReplyTrust::kUnchecked;
        EXPECT_EQ(Channel().OpenReply(kNonce, c.body, &text, &trust), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(text, c.text) << c.name;
            EXPECT_EQ(trust, c.trust) << c.name;
        } else {
            EXPECT_EQ(text, "untouched") << c.name;
        }
    }
}

TEST_F(RequestChannelTest, SendRequestOverLoopback) {
    UsageServer server(Key());
    ASSERT_TRUE(server.Listening());
    const RequestChannel channel = Channel(server.BaseUrl());
    server.SetVersionReply(kJson);

    std::string reply;
    ReplyTrust trust = ReplyTrust::kUnchecked;
    ASSERT_TRUE(
        channel.SendRequest(7, "/client/queryversion?softid=1&version=2&type=1", &reply, &trust));
    EXPECT_EQ(reply, kJson);
    EXPECT_EQ(trust, ReplyTrust::kSigned);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/client/queryversion");
    ASSERT_TRUE(requests[0].message);
    EXPECT_TRUE(requests[0].message->checksumOk);
    EXPECT_EQ(requests[0].message->text.rfind("softid=1&version=2&type=1&nonce=", 0), 0u);
    // The nonce is made inside SendRequest, so only its form can be checked: six digits or more.
    EXPECT_TRUE(std::regex_match(requests[0].message->Param("nonce"), std::regex("[0-9]{6,}")));

    const std::string failed = "{\"status\":\"FAILED\",\"code\":3}";
    server.SetRawVersionReply(failed);
    ASSERT_TRUE(channel.SendRequest(7, "/client/queryversion", &reply, &trust));
    EXPECT_EQ(reply, failed);
    EXPECT_EQ(trust, ReplyTrust::kRawFailure);

    // A nonce of one digit can never be the request's own, which has at least six, so this success
    // is signed but refused.
    server.SetRawVersionReply(EncodeReply(7, WithNonce(kJson, "1"), Key()));
    EXPECT_FALSE(channel.SendRequest(7, "/client/queryversion", &reply)) << "another nonce";

    EXPECT_TRUE(channel.SendRequest(1, "/client/reportlog?uuid=x")) << "no reply wanted";
    EXPECT_FALSE(channel.SendRequest(1, "/missing?x")) << "HTTP 404";
    // Three version queries, one report and the request that got 404.
    EXPECT_EQ(server.Requests().size(), 5u);

    // "/client/reportlog?" has 18 characters, so the total is 1024, one above the limit.
    const std::string tooLong = "/client/reportlog?" + std::string(1024 - 18, 'x');
    ASSERT_EQ(tooLong.size(), 1024u);
    EXPECT_FALSE(channel.SendRequest(1, tooLong));
    EXPECT_EQ(server.Requests().size(), 5u) << "a refused request sends nothing";
}

TEST_F(RequestChannelTest, HttpGetTakesFullAddressesOrPathsBehindTheBase) {
    UsageServer server(Key());
    ASSERT_TRUE(server.Listening());
    server.SetFile("/dl/file", "payload");
    std::string body;
    EXPECT_TRUE(Channel(server.BaseUrl()).HttpGet("/dl/file", &body));
    EXPECT_EQ(body, "payload");
    body.clear();
    EXPECT_TRUE(Channel("http://127.0.0.1:9").HttpGet(server.BaseUrl() + "/dl/file", &body));
    EXPECT_EQ(body, "payload");
    EXPECT_FALSE(Channel(server.BaseUrl()).HttpGet("/dl/other", &body));
    // Joined, base and path name a local file, which a general transfer library might well read;
    // the scheme has to be refused.
    EXPECT_FALSE(Channel("file://").HttpGet("/etc/hostname", &body)) << "only web addresses";
}

// An owner that is going away cancels a request its server never answers: the request gives
// up instead of waiting out the transfer's time limit of many minutes.
TEST_F(RequestChannelTest, ACancelledRequestToAServerThatNeverAnswersGivesUp) {
    UsageServer server(Key());
    ASSERT_TRUE(server.Listening());
    server.SetStalled(true);
    std::atomic<bool> cancel{false};
    const RequestChannel channel(server.BaseUrl(), Key().PublicPem(), &cancel);
    for (const bool withReply : {false, true}) {
        SCOPED_TRACE(withReply);
        server.Reset();
        // The flag is still set from the first round and would end the second request at once.
        cancel = false;
        std::string reply;
        // reply is declared before the future because the future's destructor waits for the task,
        // which may still write to it.
        auto sent = std::async(std::launch::async, [&] {
            return channel.SendRequest(7, "/client/queryversion?a=1", withReply ? &reply : nullptr);
        });
        // Cancelling only after the server has the request makes sure that a transfer in progress
        // is ended, not one yet to start.
        ASSERT_EQ(server.WaitForRequests(1, 20'000).size(), 1u) << "the request never arrived";
        // Held by the server and not cancelled: still waiting.
        EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        cancel = true;
        ASSERT_EQ(sent.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "the cancelled request kept waiting";
        EXPECT_FALSE(sent.get());
        EXPECT_TRUE(reply.empty()) << reply;
    }
    server.SetStalled(false);
}

// A server that sends more than any reply or download of ours can be is cut off: what it
// sends is never held whole.
TEST_F(RequestChannelTest, AReplyLargerThanTheCapIsRefused) {
    UsageServer server(Key());
    ASSERT_TRUE(server.Listening());
    constexpr size_t kCap = size_t(256) << 20;
    server.SetLargeFile("/dl/large", size_t(4) << 20);
    // One byte above the cap of 256 MiB, the smallest size that must fail; the 4 MiB file shows
    // that an ordinary large one passes.
    server.SetLargeFile("/dl/endless", kCap + 1);
    std::string body;
    ASSERT_TRUE(Channel(server.BaseUrl()).HttpGet("/dl/large", &body));
    EXPECT_EQ(body.size(), size_t(4) << 20);
    // Emptied so that the check below speaks of the refused transfer and not of the 4 MiB left
    // from before.
    body.clear();
    EXPECT_FALSE(Channel(server.BaseUrl()).HttpGet("/dl/endless", &body));
    EXPECT_TRUE(body.empty()) << "nothing of a refused reply is handed out";
}

}  // namespace
}  // namespace orvane
