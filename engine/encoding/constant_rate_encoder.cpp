#include "engine/encoding/constant_rate_encoder.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

#include "engine/encoding/own_picture_choice.h"
#include "engine/h264/changed_picture.h"
#include "engine/h264/own_slice_numbers.h"
#include "engine/h264/stream_syntax.h"

namespace orvane {

namespace {

using namespace h264;

// Wide enough that counts of consecutive pictures (two apart) never come near half its range.
constexpr int kLog2MaxPicOrderLsb = 16;

class ConstantRateEncoder final : public PictureEncoder {
  public:
    // `ownQp` >= 0 codes small changes ourselves at that quantiser (OwnPictureChoice).
    ConstantRateEncoder(std::unique_ptr<PictureEncoder> inner, AVRational rate, AVRational tb,
                        int ownQp, int keyInterval, int mostOwnBlocks, int mostOwnRepeats)
        : inner_(std::move(inner)),
          period_(av_inv_q(rate)),
          timeBase_(tb),
          ownQp_(ownQp),
          mostOwnRepeats_(std::max(mostOwnRepeats, 0)),
          choice_(keyInterval, ownQp >= 0 ? mostOwnBlocks : -1) {}

    // Ours follow the encoder's picture before them, which an encoder holding pictures back
    // (x264 with look-ahead holds a dozen) would keep for as long as it takes the screen to
    // change a dozen times more: a killed recording would lose all of that. So ours are
    // written only where the encoder gives out each picture at once, against its decoded
    // reference.
    void Wrap(std::unique_ptr<PictureEncoder> inner) {
        inner_ = std::move(inner);
        if (ownQp_ >= 0 && (!inner_->GivesPicturesAtOnce() || !inner_->KeepDecodedReference()))
            ownQp_ = -1;
    }

    ~ConstantRateEncoder() override {
        for (AVPacket* p : ready_)
            av_packet_free(&p);
        av_packet_free(&received_);
        av_frame_free(&stamped_);
        av_frame_free(&screen_);
    }

    // Reads the encoder's headers and returns them rewritten, or nothing with the reason.
    std::optional<std::vector<uint8_t>> TakeHeaders(std::span<const uint8_t> extradata,
                                                    std::string* why) {
        received_ = av_packet_alloc();
        stamped_ = av_frame_alloc();
        if (!received_ || !stamped_) {
            *why = "out of memory";
            return std::nullopt;
        }
        std::vector<uint8_t> out;
        for (std::span<const uint8_t> nal : SplitAnnexB(extradata)) {
            if (!TakeParameterSet(nal, out)) {
                *why = "the encoder's parameter sets are of a kind fillers cannot follow";
                return std::nullopt;
            }
        }
        if (!sps_ || pps_.empty()) {
            *why = "the encoder gave no parameter sets";
            return std::nullopt;
        }
        return out;
    }

    int Send(const AVFrame* picture, const ChangedBlocks* changed) override {
        if (!picture)
            return inner_->Send(nullptr, nullptr);
        // On the grid, and never on a period already taken: a picture that comes early is
        // shown one period later rather than lost. The first picture starts the stream, as
        // the sound does: a screen that took a moment to arrive shows from the start.
        const int64_t slot = nextSlot_ == 0 ? 0 : std::max(SlotOf(picture->pts), nextSlot_);
        nextSlot_ = slot + 1;
        if (av_frame_ref(stamped_, picture) < 0)
            return AVERROR(ENOMEM);
        stamped_->pts = SlotPts(slot);
        int rc = 0;
        if (ownQp_ < 0) {
            rc = inner_->Send(stamped_, changed);
        } else {
            rc = OwnStillAfter(slot);
            if (rc >= 0)
                rc = SendOrWriteOwn(*picture, changed, slot);
        }
        av_frame_unref(stamped_);
        return rc;
    }

    int64_t EndStream(int64_t stopPts) override {
        // Whole periods only, so that the rate is exact; the last one ends within half a
        // period of the stop.
        endSlot_ = std::max(nextSlot_, SlotOf(stopPts));
        OwnStillAfter(endSlot_);
        inner_->Send(nullptr, nullptr);
        return nextSlot_ > 0 ? SlotPts(endSlot_) : stopPts;
    }

