/*
 * Runs an HTTP server on its own thread, lets a test script its answers and keeps what came in. A
 * single handler takes the GET requests: it decodes, records, waits while stalled, then picks the
 * reply by path. The setters and the handler share their state under lock_; one condition variable
 * announces arrivals, the other ends a stall. The key pair is held by reference and must outlive
 * the server.
 */
#include "tests/server/usage_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>

namespace orvane::test {

UsageServer::UsageServer(const TestKeyPair& key)
    : key_(key), server_(std::make_unique<httplib::Server>()) {
    server_->Get(".*", [this](const httplib::Request& http, httplib::Response& response) {
        Request request{http.path, std::nullopt};
        if (http.has_param("v_"))
            request.message = DecodeRequest(http.get_param_value("v_"), key_);

        std::unique_lock<std::mutex> lock(lock_);
        // Recording comes before the stall, so WaitForRequests can see a request that is still
        // unanswered. The wait below gives up lock_ while it sleeps; otherwise SetStalled could
        // not get in to end it.
        requests_.push_back(request);
        arrived_.notify_all();
        unstalled_.wait(lock, [this] { return !stalled_; });
        if (http.path == "/client/queryversion") {
            if (rawVersionReply_) {
                response.set_content(*rawVersionReply_, "text/plain");
            } else {
                const std::string nonce = request.message ? request.message->Param("nonce") : "";
                response.set_content(
                    EncodeReply(versionFlags_, WithNonce(versionJson_, nonce), key_), "text/plain");
            }
        } else if (http.path == "/client/reportlog") {
            response.set_content("{\"status\":\"SUCCESS\"}", "application/json");
        } else if (auto file = files_.find(http.path); file != files_.end()) {
            response.set_content(file->second, "application/octet-stream");
        } else if (auto large = largeFiles_.find(http.path); large != largeFiles_.end()) {
            // The provider runs after the handler has returned and is called again with the length
            // still to send: 100000 bytes go out as 65536, then 34464.
            response.set_content_provider(
                large->second, "application/octet-stream",
                [](size_t, size_t length, httplib::DataSink& sink) {
                    static const std::string kFiller(size_t(1) << 16, 'x');
                    return sink.write(kFiller.data(), std::min(length, kFiller.size()));
                });
        } else {
            response.status = 404;
        }
    });
    // Listening from here on: connections wait in the backlog until the thread accepts them.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ > 0)
        thread_ = std::thread([this] { server_->listen_after_bind(); });
}

UsageServer::~UsageServer() {
    // Held handlers must be let go first: the listening thread ends only after its running
    // handlers do, so the join would otherwise hang.
    SetStalled(false);
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string UsageServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void UsageServer::SetVersionReply(std::string json, uint32_t flags) {
    std::lock_guard<std::mutex> lock(lock_);
    versionJson_ = std::move(json);
    versionFlags_ = flags;
    // The handler prefers a raw reply, so it is dropped here to let the last setter win.
    rawVersionReply_.reset();
}

void UsageServer::SetRawVersionReply(std::string body) {
    std::lock_guard<std::mutex> lock(lock_);
    rawVersionReply_ = std::move(body);
}

void UsageServer::SetFile(const std::string& path, std::string bytes) {
    std::lock_guard<std::mutex> lock(lock_);
    files_[path] = std::move(bytes);
}

void UsageServer::SetLargeFile(const std::string& path, size_t size) {
    std::lock_guard<std::mutex> lock(lock_);
    largeFiles_[path] = size;
}

void UsageServer::SetStalled(bool stalled) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        stalled_ = stalled;
    }
    unstalled_.notify_all();
}

void UsageServer::Reset() {
    std::lock_guard<std::mutex> lock(lock_);
    // The version JSON, its flags and the stalled state stay as last set.
    requests_.clear();
    files_.clear();
    largeFiles_.clear();
    rawVersionReply_.reset();
}

std::vector<UsageServer::Request> UsageServer::WaitForRequests(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(lock_);
    // A timeout is not reported: the caller may get fewer than count and has to check the size.
    arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return requests_.size() >= count; });
    return requests_;
}

std::vector<UsageServer::Request> UsageServer::Requests() {
    std::lock_guard<std::mutex> lock(lock_);
    return requests_;
}

}  // namespace orvane::test
