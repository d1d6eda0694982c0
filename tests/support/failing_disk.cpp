/*
 * Runs the FUSE server as a child on two folders in a temporary directory and polls until the
 * mount appears. If it does not, Mounted() stays false and Why() holds the reason. Destruction
 * unmounts first, because that is what makes the server end.
 */
#include "tests/support/failing_disk.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <filesystem>

namespace orvane::test {

namespace {

constexpr long kFuseMagic = 0x65735546;
constexpr int kMountTimeoutMs = 10000;

bool IsFuse(const std::string& path) {
    struct statfs info {};
    return statfs(path.c_str(), &info) == 0 && info.f_type == kFuseMagic;
}

}  // namespace

FailingDisk::FailingDisk() {
    std::filesystem::create_directories(BackingStr());
    std::filesystem::create_directories(Str());
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{ORVANE_FAILING_DISK_SERVER, BackingStr(), Str()});
    server_->CloseInput();
    for (int waited = 0; waited < kMountTimeoutMs; waited += 10) {
        if (IsFuse(Str())) {
            mounted_ = true;
            return;
        }
        // A timeout of 0 polls once without sleeping; a server that has already ended will not
        // mount, so its error output becomes the reason.
        if (server_->Wait(0)) {
            why_ = server_->Stderr();
            return;
        }
        usleep(10'000);
    }
    why_ = "the file system did not come up within " + std::to_string(kMountTimeoutMs) + " ms";
}

FailingDisk::~FailingDisk() {
    // umount2 needs privileges, so other users go through fusermount3. Both detach lazily, even
    // with files still open.
    if (mounted_ && umount2(Str().c_str(), MNT_DETACH) != 0) {
        ChildProcess unmount({"/usr/bin/fusermount3", "-u", "-z", Str()});
        unmount.CloseInput();
        unmount.Wait();
    }
    // Unmounted, the server ends by itself; one that hangs is killed with the object.
    server_->Wait(kMountTimeoutMs);
}

void FailingDisk::Break() {
    server_->Signal(SIGUSR1);
}

}  // namespace orvane::test
