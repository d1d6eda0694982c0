// CCamera on synthetic cameras: finding a camera by name, the bring-up results the camera
// window shows, and the pictures its listeners receive.
#include "camera/camera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "camera/camera_owner.h"
#include "camera/camera_ptr.h"
#include "platform/synthetic_camera.h"
#include "platform/synthetic_picture.h"
#include "tests/support/eventually.h"
#include "tests/support/plug_back.h"

namespace orvane {
namespace {

constexpr const char* kCameras =
    "Desk Cam=YUYV 320x240@30,MJPG 640x480@15;"
    "Twin=YUYV 320x240@30;twin=MJPG 640x360@30;"
    "Old Cam=NV12 640x480@30,NV12 320x240@30";

class Camera : public testing::Test {
  protected:
    void SetUp() override { setenv(kSyntheticCamerasVariable, kCameras, 1); }
    void TearDown() override { unsetenv(kSyntheticCamerasVariable); }
};

TEST_F(Camera, FoundByNameIgnoringCaseAndTheFirstOfTwoWithOneName) {
    CameraPtr desk(CCamera::Create("DESK cam"));
    ASSERT_TRUE(desk);
    EXPECT_EQ(desk->Device()->Name(), "Desk Cam");

    // Both entries of a shared name open the first device of that name.
    for (const char* name : {"Twin", "twin"}) {
        CameraPtr twin(CCamera::Create(name));
        ASSERT_TRUE(twin) << name;
        std::vector<CameraFormat> modes;
        ASSERT_EQ(twin->Device()->Capabilities(&modes), kCameraOk);
        ASSERT_EQ(modes.size(), 1u);
        EXPECT_EQ(modes[0].fourcc, kFourCcYuyv) << name;
    }
    EXPECT_FALSE(CCamera::Create("Nobody"));

    // Chosen by id, each of the two is the one opened.
    const struct {
        const char* node;
        uint32_t fourcc;
    } twins[] = {{"synthetic:1", kFourCcYuyv}, {"synthetic:2", kFourCcMjpg}};
    for (const auto& twin : twins) {
        SCOPED_TRACE(twin.node);
        CameraPtr camera(CCamera::Create("Twin", twin.node));
        ASSERT_TRUE(camera);
        std::vector<CameraFormat> modes;
        ASSERT_EQ(camera->Device()->Capabilities(&modes), kCameraOk);
        ASSERT_EQ(modes.size(), 1u);
        EXPECT_EQ(modes[0].fourcc, twin.fourcc);
    }
    EXPECT_FALSE(CCamera::Create("Desk Cam", "synthetic:1")) << "the id of another camera";
}

TEST_F(Camera, BringUpRunsTheChosenModeOrSaysWhyNot) {
    struct Case {
        const char* name;
        std::optional<CameraFormatPreference> preference;
        int32_t result;
        uint32_t fourcc;
        int width, height, fps;
        size_t listed;
    };
    const Case cases[] = {
        {"Desk Cam", std::nullopt, kCameraOk, kFourCcYuyv, 320, 240, 30, 2},
        {"Desk Cam", CameraFormatPreference{640, 480, 15}, kCameraOk, kFourCcMjpg, 640, 480, 15, 2},
        {"Old Cam", std::nullopt, kCameraFailed, 0, 0, 0, 0, 0},
        {"Nobody", std::nullopt, kCameraFailed, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraOwner owner(c.name);
        owner.formatPreference = c.preference;
        ASSERT_EQ(OpenCamera(owner), c.result);
        EXPECT_EQ(owner.Formats().items.size(), c.listed);
        CameraPtr camera(owner.GetCamera());
        EXPECT_EQ(bool(camera), c.result == kCameraOk);
        if (!camera)
            continue;
        EXPECT_EQ(camera->PixelFormat(), c.fourcc);
        EXPECT_EQ(camera->Width(), c.width);
        EXPECT_EQ(camera->Height(), c.height);
        EXPECT_EQ(camera->Fps(), c.fps);
    }

    // A camera another user holds cannot deliver: the window's "busy" case. Reopening after
    // the holder has gone works.
    CameraOwner holder("Desk Cam");
    ASSERT_EQ(OpenCamera(holder), kCameraOk);
    CameraOwner second("Desk Cam");
    EXPECT_EQ(OpenCamera(second), kCameraCannotCue);
    holder.Close();
    EXPECT_EQ(OpenCamera(second), kCameraOk);
}

// What one listener saw.
struct Seen {
    std::mutex lock;
    std::vector<int64_t> numbers;
    int width = 0, height = 0;
    uint32_t lowerLeft = 0, lowerRight = 0;  // 0xRRGGBB of the last picture
    int gone = 0;                            // how often the camera's device went away
    size_t goneAfter = 0;                    // pictures seen by then

    static void OnGone(void* context) {
        Seen& seen = *static_cast<Seen*>(context);
        std::lock_guard<std::mutex> guard(seen.lock);
        ++seen.gone;
        seen.goneAfter = seen.numbers.size();
    }
    size_t Pictures() {
        std::lock_guard<std::mutex> guard(lock);
        return numbers.size();
    }
    int Gone() {
        std::lock_guard<std::mutex> guard(lock);
        return gone;
    }

    static void OnFrame(void* context, const uint8_t* pixels, const CameraPictureSize& size) {
        Seen& seen = *static_cast<Seen*>(context);
        auto rgb = [&](int x, int y) {
            const uint8_t* p = pixels + (size_t(y) * size.width + x) * 4;
            return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        };
        int64_t number = 0;
        for (int bit = 0; bit < kSyntheticCodeBits; ++bit) {
            const int x = bit * kSyntheticCodeBlock + kSyntheticCodeBlock / 2;
            number = (number << 1) | ((rgb(x, kSyntheticCodeBlock / 2) & 0xFF00) > 0x8000 ? 1 : 0);
        }
        std::lock_guard<std::mutex> guard(seen.lock);
        seen.numbers.push_back(number);
        seen.width = size.width;
        seen.height = size.height;
        seen.lowerLeft = rgb(size.width / 4, size.height * 3 / 4);
        seen.lowerRight = rgb(size.width * 3 / 4, size.height * 3 / 4);
    }
};

bool Reddish(uint32_t rgb) {
    return (rgb >> 16) > 180 && (rgb & 0xFF) < 80;
}
bool Bluish(uint32_t rgb) {
    return (rgb & 0xFF) > 180 && (rgb >> 16) < 80;
}

// Every picture reaches both listeners, top row first; mirrored, the lower half's red and
// blue change sides.
TEST_F(Camera, TwoListenersReceiveEveryPictureMirroredWhenAsked) {
    for (const char* mode : {"YUYV", "MJPEG"}) {
        for (bool mirror : {false, true}) {
            SCOPED_TRACE(std::string(mode) + (mirror ? " mirrored" : ""));
            Seen first, second;
            CameraOwner owner("Desk Cam");
            owner.mirror = mirror;
            owner.frameCallback = Seen::OnFrame;
            owner.frameContext = &first;
            if (std::string(mode) == "MJPEG")
                owner.formatPreference = CameraFormatPreference{640, 480, 15};
            ASSERT_EQ(OpenCamera(owner), kCameraOk);
            CameraPtr camera(owner.GetCamera());
            auto* listener = new FrameListener;
            listener->callback = Seen::OnFrame;
            listener->context = &second;
            camera->AddListener(listener);
            // A few pictures for both listeners, however slowly a loaded machine (or a
            // sanitizer) lets the camera deliver them.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            auto enough = [&] {
                std::scoped_lock guard(first.lock, second.lock);
                return first.numbers.size() > 3 && second.numbers.size() > 1;
            };
            while (!enough() && std::chrono::steady_clock::now() < deadline)
                SleepMs(20);
            camera->Close(false);  // streaming has ended once this returns
            const auto* device = static_cast<SyntheticCamera*>(camera->Device());

            EXPECT_GT(first.numbers.size(), 2u);
            EXPECT_EQ(first.numbers.size(), camera->PicturesDelivered());
            EXPECT_EQ(first.numbers.size(), device->SamplesDelivered());
            // The second listener came a little later; from then on it saw the same pictures.
            ASSERT_FALSE(second.numbers.empty());
            ASSERT_LE(second.numbers.size(), first.numbers.size());
            EXPECT_TRUE(std::equal(second.numbers.begin(), second.numbers.end(),
                                   first.numbers.end() - long(second.numbers.size())));
            EXPECT_EQ(first.width, camera->Width());
            EXPECT_EQ(first.height, camera->Height());
            if (!mirror) {
                for (size_t i = 1; i < first.numbers.size(); ++i)
                    EXPECT_GT(first.numbers[i], first.numbers[i - 1]);
            }
            EXPECT_TRUE(mirror ? Bluish(first.lowerLeft) : Reddish(first.lowerLeft))
                << std::hex << first.lowerLeft;
            EXPECT_TRUE(mirror ? Reddish(first.lowerRight) : Bluish(first.lowerRight))
                << std::hex << first.lowerRight;
        }
    }
}

// A camera unplugged while it runs tells its listeners (also one that takes no pictures) and
// delivers nothing more; it cannot be opened until it is back, and then opens as new.
TEST_F(Camera, AnUnpluggedCameraTellsItsListenersAndOpensAgainOnceBack) {
    const std::string node = "synthetic:0";  // Desk Cam
    const test::PlugBackAtEnd plugBack{node};
    Seen seen, goneOnly;
    CameraOwner owner("Desk Cam");
    owner.frameCallback = Seen::OnFrame;
    owner.goneCallback = Seen::OnGone;
    owner.frameContext = &seen;
    ASSERT_EQ(OpenCamera(owner), kCameraOk);
    CameraPtr camera(owner.GetCamera());
    auto* listener = new FrameListener;
    listener->goneCallback = Seen::OnGone;
    listener->context = &goneOnly;
    camera->AddListener(listener);
    ASSERT_TRUE(test::Eventually([&] { return seen.Pictures() > 3; }));
    EXPECT_FALSE(camera->DeviceGone());

    SetSyntheticCameraPlugged(node, false);
    ASSERT_TRUE(test::Eventually([&] { return seen.Gone() > 0 && goneOnly.Gone() > 0; }));
    EXPECT_TRUE(camera->DeviceGone());
    const uint64_t delivered = camera->PicturesDelivered();
    SleepMs(200);  // several pictures' time, had the camera gone on
    EXPECT_EQ(camera->PicturesDelivered(), delivered);
    {
        std::lock_guard<std::mutex> guard(seen.lock);
        EXPECT_EQ(seen.gone, 1);
        EXPECT_EQ(seen.numbers.size(), seen.goneAfter) << "a picture after the loss";
        EXPECT_EQ(seen.numbers.size(), delivered);
    }
    EXPECT_EQ(goneOnly.Gone(), 1);
    EXPECT_EQ(goneOnly.Pictures(), 0u);
    EXPECT_EQ(OpenCamera(owner), kCameraFailed);

    SetSyntheticCameraPlugged(node, true);
    ASSERT_EQ(OpenCamera(owner), kCameraOk);
    CameraPtr again(owner.GetCamera());
    ASSERT_NE(again.get(), camera.get());
    ASSERT_TRUE(test::Eventually([&] { return again->PicturesDelivered() > 3; }));
    EXPECT_FALSE(again->DeviceGone());
    EXPECT_TRUE(camera->DeviceGone());
    EXPECT_EQ(seen.Gone(), 1);
}

}  // namespace
}  // namespace orvane
