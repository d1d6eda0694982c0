// Our own pictures for small changes, measured: a pointer-like and a typing-like sequence on a
// 1920 × 1080 page go through x264 with the constant frame rate, with our pictures at a few
// thresholds and without them. Prints the process's CPU per recorded minute (x264's threads
// included), the bytes per minute, how many pictures were ours and x264's, and the mean luma
// PSNR of every decoded period against the picture drawn for it, and the longest a period
// waited in the encoder before the stream gave it out. Run by hand;
// `--only <scene> <most own blocks>` runs one of them, for a profiler.
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/encoding/constant_rate_encoder.h"
#include "engine/encoding/video_encoder.h"
#include "engine/sources/changed_blocks.h"

namespace orvane {
namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFps = 24, kQuality = 23;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The screen, drawn by rectangles as a desktop redraws, and what changed since the last picture.
class Page {
  public:
    Page() {
        luma_.resize(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                luma_[size_t(y) * kWidth + x] = Background(x, y);
        frame_ = av_frame_alloc();
        frame_->format = AV_PIX_FMT_YUV420P;
        frame_->width = kWidth;
        frame_->height = kHeight;
        av_frame_get_buffer(frame_, 0);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(frame_->data[0] + y * frame_->linesize[0], &luma_[size_t(y) * kWidth],
                        kWidth);
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < kHeight / 2; ++y)
                std::memset(frame_->data[p] + y * frame_->linesize[p], 128, kWidth / 2);
        changed_.Reset(kWidth, kHeight);
    }
    ~Page() { av_frame_free(&frame_); }

    // Text-like lines of strokes on a light page.
    static uint8_t Background(int x, int y) {
        const bool stroke =
            (y % 20) < 12 && y > 40 && ((x * 7 + y * 3) / 4) % 3 == 0 && (x / 300) % 2 == 0;
        return stroke ? 60 : 235;
    }
    // The page's own pixels back over `r`, then `r` filled by `pixel(x, y)` (-1: page).
    template <typename Pixel>
    void Draw(int rx, int ry, int rw, int rh, Pixel pixel) {
        for (int y = std::max(ry, 0); y < std::min(ry + rh, kHeight); ++y) {
            for (int x = std::max(rx, 0); x < std::min(rx + rw, kWidth); ++x) {
                const int v = pixel(x, y);
                if (v >= 0)
                    luma_[size_t(y) * kWidth + x] = uint8_t(v);
                frame_->data[0][y * frame_->linesize[0] + x] =
                    v >= 0 ? uint8_t(v) : luma_[size_t(y) * kWidth + x];
            }
        }
        changed_.Mark({rx, ry, rw, rh});
    }
    AVFrame* Frame() { return frame_; }
    ChangedBlocks& Changed() { return changed_; }
    const uint8_t* Luma(int y) const { return frame_->data[0] + y * frame_->linesize[0]; }

