#include "tests/support/media_clip.h"

#include "tests/support/child_process.h"

namespace orvane::test {

bool WriteVideoClip(const std::string& path, int seconds) {
    // The path is one argument of its own: no shell sees it.
    ChildProcess ffmpeg;
    if (!ffmpeg.Start("/usr/bin/ffmpeg",
                      {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "color=c=0x336699:s=64x48:r=2:d=" + std::to_string(seconds), "-c:v", "mpeg4",
                       "-f", "mp4", path}))
        return false;
    return ffmpeg.Wait(60000) == 0;
}

}  // namespace orvane::test
