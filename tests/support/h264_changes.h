// Changes drawn into a test picture macroblock by macroblock: a pointer, typed text, a flat
// colour, noise and a ramp, and the changed-block mask that names them.
#pragma once

#include <functional>
#include <vector>

#include "engine/sources/changed_blocks.h"
#include "tests/support/h264_fixture.h"

namespace orvane::test {

struct Mb {
    int x, y;
};

using DrawChange = std::function<void(TestPicture&, const std::vector<Mb>&)>;

// An arrow pointer with its tip near the top-left of the first macroblock and a dark outline.
void DrawPointer(TestPicture& p, const std::vector<Mb>& mbs);
// Glyph-like strokes on white, with a tint in the chroma.
void DrawText(TestPicture& p, const std::vector<Mb>& mbs);
void DrawFlat(TestPicture& p, const std::vector<Mb>& mbs);
void DrawNoise(TestPicture& p, const std::vector<Mb>& mbs);
// A brightness ramp with a stroke: changes that differ from their surroundings everywhere.
void DrawRamp(TestPicture& p, const std::vector<Mb>& mbs);

ChangedBlocks MaskOf(int width, int height, const std::vector<Mb>& mbs);

}  // namespace orvane::test
