/*
 * Decides from a version reply whether the updater program must be replaced, and does it. Apply
 * parses the JSON, stops unless the version is newer and the reply signed, and looks for the
 * updater's entry. If the installed file does not match the entry's checksums, the new one is
 * downloaded into memory, verified, written beside the old one and renamed into place. The updater
 * is launched in two cases: after a replacement, and when the reply lists no updater. Every way
 * out is reported as an UpdateOutcome.
 */
#include "server/update_step.h"

#include <fcntl.h>
#include <json/json.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>

#include "server/checksum.h"
#include "server/server_log.h"
#include "server/updater_launcher.h"

namespace orvane {
namespace {

using Sha256 = std::array<uint8_t, 32>;

// An updater larger than this is not read back for its checksum.
constexpr std::streamsize kMaxUpdaterBytes = std::streamsize(256) << 20;

bool IsUpdaterName(const std::string& name) {
    // The server lists the updater under its Windows names.
    return name == "Velumup.exe" || name == "velumup.exe";
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    // The last read usually fills only part of the buffer and sets the stream's fail state, so
    // gcount() decides whether bytes are still to be taken.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        bytes.append(buffer, size_t(file.gcount()));
        // Checked after each block, so at most one buffer beyond the limit is held in memory; a
        // file of exactly 256 MiB still passes.
        if (std::streamsize(bytes.size()) > kMaxUpdaterBytes)
            return std::nullopt;
    }
    if (file.bad())
        return std::nullopt;
    return bytes;
}

Sha256 DigestOf(std::string_view bytes) {
    Sha256 digest{};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
    return digest;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accepts exactly 64 hex digits in either case. Anything else gives an empty result, which the
// caller must keep apart from a checksum that was not given.
std::optional<Sha256> ParseSha256(const std::string& text) {
    Sha256 digest{};
    if (text.size() != digest.size() * 2)
        return std::nullopt;
    for (size_t i = 0; i < digest.size(); ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Two digits make one byte: "9f" gives 9 and 15, and 9 << 4 | 15 is 159.
        digest[i] = uint8_t(high << 4 | low);
    }
    return digest;
}

std::optional<int64_t> IntegerOf(const Json::Value& value) {
    if (value.isInt64())
        return value.asInt64();
    // A number above the signed range is clamped instead of wrapping to a negative one, so it
    // still compares as newer than any installed version.
    if (value.isUInt64())
        return INT64_MAX;
    return std::nullopt;
}

// A missing member reads as JSON null and so becomes "", which lets callers treat absent, mistyped
// and empty values alike.
std::string StringOf(const Json::Value& value) {
    return value.isString() ? value.asString() : "";
}

bool WriteNewFile(const std::string& path, std::string_view bytes) {
    // Created anew: whatever was left under this name (a file, a link) is not written through.
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // write() may take fewer bytes than offered, so each round continues behind what is
        // already written; an interrupted call is simply repeated.
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += size_t(written);
    }
    // On disk before the rename, so a crash cannot leave a truncated updater in place.
    const bool ok = done == bytes.size() && fsync(fd) == 0;
    // close() stands first so that the descriptor is released even when ok is false; its own error
    // counts as a failed write too.
    return close(fd) == 0 && ok;
}

// The updater's entry of the version reply, as far as this step needs it.
struct UpdaterEntry {
    std::string url;
    uint32_t crc32 = 0;
    bool shaGiven = false;
    std::optional<Sha256> sha256;  // empty when given but malformed
};

}  // namespace

// Moves target to backup, then fresh to target, and undoes the first move if the second fails.
// kRestored therefore means that target is as it was before, including not existing at all.
// kLeftAtBackup means that both the second move and the undo failed, so the only old copy is now
// under the backup name and must not be deleted.
ReplaceResult ReplaceKeepingBackup(const std::string& fresh, const std::string& target,
                                   const std::string& backup, RenameFn renameFile) {
    // rename() replaces its destination in one step.
    const bool hadTarget = access(target.c_str(), F_OK) == 0;
    if (hadTarget && renameFile(target.c_str(), backup.c_str()) != 0)
        return ReplaceResult::kRestored;  // nothing moved
    if (renameFile(fresh.c_str(), target.c_str()) == 0)
        return ReplaceResult::kReplaced;
    if (!hadTarget || renameFile(backup.c_str(), target.c_str()) == 0)
        return ReplaceResult::kRestored;
    return ReplaceResult::kLeftAtBackup;
}

