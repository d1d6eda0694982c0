// Owning pointers for FFmpeg objects, so every early return frees what was built.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace orvane {

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Makes `frame` safe to overwrite completely: when an encoder or a filter still holds its
// buffers, it gets new ones of the same format and size rather than a copy of samples or
// pixels that are about to be replaced anyway. False when memory runs out.
bool PrepareForOverwrite(AVFrame* frame);

// FFmpeg's error text for a return code.
std::string AvErrorText(int code);

}  // namespace orvane
