#include "engine/h264/changed_picture.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "engine/h264/bits.h"
#include "engine/h264/macroblock_coder.h"
#include "engine/h264/macroblock_layer.h"
#include "engine/sources/changed_blocks.h"

namespace orvane::h264 {

namespace {

// The source samples of macroblock (mx, my); beyond the picture's edge the last row and
// column repeat (those samples are cropped away, but must be something).
SourceMacroblock Gather(const Yuv420View& s, int mx, int my) {
    SourceMacroblock m;
    for (int y = 0; y < 16; ++y) {
        const uint8_t* row =
            s.plane[0] + size_t(std::min(my * 16 + y, s.height - 1)) * size_t(s.stride[0]);
        for (int x = 0; x < 16; ++x)
            m.luma[size_t(y * 16 + x)] = row[std::min(mx * 16 + x, s.width - 1)];
    }
    const int cw = (s.width + 1) / 2, ch = (s.height + 1) / 2;
    for (int c = 0; c < 2; ++c) {
        for (int y = 0; y < 8; ++y) {
            const uint8_t* row =
                s.plane[c + 1] + size_t(std::min(my * 8 + y, ch - 1)) * size_t(s.stride[c + 1]);
            for (int x = 0; x < 8; ++x)
                m.chroma[size_t(c)][size_t(y * 8 + x)] =
                    row[size_t(std::min(mx * 8 + x, cw - 1)) * size_t(s.chromaStep)];
        }
    }
    return m;
}

void Store(const MacroblockState& mb, int mx, int my, Yuv420Picture& out) {
    for (int y = 0; y < 16; ++y)
        std::copy_n(&mb.luma[size_t(y * 16)], 16, out.Row(0, my * 16 + y) + mx * 16);
    for (int c = 0; c < 2; ++c)
        for (int y = 0; y < 8; ++y)
            std::copy_n(&mb.chroma[size_t(c)][size_t(y * 8)], 8,
                        out.Row(c + 1, my * 8 + y) + mx * 8);
}

}  // namespace

void Yuv420Picture::Resize(int w, int h) {
    width = w;
    height = h;
    plane[0].assign(size_t(w) * size_t(h), 0);
    plane[1].assign(size_t(w / 2) * size_t(h / 2), 128);
    plane[2].assign(size_t(w / 2) * size_t(h / 2), 128);
}

std::vector<uint8_t> WriteChangedPicture(const Sps& sps, uint32_t ppsId, uint32_t frameNum,
                                         uint32_t lsb, int qp, const Yuv420View& source,
                                         const Yuv420View* reference, const ChangedBlocks& changed,
                                         Yuv420Picture* decoded, ChangedPictureStats* stats) {
    const int columns = int(sps.widthInMbs), rows = int(sps.heightInMbs);
    // A source or mask of another size than the stream's, or a quantiser outside the
    // standard's range, is a caller's mistake: no picture rather than a wrong one.
    auto readable = [](const Yuv420View& v) {
        return (v.chromaStep == 1 || v.chromaStep == 2) && v.plane[0] && v.plane[1] && v.plane[2];
    };
    const bool fits = readable(source) && source.width > (columns - 1) * 16 &&
                      source.width <= columns * 16 && source.height > (rows - 1) * 16 &&
                      source.height <= rows * 16;
    const bool referenceFits =
        !reference || (readable(*reference) && reference->width == source.width &&
                       reference->height == source.height);
    if (!fits || !referenceFits || qp < 0 || qp > 51 || changed.Columns() != columns ||
        changed.Rows() != rows)
        return {};
    if (decoded && (decoded->width != columns * 16 || decoded->height != rows * 16))
        decoded->Resize(columns * 16, rows * 16);
    BitWriter w;
    WriteOwnSliceHeader(w, sps, ppsId, 0, frameNum, lsb, qp);
    // Only the coded macroblocks are kept: their neighbours read them, the skipped ones are
    // the reference picture, which prediction never reads.
    std::unordered_map<int, CodedMacroblock> coded;
    const int total = columns * rows;
    int next = 0;  // the first macroblock not yet written
    for (int at = changed.NextChanged(0); at < total; at = changed.NextChanged(at + 1)) {
        const int mx = at % columns, my = at / columns;
        w.Ue(uint32_t(at - next));  // mb_skip_run
        next = at + 1;
        auto find = [&](int x, int y) -> const MacroblockState* {
            if (x < 0 || y < 0)
                return nullptr;
            const auto it = coded.find(y * columns + x);
            return it == coded.end() ? &kSkippedMacroblock : &it->second;
        };
        const Neighbours around{find(mx - 1, my), find(mx, my - 1)};
        std::optional<SourceMacroblock> before;
        if (reference)
            before = Gather(*reference, mx, my);
        CodedMacroblock mb =
            CodeMacroblock(Gather(source, mx, my), before ? &*before : nullptr, qp, around);
        WriteMacroblockLayer(w, mb, around);
        if (decoded)
            Store(mb, mx, my, *decoded);
        if (stats) {
            ++stats->coded;
            stats->pcm += mb.kind == MbKind::Pcm;
            stats->intra4x4 += mb.kind == MbKind::Intra4x4;
            stats->inter += mb.kind == MbKind::Inter16x16;
        }
        // Nothing above the row before is read again.
        coded.erase((my - 1) * columns + mx - 1);
        coded.emplace(at, std::move(mb));
    }
    const uint32_t skipRun = uint32_t(total - next);
    if (skipRun > 0)
        w.Ue(skipRun);
    w.TrailingBits();
    return NalOf(uint8_t(kNalSlice), w);
}

}  // namespace orvane::h264
