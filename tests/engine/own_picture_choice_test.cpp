// Which pictures we code ourselves: a table of picture sequences with the coder each picture
// must get and the union of changes the encoder's hints (or our picture) must cover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/encoding/own_picture_choice.h"

namespace orvane {
namespace {

using Coder = OwnPictureChoice::Coder;

// A grid of 8 × 4 blocks.
constexpr int kWidth = 128, kHeight = 64;

struct Step {
    std::vector<int> blocks;  // changed since the picture before
    bool known = true;
    // False stands for a picture of another size, which goes to the encoder however small its
    // change.
    bool fits = true;
    Coder want = Coder::Own;
    // The union takes in this picture and ours before it, and a block changed twice counts once.
    // In the first case, picture 6 has 5: blocks 2, 3, 9, 4 and 5.
    int wantSince = 0;  // blocks changed since the encoder's last picture; -1: not known
};

struct ChoiceCase {
    std::string name;
    // A union of exactly mostBlocks is still ours, as picture 5 of the first case shows with 3. At
    // -1 even an empty change, 0 blocks, is too many.
    int keyInterval = 0, mostBlocks = 3;
    std::vector<Step> steps;
};

const std::vector<ChoiceCase>& Cases() {
    static const std::vector<ChoiceCase> cases = {
        {"small changes add up until they pass the threshold",
         100,
         3,
         {{{0}, true, true, Coder::EncoderKey, 1},
          {{1}, true, true, Coder::Encoder, 1},
          {{2}, true, true, Coder::Own, 1},
          {{3}, true, true, Coder::Own, 2},
          {{2}, true, true, Coder::Own, 2},
          {{9}, true, true, Coder::Own, 3},
          {{4, 5}, true, true, Coder::Encoder, 5},
          {{4}, true, true, Coder::Own, 1}}},
        {"a run of ours still gets its key pictures on time",
         4,
         3,
         {{{0}, true, true, Coder::EncoderKey, 1},
          {{0}, true, true, Coder::Encoder, 1},
          {{0}, true, true, Coder::Own, 1},
          {{1}, true, true, Coder::Own, 2},
          {{1}, true, true, Coder::EncoderKey, 2},
          {{1}, true, true, Coder::Encoder, 1},
          {{2}, true, true, Coder::Own, 1}}},
        {"an unknown change or another size goes to the encoder and starts again",
         0,
         3,
         {{{}, false, true, Coder::EncoderKey, -1},
          {{1}, true, true, Coder::Encoder, 1},
          {{1}, true, true, Coder::Own, 1},
          {{}, false, true, Coder::Encoder, -1},
          {{2}, true, false, Coder::Encoder, 1},
          {{3}, true, true, Coder::Own, 1},
          {{}, true, true, Coder::Own, 1}}},
        {"none are ours with a negative threshold",
         0,
         -1,
         {{{0}, true, true, Coder::EncoderKey, 1},
          {{1}, true, true, Coder::Encoder, 1},
          {{}, true, true, Coder::Encoder, 0}}},
    };
    return cases;
}

TEST(OwnPictureChoice, CodersAndHintsFollowTheTable) {
    for (const ChoiceCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // One object lives through all pictures of a case, since each choice rests on those before
        // it.
        OwnPictureChoice choice(c.keyInterval, c.mostBlocks);
        ChangedBlocks changed;
        changed.Reset(kWidth, kHeight);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("picture " + std::to_string(i));
            const Step& s = c.steps[i];
            // The argument holds this picture's change alone, so the union has to be built up
            // inside choice.
            changed.Clear();
            // Blocks are numbered along rows of eight: 9 is column 1, row 1, with its corner at
            // (16, 16).
            for (int b : s.blocks)
                changed.Mark({(b % 8) * 16, (b / 8) * 16, 16, 16});
            EXPECT_EQ(choice.Next(s.known ? &changed : nullptr, s.fits), s.want);
            // Asked after Next, and for the encoder's pictures too: the union that led to the
            // choice must still be there as their hints, and starts anew with the next picture.
            const ChangedBlocks* since = choice.SinceEncoder();
            EXPECT_EQ(since ? since->Count() : -1, s.wantSince);
            // The count can't tell which blocks are in the union, so this picture's own are looked
            // up one by one.
            for (int b : s.blocks) {
                if (since) {
                    EXPECT_TRUE(since->Changed(b % 8, b / 8)) << "block " << b;
                }
            }
        }
    }
}

}  // namespace
}  // namespace orvane