const char* UpdateOutcomeName(UpdateOutcome outcome) {
    switch (outcome) {
        case UpdateOutcome::kNotRun:
            return "not run";
        case UpdateOutcome::kQueryFailed:
            return "version query failed";
        case UpdateOutcome::kBadReply:
            return "version reply malformed";
        case UpdateOutcome::kNotSuccess:
            return "version reply not successful";
        case UpdateOutcome::kNoNewerVersion:
            return "no newer version";
        case UpdateOutcome::kNotSigned:
            return "version reply not signed";
        case UpdateOutcome::kStartedNoEntry:
            return "updater started (no updater entry)";
        case UpdateOutcome::kStartFailed:
            return "updater could not be started";
        case UpdateOutcome::kNoBaseUrl:
            return "no baseurl";
        case UpdateOutcome::kUpToDate:
            return "updater up to date";
        case UpdateOutcome::kUnverifiable:
            return "updater entry has no checksum to verify";
        case UpdateOutcome::kDownloadFailed:
            return "updater download failed";
        case UpdateOutcome::kChecksumMismatch:
            return "updater download checksum mismatch";
        case UpdateOutcome::kWriteFailed:
            return "updater could not be replaced";
        case UpdateOutcome::kReplacedAndStarted:
            return "updater replaced and started";
        case UpdateOutcome::kCancelled:
            return "cancelled";
    }
    return "?";
}

UpdateStep::UpdateStep(const RequestChannel& channel, std::string updaterPath, int installedVersion,
                       std::string updaterArgument, const std::atomic<bool>* cancel)
    : channel_(channel),
      updaterPath_(std::move(updaterPath)),
      installedVersion_(installedVersion),
      updaterArgument_(std::move(updaterArgument)),
      cancel_(cancel) {}

bool UpdateStep::Cancelled() const {
    return cancel_ && cancel_->load(std::memory_order_acquire);
}

void UpdateStep::RemoveWorkingFiles() const {
    unlink(DownloadPath().c_str());
    unlink(BackupPath().c_str());
}

// The outcome passed in is returned only if the launch worked, so the two callers can name their
// own success.
UpdateOutcome UpdateStep::Start(UpdateOutcome success) const {
    return LaunchUpdater(updaterPath_, updaterArgument_) ? success : UpdateOutcome::kStartFailed;
}

