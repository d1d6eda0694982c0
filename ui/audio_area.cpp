#include "ui/audio_area.h"

#include "toolkit/paint_manager_ui.h"

namespace orvane {

CAudioArea::CAudioArea() {
    instance_ = this;
}

CAudioArea::~CAudioArea() {
    if (instance_ == this)
        instance_ = nullptr;
}

bool CAudioArea::Init() {
    return CPaintManagerUI::FindSubControlByName(this, QStringLiteral("audio_quality_slider")) &&
           CPaintManagerUI::FindSubControlByName(this, QStringLiteral("speaker_select_box")) &&
           CPaintManagerUI::FindSubControlByName(this, QStringLiteral("mic_select_box"));
}

bool CAudioArea::AnyDeviceSelected() const {
    return false;
}

}  // namespace orvane
