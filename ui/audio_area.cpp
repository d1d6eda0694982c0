/*
 * Registers the panel as the process-wide instance while it lives, and passes volume changes to
 * the record area, if there is one, by device tag.
 */
#include "ui/audio_area.h"

#include "ui/panel_settings.h"
#include "ui/record_area.h"

namespace orvane {

CAudioArea::CAudioArea() : CModePanel(RecordMode::Audio) {
    instance_ = this;
}

CAudioArea::~CAudioArea() {
    if (instance_ == this)
        instance_ = nullptr;
}

void CAudioArea::OnVolumeChanged(const SoundRow& row, int volume) {
    if (CRecordArea* area = CRecordArea::Instance())
        area->SetDeviceVolume(row.tag, volume);
}

}  // namespace orvane
