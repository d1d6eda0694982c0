// A stand-in for the recorder's server on the loopback interface: it unpacks every request it
// gets, answers the version query with a signed reply echoing the request's nonce, and serves
// download files.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/server_message.h"
#include "tests/server/test_key_pair.h"

namespace httplib {
class Server;
}

namespace orvane::test {

class UsageServer {
  public:
    struct Request {
        std::string path;                       // without the query
        std::optional<DecodedRequest> message;  // unpacked `v_`, when there was one
    };

    explicit UsageServer(const TestKeyPair& key);
    ~UsageServer();
    UsageServer(const UsageServer&) = delete;
    UsageServer& operator=(const UsageServer&) = delete;

    bool Listening() const { return port_ > 0; }
    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;

    // The JSON that answers "/client/queryversion" (the nonce object is appended), packed with
    // `flags`.
    void SetVersionReply(std::string json, uint32_t flags = 7);
    // A body sent unchanged instead of a packed reply.
    void SetRawVersionReply(std::string body);
    // Served for GET `path` (status 200); every other path gets 404.
    void SetFile(const std::string& path, std::string bytes);
    // Served for GET `path`: `size` filler bytes, made as they are sent, never held whole.
    void SetLargeFile(const std::string& path, size_t size);
    // While stalled, requests are taken in and counted but not answered: a server that hangs.
    // Letting go (or the server's end) answers the held ones.
    void SetStalled(bool stalled);

    // Forgets the requests, files and replies so far.
    void Reset();

    // Waits up to `timeoutMs` for at least `count` requests; returns what has arrived.
    std::vector<Request> WaitForRequests(size_t count, int timeoutMs);
    std::vector<Request> Requests();

  private:
    const TestKeyPair& key_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = -1;
    std::thread thread_;

    std::mutex lock_;
    std::condition_variable arrived_;
    std::condition_variable unstalled_;
    bool stalled_ = false;
    std::map<std::string, size_t> largeFiles_;
    std::vector<Request> requests_;
    std::string versionJson_ = "{\"status\":\"FAILED\"}";
    uint32_t versionFlags_ = 7;
    std::optional<std::string> rawVersionReply_;
    std::map<std::string, std::string> files_;
};

}  // namespace orvane::test
