// What V4L2 devices report, turned into capture modes and controls — checked on the records a
// device would hand out, since no camera is attached here — and the V4L2 device list on
// nodes that are not cameras.
#include "platform/v4l2_records.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/camera_device_list.h"
#include "platform/v4l2_camera.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

// The type says which member of the record's union is valid, so it must match the member filled in
// here.
v4l2_frmsizeenum DiscreteSize(uint32_t w, uint32_t h) {
    v4l2_frmsizeenum r{};
    r.type = V4L2_FRMSIZE_TYPE_DISCRETE;
    r.discrete = {w, h};
    return r;
}

// The type is a parameter because stepwise and continuous ranges both use the stepwise member. Its
// fields run width first, minimum, maximum and step, then the same for height.
v4l2_frmsizeenum SizeRange(uint32_t type, uint32_t minW, uint32_t maxW, uint32_t stepW,
                           uint32_t minH, uint32_t maxH, uint32_t stepH) {
    v4l2_frmsizeenum r{};
    r.type = type;
    r.stepwise = {minW, maxW, stepW, minH, maxH, stepH};
    return r;
}

// An interval is the time per frame in seconds, so 1/30 means 30 frames per second.
v4l2_frmivalenum DiscreteInterval(uint32_t num, uint32_t den) {
    v4l2_frmivalenum r{};
    r.type = V4L2_FRMIVAL_TYPE_DISCRETE;
    r.discrete = {num, den};
    return r;
}

// The minimum is the shortest interval and so the fastest rate. The step of 1/1000 does not filter
// the results: 1/24 is expected from a range starting at 1/30, though it lies on no such step.
v4l2_frmivalenum IntervalRange(v4l2_fract min, v4l2_fract max) {
    v4l2_frmivalenum r{};
    r.type = V4L2_FRMIVAL_TYPE_STEPWISE;
    r.stepwise = {min, max, {1, 1000}};
    return r;
}