    int Receive(AVPacket* packet) override {
        for (;;) {
            if (!ready_.empty()) {
                AVPacket* front = ready_.front();
                ready_.pop_front();
                av_packet_move_ref(packet, front);
                av_packet_free(&front);
                return 0;
            }
            if (ended_)
                return AVERROR_EOF;
            const int rc = inner_->Receive(received_);
            if (rc == 0) {
                const int taken = TakePicture(received_);
                av_packet_unref(received_);
                if (taken < 0)
                    return taken;
                continue;
            }
            if (rc == AVERROR_EOF && endSlot_ >= 0) {
                const int filled = FillBefore(endSlot_);
                if (filled < 0)
                    return filled;
                ended_ = true;
                continue;
            }
            return rc;
        }
    }

  private:
    int64_t SlotOf(int64_t pts) const {
        return av_rescale_q_rnd(pts, timeBase_, period_, AV_ROUND_NEAR_INF);
    }
    int64_t SlotPts(int64_t slot) const {
        return av_rescale_q_rnd(slot, period_, timeBase_, AV_ROUND_NEAR_INF);
    }

    // Keeps a parameter set of the encoder's and appends what replaces it to `out`: the
    // sequence set with picture order counts, the picture set as it is and ours after it.
    bool TakeParameterSet(std::span<const uint8_t> nal, std::vector<uint8_t>& out) {
        switch (NalTypeOf(nal)) {
            case kNalSps: {
                const std::optional<Sps> sps = ParseSps(nal);
                if (!sps || sps->picOrderCntType != 2)
                    return false;
                original_ = *sps;
                const std::vector<uint8_t> rewritten =
                    WithPicOrderLsbs(nal, *sps, kLog2MaxPicOrderLsb);
                sps_ = ParseSps(rewritten);
                if (!sps_)
                    return false;
                AppendAnnexB(out, rewritten);
                return true;
            }
            case kNalPps: {
                const std::optional<Pps> pps = ParsePps(nal);
                if (!pps)
                    return false;
                pps_[pps->id] = *pps;
                fillerPpsId_ = std::max(fillerPpsId_, pps->id + 1);
                AppendAnnexB(out, nal);
                AppendAnnexB(out, FillerPps(fillerPpsId_, pps->spsId));
                return true;
            }
            default:
                AppendAnnexB(out, nal);
                return true;
        }
    }

    // The planes as our coder reads them; nothing when the picture is not of the stream's size
    // or in a format it reads.
    std::optional<Yuv420View> ViewOf(const AVFrame& f) const {
        Yuv420View v;
        v.width = f.width;
        v.height = f.height;
        v.plane[0] = f.data[0];
        v.stride[0] = f.linesize[0];
        if (f.format == AV_PIX_FMT_YUV420P) {
            for (int p = 1; p < 3; ++p) {
                v.plane[p] = f.data[p];
                v.stride[p] = f.linesize[p];
            }
        } else if (f.format == AV_PIX_FMT_NV12) {
            v.plane[1] = f.data[1];
            v.plane[2] = f.data[1] + 1;
            v.stride[1] = v.stride[2] = f.linesize[1];
            v.chromaStep = 2;
        } else {
            return std::nullopt;
        }
        const int columns = int(sps_->widthInMbs) * 16, rows = int(sps_->heightInMbs) * 16;
        if (f.width <= columns - 16 || f.width > columns || f.height <= rows - 16 ||
            f.height > rows)
            return std::nullopt;
        return v;
    }
    bool Fits(const AVFrame& f) const { return ViewOf(f).has_value(); }

    // The picture to x264, or ours when little changed since x264's last.
    int SendOrWriteOwn(const AVFrame& picture, const ChangedBlocks* changed, int64_t slot) {
        const OwnPictureChoice::Coder coder = choice_.Next(changed, Fits(picture));
        if (coder == OwnPictureChoice::Coder::Own) {
            lastOwnSlot_ = slot;
            const int rc = KeepScreen(picture, changed);
            return rc < 0 ? rc : WriteOwn(picture, slot);
        }
        lastOwnSlot_ = -1;
        screenKept_ = false;
        if (coder == OwnPictureChoice::Coder::EncoderKey)
            stamped_->pict_type = AV_PICTURE_TYPE_I;
        const int rc = inner_->Send(stamped_, choice_.SinceEncoder());
        sentToInner_ += rc >= 0;
        return rc;
    }

