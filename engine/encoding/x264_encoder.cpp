#include "engine/encoding/x264_encoder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
#include <x264.h>
}

#include "engine/h264/changed_picture.h"
#include "engine/sources/changed_blocks.h"
#include "platform/log.h"

namespace orvane {

namespace {

void LogFromX264(void*, int level, const char* format, va_list args) {
    if (level > X264_LOG_WARNING)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    Log(level == X264_LOG_ERROR ? LogLevel::Error : LogLevel::Warning, "x264: %s", text);
}

std::string PrivateOption(AVCodecContext* c, const char* name) {
    uint8_t* value = nullptr;
    if (av_opt_get(c->priv_data, name, 0, &value) < 0 || !value)
        return {};
    std::string text(reinterpret_cast<char*>(value));
    av_free(value);
    return text;
}

// The settings for a picture where little changed: the blocks that did are mostly a pointer
// or a few glyphs, where quarter-pixel motion search and the deblocking filter buy nothing
// visible. x264 cannot turn sub-pixel refinement back on once it is off, so it stays at 1.
x264_param_t SmallChangeSettings(const x264_param_t& full) {
    x264_param_t p = full;
    p.analyse.i_subpel_refine = std::min(full.analyse.i_subpel_refine, 1);
    p.b_deblocking_filter = 0;
    return p;
}

class X264Encoder final : public PictureEncoder {
  public:
    ~X264Encoder() override {
        for (AVPacket* p : ready_)
            av_packet_free(&p);
        if (encoder_)
            x264_encoder_close(encoder_);
    }

    bool Open(AVCodecContext* c, std::string* why) {
        const std::string preset = PrivateOption(c, "preset");
        const std::string profile = PrivateOption(c, "profile");
        double crf = -1;
        av_opt_get_double(c->priv_data, "crf", 0, &crf);
        if (x264_param_default_preset(&full_, preset.empty() ? nullptr : preset.c_str(), nullptr) <
            0) {
            *why = "unknown preset '" + preset + "'";
            return false;
        }
        full_.pf_log = LogFromX264;
        full_.i_log_level = X264_LOG_WARNING;
        full_.i_csp = X264_CSP_I420;
        full_.i_width = c->width;
        full_.i_height = c->height;
        full_.i_fps_num = uint32_t(c->framerate.num);
        full_.i_fps_den = uint32_t(c->framerate.den);
        full_.i_timebase_num = uint32_t(c->time_base.num);
        full_.i_timebase_den = uint32_t(c->time_base.den);
        full_.b_vfr_input = 1;
        full_.i_keyint_max = c->gop_size > 0 ? c->gop_size : X264_KEYINT_MAX_INFINITE;
        full_.i_bframe = c->max_b_frames;
        full_.i_threads = c->thread_count > 0 ? c->thread_count : X264_THREADS_AUTO;
        full_.rc.i_bitrate = int(c->bit_rate / 1000);
        full_.rc.i_vbv_max_bitrate = int(c->rc_max_rate / 1000);
        full_.rc.i_vbv_buffer_size = int(c->rc_buffer_size / 1000);
        if (crf >= 0) {
            full_.rc.i_rc_method = X264_RC_CRF;
            full_.rc.f_rf_constant = float(crf);
        }
        full_.b_repeat_headers = (c->flags & AV_CODEC_FLAG_GLOBAL_HEADER) ? 0 : 1;
        full_.b_annexb = 1;
        full_.analyse.b_mb_info = 1;
        AVDictionary* params = nullptr;
        av_opt_get_dict_val(c->priv_data, "x264-params", 0, &params);
        for (const AVDictionaryEntry* e = nullptr;
             (e = av_dict_get(params, "", e, AV_DICT_IGNORE_SUFFIX));) {
            if (x264_param_parse(&full_, e->key, e->value) < 0) {
                *why = std::string("x264 setting ") + e->key + "=" + e->value + " refused";
                av_dict_free(&params);
                return false;
            }
        }
        av_dict_free(&params);
        if (!profile.empty() && x264_param_apply_profile(&full_, profile.c_str()) < 0) {
            *why = "profile '" + profile + "' refused";
            return false;
        }
        // x264's look-ahead keeps the settings the encoder was opened with. Opened with
        // sub-pixel refinement 1, it runs its cheaper motion search (a tenth less CPU on a 1080p
        // desktop); the first picture then brings the preset's refinement back for the
        // pictures themselves.
        const int presetSubpel = full_.analyse.i_subpel_refine;
        full_.analyse.i_subpel_refine = std::min(presetSubpel, 1);
        encoder_ = x264_encoder_open(&full_);
        if (!encoder_) {
            *why = "x264 refused the settings";
            return false;
        }
        // What x264 made of them (threads resolved, and so on) is what a switch back restores.
        x264_encoder_parameters(encoder_, &full_);
        full_.analyse.i_subpel_refine = presetSubpel;
        small_ = SmallChangeSettings(full_);
        return !full_.b_repeat_headers ? StoreHeaders(c, why) : true;
    }