TEST(V4l2Records, FrameSizesListedAndFromRanges) {
    struct Case {
        const char* what;
        std::vector<v4l2_frmsizeenum> records;
        std::vector<CameraFrameSize> expected;
    };
    // In the stepwise case 352x288 fits, being 320 + 2 * 16 by 240 + 3 * 16, but 640x360 does not,
    // as 360 - 240 = 120 is no multiple of 16. The continuous case has no such limit and includes
    // it. The largest size leads even when it is not a common one, like 700x500. A size of zero is
    // dropped.
    const Case cases[] = {
        {"listed, device order, repeats once",
         {DiscreteSize(640, 480), DiscreteSize(1280, 720), DiscreteSize(640, 480),
          DiscreteSize(0, 0)},
         {{640, 480}, {1280, 720}}},
        {"stepwise: the largest, then common sizes on the steps",
         {SizeRange(V4L2_FRMSIZE_TYPE_STEPWISE, 320, 1280, 16, 240, 720, 16)},
         {{1280, 720}, {640, 480}, {352, 288}, {320, 240}}},
        {"continuous: every common size inside",
         {SizeRange(V4L2_FRMSIZE_TYPE_CONTINUOUS, 100, 700, 1, 100, 500, 1)},
         {{700, 500}, {640, 480}, {640, 360}, {352, 288}, {320, 240}, {176, 144}, {160, 120}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameSizesFromV4l2(c.records), c.expected) << c.what;
    }
}

TEST(V4l2Records, FrameIntervalsListedAndFromRanges) {
    using I = CameraFrameInterval;
    struct Case {
        const char* what;
        std::vector<v4l2_frmivalenum> records;
        std::vector<I> expected;
    };
    // In the last case 1001/30000 is slightly longer than 1/30, so 1/30 falls outside the range
    // and the device's own fraction leads the list. At the slow end 1/15 is still shorter than
    // 1/12, while 1/10 is too long.
    const Case cases[] = {
        {"listed, device order, repeats and zeros dropped",
         {DiscreteInterval(1, 30), DiscreteInterval(1, 15), DiscreteInterval(1, 30),
          DiscreteInterval(0, 0)},
         {{1, 30}, {1, 15}}},
        {"range: the fastest, then the common rates inside",
         {IntervalRange({1, 30}, {1, 5})},
         {{1, 30}, {1, 25}, {1, 24}, {1, 20}, {1, 15}, {1, 10}, {1, 5}}},
        {"an NTSC rate at the fast end stays exact",
         {IntervalRange({1001, 30000}, {1, 12})},
         {{1001, 30000}, {1, 25}, {1, 24}, {1, 20}, {1, 15}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameIntervalsFromV4l2(c.records), c.expected) << c.what;
    }
    // Intervals are in units of 100 ns and cut, not rounded: 10000000 / 15 = 666666.67 gives
    // 666666. A zero fraction gives 0 rather than dividing by zero.
    EXPECT_EQ(CameraFormat::Make(kFourCcYuyv, 640, 480, 1, 30).interval100ns, 333333);
    EXPECT_EQ(CameraFormat::Make(kFourCcYuyv, 640, 480, 1, 15).interval100ns, 666666);
    EXPECT_EQ(CameraFormat::Make(kFourCcYuyv, 640, 480, 0, 0).interval100ns, 0);
}

TEST(V4l2Records, ControlsForThePropertyDialog) {
    // Builds a control record that differs only in type, flags and name. The name is copied
    // without a terminator; shorter names end in zero only because the record was zeroed first.
    auto query = [](uint32_t type, uint32_t flags, const char* name) {
        v4l2_queryctrl q{};
        q.id = V4L2_CID_BRIGHTNESS;
        q.type = type;
        q.flags = flags;
        q.minimum = -64;
        q.maximum = 64;
        q.step = 2;
        q.default_value = 0;
        std::memcpy(q.name, name, std::min(std::strlen(name), sizeof q.name));
        return q;
    };
    const std::optional<CameraControl> brightness =
        ControlFromV4l2(query(V4L2_CTRL_TYPE_INTEGER, 0, "Brightness"));
    ASSERT_TRUE(brightness);
    EXPECT_EQ(brightness->name, "Brightness");
    EXPECT_EQ(brightness->type, CameraControl::Type::Integer);
    EXPECT_EQ(brightness->minimum, -64);
    EXPECT_EQ(brightness->maximum, 64);
    EXPECT_EQ(brightness->step, 2);

    EXPECT_EQ(ControlFromV4l2(query(V4L2_CTRL_TYPE_MENU, 0, "Power Line Frequency"))->type,
              CameraControl::Type::Menu);
    EXPECT_EQ(ControlFromV4l2(query(V4L2_CTRL_TYPE_BOOLEAN, 0, "White Balance, Auto"))->type,
              CameraControl::Type::Boolean);
    // A name that fills all 32 bytes has no terminating zero.
    EXPECT_EQ(ControlFromV4l2(query(V4L2_CTRL_TYPE_INTEGER, 0, std::string(40, 'n').c_str()))->name,
              std::string(32, 'n'));
    // Disabled controls give no result, and neither do control classes, which are headings for a
    // group and hold no value.
    EXPECT_FALSE(ControlFromV4l2(query(V4L2_CTRL_TYPE_INTEGER, V4L2_CTRL_FLAG_DISABLED, "Gone")));
    EXPECT_FALSE(ControlFromV4l2(query(V4L2_CTRL_TYPE_CTRL_CLASS, 0, "User Controls")));
}

TEST(V4l2Records, VideoNodesInNumberOrder) {
    // Sorted by number, since plain text order would put video10 before video2. Only "video"
    // followed by digits alone counts, so "video" and "videox1" are dropped.
    EXPECT_EQ(SortVideoNodes({"video10", "video2", "media0", "video", "videox1", "video0"}),
              (std::vector<std::string>{"video0", "video2", "video10"}));
}

// Nodes that are no capture devices are not cameras, and opening one says why.
TEST(V4l2Camera, NodesThatAreNoCamerasAreLeftOut) {
    test::TempDir dir;
    // The names look like real nodes, so it is the content that must rule these files out.
    for (const char* name : {"video0", "video1"})
        std::ofstream(dir.Path() / name) << "not a device";
    EXPECT_TRUE(ListV4l2Cameras(dir.Str()).empty());

    // Starts as success, so the checks below show that a failed Open sets it. A file that is no
    // device gives the general failure, while video7, which was never created, gives the code for
    // ENOENT.
    int32_t result = kCameraOk;
    EXPECT_FALSE(V4l2Camera::Open((dir.Path() / "video0").string(), &result));
    EXPECT_EQ(result, kCameraFailed);
    EXPECT_FALSE(V4l2Camera::Open((dir.Path() / "video7").string(), &result));
    EXPECT_EQ(result, CameraErrorResult(ENOENT));
}

}  // namespace
}  // namespace orvane
