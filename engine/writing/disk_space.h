// Free space on the filesystem that holds a folder, as a recording sees it.
#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// Bytes an unprivileged writer may still use on the filesystem holding `folder` (an empty
// folder means the current one); -1 when it cannot be told.
int64_t FreeDiskBytes(const std::string& folder);

// "123.4 MB", for messages.
std::string MegabytesText(int64_t bytes);

}  // namespace orvane
