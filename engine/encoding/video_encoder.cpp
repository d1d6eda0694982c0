#include "engine/encoding/video_encoder.h"

#include <algorithm>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}

#include "engine/encoding/hw_frames.h"
#include "engine/encoding/x264_encoder.h"
#include "platform/log.h"

namespace orvane {

namespace {

constexpr int kQpToLambda = 118;  // FFmpeg's FF_QP2LAMBDA

void ApplyQsv(AVCodecContext* c, int qp, int) {
    av_opt_set(c->priv_data, "profile", "high", 0);
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    c->max_b_frames = 0;
    c->flags |= AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2 | AV_CODEC_FLAG_QSCALE;
    c->global_quality = QsvGlobalQuality(qp);
}

void ApplyMf(AVCodecContext* c, int qp, int fps) {
    av_opt_set(c->priv_data, "rate_control", "quality", 0);
    av_opt_set(c->priv_data, "scenario", "display_remoting", 0);
    av_opt_set(c->priv_data, "quality", std::to_string(MfQualityFromQp(qp)).c_str(), 0);
    c->max_b_frames = fps / 2;
}

// Constant quantiser on the GPU encoders, like Quick Sync. No B-frames: every packet's
// duration reaches to the next packet, which needs packets in presentation order.
void ApplyVaapi(AVCodecContext* c, int qp, int) {
    av_opt_set(c->priv_data, "rc_mode", "CQP", 0);
    av_opt_set(c->priv_data, "profile", "high", 0);
    c->global_quality = qp;
    c->max_b_frames = 0;
}

void ApplyNvenc(AVCodecContext* c, int qp, int) {
    av_opt_set(c->priv_data, "preset", "p4", 0);
    av_opt_set(c->priv_data, "profile", "high", 0);
    av_opt_set(c->priv_data, "rc", "constqp", 0);
    av_opt_set_int(c->priv_data, "qp", qp, 0);
    c->max_b_frames = 0;
}

// Software H.264 for every machine. "veryfast" keeps a 1080p desktop well within one core;
// constant rate factor = qp keeps text edges sharp where the picture is still and spends
// bits only where it moves. High profile with 4:2:0 plays on every device and browser.
// No B-frames, for the same reason as above.
void ApplyX264(AVCodecContext* c, int qp, int) {
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    av_opt_set(c->priv_data, "profile", "high", 0);
    av_opt_set_int(c->priv_data, "crf", qp, 0);
    c->max_b_frames = 0;
    c->thread_count = X264FrameThreads(c->width, c->height, std::thread::hardware_concurrency());
}

// x264 without look-ahead (nor its mb-tree, which needs it), with a slice per thread instead
// of a picture per thread, and told the pictures keep to the frame rate (it would otherwise
// hold each until the next to learn its duration): each picture comes out as it goes in.
// Without the mb-tree the same rate factor spends 1.6 times the bytes on a moving 1080p
// desktop for 2.6 dB more; four steps up still give 0.5 dB more for the same bytes, five about
// the mb-tree's quality (bench/RESULTS_own_pictures.md).
void ApplyX264NoDelay(AVCodecContext* c) {
    constexpr int kRateFactorWithoutMbTree = 5;
    av_opt_set(c->priv_data, "x264-params",
               "rc-lookahead=0:sync-lookahead=0:mbtree=0:sliced-threads=1:force-cfr=1", 0);
    double crf = 0;
    if (av_opt_get_double(c->priv_data, "crf", 0, &crf) >= 0 && crf >= 0)
        av_opt_set_double(c->priv_data, "crf", std::min(crf + kRateFactorWithoutMbTree, 51.0), 0);
}

// VA-API takes pictures only in the GPU's memory: they are converted to NV12, the format
// every VA-API H.264 encoder reads, and uploaded. libx264 is also reachable through its own
// library, with the settings ApplyX264 gives, for the screen's block hints.
constexpr EncoderCandidate kCandidates[] = {
    {"h264_qsv", ApplyQsv},
    {"h264_mf", ApplyMf},
    {"h264_vaapi", ApplyVaapi, AV_PIX_FMT_NV12},
    {"h264_nvenc", ApplyNvenc},
    {"libx264", ApplyX264, AV_PIX_FMT_NONE, OpenX264Encoder, ApplyX264NoDelay},
};

std::vector<HwConfigInfo> HwConfigsOf(const AVCodec* codec) {
    std::vector<HwConfigInfo> configs;
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
        if (!config)
            break;
        configs.push_back({config->methods, config->pix_fmt, config->device_type});
    }
    return configs;
}

}  // namespace

