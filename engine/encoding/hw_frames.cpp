/*
 * Feeds encoders that want GPU pictures from pictures converted in main memory.
 * AttachHardwareFrames puts a device and a frames pool on the codec context, which must happen
 * before the codec is opened. From then on hw_frames_ctx is the shared state: MemoryFormatOf reads
 * the upload format back from it, and SendPicture uploads only when it is set.
 */
#include "engine/encoding/hw_frames.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

#include "engine/ffmpeg_ptr.h"

namespace orvane {

namespace {

// Enough pictures for the encoder's own references and look-ahead plus the one being
// uploaded; a VA-API pool cannot grow once made.
constexpr int kPoolPictures = 20;

}  // namespace

bool IsHardwareFormat(AVPixelFormat f) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    return d != nullptr && (d->flags & AV_PIX_FMT_FLAG_HWACCEL) != 0;
}

bool AttachHardwareFrames(AVCodecContext* codec, std::span<const HwConfigInfo> configs,
                          AVPixelFormat hardwareFormat, AVPixelFormat memoryFormat,
                          std::string* why) {
    auto fail = [why](std::string text) {
        if (why)
            *why = std::move(text);
        return false;
    };
    if (memoryFormat == AV_PIX_FMT_NONE)
        return fail("takes only pictures in GPU memory and has no format to upload from");
    AVHWDeviceType type = AV_HWDEVICE_TYPE_NONE;
    for (const HwConfigInfo& config : configs) {
        // The method flag matters as much as the format: an entry without it cannot be driven
        // through hw_frames_ctx, so it is passed over. The first match wins.
        if (config.pixFmt == hardwareFormat &&
            (config.methods & AV_CODEC_HW_CONFIG_METHOD_HW_FRAMES_CTX)) {
            type = config.deviceType;
            break;
        }
    }
    if (type == AV_HWDEVICE_TYPE_NONE)
        return fail(std::string("no frames configuration for ") +
                    av_get_pix_fmt_name(hardwareFormat));
    // A device made here stays on the context even if the pool then fails, so a second call reuses
    // it.
    if (!codec->hw_device_ctx) {
        const int rc = av_hwdevice_ctx_create(&codec->hw_device_ctx, type, nullptr, nullptr, 0);
        if (rc < 0) {
            return fail(std::string("no ") + av_hwdevice_get_type_name(type) + " device (" +
                        AvErrorText(rc) + ")");
        }
    }
    AVBufferRef* pool = av_hwframe_ctx_alloc(codec->hw_device_ctx);
    if (!pool)
        return fail("out of memory");
    auto* frames = reinterpret_cast<AVHWFramesContext*>(pool->data);
    frames->format = hardwareFormat;
    // The layout uploads must arrive in; `format` above is only the opaque GPU surface type.
    frames->sw_format = memoryFormat;
    frames->width = codec->width;
    frames->height = codec->height;
    frames->initial_pool_size = kPoolPictures;
    const int rc = av_hwframe_ctx_init(pool);
    if (rc < 0) {
        av_buffer_unref(&pool);
        return fail(std::string("the device refuses a pool of ") +
                    av_get_pix_fmt_name(memoryFormat) + " pictures (" + AvErrorText(rc) + ")");
    }
    codec->hw_frames_ctx = pool;  // the codec takes the reference
    codec->pix_fmt = hardwareFormat;
    return true;
}

AVPixelFormat MemoryFormatOf(const AVCodecContext* codec) {
    if (codec->hw_frames_ctx)
        return reinterpret_cast<const AVHWFramesContext*>(codec->hw_frames_ctx->data)->sw_format;
    return codec->pix_fmt;
}

int SendPicture(AVCodecContext* codec, const AVFrame* picture) {
    // The null that ends the stream has nothing to upload and must reach the codec as null.
    if (!codec->hw_frames_ctx || !picture)
        return avcodec_send_frame(codec, picture);
    FramePtr uploaded(av_frame_alloc());
    if (!uploaded)
        return AVERROR(ENOMEM);
    int rc = av_hwframe_get_buffer(codec->hw_frames_ctx, uploaded.get(), 0);
    if (rc >= 0)
        rc = av_hwframe_transfer_data(uploaded.get(), picture, 0);
    if (rc < 0)
        return rc;
    // The transfer copies pixels, not the timestamp, so it is carried over by hand.
    uploaded->pts = picture->pts;
    // The encoder keeps its own reference to the uploaded picture.
    return avcodec_send_frame(codec, uploaded.get());
}

}  // namespace orvane
