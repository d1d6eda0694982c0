// libx264 through its own API rather than libavcodec's wrapper, which cannot pass on what the
// screen source knows of every picture: which 16 × 16 blocks did not change. x264 skips those
// blocks without analysing them, and a picture where little changed (a pointer moving, a
// key typed) is encoded with cheaper settings.
#pragma once

#include <memory>
#include <string>

#include "engine/encoding/picture_encoder.h"

namespace orvane {

// Opens x264 with the settings libavcodec's wrapper would take from `described`: size, time
// base, frame rate, key-picture interval, threads, bit rates, global headers, and the "preset",
// "profile", "crf" and "x264-params" options set on its private data. `described` is not
// opened; on success it holds the stream's headers as extradata when global headers are asked
// for, so that it describes the stream to the muxer. Null on failure, with the reason in `why`.
std::unique_ptr<PictureEncoder> OpenX264Encoder(AVCodecContext* described, std::string* why);

}  // namespace orvane