    // Our picture for a small change, coded now while its source is at hand (the screen reuses
    // it), after the encoder's pictures before it: ours codes the changed blocks against the
    // decoder's reference (mostly a few residual samples where a pointer passed) and goes out
    // at once.
    int WriteOwn(const AVFrame& picture, int64_t slot) {
        const std::optional<Yuv420View> view = ViewOf(picture);
        const ChangedBlocks* changed = choice_.SinceEncoder();
        if (!view || !changed)
            return AVERROR(EINVAL);
        int rc = TakeWhatEncoderGave();
        if (rc < 0)
            return rc;
        const Yuv420View* reference = inner_->DecodedReference();
        if (takenFromInner_ != sentToInner_ || !reference) {
            return AVERROR_BUG;
        }
        std::vector<uint8_t> nal =
            WriteChangedPicture(*sps_, fillerPpsId_, 0, 0, ownQp_, *view, reference, *changed);
        if (nal.empty())
            return AVERROR(EINVAL);
        rc = FillBefore(slot);
        if (rc < 0)
            return rc;
        shown_ = std::move(nal);
        return FillBefore(slot + 1);
    }

    // The encoder's pictures that are ready, taken into the stream.
    int TakeWhatEncoderGave() {
        for (;;) {
            const int rc = inner_->Receive(received_);
            if (rc == AVERROR(EAGAIN))
                return 0;
            if (rc < 0)
                return rc;
            const int taken = TakePicture(received_);
            av_packet_unref(received_);
            if (taken < 0)
                return taken;
        }
    }

    // The screen as of our last picture: the picture x264 is given when the screen stays
    // still after it. Copied whole after x264's pictures (which need no copy), then kept up to
    // date block by block while ours follow each other.
    int KeepScreen(const AVFrame& picture, const ChangedBlocks* changed) {
        const bool whole = !screenKept_ || !screen_ || !changed ||
                           screen_->width != picture.width || screen_->height != picture.height ||
                           screen_->format != picture.format;
        screenKept_ = false;
        if (whole) {
            if (!screen_ || screen_->width != picture.width || screen_->height != picture.height ||
                screen_->format != picture.format) {
                av_frame_free(&screen_);
                screen_ = av_frame_alloc();
                if (!screen_)
                    return AVERROR(ENOMEM);
                screen_->format = picture.format;
                screen_->width = picture.width;
                screen_->height = picture.height;
                const int rc = av_frame_get_buffer(screen_, 0);
                if (rc < 0)
                    return rc;
            }
            const int rc = av_frame_copy(screen_, &picture);
            screenKept_ = rc >= 0;
            return rc;
        }
        // A block is 16 × 16 luma samples and 8 × 8 of each chroma, which NV12 interleaves.
        struct Plane {
            int index, shift, bytesPerSample;
        };
        const bool nv12 = picture.format == AV_PIX_FMT_NV12;
        const Plane planes[] = {{0, 0, 1}, {1, 1, nv12 ? 2 : 1}, {2, 1, 1}};
        const int columns = changed->Columns(), total = columns * changed->Rows();
        for (int at = changed->NextChanged(0); at < total; at = changed->NextChanged(at + 1)) {
            const int bx = (at % columns) * ChangedBlocks::kBlockSize;
            const int by = (at / columns) * ChangedBlocks::kBlockSize;
            for (const Plane& p : planes) {
                if (nv12 && p.index == 2)
                    continue;
                const int size = ChangedBlocks::kBlockSize >> p.shift;
                const int x0 = (bx >> p.shift) * p.bytesPerSample, y0 = by >> p.shift;
                const int planeWidth = ((picture.width + p.shift) >> p.shift) * p.bytesPerSample;
                const int planeHeight = (picture.height + p.shift) >> p.shift;
                const int bytes = std::min(size * p.bytesPerSample, planeWidth - x0);
                for (int y = y0; y < std::min(y0 + size, planeHeight); ++y)
                    std::memcpy(screen_->data[p.index] + y * screen_->linesize[p.index] + x0,
                                picture.data[p.index] + y * picture.linesize[p.index] + x0,
                                size_t(bytes));
            }
        }
        screenKept_ = true;
        return 0;
    }