UpdateOutcome UpdateStep::Apply(std::string_view reply, ReplyTrust trust) const {
    Json::Value root;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    bool parsed = false;
    try {
        parsed = reader->parse(reply.data(), reply.data() + reply.size(), &root, &errors);
    } catch (const std::exception&) {
        // jsoncpp throws on documents nested beyond its stack limit.
        parsed = false;
    }
    // The object test must precede the lookups by name: a text such as [1] is valid JSON, but
    // jsoncpp does not allow an array to be indexed with a string.
    if (!parsed || !errors.empty() || !root.isObject())
        return UpdateOutcome::kBadReply;
    if (StringOf(root["status"]) != "SUCCESS")
        return UpdateOutcome::kNotSuccess;
    const std::optional<int64_t> version = IntegerOf(root["version"]);
    if (!version)
        return UpdateOutcome::kBadReply;
    // With version 100 installed, a reply of 100 or 99 ends here and 101 goes on.
    if (*version <= installedVersion_)
        return UpdateOutcome::kNoNewerVersion;
    // Everything below starts or replaces a program on the server's word; only the server's
    // signature makes that word its own (a failure text or a clear checksum can be forged on
    // the way).
    if (trust != ReplyTrust::kSigned)
        return UpdateOutcome::kNotSigned;

    const Json::Value& files = root["files"];
    const Json::Value* entryValue = nullptr;
    if (files.isArray()) {
        for (const Json::Value& file : files) {
            if (file.isObject() && IsUpdaterName(StringOf(file["name"]))) {
                // The first matching entry wins; the pointer stays valid because root is neither
                // changed nor destroyed before Apply returns.
                entryValue = &file;
                break;
            }
        }
    }
    if (!entryValue)
        return Start(UpdateOutcome::kStartedNoEntry);

    const std::string baseUrl = StringOf(root["baseurl"]);
    if (baseUrl.empty())
        return UpdateOutcome::kNoBaseUrl;
    UpdaterEntry entry;
    entry.url = baseUrl.back() == '/' ? baseUrl.substr(0, baseUrl.size() - 1) : baseUrl;
    entry.url += StringOf((*entryValue)["url"]);
    // Read as hexadecimal and cut to 32 bits. Missing text or text without leading hex digits
    // gives 0, which the tests below take as "no CRC given".
    entry.crc32 = uint32_t(std::strtoull(StringOf((*entryValue)["crc32"]).c_str(), nullptr, 16) &
                           0xFFFFFFFFu);
    // A malformed SHA-256 ends the step instead of falling back to the weaker CRC-32. From here
    // on, shaGiven implies that sha256 holds a value, which the dereferences below rely on.
    if (entryValue->isMember("sha256")) {
        entry.shaGiven = true;
        entry.sha256 = ParseSha256(StringOf((*entryValue)["sha256"]));
        if (!entry.sha256)
            return UpdateOutcome::kChecksumMismatch;
    }

    const std::optional<std::string> current = ReadWholeFile(updaterPath_);
    const uint32_t currentCrc = current ? Crc32(*current) : 0;
    // With a SHA-256 the file must exist and match it, and also match the CRC-32 if that is not 0.
    // Without one the CRC-32 alone decides; a file that could not be read counts as 0 and so
    // differs from any non-zero CRC.
    const bool upToDate = entry.shaGiven ? current && DigestOf(*current) == *entry.sha256 &&
                                               (entry.crc32 == 0 || currentCrc == entry.crc32)
                                         : currentCrc == entry.crc32;
    if (upToDate)
        return UpdateOutcome::kUpToDate;
    if (entry.crc32 == 0 && !entry.shaGiven) {
        // Without a checksum a download could be anything; the old updater stays.
        RemoveWorkingFiles();
        return UpdateOutcome::kUnverifiable;
    }

    std::string download;
    // The body stays in memory until it is verified, so unverified bytes never reach the disk.
    if (!channel_.HttpGet(entry.url, &download)) {
        RemoveWorkingFiles();
        return Cancelled() ? UpdateOutcome::kCancelled : UpdateOutcome::kDownloadFailed;
    }
    // Each checksum the entry carries must hold. At least one is present here, because entries
    // with neither have already been turned away.
    if ((entry.crc32 != 0 && Crc32(download) != entry.crc32) ||
        (entry.shaGiven && DigestOf(download) != *entry.sha256)) {
        RemoveWorkingFiles();
        return UpdateOutcome::kChecksumMismatch;
    }
    // The last point at which cancelling has an effect; from the write on, the replacement runs to
    // its end so that it is not left half done.
    if (Cancelled())
        return UpdateOutcome::kCancelled;

    ReplaceResult result = ReplaceResult::kRestored;
    // When writing fails, the installed updater has not been touched, and the initial kRestored
    // describes that correctly.
    if (WriteNewFile(DownloadPath(), download))
        result = ReplaceKeepingBackup(DownloadPath(), updaterPath_, BackupPath());
    // The backup is now the only copy of the old updater, so just the download is removed;
    // RemoveWorkingFiles would delete both.
    if (result == ReplaceResult::kLeftAtBackup) {
        ServerLog("update: the old updater could not be put back; it is kept at " + BackupPath());
        unlink(DownloadPath().c_str());
        return UpdateOutcome::kWriteFailed;
    }
    // In the remaining cases the updater's own path holds the new file or is as it was before, so
    // neither working file is needed. This runs before the launch, so the new updater starts
    // without them around.
    RemoveWorkingFiles();
    if (result != ReplaceResult::kReplaced)
        return UpdateOutcome::kWriteFailed;
    return Start(UpdateOutcome::kReplacedAndStarted);
}

}  // namespace orvane
