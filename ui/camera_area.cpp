#include "ui/camera_area.h"

namespace orvane {

CCameraArea::CCameraArea() : CModePanel(RecordMode::Camera) {
    instance_ = this;
}

CCameraArea::~CCameraArea() {
    if (instance_ == this)
        instance_ = nullptr;
}

}  // namespace orvane