int QpFromSlider(int slider) {
    return ((101 - std::clamp(slider, 1, 100)) * 51) / 100;
}

int MfQualityFromQp(int qp) {
    return std::clamp(100 - (qp * 100) / 51, 1, 100);
}

int X264FrameThreads(int width, int height, unsigned processors) {
    // One frame thread per processor instead of x264's 1.5: the same pictures bit for bit,
    // measured 9 % less CPU and 20 MB less memory at 1080p30 on two cores, and still well
    // ahead of real time. But no more than the picture needs: every frame thread holds one
    // more picture back from the file, which a killed recording loses (on 15 processors x264
    // held 1.4 s of a 1080p recording), and its memory (490 MB against 210 MB). Four threads
    // per 1080p worth of pixels keep a moving 1080p60 desktop ahead of real time.
    constexpr int64_t kFullHd = 1920 * 1080;
    constexpr int kThreadsPerFullHd = 4;
    const int64_t pixels = std::max<int64_t>(int64_t(width) * height, 1);
    const int64_t needed = kThreadsPerFullHd * ((pixels + kFullHd - 1) / kFullHd);
    return int(std::clamp<int64_t>(std::min<int64_t>(needed, processors), 1, 64));
}

int QsvGlobalQuality(int qp) {
    return qp * kQpToLambda;
}

PixelFormatChoice ChoosePixelFormat(std::span<const HwConfigInfo> configs,
                                    const AVPixelFormat* encoderFormats) {
    PixelFormatChoice choice{AV_PIX_FMT_BGRA, AV_HWDEVICE_TYPE_NONE};
    AVPixelFormat wanted = AV_PIX_FMT_BGRA;
    for (const HwConfigInfo& c : configs) {
        if ((c.methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) && IsBgr32(c.pixFmt)) {
            wanted = c.pixFmt;
            choice.deviceType = c.deviceType;
            break;
        }
    }
    if (choice.deviceType == AV_HWDEVICE_TYPE_NONE) {
        for (const HwConfigInfo& c : configs) {
            if (c.methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) {
                choice.deviceType = c.deviceType;
                if (c.pixFmt != AV_PIX_FMT_NONE)
                    wanted = c.pixFmt;
                break;
            }
        }
    }

    if (!encoderFormats) {
        choice.format = AV_PIX_FMT_YUV420P;
        return choice;
    }
    for (const AVPixelFormat* f = encoderFormats; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == wanted || (IsBgr32(*f) && IsBgr32(wanted))) {
            choice.format = *f;
            return choice;
        }
    }
    for (const AVPixelFormat* f = encoderFormats; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == AV_PIX_FMT_BGRA || *f == AV_PIX_FMT_YUV420P || *f == AV_PIX_FMT_YUYV422 ||
            *f == AV_PIX_FMT_YUV422P) {
            choice.format = *f;
            return choice;
        }
    }
    choice.format = encoderFormats[0] != AV_PIX_FMT_NONE ? encoderFormats[0] : AV_PIX_FMT_YUV420P;
    return choice;
}

std::span<const EncoderCandidate> VideoEncoderCandidates() {
    return kCandidates;
}

