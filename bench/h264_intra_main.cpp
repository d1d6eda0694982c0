// What our own H.264 pictures cost: nanoseconds per coded macroblock and bytes per macroblock
// for the changes a desktop sees (a pointer, a typed word, the picture's edges, one
// macroblock, a flat colour, noise), on a 1920 × 1080 picture, and the fixed cost of a
// picture in which nothing is coded; each coded with intra macroblocks only, and told the
// reference picture (inter ones too; the unchanged desktop stands in for x264's
// reconstruction). Run by hand: orvane-bench-h264-intra [--qp N] [--ms N].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
    return 0;
}
