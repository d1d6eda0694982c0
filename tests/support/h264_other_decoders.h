// Decoders of an Annex B H.264 stream besides libavcodec's own loop: Cisco's openh264 (no
// FFmpeg code at all) and a GStreamer pipeline.
#pragma once

#include <string>
#include <vector>

#include "tests/support/h264_fixture.h"

namespace orvane::test {

// Every picture openh264 outputs for the packets, each given to it whole. `error` says what
// it refused when a packet does not decode.
std::vector<TestPicture> DecodeWithOpenh264(const std::vector<std::vector<uint8_t>>& packets,
                                            std::string* error);

// Every picture GStreamer's `decoder` element (e.g. avdec_h264) gives for the stream, read from
// a file in `folder`, as I420 of `width` × `height`.
std::vector<TestPicture> DecodeWithGStreamer(const std::vector<std::vector<uint8_t>>& packets,
                                             const std::string& decoder, int width, int height,
                                             const std::string& folder, std::string* error);

// Saves `picture` as a PNG through ffmpeg, enlarged `scale` times without smoothing so that
// single samples can be seen. False when ffmpeg failed.
bool SavePng(const TestPicture& picture, const std::string& path, int scale);

}  // namespace orvane::test
