// The camera's format list: which modes it keeps, how it sorts them, and which one a saved
// preference chooses; and the two ways a mode is written down (the 16 saved bytes, WxH@FPS).
#include "camera/camera_format_list.h"

#include <gtest/gtest.h>

#include "camera/camera_mode.h"

namespace orvane {
namespace {

// A mode with its interval given in 100-ns units, as the cases below state them.
CameraFormat Mode(const char* fourcc, int width, int height, uint32_t interval100ns) {
    // Interval and units per second go in as a pair, so 333333 of 10,000,000 is 0.0333333 s, about
    // 30 pictures a second. `fourcc` is indexed up to 3 and needs at least four characters.
    return CameraFormat::Make(FourCc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]), width, height,
                              interval100ns, 10'000'000);
}

// Shows the stored interval rather than a rate, because nearby intervals such as 333333 and 333667
// would look alike once rounded to 30.
std::string Text(const CameraFormat& f) {
    return std::to_string(f.width) + "x" + std::to_string(f.height) + "/" +
           std::to_string(f.interval100ns) + " " + FourCcText(f.fourcc);
}

// Each row takes a fresh list through its whole life: add, sort, choose, free. The rows are
// independent, so a new one can go anywhere in the table.
TEST(CameraFormatList, KeepsSortsAndChooses) {
    struct Case {
        const char* what;
        std::vector<CameraFormat> offered;
        std::vector<std::string> listed;  // after sorting
        // Counts modes refused for their pixel format. A dropped duplicate is not counted: the
        // first row offers three modes, lists two and still expects 0.
        int rejected;
        CameraFormatPreference preference;
        // The members run interval, width, height, unlike the preference's width, height, rate.
        // The pixel format is not part of the choice; nullopt means that nothing was chosen.
        std::optional<ChosenFormat> chosen;
    };
    // The interval is settled before the size. For 25 pictures a second the target is 10,000,000 /
    // 25 = 400000: 333333 lies below it and beats 666666. With only 666666 and 500000 on offer,
    // 500000 wins although its 640x480 is not the wanted 1280x720. Among equal intervals the width
    // decides: for 1000, 1280 is 280 away and 640 is 360 away. For 960 both are 320 away, so the
    // height decides: 480 is 20 from 500, 720 is 220.
    const Case cases[] = {
        {"the same mode in YUYV and MJPEG: the one listed first stays",
         {Mode("YUYV", 1280, 720, 333333), Mode("MJPG", 1280, 720, 333333),
          Mode("MJPG", 1920, 1080, 333333)},
         {"1920x1080/333333 MJPG", "1280x720/333333 YUYV"},
         0,
         {1280, 720, 30},
         ChosenFormat{333333, 1280, 720}},
        {"... whichever format that is",
         {Mode("MJPG", 1280, 720, 333333), Mode("YUYV", 1280, 720, 333333)},
         {"1280x720/333333 MJPG"},
         0,
         {1280, 720, 30},
         ChosenFormat{333333, 1280, 720}},
        {"a camera offering only NV12: everything rejected, nothing to choose",
         {Mode("NV12", 640, 480, 333333), Mode("NV12", 1280, 720, 333333)},
         {},
         2,
         {1280, 720, 30},
         std::nullopt},
        {"other formats are counted, ours kept",
         {Mode("NV12", 640, 480, 333333), Mode("YUYV", 640, 480, 333333),
          Mode("H264", 640, 480, 333333)},
         {"640x480/333333 YUYV"},
         2,
         {640, 480, 30},
         ChosenFormat{333333, 640, 480}},
        {"sorted by width, height, then higher rate first",
         {Mode("YUYV", 640, 480, 333333), Mode("YUYV", 1280, 720, 666666),
          Mode("YUYV", 1280, 720, 333333), Mode("YUYV", 640, 480, 666666)},
         {"1280x720/333333 YUYV", "1280x720/666666 YUYV", "640x480/333333 YUYV",
          "640x480/666666 YUYV"},
         0,
         {640, 480, 15},
         ChosenFormat{666666, 640, 480}},
        {"25 wanted: the closer interval at or below the target wins",
         {Mode("YUYV", 1280, 720, 333333), Mode("YUYV", 1280, 720, 666666)},
         {"1280x720/333333 YUYV", "1280x720/666666 YUYV"},
         0,
         {1280, 720, 25},
         ChosenFormat{333333, 1280, 720}},
        {"25 wanted, only longer intervals: the shortest of them",
         {Mode("MJPG", 1280, 720, 666666), Mode("MJPG", 640, 480, 500000)},
         {"1280x720/666666 MJPG", "640x480/500000 MJPG"},
         0,
         {1280, 720, 25},
         ChosenFormat{500000, 640, 480}},
        {"the closest width wins",
         {Mode("YUYV", 1280, 720, 333333), Mode("YUYV", 640, 480, 333333)},
         {"1280x720/333333 YUYV", "640x480/333333 YUYV"},
         0,
         {1000, 600, 30},
         ChosenFormat{333333, 1280, 720}},
        {"equally close widths: the closest height wins",
         {Mode("YUYV", 1280, 720, 333333), Mode("YUYV", 640, 480, 333333)},
         {"1280x720/333333 YUYV", "640x480/333333 YUYV"},
         0,
         {960, 500, 30},
         ChosenFormat{333333, 640, 480}},
        {"a mode without an interval gives way to any other",
         {Mode("YUYV", 1280, 720, 0), Mode("YUYV", 640, 480, 333333)},
         {"1280x720/0 YUYV", "640x480/333333 YUYV"},
         0,
         {1280, 720, 30},
         ChosenFormat{333333, 640, 480}},
        {"a saved rate of 0 chooses nothing",
         {Mode("YUYV", 1280, 720, 333333)},
         {"1280x720/333333 YUYV"},
         0,
         {1280, 720, 0},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraFormatList list;
        // The order of adding matters: of two modes with equal size and interval, the one added
        // first stays.
        for (const CameraFormat& f : c.offered)
            AddFormat(list, f);
        SortFormats(list);
        std::vector<std::string> listed;
        for (const CameraFormat& f : list.items)
            listed.push_back(Text(f));
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(list.rejected, c.rejected);
        EXPECT_EQ(ChooseFormat(list, c.preference), c.chosen);
        // Freeing must also reset the rejected count, or a list filled again would start from the
        // old number.
        FreeFormats(list);
        EXPECT_TRUE(list.items.empty());
        EXPECT_EQ(list.rejected, 0);
    }
}

TEST(CameraFormatList, SavedPreferenceIsSixteenBytes) {
    const std::array<uint8_t, 16> bytes = EncodeFormatPreference({1280, 720, 30});
    EXPECT_EQ(ParseFormatPreference(bytes), (CameraFormatPreference{1280, 720, 30}));
    // The OR is 0 only if all four bytes are 0, so the three numbers have to fit in the first
    // twelve bytes.
    EXPECT_EQ(bytes[12] | bytes[13] | bytes[14] | bytes[15], 0);
    // A saved value one byte short is refused as a whole rather than read in part.
    EXPECT_FALSE(ParseFormatPreference(std::span(bytes).first(15)));
    const std::vector<uint8_t> longer(17, 0);
    EXPECT_FALSE(ParseFormatPreference(longer));
}

// Either case of the x is accepted. A zero width or rate, a missing part, swapped parts or
// trailing text makes the whole string invalid.
TEST(CameraFormatList, ModeWrittenAsWidthHeightAndRate) {
    struct Case {
        const char* text;
        std::optional<CameraFormatPreference> expected;
    };
    const Case cases[] = {
        {"1280x720@30", CameraFormatPreference{1280, 720, 30}},
        {"640X480@15", CameraFormatPreference{640, 480, 15}},
        {"1280x720", std::nullopt},
        {"0x720@30", std::nullopt},
        {"1280x720@0", std::nullopt},
        {"1280x720@30fps", std::nullopt},
        {"x720@30", std::nullopt},
        {"1280@30x720", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseCameraFormat(c.text), c.expected) << c.text;
    // Here the interval is 1 of 30 units per second, so the rate comes out as exactly 30.
    EXPECT_EQ(CameraFormatText(CameraFormat::Make(kFourCcMjpg, 1280, 720, 1, 30)),
              "1280x720@30 MJPG");
}

// A mode asked for on the command line is offered only when the choice lands on exactly it:
// a near one, or a faster rate that the choice would prefer, does not count.
TEST(CameraFormatList, OffersOnlyTheModeTheChoiceLandsOnExactly) {
    CameraFormatList list;
    for (const CameraFormat& mode :
         {Mode("MJPG", 1280, 720, 333333), Mode("YUYV", 640, 480, 333333),
          Mode("YUYV", 640, 480, 666666), Mode("MJPG", 320, 240, 166667),
          Mode("YUYV", 352, 288, 333667)}) {  // 29.97 pictures a second
        AddFormat(list, mode);
    }
    SortFormats(list);
    struct Case {
        CameraFormatPreference wanted;
        bool offered;
    };
    // The refusals follow from the choice. 1280x720@15 lands on 640x480, the one size with
    // interval 666666. 640x480@25 lands on the 30 mode. 320x240@30 lands on 640x480, since 320x240
    // exists only at 60, and 640x360@30 misses by its height alone.
    const Case cases[] = {
        {{1280, 720, 30}, true}, {{640, 480, 30}, true},    {{640, 480, 15}, true},
        {{320, 240, 60}, true},  {{1920, 1080, 60}, false}, {{1280, 720, 15}, false},
        {{640, 480, 25}, false}, {{640, 360, 30}, false},   {{320, 240, 30}, false},
        {{352, 288, 30}, false},  // 29.97 is not chosen while exact 30 modes exist
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OffersFormat(list, c.wanted), c.offered)
            << c.wanted.width << "x" << c.wanted.height << "@" << c.wanted.fps;
    }
    EXPECT_FALSE(OffersFormat(CameraFormatList{}, {640, 480, 30})) << "a camera naming no modes";
}

}  // namespace
}  // namespace orvane
