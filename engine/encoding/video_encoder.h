// Opening the H.264 encoder of a recording: a fixed list of candidates, hardware first, each
// with its own settings, all driven by one quality number. The first that opens is used.
#pragma once

#include <cstdint>
#include <span>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
}

#include "engine/encoding/picture_encoder.h"
#include "engine/ffmpeg_ptr.h"

namespace orvane {

// The time base of every picture stream, for its encoder and its muxer stream alike.
// Pictures are stamped with their own capture times, not frame numbers, and x264's rate
// control reads those stamps against the encoder's time base: an encoder told 1/fps while
// receiving finer stamps would take every picture for hundreds of frames long and spend
// several times the bits. MP4 keeps 1/90000 as it is.
inline constexpr AVRational kVideoTimeBase{1, 90000};

// The two layouts a 32-bit screen capture comes in; they differ only in the unused byte.
inline bool IsBgr32(AVPixelFormat f) {
    return f == AV_PIX_FMT_BGRA || f == AV_PIX_FMT_BGR0;
}

// Quality slider (1..100) to quantiser: qp = ((101 - s) * 51) / 100.
int QpFromSlider(int slider);
// The Windows media encoder's quality (1..100) for a quantiser.
int MfQualityFromQp(int qp);
// Quick Sync's global_quality for a quantiser (FFmpeg's lambda scale).
int QsvGlobalQuality(int qp);
// x264's frame threads for pictures of `width` × `height` on `processors` processors.
int X264FrameThreads(int width, int height, unsigned processors);

// How long an encoder may keep pictures before it gives them out.
enum class EncoderDelay {
    Pipelined,  // as long as it likes: x264 looks ahead and runs frame threads
    None,       // each picture given out as it is encoded, where the encoder can
};

struct BitRates {
    int64_t bitRate = 0;
    int64_t minRate = 0;
    int64_t maxRate = 0;
};

// One hardware configuration an encoder publishes.
struct HwConfigInfo {
    int methods = 0;  // AV_CODEC_HW_CONFIG_METHOD_* bits
    AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
    AVHWDeviceType deviceType = AV_HWDEVICE_TYPE_NONE;
};

struct PixelFormatChoice {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    AVHWDeviceType deviceType = AV_HWDEVICE_TYPE_NONE;  // NONE: no device context
};

// The pixel format and hardware device for an encoder, from its hardware configurations and
// its format list (null, or terminated by AV_PIX_FMT_NONE). Prefers formats the captured
// BGRA pictures reach without conversion.
PixelFormatChoice ChoosePixelFormat(std::span<const HwConfigInfo> configs,
                                    const AVPixelFormat* encoderFormats);

// An entry of the candidate table: the encoder's name and the settings of its own.
struct EncoderCandidate {
    const char* name;
    void (*apply)(AVCodecContext* context, int qp, int fps);
    // For an encoder that takes only pictures in GPU memory: the format pictures are
    // converted to in main memory before they are uploaded. NONE for the others.
    AVPixelFormat memoryFormat = AV_PIX_FMT_NONE;
    // For an encoder a picture source can drive through its own library, which takes which
    // blocks of each picture changed: opens it from the set-up, unopened, libavcodec context
    // (see OpenX264Encoder). Null for the others.
    std::unique_ptr<PictureEncoder> (*openOwn)(AVCodecContext* described,
                                               std::string* why) = nullptr;
    // Settings, after `apply`, for an encoder that gives out each picture as it is encoded;
    // null where the encoder does so anyway or cannot.
    void (*applyNoDelay)(AVCodecContext* context) = nullptr;
};

// Hardware encoders, then the operating system's ("h264_qsv", "h264_mf" do not exist on
// Linux and are skipped), then libx264 as the encoder every Linux system has.
std::span<const EncoderCandidate> VideoEncoderCandidates();

// Opens the first candidate that works for a `width` × `height` source at `fps`. Odd sizes
// are rounded up to even. `muxer` decides whether global headers are wanted. Null when none
// opens; `whyFailed` then lists each encoder tried and why it failed.
CodecContextPtr OpenVideoEncoder(const AVOutputFormat* muxer, int qp, const BitRates* bitrates,
                                 int fps, int width, int height, std::string* whyFailed);

// The same over a given candidate list.
CodecContextPtr OpenVideoEncoderFrom(std::span<const EncoderCandidate> candidates,
                                     const AVOutputFormat* muxer, int qp, const BitRates* bitrates,
                                     int fps, int width, int height, std::string* whyFailed);

// An encoder for a source that knows which blocks of each picture changed. `context`
// describes the stream (and is the opened encoder when it is a libavcodec one); `encoder`
// is what pictures are sent to.
struct PictureEncoderSet {
    CodecContextPtr context;
    std::unique_ptr<PictureEncoder> encoder;
    explicit operator bool() const { return encoder != nullptr; }
};

// As OpenVideoEncoder, but a candidate with its own opening is opened that way.
PictureEncoderSet OpenPictureEncoder(const AVOutputFormat* muxer, int qp, const BitRates* bitrates,
                                     int fps, int width, int height, std::string* whyFailed,
                                     EncoderDelay delay = EncoderDelay::Pipelined);
PictureEncoderSet OpenPictureEncoderFrom(std::span<const EncoderCandidate> candidates,
                                         const AVOutputFormat* muxer, int qp,
                                         const BitRates* bitrates, int fps, int width, int height,
                                         std::string* whyFailed,
                                         EncoderDelay delay = EncoderDelay::Pipelined);

}  // namespace orvane