    // When the screen has stayed still after one of ours for more than the repeats allowed
    // until period `slot`, x264 codes that picture into the first still period, as a
    // reference with what changed since its own last: the periods after it are then skipped
    // pictures instead of ours again. Once per still stretch.
    int OwnStillAfter(int64_t slot) {
        if (lastOwnSlot_ < 0 || !screenKept_ || slot - lastOwnSlot_ - 1 <= mostOwnRepeats_)
            return 0;
        const int64_t still = lastOwnSlot_ + 1;
        lastOwnSlot_ = -1;
        AVFrame* again = av_frame_clone(screen_);
        if (!again)
            return AVERROR(ENOMEM);
        again->pts = SlotPts(still);
        const int rc = inner_->Send(again, choice_.SinceEncoder());
        av_frame_free(&again);
        if (rc < 0)
            return rc;
        ++sentToInner_;
        choice_.EncoderTookLast();
        return 0;
    }

    // An encoded picture: the periods before it filled, then its slices with their counts.
    int TakePicture(const AVPacket* in) {
        ++takenFromInner_;
        const int64_t slot = SlotOf(in->pts);
        int rc = FillBefore(slot);
        if (rc < 0)
            return rc;
        std::vector<uint8_t> data;
        data.reserve(size_t(in->size) + 64);
        for (std::span<const uint8_t> nal : SplitAnnexB({in->data, size_t(in->size)})) {
            const uint8_t type = NalTypeOf(nal);
            if (type == kNalSps || type == kNalPps) {
                if (!TakeParameterSet(nal, data))
                    return AVERROR_INVALIDDATA;
                continue;
            }
            if (type != kNalSlice && type != kNalIdrSlice) {
                AppendAnnexB(data, nal);
                continue;
            }
            const std::optional<uint32_t> ppsId = SlicePpsId(nal);
            const auto pps = ppsId ? pps_.find(*ppsId) : pps_.end();
            if (pps == pps_.end())
                return AVERROR_INVALIDDATA;
            const std::optional<SliceHeader> header = ParseSliceHeader(nal, original_, pps->second);
            if (!header || header->type == SliceType::B)
                return AVERROR_INVALIDDATA;
            if (header->idr)
                idrSlot_ = slot;
            if (header->refIdc != 0)
                lastRefFrameNum_ = header->frameNum;
            AppendAnnexB(data, SliceWithPicOrderLsb(nal, *header, *sps_, pps->second, LsbOf(slot)));
        }
        rc = Queue(data, in->pts, in->flags);
        lastSlot_ = slot;
        shown_.clear();
        return rc;
    }

    int FillBefore(int64_t slot) {
        // Nothing can be shown again before the first picture.
        if (lastSlot_ < 0 || idrSlot_ < 0)
            return 0;
        const uint32_t frameNum = (lastRefFrameNum_ + 1) % (1u << sps_->log2MaxFrameNum);
        for (int64_t k = lastSlot_ + 1; k < slot; ++k) {
            // Our own picture's period, or one after it, which a skipped picture cannot show
            // again (ours are not referenced): ours is written in it, numbered for it.
            std::vector<uint8_t> data;
            if (shown_.empty()) {
                AppendAnnexB(data, SkippedPicture(*sps_, fillerPpsId_, frameNum, LsbOf(k)));
            } else {
                const std::vector<uint8_t> nal =
                    WithOwnSliceNumbers(shown_, *sps_, frameNum, LsbOf(k));
                if (nal.empty())
                    return AVERROR_BUG;
                AppendAnnexB(data, nal);
            }
            const int rc = Queue(data, SlotPts(k), AV_PKT_FLAG_DISPOSABLE);
            if (rc < 0)
                return rc;
            lastSlot_ = k;
        }
        return 0;
    }