    int Send(const AVFrame* picture, const ChangedBlocks* changed) override {
        if (!picture) {
            flushing_ = true;
            return 0;
        }
        if (flushing_)
            return AVERROR_EOF;
        x264_picture_t in;
        x264_picture_init(&in);
        in.img.i_csp = X264_CSP_I420;
        in.img.i_plane = 3;
        for (int i = 0; i < 3; ++i) {
            in.img.plane[i] = picture->data[i];
            in.img.i_stride[i] = picture->linesize[i];
        }
        in.i_pts = picture->pts;
        // Key pictures are placed here rather than left to x264, so that the picture after
        // each one can go without hints: x264 spends it on lifting the still parts of the
        // screen from the key picture's quality to that of the pictures around it (1.7 dB on a
        // desktop). Skipped blocks would keep the lower quality until the next key picture.
        // x264 learns of its own key pictures (a change of scene) only pictures later; the
        // picture after that news goes without hints.
        // A caller that counts pictures x264 never sees (pictures of its own in the stream)
        // asks for the key pictures itself; the interval then counts from them.
        const bool asked = picture->pict_type == AV_PICTURE_TYPE_I;
        if (asked)
            sent_ = 0;
        const bool key = asked || (full_.i_keyint_max > 0 && sent_ % full_.i_keyint_max == 0);
        ++sent_;
        if (key) {
            in.i_type = X264_TYPE_IDR;
            lastForcedKey_ = in.i_pts;
        }
        if (key || refineNext_)
            changed = nullptr;
        refineNext_ = key;
        if (changed && changed->Count() < changed->Total()) {
            in.prop.mb_info = UnchangedMap(*changed);
            if (!in.prop.mb_info)
                return AVERROR(ENOMEM);
            in.prop.mb_info_free = std::free;
        }
        // Settings follow the picture through x264's frame threads, so each picture is
        // encoded with those chosen for it.
        const bool small = changed && changed->Small();
        if (!settingsSent_ || small != usingSmall_) {
            in.param = small ? &small_ : &full_;
            usingSmall_ = small;
            settingsSent_ = true;
        }
        return Encode(&in);
    }

    int Receive(AVPacket* packet) override {
        while (ready_.empty() && flushing_ && x264_encoder_delayed_frames(encoder_) > 0) {
            const int rc = Encode(nullptr);
            if (rc < 0)
                return rc;
        }
        if (ready_.empty())
            return flushing_ ? AVERROR_EOF : AVERROR(EAGAIN);
        AVPacket* front = ready_.front();
        ready_.pop_front();
        av_packet_move_ref(packet, front);
        av_packet_free(&front);
        return 0;
    }

    // x264 holds pictures back for its look-ahead, for a picture's duration (read from the
    // next one's time stamp) and for each frame thread but the first.
    bool GivesPicturesAtOnce() const override {
        return full_.rc.i_lookahead == 0 && full_.i_sync_lookahead == 0 && full_.i_bframe == 0 &&
               !full_.b_vfr_input && (full_.b_sliced_threads || full_.i_threads == 1);
    }

    bool KeepDecodedReference() override {
        keepReference_ = true;
        return true;
    }
    const h264::Yuv420View* DecodedReference() const override {
        return reference_.width > 0 ? &reference_ : nullptr;
    }

  private:
    uint8_t* UnchangedMap(const ChangedBlocks& changed) const {
        const int columns = (full_.i_width + 15) / 16, rows = (full_.i_height + 15) / 16;
        auto* map = static_cast<uint8_t*>(std::calloc(size_t(columns) * rows, 1));
        if (!map)
            return nullptr;
        if (changed.Columns() != columns || changed.Rows() != rows)
            return map;  // a map of another size says nothing: every block analysed
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < columns; ++col) {
                if (!changed.Changed(col, row))
                    map[row * columns + col] = X264_MBINFO_CONSTANT;
            }
        }
        return map;
    }

