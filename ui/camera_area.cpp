#include "ui/camera_area.h"

#include "toolkit/paint_manager_ui.h"

namespace orvane {

CCameraArea::CCameraArea() {
    instance_ = this;
}

CCameraArea::~CCameraArea() {
    if (instance_ == this)
        instance_ = nullptr;
}

bool CCameraArea::Init() {
    return CPaintManagerUI::FindSubControlByName(this, QStringLiteral("video_quality_slider")) &&
           CPaintManagerUI::FindSubControlByName(this, QStringLiteral("camera_select_box"));
}

bool CCameraArea::AnyCameraSelected() const {
    return false;
}

}  // namespace orvane
