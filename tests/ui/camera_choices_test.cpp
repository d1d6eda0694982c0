// How the video panels' camera choices follow a new camera list: which old choice each
// camera takes over, and where a chosen camera that went is kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/camera_choices.h"

namespace orvane {
namespace {

// Runs FollowCameraList over a table of old choices and new camera lists and compares the choices
// that result. Listed makes an entry of the new list from a name and a node, leaving its third
// member empty. The cases cover cameras that stay, go, return on another node or are new, with and
// without being chosen.
CameraDeviceInfo Listed(const char* name, const char* node) {
    return {name, node, std::nullopt};
}

TEST(CameraChoices, FollowTheirCamerasAndKeepAChosenOneThatWent) {
    const CameraChoice a{"Cam", "/dev/video0", true};
    const CameraChoice b{"Cam", "/dev/video2", true};  // the same model twice
    const CameraChoice c{"Other", "/dev/video4", true};
    const struct Case {
        const char* name;
        std::vector<CameraChoice> old;
        // Runs parallel to old: chosen[i] belongs to old[i]. It decides whether a camera that went
        // is kept as not connected or dropped.
        std::vector<bool> chosen;
        std::vector<CameraDeviceInfo> listed;
        std::vector<CameraChoice> choices;
        // For every resulting choice, the index of the old one it continues, or -1 for a new
        // camera. When the first of two "Cam" entries goes, the result is {1, 2}: the remaining
        // one matches by its node and does not inherit the state of index 0. When "Other" returns
        // on /dev/video6, no node matches, so the name links it to old index 0.
        std::vector<int> from;
    } cases[] = {
        {"the first list", {}, {}, {Listed("Cam", "/dev/video0")}, {a}, {-1}},
        {"one of two of a name goes: the other keeps its own choice", {a, b, c},
         {false, true, false},
         {Listed("Cam", "/dev/video2"), Listed("Other", "/dev/video4")}, {b, c}, {1, 2}},
        {"a chosen camera goes: kept in its place, not connected", {a, b, c},
         {false, false, true}, {Listed("Cam", "/dev/video0"), Listed("Cam", "/dev/video2")},
         {a, b, {"Other", "/dev/video4", false}}, {0, 1, 2}},
        {"a chosen first camera goes", {a, c}, {true, false},
         {Listed("Other", "/dev/video4")}, {{"Cam", "/dev/video0", false}, c}, {0, 1}},
        {"it comes back on another node", {{"Other", "/dev/video4", false}, a}, {true, false},
         {Listed("Cam", "/dev/video0"), Listed("Other", "/dev/video6")},
         {a, {"Other", "/dev/video6", true}}, {1, 0}},
        {"an unchosen camera that went is dropped", {a, {"Other", "/dev/video4", false}},
         {true, false}, {Listed("Cam", "/dev/video0")}, {a}, {0}},
        {"a new camera before the others", {c}, {true},
         {Listed("Cam", "/dev/video0"), Listed("Other", "/dev/video4")}, {a, c}, {-1, 0}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const CameraChoices next = FollowCameraList(t.old, t.chosen, t.listed);
        EXPECT_EQ(next.choices, t.choices);
        EXPECT_EQ(next.from, t.from);
    }
}

}  // namespace
}  // namespace orvane
