// CameraPtr: holds one reference on a CCamera and gives it back when it goes, so that no
// early return forgets a Release.
#pragma once

#include <utility>

#include "camera/camera.h"

namespace orvane {

class CameraPtr {
  public:
    CameraPtr() = default;
    // Takes over a reference the caller holds (from Create, GetCamera …).
    explicit CameraPtr(CCamera* adopted) : camera_(adopted) {}
    CameraPtr(CameraPtr&& other) noexcept : camera_(std::exchange(other.camera_, nullptr)) {}
    CameraPtr& operator=(CameraPtr&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.camera_, nullptr));
        return *this;
    }
    CameraPtr(const CameraPtr&) = delete;
    CameraPtr& operator=(const CameraPtr&) = delete;
    ~CameraPtr() { reset(); }

    CCamera* get() const { return camera_; }
    CCamera* operator->() const { return camera_; }
    CCamera& operator*() const { return *camera_; }
    explicit operator bool() const { return camera_ != nullptr; }

    // Gives up the held reference (if any) and takes over `adopted`.
    void reset(CCamera* adopted = nullptr) {
        if (camera_)
            camera_->Release();
        camera_ = adopted;
    }
    // Hands the reference to the caller.
    CCamera* release() { return std::exchange(camera_, nullptr); }

  private:
    CCamera* camera_ = nullptr;
};

}  // namespace orvane
