/*
 * Swaps a shared frame's buffers for fresh ones, and turns FFmpeg return codes into text.
 */
#include "engine/ffmpeg_ptr.h"

extern "C" {
#include <libavutil/error.h>
}

namespace orvane {

bool PrepareForOverwrite(AVFrame* frame) {
    if (av_frame_is_writable(frame))
        return true;
    AVFrame* shape = av_frame_alloc();
    if (!shape)
        return false;
    shape->format = frame->format;
    shape->width = frame->width;
    shape->height = frame->height;
    shape->sample_rate = frame->sample_rate;
    shape->nb_samples = frame->nb_samples;
    av_channel_layout_copy(&shape->ch_layout, &frame->ch_layout);
    const bool ok = av_frame_get_buffer(shape, 0) >= 0;
    if (ok) {
        // Released only once the new buffers exist, so a failed allocation leaves `frame` intact.
        // Timestamps and other properties are reset too; the caller sets them again.
        av_frame_unref(frame);
        av_frame_move_ref(frame, shape);
    }
    av_frame_free(&shape);
    return ok;
}

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // Unknown codes still yield a generic message, so the result is ignored.
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace orvane
