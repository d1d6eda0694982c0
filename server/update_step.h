// The update step of the start-up worker: reads the server's version reply and, when it lists
// a newer version, brings the updater program beside the executable up to date and starts it.
// A downloaded updater replaces the old one only when it matched a non-zero CRC-32 or a
// SHA-256 given in the signed reply; anything else leaves the old updater alone.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>

#include "server/request_channel.h"

namespace orvane {

// Our updater's file name beside the executable.
inline constexpr char kUpdaterFileName[] = "Velumup";

enum class UpdateOutcome {
    kNotRun,          // the worker stopped before the version reply (or has not got there)
    kQueryFailed,     // no acceptable version reply
    kBadReply,        // not JSON, or not the expected shape
    kNotSuccess,      // "status" is not "SUCCESS"
    kNoNewerVersion,  // the server's version is not above ours
    kNotSigned,       // a newer version, but the reply did not carry the server's signature
    kStartedNoEntry,  // no updater entry: the present updater was started
    kStartFailed,     // the updater could not be started
    kNoBaseUrl,       // the entry cannot be fetched: "baseurl" is empty
    kUpToDate,        // the updater already has the listed checksum
    kUnverifiable,    // neither a non-zero "crc32" nor a "sha256": nothing downloaded
    kDownloadFailed,
    kChecksumMismatch,  // the download matched neither the CRC-32 nor the SHA-256 given
    kWriteFailed,       // the download could not be stored or moved into place
    kReplacedAndStarted,
    kCancelled,  // the owner is going away
};

const char* UpdateOutcomeName(UpdateOutcome outcome);

// Puts `fresh` in the place of `target`, keeping the old target as `backup` until the new
// file is there; a missing target is simply installed. When the move fails the old target
// goes back; when even that fails, the old file stays at `backup` (never deleted), so that
// the program it holds is not lost. `renameFile` is rename(2) but for tests.
enum class ReplaceResult { kReplaced, kRestored, kLeftAtBackup };
using RenameFn = int (*)(const char* from, const char* to);
ReplaceResult ReplaceKeepingBackup(const std::string& fresh, const std::string& target,
                                   const std::string& backup, RenameFn renameFile = ::rename);

class UpdateStep {
  public:
    // `updaterPath` is the updater's full path; `installedVersion` the INI version; the
    // updater is started with `updaterArgument`. Downloads go through `channel`.
    UpdateStep(const RequestChannel& channel, std::string updaterPath, int installedVersion,
               std::string updaterArgument, const std::atomic<bool>* cancel = nullptr);

    // `reply` is the opened version reply, `trust` how it was opened.
    UpdateOutcome Apply(std::string_view reply, ReplyTrust trust) const;

    std::string DownloadPath() const { return updaterPath_ + "_willdel"; }
    std::string BackupPath() const { return updaterPath_ + "_backup"; }

  private:
    UpdateOutcome Start(UpdateOutcome success) const;
    bool Cancelled() const;
    void RemoveWorkingFiles() const;

    const RequestChannel& channel_;
    std::string updaterPath_;
    int installedVersion_;
    std::string updaterArgument_;
    const std::atomic<bool>* cancel_;
};

}  // namespace orvane
