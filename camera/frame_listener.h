// FrameListener: one consumer of a camera's pictures (the camera window is the one the
// product has). Allocated by whoever registers it with CCamera::AddListener; the camera frees
// it when it is fully closed.
#pragma once

#include <cstdint>

#include "engine/intrusive_list.h"

namespace orvane {

struct CameraPictureSize {
    int width = 0;
    int height = 0;
};

// Called on the camera's streaming thread, with the camera's listener lock held, for every
// picture: BGRA, 4 bytes a pixel, rows of width × 4 bytes, top row first. The picture is valid
// only during the call, so a listener copies what it keeps and returns quickly.
using FrameCallback = void (*)(void* context, const uint8_t* frameBuffer,
                               const CameraPictureSize& size);

// Called on the camera's streaming thread, with the listener lock held, when the camera's
// device went away while streaming (unplugged): no picture follows until it is opened afresh.
using CameraGoneCallback = void (*)(void* context);

struct FrameListener : ListLink {
    FrameCallback callback = nullptr;
    CameraGoneCallback goneCallback = nullptr;  // optional
    void* context = nullptr;
};

}  // namespace orvane