    uint32_t LsbOf(int64_t slot) const {
        return uint32_t(2 * (slot - idrSlot_)) & ((1u << kLog2MaxPicOrderLsb) - 1);
    }

    int Queue(const std::vector<uint8_t>& data, int64_t pts, int flags) {
        AVPacket* p = av_packet_alloc();
        if (!p || av_new_packet(p, int(data.size())) < 0) {
            av_packet_free(&p);
            return AVERROR(ENOMEM);
        }
        std::memcpy(p->data, data.data(), data.size());
        // Pictures are never reordered: each is decoded when it is shown.
        p->pts = p->dts = pts;
        p->flags = flags;
        ready_.push_back(p);
        return 0;
    }

    std::unique_ptr<PictureEncoder> inner_;
    const AVRational period_, timeBase_;
    int ownQp_;  // negative: none are ours
    const int mostOwnRepeats_;
    OwnPictureChoice choice_;
    AVFrame* screen_ = nullptr;  // our last picture's screen, while `screenKept_`
    bool screenKept_ = false;
    int64_t lastOwnSlot_ = -1;     // the period of the last picture, when it was ours
    std::vector<uint8_t> shown_;   // our last picture, while no encoder's came after it
    std::optional<Sps> sps_;       // as rewritten
    Sps original_;                 // as the encoder's slices were written for
    std::map<uint32_t, Pps> pps_;  // the encoder's
    uint32_t fillerPpsId_ = 0;
    AVPacket* received_ = nullptr;
    AVFrame* stamped_ = nullptr;
    std::deque<AVPacket*> ready_;
    int64_t nextSlot_ = 0;   // the first period a picture sent now may take
    int64_t lastSlot_ = -1;  // the period of the last packet made
    int64_t idrSlot_ = -1;
    int64_t endSlot_ = -1;
    uint32_t lastRefFrameNum_ = 0;
    bool ended_ = false;
    int64_t sentToInner_ = 0, takenFromInner_ = 0;
};

// The quantiser for our macroblocks: the quality x264 is asked for (its rate factor), where
// our pictures can follow the stream; none for another encoder's, which keeps to itself.
int OwnQuantiser(AVCodecContext* described, int mostOwnBlocks) {
    double crf = -1;
    if (mostOwnBlocks < 0 || !described->priv_data ||
        av_opt_get_double(described->priv_data, "crf", 0, &crf) < 0 || crf < 0)
        return -1;
    return std::clamp(int(crf + 0.5), 0, 51);
}

}  // namespace

std::unique_ptr<PictureEncoder> WithConstantFrameRate(std::unique_ptr<PictureEncoder>& encoder,
                                                      AVCodecContext* described, std::string* why,
                                                      int mostOwnBlocks, int mostOwnRepeats) {
    if (described->framerate.num <= 0 || described->framerate.den <= 0) {
        *why = "the stream has no frame rate";
        return nullptr;
    }
    if (!described->extradata || described->extradata_size <= 0) {
        *why = "the encoder writes its parameter sets into the pictures";
        return nullptr;
    }
    if (described->max_b_frames > 0) {
        *why = "the encoder reorders pictures";
        return nullptr;
    }
    auto wrapped = std::make_unique<ConstantRateEncoder>(
        nullptr, described->framerate, described->time_base, OwnQuantiser(described, mostOwnBlocks),
        std::max(described->gop_size, 0), mostOwnBlocks, mostOwnRepeats);
    const std::optional<std::vector<uint8_t>> headers =
        wrapped->TakeHeaders({described->extradata, size_t(described->extradata_size)}, why);
    if (!headers)
        return nullptr;
    auto* extradata =
        static_cast<uint8_t*>(av_mallocz(headers->size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!extradata) {
        *why = "out of memory";
        return nullptr;
    }
    std::memcpy(extradata, headers->data(), headers->size());
    av_freep(&described->extradata);
    described->extradata = extradata;
    described->extradata_size = int(headers->size());
    wrapped->Wrap(std::move(encoder));
    return wrapped;
}

}  // namespace orvane
