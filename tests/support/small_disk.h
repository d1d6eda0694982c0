// A small filesystem for tests of a full disk: a tmpfs mounted on a fresh folder, unmounted
// with the object. Root mounts it where it is. Anyone else gets it in a user and mount
// namespace of its own, held by a child process for the object's life, and reaches it
// through that process's view of the file system (/proc/PID/root/...), so that this process
// and the programs it starts use it by path as they would any folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "tests/support/temp_dir.h"

namespace orvane::test {

class SmallDisk {
  public:
    explicit SmallDisk(int megabytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }
    // Why it could not be mounted.
    const std::string& Why() const { return why_; }
    std::string Str() const { return path_; }
    int64_t FreeBytes() const;
    // Fills the disk with a file of its own until `leaveBytes` are free (0: until a write
    // is refused).
    void Fill(int64_t leaveBytes);

  private:
    // Mounts the tmpfs in a namespace of a child's own; false (with why_) when it cannot.
    bool MountInOwnNamespace(const std::string& options);

    TempDir dir_;
    std::string path_;
    bool mounted_ = false;
    std::string why_;
    pid_t holder_ = -1;
    int release_ = -1;  // closed, it lets the holder (and its namespace) go
};

}  // namespace orvane::test