    int Encode(x264_picture_t* in) {
        x264_nal_t* nals = nullptr;
        int count = 0;
        x264_picture_t out;
        x264_picture_init(&out);
        const int bytes = x264_encoder_encode(encoder_, &nals, &count, in, &out);
        // On failure x264 may or may not have taken the block map; it is left to leak rather
        // than risk freeing it twice. The recording ends on this error anyway.
        if (bytes < 0)
            return AVERROR_EXTERNAL;
        if (bytes == 0)
            return 0;
        AVPacket* packet = av_packet_alloc();
        const int sei = int(sei_.size());
        if (!packet || av_new_packet(packet, sei + bytes) < 0) {
            av_packet_free(&packet);
            return AVERROR(ENOMEM);
        }
        std::copy(sei_.begin(), sei_.end(), packet->data);
        sei_.clear();
        // x264 keeps the payloads of one call next to each other in memory.
        std::memcpy(packet->data + sei, nals[0].p_payload, size_t(bytes));
        packet->pts = out.i_pts;
        packet->dts = out.i_dts;
        if (keepReference_ && !KeepReconstruction(out.img))
            return AVERROR_EXTERNAL;
        if (out.b_keyframe) {
            packet->flags |= AV_PKT_FLAG_KEY;
            refineNext_ |= out.i_pts != lastForcedKey_;
        }
        ready_.push_back(packet);
        return 0;
    }

    // The sequence and picture parameter sets, which an MP4 keeps once in its header. x264's
    // own note of its version and settings goes into the first picture, where a player or a
    // curious user finds it as in any x264 file.
    bool StoreHeaders(AVCodecContext* c, std::string* why) {
        x264_nal_t* nals = nullptr;
        int count = 0;
        if (x264_encoder_headers(encoder_, &nals, &count) < 0) {
            *why = "x264 gave no headers";
            return false;
        }
        int bytes = 0;
        for (int i = 0; i < count; ++i) {
            if (nals[i].i_type == NAL_SPS || nals[i].i_type == NAL_PPS)
                bytes += nals[i].i_payload;
            else if (nals[i].i_type == NAL_SEI)
                sei_.assign(nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
        }
        av_freep(&c->extradata);
        c->extradata =
            static_cast<uint8_t*>(av_mallocz(size_t(bytes) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c->extradata) {
            *why = "out of memory";
            return false;
        }
        c->extradata_size = 0;
        for (int i = 0; i < count; ++i) {
            if (nals[i].i_type != NAL_SPS && nals[i].i_type != NAL_PPS)
                continue;
            std::memcpy(c->extradata + c->extradata_size, nals[i].p_payload,
                        size_t(nals[i].i_payload));
            c->extradata_size += nals[i].i_payload;
        }
        return true;
    }

    // x264's output picture holds its reconstruction, complete for every reference picture
    // (all of them, with no B-frames), chroma interleaved. It stays in x264's memory, untouched,
    // until x264 is given the next picture.
    bool KeepReconstruction(const x264_image_t& img) {
        if ((img.i_csp & X264_CSP_MASK) != X264_CSP_NV12 || img.i_plane < 2 || !img.plane[0] ||
            !img.plane[1])
            return false;
        reference_.plane[0] = img.plane[0];
        reference_.plane[1] = img.plane[1];
        reference_.plane[2] = img.plane[1] + 1;
        reference_.stride[0] = img.i_stride[0];
        reference_.stride[1] = reference_.stride[2] = img.i_stride[1];
        reference_.width = full_.i_width;
        reference_.height = full_.i_height;
        reference_.chromaStep = 2;
        return true;
    }

    x264_t* encoder_ = nullptr;
    x264_param_t full_{};
    x264_param_t small_{};
    bool usingSmall_ = false;
    bool settingsSent_ = false;
    bool refineNext_ = false;
    int64_t sent_ = 0;
    int64_t lastForcedKey_ = AV_NOPTS_VALUE;
    bool flushing_ = false;
    std::deque<AVPacket*> ready_;
    std::vector<uint8_t> sei_;  // until the first picture
    bool keepReference_ = false;
    h264::Yuv420View reference_;
};

}  // namespace

std::unique_ptr<PictureEncoder> OpenX264Encoder(AVCodecContext* described, std::string* why) {
    auto encoder = std::make_unique<X264Encoder>();
    std::string reason;
    if (!encoder->Open(described, &reason)) {
        if (why)
            *why = reason;
        return nullptr;
    }
    return encoder;
}

}  // namespace orvane
