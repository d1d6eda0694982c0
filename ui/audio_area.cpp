#include "ui/audio_area.h"

namespace orvane {

CAudioArea::CAudioArea() : CModePanel(RecordMode::Audio) {
    instance_ = this;
}

CAudioArea::~CAudioArea() {
    if (instance_ == this)
        instance_ = nullptr;
}

}  // namespace orvane
