/*
 * Encodes a plan's pictures into an MP4 file and reads such a file back as planes sorted by slot.
 * RecordSlots opens an encoder, wraps it as the plan asks, then draws, sends and drains one
 * picture at a time. HeldMuxer keeps each packet back until the next one's time stamp gives its
 * duration. At the end the order is fixed: EndStream, a last drain, Finish, then the trailer.
 * DecodeBySlot turns the time stamps back into slot numbers.
 */
#include "tests/support/slot_recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/encoding/constant_rate_encoder.h"
#include "engine/encoding/video_encoder.h"
#include "engine/ffmpeg_ptr.h"
#include "engine/sources/changed_blocks.h"
#include "tests/support/media_decode.h"

namespace orvane::test {

namespace {

// Packets muxed as the recorder muxes them: each lasting up to the next, the last up to the
// end of the stream.
class HeldMuxer {
  public:
    explicit HeldMuxer(AVFormatContext* out) : out_(out) {}
    ~HeldMuxer() {
        av_packet_free(&held_);
        av_packet_free(&packet_);
    }
    void Drain(PictureEncoder& encoder) {
        while (encoder.Receive(packet_) == 0) {
            if (holding_) {
                // A held packet at 0 followed by one at 512 is written with duration 512. The
                // difference is a proper duration only if packets come out in rising order of pts.
                held_->duration = packet_->pts - held_->pts;
                Write();
            }
            latest_ = std::max(latest_, packet_->pts);
            // The move overwrites held_ without releasing it, so held_ must be empty here; Write()
            // has seen to that. It also leaves packet_ blank for the next Receive.
            av_packet_move_ref(held_, packet_);
            holding_ = true;
        }
    }
    // The latest time stamp the encoder has given out.
    int64_t Latest() const { return latest_; }
    // `end` is in the same units as the packets' time stamps. When no packet ever came out there
    // is nothing to write.
    void Finish(int64_t end) {
        if (!holding_)
            return;
        held_->duration = end - held_->pts;
        Write();
    }

  private:
    void Write() {
        held_->stream_index = 0;
        EXPECT_GE(av_write_frame(out_, held_), 0);
        av_packet_unref(held_);  // the muxer takes no ownership
        holding_ = false;
    }
    AVFormatContext* out_;
    AVPacket* held_ = av_packet_alloc();
    AVPacket* packet_ = av_packet_alloc();
    bool holding_ = false;
    // Stays -1 until the first packet, which RecordSlots uses to tell "nothing yet" from slot 0.
    int64_t latest_ = -1;
};

// x264 as it is, but that a test sees what it is given.
class WatchedEncoder final : public PictureEncoder {
  public:
    WatchedEncoder(std::unique_ptr<PictureEncoder> inner,
                   std::function<void(const AVFrame&, const ChangedBlocks*)> watch)
        : inner_(std::move(inner)), watch_(std::move(watch)) {}
    int Send(const AVFrame* picture, const ChangedBlocks* changed) override {
        // A null picture carries nothing to look at, and `watch_` takes a reference, so it goes on
        // to the inner encoder unseen.
        if (picture)
            watch_(*picture, changed);
        return inner_->Send(picture, changed);
    }
    int Receive(AVPacket* packet) override { return inner_->Receive(packet); }
    int64_t EndStream(int64_t stopPts) override { return inner_->EndStream(stopPts); }
    bool GivesPicturesAtOnce() const override { return inner_->GivesPicturesAtOnce(); }
    bool KeepDecodedReference() override { return inner_->KeepDecodedReference(); }
    const h264::Yuv420View* DecodedReference() const override { return inner_->DecodedReference(); }