namespace {

// The first candidate that opens. With `own`, a candidate marked `openOwn` is opened
// through its own library and the encoder comes back there.
CodecContextPtr OpenFirst(std::span<const EncoderCandidate> candidates, const AVOutputFormat* muxer,
                          int qp, const BitRates* bitrates, int fps, int width, int height,
                          std::string* whyFailed, std::unique_ptr<PictureEncoder>* own,
                          EncoderDelay delay) {
    qp = std::clamp(qp, 1, 51);
    std::string reasons;
    auto note = [&](const char* name, const std::string& why) {
        if (!reasons.empty())
            reasons += "; ";
        reasons += std::string(name) + ": " + why;
    };
    for (const EncoderCandidate& candidate : candidates) {
        const AVCodec* codec = avcodec_find_encoder_by_name(candidate.name);
        if (!codec) {
            note(candidate.name, "not in this FFmpeg");
            continue;
        }
        CodecContextPtr context(avcodec_alloc_context3(codec));
        if (!context) {
            note(candidate.name, "out of memory");
            continue;
        }
        AVCodecContext* c = context.get();
        const std::vector<HwConfigInfo> configs = HwConfigsOf(codec);
        const PixelFormatChoice choice = ChoosePixelFormat(configs, codec->pix_fmts);
        if (choice.deviceType != AV_HWDEVICE_TYPE_NONE) {
            int rc =
                av_hwdevice_ctx_create(&c->hw_device_ctx, choice.deviceType, nullptr, nullptr, 0);
            if (rc < 0) {
                note(candidate.name, std::string("no ") +
                                         av_hwdevice_get_type_name(choice.deviceType) +
                                         " device (" + AvErrorText(rc) + ")");
                continue;
            }
        }
        c->width = (width + 1) & ~1;
        c->height = (height + 1) & ~1;
        c->time_base = kVideoTimeBase;
        c->framerate = AVRational{fps, 1};
        c->pix_fmt = choice.format;
        if (IsHardwareFormat(choice.format)) {
            std::string why;
            if (!AttachHardwareFrames(c, configs, choice.format, candidate.memoryFormat, &why)) {
                note(candidate.name, why);
                continue;
            }
        }
        if (muxer && (muxer->flags & AVFMT_GLOBALHEADER))
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (bitrates) {
            c->bit_rate = bitrates->bitRate;
            c->rc_min_rate = bitrates->minRate;
            c->rc_max_rate = bitrates->maxRate;
        }
        c->gop_size = 8 * fps;
        candidate.apply(c, qp, fps);
        if (delay == EncoderDelay::None && candidate.applyNoDelay)
            candidate.applyNoDelay(c);
        if (own && candidate.openOwn) {
            std::string why;
            *own = candidate.openOwn(c, &why);
            if (!*own) {
                note(candidate.name, "cannot open (" + why + ")");
                continue;
            }
        } else {
            int rc = avcodec_open2(c, codec, nullptr);
            if (rc < 0) {
                note(candidate.name, "cannot open (" + AvErrorText(rc) + ")");
                continue;
            }
        }
        // Why a faster encoder was passed over matters to a user whose recording costs more
        // CPU than expected: a GPU encoder missing its device, say.
        if (!reasons.empty())
            Log(LogLevel::Info, "video encoder: %s (passed over: %s)", candidate.name,
                reasons.c_str());
        return context;
    }
    if (whyFailed)
        *whyFailed = "no H.264 encoder could be opened: " + reasons;
    return nullptr;
}

}  // namespace

CodecContextPtr OpenVideoEncoder(const AVOutputFormat* muxer, int qp, const BitRates* bitrates,
                                 int fps, int width, int height, std::string* whyFailed) {
    return OpenVideoEncoderFrom(kCandidates, muxer, qp, bitrates, fps, width, height, whyFailed);
}

CodecContextPtr OpenVideoEncoderFrom(std::span<const EncoderCandidate> candidates,
                                     const AVOutputFormat* muxer, int qp, const BitRates* bitrates,
                                     int fps, int width, int height, std::string* whyFailed) {
    return OpenFirst(candidates, muxer, qp, bitrates, fps, width, height, whyFailed, nullptr,
                     EncoderDelay::Pipelined);
}

PictureEncoderSet OpenPictureEncoder(const AVOutputFormat* muxer, int qp, const BitRates* bitrates,
                                     int fps, int width, int height, std::string* whyFailed,
                                     EncoderDelay delay) {
    return OpenPictureEncoderFrom(kCandidates, muxer, qp, bitrates, fps, width, height, whyFailed,
                                  delay);
}

PictureEncoderSet OpenPictureEncoderFrom(std::span<const EncoderCandidate> candidates,
                                         const AVOutputFormat* muxer, int qp,
                                         const BitRates* bitrates, int fps, int width, int height,
                                         std::string* whyFailed, EncoderDelay delay) {
    PictureEncoderSet set;
    set.context = OpenFirst(candidates, muxer, qp, bitrates, fps, width, height, whyFailed,
                            &set.encoder, delay);
    if (set.context && !set.encoder)
        set.encoder = WrapCodecEncoder(set.context.get());
    if (!set.encoder)
        set.context.reset();
    return set;
}

}  // namespace orvane
