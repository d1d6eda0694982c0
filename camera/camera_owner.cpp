/*
 * Keeps one camera in a lock-guarded slot and replaces it with a newly opened one. The slot owns
 * one reference, and its pointer changes hands only in Swap. OpenCamera builds the new camera
 * fully before it touches the slot, so a failure up to that point leaves the old camera and its
 * format list as they were.
 */
#include "camera/camera_owner.h"

#include "camera/camera.h"

namespace orvane {

CameraOwner::~CameraOwner() {
    Close();
}

CCamera* CameraOwner::GetCamera() {
    ExclusiveLockGuard guard(cameraLock_);
    // The reference is added under the lock; otherwise another thread could swap out and release
    // the camera between the read and AddRef.
    if (camera_)
        camera_->AddRef();
    return camera_;
}

CCamera* CameraOwner::TakeCamera() {
    return Swap(nullptr);
}

CCamera* CameraOwner::Swap(CCamera* camera) {
    ExclusiveLockGuard guard(cameraLock_);
    std::swap(camera, camera_);
    return camera;
}

void CameraOwner::Close() {
    if (CCamera* camera = TakeCamera()) {
        camera->Close(true);
        camera->Release();
    }
    FreeFormats(formats_);
}

int32_t OpenCamera(CameraOwner& owner) {
    CCamera* camera = CCamera::Create(owner.deviceName, owner.deviceNode);
    if (!camera)
        return kCameraFailed;
    auto cleanUp = [camera] {
        camera->Close(true);
        camera->Release();
        return kCameraFailed;
    };

    std::vector<CameraFormat> modes;
    if (camera->Device()->Capabilities(&modes) != kCameraOk)
        return cleanUp();
    CameraFormatList list;
    for (const CameraFormat& mode : modes)
        AddFormat(list, mode);
    // Only modes we cannot run: nothing to show. A camera that names no modes at all still
    // runs in its current one.
    if (list.rejected > 0 && list.items.empty())
        return cleanUp();
    SortFormats(list);
    if (owner.formatPreference)
        SelectFormat(*camera, list, *owner.formatPreference);
    if (!camera->BuildGraph())
        return cleanUp();

    // Between this swap and the one that puts the new camera in, GetCamera returns null.
    if (CCamera* old = owner.Swap(nullptr)) {
        old->Close(true);
        old->Release();
    }
    FreeFormats(owner.formats_);
    owner.formats_ = std::move(list);
    camera->SetMirror(owner.mirror);
    owner.Swap(camera);

    // Registered before Start, so that the first picture already reaches the callback.
    if (owner.frameCallback || owner.goneCallback) {
        auto* listener = new FrameListener;
        listener->callback = owner.frameCallback;
        listener->goneCallback = owner.goneCallback;
        listener->context = owner.frameContext;
        camera->AddListener(listener);
    }
    return camera->Start();
}

}  // namespace orvane