  private:
    std::unique_ptr<PictureEncoder> inner_;
    std::function<void(const AVFrame&, const ChangedBlocks*)> watch_;
};

}  // namespace

SlotRecording RecordSlots(const std::string& path, const SlotPlan& plan) {
    const auto x264 = VideoEncoderCandidates().last(1);
    std::string why;
    const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
    // As a recording opens it: our pictures need an x264 that gives each picture out at once.
    PictureEncoderSet set = OpenPictureEncoderFrom(
        x264, mp4, plan.quality, nullptr, plan.fps, plan.width, plan.height, &why,
        plan.mostOwnBlocks >= 0 && !plan.encoderHoldsPictures ? EncoderDelay::None
                                                              : EncoderDelay::Pipelined);
    EXPECT_TRUE(set) << why;
    if (!set)
        return {};
    // The watcher goes on before the constant-rate wrapper, so it sits inside it and sees only
    // what that wrapper passes on.
    if (plan.onX264Picture)
        set.encoder = std::make_unique<WatchedEncoder>(std::move(set.encoder), plan.onX264Picture);
    if (plan.constantRate) {
        std::unique_ptr<PictureEncoder> wrapped = WithConstantFrameRate(
            set.encoder, set.context.get(), &why, plan.mostOwnBlocks, plan.mostOwnRepeats);
        EXPECT_TRUE(wrapped) << why;
        if (!wrapped)
            return {};
        set.encoder = std::move(wrapped);
    }

    AVFormatContext* out = nullptr;
    avformat_alloc_output_context2(&out, mp4, nullptr, path.c_str());
    AVStream* stream = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(stream->codecpar, set.context.get());
    stream->time_base = kVideoTimeBase;
    EXPECT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    EXPECT_GE(avformat_write_header(out, nullptr), 0);

    // Time stamp units per slot. The division is a whole-number one, so slots match the exact
    // frame times only for a rate that divides the denominator.
    const int64_t period = kVideoTimeBase.den / plan.fps;
    FramePtr picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = plan.width;
    picture->height = plan.height;
    EXPECT_GE(av_frame_get_buffer(picture.get(), 0), 0);
    ChangedBlocks changed;
    changed.Reset(plan.width, plan.height);
    int64_t end = 0;
    std::vector<int64_t> latestOut;
    {
        HeldMuxer muxer(out);
        for (size_t i = 0; i < plan.slots.size(); ++i) {
            // The encoder may still hold a reference to the last picture's buffer. The frame then
            // gets a copy of its own, so drawing cannot alter a picture in the encoder, and `draw`
            // still finds the previous content to change.
            EXPECT_GE(av_frame_make_writable(picture.get()), 0);
            plan.draw(*picture, int(i), changed);
            // With a period of 1000, slot 3 and an offset of 20 give 3020: slots may be skipped,
            // and pictures may lie slightly off their slot.
            picture->pts = plan.slots[i] * period + plan.offset(int(i));
            EXPECT_EQ(set.encoder->Send(picture.get(), &changed), 0);
            // Cleared only after Send has had it, so that the next picture reports its own changes
            // and not the earlier ones too.
            changed.Clear();
            muxer.Drain(*set.encoder);
            // Notes after each picture how far the output has come. The -1 needs its own case,
            // since -1 / period would round to 0 and look like slot 0.
            latestOut.push_back(muxer.Latest() < 0 ? -1 : muxer.Latest() / period);
        }
        // The stop lies a third of a period past the start of endSlot, not on a slot boundary:
        // with a period of 900, endSlot 10 stops at 9300. The end that EndStream returns, not this
        // stop, closes the last packet.
        end = set.encoder->EndStream(plan.endSlot * period + period / 3);
        muxer.Drain(*set.encoder);
        muxer.Finish(end);
    }
    // The trailer still writes through out->pb, so the file is closed after it and the context
    // freed last.
    EXPECT_GE(av_write_trailer(out), 0);
    avio_closep(&out->pb);
    avformat_free_context(out);
    return {path, end, std::move(latestOut)};
}

std::map<int64_t, DecodedPicture> DecodeBySlot(const std::string& path, int width, int height,
                                               int fps) {
    std::map<int64_t, DecodedPicture> pictures;
    DecodeBestStream(
        path, AVMEDIA_TYPE_VIDEO, 1, [](AVCodecContext*) {},
        [&](AVFrame* f, AVRational tb) {
            // Rounds to the nearest slot, which undoes small offsets: at 30 fps and a time base of
            // 1/15360, pts 1540 is 3.008 slots and counts as slot 3. If two pictures round to the
            // same slot, the later one replaces the earlier.
            const int64_t slot = av_rescale_q_rnd(f->pts, tb, {1, fps}, AV_ROUND_NEAR_INF);
            DecodedPicture& d = pictures[slot];
            for (int p = 0; p < 3; ++p) {
                // The planes are taken as 4:2:0, with chroma half as wide and half as high. The
                // caller's size must not exceed the decoded one, as it sets how much is read.
                const int w = p ? width / 2 : width, h = p ? height / 2 : height;
                d.plane[p].resize(size_t(w) * h);
                // Copied row by row because a decoder's rows may be padded, while the stored
                // planes are not.
                for (int y = 0; y < h; ++y)
                    std::copy_n(f->data[p] + y * f->linesize[p], w, &d.plane[p][size_t(y) * w]);
            }
            return true;
        });
    return pictures;
}

}  // namespace orvane::test
