// A synthetic picture stream: a moving bar and the picture number written as a row of black
// and white blocks, at a fixed rate on the recording clock. The engine demo and the tests
// record it through the same job machinery as the screen.
#pragma once

#include <cstdint>
#include <string>

namespace orvane {

class CCapture;

struct TestPatternOptions {
    int width = 640;
    int height = 360;
    int fps = 20;
    int crf = 23;
};

// Opens an H.264 encoder ("libx264") for the pattern and adds the stream to `job`. False,
// with `job.LastError()` or `error` saying why, when the encoder cannot be opened.
bool AddTestPatternVideoStream(CCapture& job, const TestPatternOptions& options,
                               std::string* error = nullptr);

// The pattern's picture-number code: 16 blocks of kCodeBlock × kCodeBlock pixels along the
// top edge, most significant bit first, white = 1. Readers of recorded files decode it.
inline constexpr int kCodeBits = 16;
inline constexpr int kCodeBlock = 16;

}  // namespace orvane
