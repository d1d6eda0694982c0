// What our own H.264 pictures cost: nanoseconds per coded macroblock and bytes per macroblock
// for the changes a desktop sees (a pointer, a typed word, the picture's edges, one
// macroblock, a flat colour, noise), on a 1920 × 1080 picture, and the fixed cost of a
// picture in which nothing is coded; each coded with intra macroblocks only, and told the
// reference picture (inter ones too; the unchanged desktop stands in for x264's
// reconstruction). Beside it, what x264 as the recorder opens it (its per-block hints
// included) spends of the processor on each picture of a pointer moving over the desktop.
// Run by hand: orvane-bench-h264-intra [--qp N] [--ms N].
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/encoding/video_encoder.h"
#include "engine/ffmpeg_ptr.h"
#include "engine/h264/changed_picture.h"
#include "tests/support/h264_changes.h"
#include "tests/support/h264_fixture.h"

namespace {

using namespace orvane;
using test::Mb;

constexpr int kWidth = 1920, kHeight = 1080;

std::vector<Mb> Rect(int x, int y, int w, int h) {
    std::vector<Mb> mbs;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            mbs.push_back({x + i, y + j});
    return mbs;
}

struct Case {
    const char* name;
    std::vector<Mb> mbs;
    test::DrawChange draw;
};

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The pointer moving one macroblock a picture along a row of the desktop.
std::vector<Mb> PointerAt(int i) {
    return Rect(40 + i % 30, 20, 2, 2);
}

// Processor time per picture of x264 (all its threads) on the moving pointer, told which
// blocks changed, as the recorder uses it; and bytes per picture.
void MeasureX264(const test::TestPicture& desktop, int qp, int pictures) {
    std::string why;
    PictureEncoderSet set = OpenPictureEncoderFrom(VideoEncoderCandidates().last(1),
                                                   av_guess_format("mp4", nullptr, nullptr), qp,
                                                   nullptr, 30, kWidth, kHeight, &why);
    if (!set) {
        std::printf("x264: %s\n", why.c_str());
        return;
    }
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    av_frame_get_buffer(frame.get(), 0);
    AVPacket* packet = av_packet_alloc();
    ChangedBlocks changed;
    changed.Reset(kWidth, kHeight);
    size_t bytes = 0;
    double cpu = 0;
    for (int i = 0; i <= pictures; ++i) {
        test::TestPicture p = desktop;
        if (i > 0)
            test::DrawPointer(p, PointerAt(i));
        av_frame_make_writable(frame.get());
        for (int pl = 0; pl < 3; ++pl)
            for (int y = 0; y < (pl ? kHeight / 2 : kHeight); ++y)
                std::memcpy(frame->data[pl] + y * frame->linesize[pl],
                            &p.plane[pl][size_t(y) * size_t(p.Stride(pl))], size_t(p.Stride(pl)));
        frame->pts = int64_t(i) * 3000;
        if (i > 1) {
            changed.Clear();
            for (const Mb& m : PointerAt(i - 1))
                changed.Mark({m.x * 16, m.y * 16, 16, 16});
            for (const Mb& m : PointerAt(i))
                changed.Mark({m.x * 16, m.y * 16, 16, 16});
        }
        // The key picture is not counted: the pictures after it are what a still desktop costs.
        const double start = CpuSeconds();
        set.encoder->Send(frame.get(), &changed);
        if (i == pictures)
            set.encoder->Send(nullptr, nullptr);
        while (set.encoder->Receive(packet) == 0) {
            if (packet->flags & AV_PKT_FLAG_KEY)
                bytes -= size_t(packet->size);
            bytes += size_t(packet->size);
            av_packet_unref(packet);
        }
        if (i > 0)
            cpu += CpuSeconds() - start;
    }
    av_packet_free(&packet);
    std::printf(
        "moving pointer, x264 (the recorder's settings, hinted): %6.0f us of CPU and "
        "%4.0f bytes a picture\n",
        cpu / pictures * 1e6, double(bytes) / pictures);
}

// The same pointer in our own pictures, each against the desktop without it (x264's key
// picture; the desktop stands in for its reconstruction), the macroblocks where the pointer
// is and where it was coded.
void MeasureOwn(const test::TestPicture& desktop, const h264::Sps& sps, int qp, int pictures) {
    const h264::Yuv420View reference = desktop.View();
    size_t bytes = 0;
    double cpu = 0;
    for (int i = 1; i <= pictures; ++i) {
        test::TestPicture p = desktop;
        test::DrawPointer(p, PointerAt(i));
        std::vector<Mb> mbs = PointerAt(i);
        const std::vector<Mb> before = PointerAt(i - 1);
        mbs.insert(mbs.end(), before.begin(), before.end());
        const ChangedBlocks mask = test::MaskOf(kWidth, kHeight, mbs);
        const double start = CpuSeconds();
        bytes +=
            h264::WriteChangedPicture(sps, 1, 1, uint32_t(2 * i), qp, p.View(), &reference, mask)
                .size();
        cpu += CpuSeconds() - start;
    }
    std::printf(
        "moving pointer, our pictures:                          %6.0f us of CPU and "
        "%4.0f bytes a picture\n",
        cpu / pictures * 1e6, double(bytes) / pictures);
}

}  // namespace

