#include "engine/sources/screen_history.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// A picture's number is the count of pictures taken, so the rectangle of picture n is told
// apart by its x: n * 10.
ScreenRect ChangeOf(uint64_t n) {
    return {int(n) * 10, 0, 8, 8};
}

std::vector<int> XsOf(const std::vector<ScreenRect>& rects) {
    std::vector<int> xs;
    for (const ScreenRect& r : rects)
        xs.push_back(r.x);
    return xs;
}

// A returning picture learns exactly what changed after it was taken, and nothing is
// answered for a picture whose later changes are no longer all known: then it must be
// copied whole, or it would keep what the screen no longer shows.
TEST(ScreenHistory, AnswersOnlyWhatItStillKnows) {
    ScreenHistory history;
    for (uint64_t n = 1; n <= 40; ++n)
        ASSERT_EQ(history.Taken(ChangeOf(n), n == 1 || n == 20), n);
    ASSERT_EQ(history.Newest(), 40u);

    struct Case {
        uint64_t number;
        bool known;
        std::vector<int> xs;  // of the rectangles added
    } const cases[] = {
        {40, true, {}},     // the newest itself: nothing to bring up to date
        {39, true, {400}},  // one behind
        {36, true, {370, 380, 390, 400}},
        {25, true, {260, 270, 280, 290, 300, 310, 320, 330, 340, 350, 360, 370, 380, 390, 400}},
        {23, false, {}},  // its next change (24) is overwritten by 40 in a history of 16
        {20, false, {}},  // the last whole read, but beyond the depth
        {0, false, {}},   // a picture never numbered (a polled or portal grab)
        {41, false, {}},  // a number not given yet
    };
    for (const Case& c : cases) {
        std::vector<ScreenRect> rects{{1, 1, 1, 1}};  // what the caller had is kept
        EXPECT_EQ(history.ChangedSince(c.number, &rects), c.known) << c.number;
        std::vector<int> expected{1};
        expected.insert(expected.end(), c.xs.begin(), c.xs.end());
        EXPECT_EQ(XsOf(rects), expected) << c.number;
    }
}

// A whole read means the pictures before it are not known to differ only where their
// changes say (the screen was read again from scratch): they are copied whole.
TEST(ScreenHistory, AWholeReadForgetsThePicturesBeforeIt) {
    ScreenHistory history;
    for (uint64_t n = 1; n <= 5; ++n)
        history.Taken(ChangeOf(n), n == 1);
    history.Taken({0, 0, 1920, 1080}, true);  // picture 6
    history.Taken(ChangeOf(7), false);
    std::vector<ScreenRect> rects;
    EXPECT_FALSE(history.ChangedSince(5, &rects));
    EXPECT_TRUE(history.ChangedSince(6, &rects));
    EXPECT_EQ(XsOf(rects), std::vector<int>{70});
}

}  // namespace
}  // namespace orvane
