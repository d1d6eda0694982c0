// Small real media files for tests, made by the ffmpeg program from its own test sources.
#pragma once

#include <string>

namespace orvane::test {

// A silent MP4 of `seconds` seconds of a still picture (MPEG-4 part 2, 64 × 48, two pictures
// a second): small and quick to make, with a header that states its duration.
bool WriteVideoClip(const std::string& path, int seconds);

}  // namespace orvane::test