int main(int argc, char** argv) {
    int qp = 23, ms = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--qp"))
            qp = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--ms"))
            ms = std::atoi(argv[i + 1]);
    }
    const test::TestPicture desktop = test::Desktop(kWidth, kHeight);
    h264::Sps sps;
    sps.log2MaxFrameNum = 4;
    sps.picOrderCntType = 0;
    sps.log2MaxPicOrderCntLsb = 16;
    sps.widthInMbs = (kWidth + 15) / 16;
    sps.heightInMbs = (kHeight + 15) / 16;
    const std::vector<Case> cases = {
        {"nothing coded", {}, test::DrawFlat},
        {"pointer (2x2)", Rect(40, 20, 2, 2), test::DrawPointer},
        {"typed word (8x1)", Rect(30, 30, 8, 1), test::DrawText},
        {"edges and corners",
         {{0, 0}, {119, 0}, {0, 67}, {119, 67}, {60, 0}, {0, 30}},
         test::DrawRamp},
        {"single macroblock", {{70, 40}}, test::DrawRamp},
        {"flat colour (3x2)", Rect(80, 50, 3, 2), test::DrawFlat},
        {"noise (2x2)", Rect(10, 10, 2, 2), test::DrawNoise},
        {"text block (12x4)", Rect(20, 20, 12, 4), test::DrawText},
    };
    std::printf("1920x1080, qp %d\n%-20s %-6s %12s %12s %10s %5s %5s %5s\n", qp, "case", "told",
                "ns/picture", "ns/coded MB", "bytes/MB", "I4x4", "PCM", "inter");
    const h264::Yuv420View before = desktop.View();
    for (const Case& c : cases)
        for (const h264::Yuv420View* reference : {(const h264::Yuv420View*)nullptr, &before}) {
            test::TestPicture picture = desktop;
            if (!c.mbs.empty())
                c.draw(picture, c.mbs);
            const ChangedBlocks mask = test::MaskOf(kWidth, kHeight, c.mbs);
            h264::ChangedPictureStats stats;
            size_t bytes = h264::WriteChangedPicture(sps, 1, 1, 2, qp, picture.View(), reference,
                                                     mask, nullptr, &stats)
                               .size();
            using Clock = std::chrono::steady_clock;
            const auto start = Clock::now();
            int64_t runs = 0;
            while (Clock::now() - start < std::chrono::milliseconds(ms)) {
                bytes = h264::WriteChangedPicture(sps, 1, 1, 2, qp, picture.View(), reference, mask)
                            .size();
                ++runs;
            }
            const double ns =
                double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start)
                           .count()) /
                double(runs);
            const double perMb = c.mbs.empty() ? 0 : ns / double(c.mbs.size());
            std::printf("%-20s %-6s %12.0f %12.0f %10.1f %5d %5d %5d\n", c.name,
                        reference ? "recon" : "intra", ns, perMb,
                        c.mbs.empty() ? double(bytes) : double(bytes) / double(c.mbs.size()),
                        stats.intra4x4, stats.pcm, stats.inter);
        }
    MeasureX264(desktop, qp, 120);
    MeasureOwn(desktop, sps, qp, 120);
    return 0;
}
