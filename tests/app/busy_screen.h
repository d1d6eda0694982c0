// Keeping a recording's screen busy until the file has what a test needs: a window that
// flips between two colours gives the encoder a picture every period.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/app/x11_desktop.h"
#include "tests/support/media_file.h"
#include "tests/support/x11_test_client.h"

namespace orvane::test {

// Flips `window` every 50 ms, at least `atLeast` times, then until `done` holds or `atMost`
// flips have passed. Whether `done` holds at the end.
inline bool FlickerUntil(X11TestClient& desk, unsigned long window,
                         const std::function<bool()>& done, int atLeast, int atMost) {
    for (int i = 0; i < atLeast || (i < atMost && !done()); ++i) {
        desk.SetColor(window, i % 2 ? 0xFFFFFF : 0x2040C0);
        WaitFor([] { return false; }, 50);
    }
    return done();
}

// Whether the recording in `folder` has pictures in it yet: what a disk that goes wrong
// after that must leave playable.
inline bool PicturesWritten(const std::string& folder) {
    const std::vector<std::string> files = RecordingsIn(folder);
    if (files.empty())
        return false;
    for (const StreamSummary& s : ReadMediaFile(files[0]).streams)
        if (s.isVideo && s.packets > 0)
            return true;
    return false;
}

}  // namespace orvane::test
