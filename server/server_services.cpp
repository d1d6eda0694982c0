/*
 * Runs the server work of the process on worker threads. The constructor checks its conditions in
 * order (address, network library, identity) and records in state_ where it stopped; only when all
 * hold does it start the worker that sends the start-up report, queries the version and applies
 * the reply. Later reports each get a thread, kept in reports_ until it has ended. The threads
 * read settings_ without a lock, as it is complete before the first one starts, and they share
 * stopping_ as their cancel flag.
 */
#include "server/server_services.h"

#include <curl/curl.h>

#include <cstdio>

#include "server/machine_identity.h"
#include "server/request_channel.h"
#include "server/server_log.h"

namespace orvane {
namespace {

// Up to this many MAC and this many SMBIOS strings decide whether the machine can be named.
constexpr size_t kIdentityCheckCount = 3;
constexpr int kReportType = 6;
constexpr int64_t k100nsPerMs = 10000;

bool InitCurl() {
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

ServerServices::ServerServices(IniValues& ini, Options options) {
    std::string folder = options.executableFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    updaterPath_ = folder + kUpdaterFileName;

    std::string baseUrl = ServerSettings::ReadBaseUrl(ini);
    if (baseUrl.empty()) {
        state_ = State::kDisabled;
        return;
    }
    // The caller's check comes first, so libcurl is not initialised at all when it says no. The
    // flag also tells the destructor whether a matching curl_global_cleanup() is due.
    networkStarted_ = (!options.networkAvailable || options.networkAvailable()) && InitCurl();
    if (!networkStarted_) {
        ServerLog("server services off: the network library could not be initialised");
        state_ = State::kNetworkInitFailed;
        return;
    }

    const MachineIdentity machine(options.sysRoot);
    settings_ = ServerSettings::Load(ini, std::move(baseUrl), machine);
    // Before any thread can log: the token must never reach the log, even when a reply
    // quotes it.
    AddServerLogSecret(settings_.token);
    // Remembered apart from state_, because the start can still end below without a running worker
    // and the destructor must take the secret back in those cases too.
    tokenMasked_ = !settings_.token.empty();

    std::vector<std::string> macs;
    std::vector<std::string> smbios;
    // One string of either kind is enough to go on; the limit only keeps the collecting short.
    machine.CollectMacStrings(&macs, kIdentityCheckCount);
    machine.CollectSmbiosStrings(&smbios, kIdentityCheckCount);
    if (macs.empty() && smbios.empty()) {
        ServerLog("server services off: no network adapter or SMBIOS identity found");
        state_ = State::kNoIdentity;
        return;
    }
    if (!startup_.Start([this] { RunStartup(); })) {
        ServerLog("server services off: the start-up worker could not be started");
        state_ = State::kThreadFailed;
        return;
    }
    state_ = State::kRunning;
}

ServerServices::~ServerServices() {
    // Set before any join, so transfers in progress abort instead of being waited out, and before
    // the lock is taken, so that a later ReportRecordingLength sees it and adds no thread.
    stopping_.store(true, std::memory_order_release);
    startup_.Join();
    {
        // Holding the lock while joining is fine because the report threads never take it.
        std::lock_guard<std::mutex> lock(reportsLock_);
        for (auto& report : reports_)
            report->Join();
        reports_.clear();
    }
    // Only after every thread that used libcurl has ended.
    if (networkStarted_)
        curl_global_cleanup();
    if (tokenMasked_)
        RemoveServerLogSecret(settings_.token);
}

// The start-up report uses detail 0 and a recording report its length in seconds; snprintf cuts
// the text at 255 characters.
std::string ServerServices::ReportRequest(int detail) const {
    char request[256];
    std::snprintf(
        request, sizeof request, "/client/reportlog?uuid=%s&softid=%d&version=%d&type=%d&detail=%d",
        settings_.token.c_str(), settings_.softId, settings_.version, kReportType, detail);
    return request;
}

void ServerServices::RunStartup() {
    const RequestChannel channel(settings_.baseUrl, settings_.publicKeyPem, &stopping_);
    // A failed report is only logged; the version query below goes out regardless.
    if (!channel.SendRequest(kFlagScrambled, ReportRequest(0))) {
        ServerLog("start-up report not sent");
    }
    char query[128];
    std::snprintf(query, sizeof query, "/client/queryversion?softid=%d&version=%d&type=1",
                  settings_.softId, settings_.version);
    std::string reply;
    ReplyTrust trust = ReplyTrust::kUnchecked;
    UpdateOutcome outcome = UpdateOutcome::kQueryFailed;
    // Asking for a reply makes the result depend on OpenReply as well, so an answer that fails its
    // checks leaves kQueryFailed standing.
    if (channel.SendRequest(kFlagScrambled | kFlagPlainCrc | kFlagSignedCrc, query, &reply,
                            &trust)) {
        const UpdateStep step(channel, updaterPath_, settings_.version, kIniFileName, &stopping_);
        outcome = step.Apply(reply, trust);
    }
    ServerLog(std::string("update check: ") + UpdateOutcomeName(outcome));
    outcome_.store(outcome, std::memory_order_release);
}

void ServerServices::ReportRecordingLength(int seconds) {
    if (state_ != State::kRunning)
        return;
    std::lock_guard<std::mutex> lock(reportsLock_);
    // Tested under the lock: either the destructor finds this report in the list and joins it, or
    // the report is not started.
    if (stopping_.load(std::memory_order_acquire))
        return;
    // Reports that have ended give their place to the new one.
    std::erase_if(reports_, [](const std::unique_ptr<WorkerThread>& report) {
        // A zero timeout only polls, so a report still running stays in the list and the caller is
        // not held up.
        if (!report->WaitFinished(0))
            return false;
        report->Join();
        return true;
    });
    auto report = std::make_unique<WorkerThread>();
    // Built here and copied into the lambda, so the thread does not depend on this call's locals.
    const std::string request = ReportRequest(seconds);
    const bool started = report->Start([this, request] {
        const RequestChannel channel(settings_.baseUrl, settings_.publicKeyPem, &stopping_);
        if (!channel.SendRequest(kFlagScrambled, request))
            ServerLog("recording report not sent");
    });
    if (started) {
        reports_.push_back(std::move(report));
    } else {
        ServerLog("recording report not sent: no thread");
    }
}

bool ServerServices::WaitStartupFinished(int timeoutMs) {
    // WaitFinished counts in units of 100 ns: 1500 ms become 15,000,000. Widening to 64 bits
    // before multiplying keeps long timeouts from overflowing.
    return startup_.WaitFinished(int64_t(timeoutMs) * k100nsPerMs);
}

}  // namespace orvane
