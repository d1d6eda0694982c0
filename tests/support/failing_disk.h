// A folder whose writes can be made to fail for real: a FUSE file system of the tests' own
// (orvane_failing_disk) serving a backing folder, whose writes fail once Break() is called, as
// on a drive that was pulled out or went bad: the first stores only half of its bytes, every
// later one fails with EIO. Needs FUSE: a /dev/fuse that the user may open (and fusermount3
// for a user who is not root).
#pragma once

#include <memory>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orvane::test {

class FailingDisk {
  public:
    FailingDisk();
    ~FailingDisk();
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;

    bool Mounted() const { return mounted_; }
    // Why it could not be mounted.
    const std::string& Why() const { return why_; }
    // The folder to write into.
    std::string Str() const { return (dir_.Path() / "mount").string(); }
    // The same files as they are on the disk underneath, past the file system.
    std::string BackingStr() const { return (dir_.Path() / "backing").string(); }
    // Writes fail from now on: the next one half way through, every later one with EIO.
    void Break();

  private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> server_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace orvane::test