  private:
    std::vector<uint8_t> luma_;  // what stays when the pointer has gone
    AVFrame* frame_ = nullptr;
    ChangedBlocks changed_;
};

// A scene draws period `slot` into the page and says whether anything changed.
using Scene = bool (*)(Page&, int slot);

// A pointer moving for a second, resting half a second, along a Lissajous path.
bool PointerScene(Page& page, int slot) {
    if (slot % 36 >= 24 && slot > 0)
        return false;
    static int px = -100, py = -100;
    page.Draw(px, py, 12, 19, [](int, int) { return -1; });
    px = 960 + int(700 * std::sin(slot * 0.05));
    py = 540 + int(400 * std::sin(slot * 0.037));
    const int x0 = px, y0 = py;
    page.Draw(px, py, 12, 19, [x0, y0](int x, int y) {
        return (x - x0) <= (y - y0) * 2 / 3 ? ((x == x0 || y == y0 + 18) ? 255 : 0) : -1;
    });
    return true;
}

// A glyph typed every fourth period along lines of text, a caret blinking every half second.
bool TypingScene(Page& page, int slot) {
    bool changed = false;
    const int typed = slot / 4;
    const int gx = 200 + (typed % 80) * 10, gy = 100 + ((typed / 80) % 40) * 20;
    if (slot % 4 == 0) {
        page.Draw(gx, gy, 9, 14,
                  [typed](int x, int y) { return ((x * 3 + y * 5 + typed) % 7) < 3 ? 30 : 240; });
        changed = true;
    }
    if (slot % 12 == 0) {
        const bool on = (slot / 12) % 2 == 0;
        page.Draw(gx + 10, gy, 2, 14, [on](int, int) { return on ? 0 : 240; });
        changed = true;
    }
    return changed;
}

struct Result {
    double cpu = 0;
    int64_t bytes = 0, repeatBytes = 0;  // repeats: ours again in a period without a change
    int ours = 0, x264 = 0, periods = 0;
    double mostHeld = 0;  // seconds from a picture's period to when the stream gave it out
    double psnr = 0;
};

// Decodes one Annex B packet and adds its luma PSNR against `page`.
class Checker {
  public:
    explicit Checker(const AVCodecContext* described) {
        dec_ = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
        dec_->extradata = static_cast<uint8_t*>(
            av_mallocz(size_t(described->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(dec_->extradata, described->extradata, size_t(described->extradata_size));
        dec_->extradata_size = described->extradata_size;
        dec_->thread_count = 1;
        avcodec_open2(dec_, nullptr, nullptr);
        frame_ = av_frame_alloc();
    }
    ~Checker() {
        av_frame_free(&frame_);
        avcodec_free_context(&dec_);
    }
    // The decoder gives the picture out at once (no reordering, one thread).
    void Check(AVPacket* p, const std::vector<std::vector<uint8_t>>& sources, int64_t period) {
        avcodec_send_packet(dec_, p);
        while (avcodec_receive_frame(dec_, frame_) == 0) {
            const std::vector<uint8_t>& src = sources.at(size_t(frame_->pts / period));
            double squares = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const int d = int(frame_->data[0][y * frame_->linesize[0] + x]) -
                                  int(src[size_t(y) * kWidth + x]);
                    squares += double(d) * d;
                }
            }
            const double mse = squares / (double(kWidth) * kHeight);
            psnr_ += mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
            ++count_;
            av_frame_unref(frame_);
        }
    }
    double Mean() const { return count_ ? psnr_ / count_ : 0; }

  private:
    AVCodecContext* dec_ = nullptr;
    AVFrame* frame_ = nullptr;
    double psnr_ = 0;
    int count_ = 0;
};

Result Run(Scene scene, int slots, int mostOwnBlocks, int mostRepeats, EncoderDelay delay,
           bool check) {
    Result r;
    std::string why;
    PictureEncoderSet set = OpenPictureEncoderFrom(
        VideoEncoderCandidates().last(1), av_guess_format("mp4", nullptr, nullptr), kQuality,
        nullptr, kFps, kWidth, kHeight, &why, delay);
    std::unique_ptr<PictureEncoder> encoder =
        set ? WithConstantFrameRate(set.encoder, set.context.get(), &why, mostOwnBlocks,
                                    mostRepeats)
            : nullptr;
    if (!encoder) {
        std::fprintf(stderr, "no encoder: %s\n", why.c_str());
        std::exit(1);
    }
    const int64_t period = kVideoTimeBase.den / kFps;
    Page page;
    std::vector<std::vector<uint8_t>> sources;  // luma by period, for the PSNR
    AVPacket* p = av_packet_alloc();
    std::vector<AVPacket*> packets;
    int64_t emitted = -1;
    std::vector<bool> sent(size_t(slots) + 1);
    auto drain = [&] {
        while (encoder->Receive(p) == 0) {
            r.bytes += p->size;
            emitted = std::max(emitted, p->pts / period);
            // Ours and fillers are not referenced; ours carry coded blocks.
            if ((p->flags & AV_PKT_FLAG_DISPOSABLE) && p->size > 16) {
                const bool repeat = !sent[size_t(p->pts / period)];
                r.ours += !repeat;
                r.repeatBytes += repeat ? p->size : 0;
            } else if (!(p->flags & AV_PKT_FLAG_DISPOSABLE))
                ++r.x264;
            ++r.periods;
            packets.push_back(av_packet_clone(p));
            av_packet_unref(p);
        }
    };
    const double start = CpuSeconds();
    double drawing = 0;
    for (int slot = 0; slot < slots; ++slot) {
        const double d0 = CpuSeconds();
        const bool changed = scene(page, slot) || slot == 0;
        if (check) {
            sources.emplace_back(size_t(kWidth) * kHeight);
            for (int y = 0; y < kHeight; ++y)
                std::memcpy(&sources.back()[size_t(y) * kWidth], page.Luma(y), kWidth);
        }
        drawing += CpuSeconds() - d0;
        if (!changed)
            continue;
        if (slot == 0)
            page.Changed().MarkAll();
        sent[size_t(slot)] = true;
        page.Frame()->pts = slot * period;
        if (encoder->Send(page.Frame(), &page.Changed()) < 0) {
            std::fprintf(stderr, "send failed\n");
            std::exit(1);
        }
        page.Changed().Clear();
        drain();
        r.mostHeld = std::max(r.mostHeld, double(slot - emitted) / kFps);
    }
    encoder->EndStream(slots * period);
    drain();
    r.cpu = CpuSeconds() - start - drawing;
    if (check) {
        Checker checker(set.context.get());
        for (AVPacket* q : packets)
            checker.Check(q, sources, period);
        r.psnr = checker.Mean();
    }
    for (AVPacket* q : packets)
        av_packet_free(&q);
    av_packet_free(&p);
    return r;
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
    using namespace orvane;
    int seconds = 20;
    bool check = true;
    const char* onlyScene = nullptr;  // one scene at one threshold, for a profiler
    int onlyMost = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 2 < argc) {
            onlyScene = argv[++i];
            onlyMost = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--no-psnr"))
            check = false;
    }
    const int slots = seconds * kFps;
    std::printf(
        "| scene | most own blocks | most repeats | CPU s/min | kB/min | of them repeats | ours | "
        "x264's | PSNR dB | most held s |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    const struct {
        const char* name;
        Scene scene;
    } scenes[] = {{"pointer", PointerScene}, {"typing", TypingScene}};
    for (const auto& s : scenes) {
        // x264 as recordings without ours open it, then giving out each picture at once.
        // At the chosen threshold, ours repeated without end and x264 taking over sooner.
        constexpr int kEndless = 1 << 30;
        const struct {
            int most, repeats;
            EncoderDelay delay;
        } runs[] = {{kOwnPicturesOff, 0, EncoderDelay::Pipelined},
                    {kOwnPicturesOff, 0, EncoderDelay::None},
                    {8, kMostOwnPictureRepeats, EncoderDelay::None},
                    {kMostOwnPictureBlocks, kEndless, EncoderDelay::None},
                    {kMostOwnPictureBlocks, 0, EncoderDelay::None},
                    {kMostOwnPictureBlocks, 1, EncoderDelay::None},
                    {kMostOwnPictureBlocks, 2, EncoderDelay::None},
                    {kMostOwnPictureBlocks, 8, EncoderDelay::None},
                    {kMostOwnPictureBlocks, kMostOwnPictureRepeats, EncoderDelay::None},
                    {32, kMostOwnPictureRepeats, EncoderDelay::None},
                    {64, kMostOwnPictureRepeats, EncoderDelay::None}};
        for (const auto& run : runs) {
            const int most = run.most;
            if (onlyScene && (std::strcmp(onlyScene, s.name) || most != onlyMost))
                continue;
            const Result r = Run(s.scene, slots, most, run.repeats, run.delay, check);
            const double perMinute = 60.0 / seconds;
            const std::string threshold = most >= 0 ? std::to_string(most)
                                          : run.delay == EncoderDelay::None
                                              ? "none (x264 only, no delay)"
                                              : "none (x264 only)";
            const std::string repeats = most < 0                  ? "-"
                                        : run.repeats == kEndless ? "no end"
                                                                  : std::to_string(run.repeats);
            std::printf("| %s | %s | %s | %.2f | %.0f | %.0f | %d | %d | %.2f | %.1f |\n", s.name,
                        threshold.c_str(), repeats.c_str(), r.cpu * perMinute,
                        double(r.bytes) * perMinute / 1000,
                        double(r.repeatBytes) * perMinute / 1000, r.ours, r.x264, r.psnr,
                        r.mostHeld);
            std::fflush(stdout);
        }
    }
    return 0;
}
