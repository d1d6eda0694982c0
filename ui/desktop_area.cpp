#include "ui/desktop_area.h"

#include "toolkit/paint_manager_ui.h"

namespace orvane {

CDesktopArea::CDesktopArea() {
    instance_ = this;
}

CDesktopArea::~CDesktopArea() {
    if (instance_ == this)
        instance_ = nullptr;
}

bool CDesktopArea::Init() {
    return CPaintManagerUI::FindSubControlByName(this, QStringLiteral("video_quality_slider")) &&
           CPaintManagerUI::FindSubControlByName(this, QStringLiteral("speaker_select_box")) &&
           CPaintManagerUI::FindSubControlByName(this, QStringLiteral("camera_select_box"));
}

}  // namespace orvane
