// A small filesystem for tests of a full disk: a tmpfs mounted on a fresh folder (needs the
// right to mount, which the test machines' root has), unmounted with the object.
#pragma once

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
    std::string Str() const { return dir_.Str(); }
    int64_t FreeBytes() const;
    // Fills the disk with a file of its own until `leaveBytes` are free (0: until a write
    // is refused).
    void Fill(int64_t leaveBytes);

  private:
    TempDir dir_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace orvane::test
