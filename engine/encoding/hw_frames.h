// Encoders that take pictures in a GPU's memory (VA-API): the frames pool they are opened
// with, and the upload of each picture converted in main memory into it.
#pragma once

#include <span>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/encoding/video_encoder.h"

namespace orvane {

// Whether pictures of format `f` live in a device's memory, not in main memory.
bool IsHardwareFormat(AVPixelFormat f);

// Gives `codec` (its size set, not yet opened) a pool of `hardwareFormat` pictures holding
// `memoryFormat` ones, on a device of the type its frames configuration in `configs` names,
// made here unless the context has one. False, with `why`, when the encoder needs what is
// missing: no memory format to upload from, no such device, a pool the device refuses.
bool AttachHardwareFrames(AVCodecContext* codec, std::span<const HwConfigInfo> configs,
                          AVPixelFormat hardwareFormat, AVPixelFormat memoryFormat,
                          std::string* why);

// The format pictures for `codec` are converted to in main memory: what its hardware pool
// holds, else its own format.
AVPixelFormat MemoryFormatOf(const AVCodecContext* codec);

// Sends `picture` (in MemoryFormatOf(codec), stamped) to the encoder, uploaded into one of
// its hardware pictures first when it takes those. avcodec_send_frame's result.
int SendPicture(AVCodecContext* codec, const AVFrame* picture);

}  // namespace orvane
