#include "ui/desktop_area.h"

namespace orvane {

CDesktopArea::CDesktopArea() : CModePanel(RecordMode::Desktop) {
    instance_ = this;
}

CDesktopArea::~CDesktopArea() {
    if (instance_ == this)
        instance_ = nullptr;
}

}  // namespace orvane
