/*
 * Maps class names from the skins to new control objects by a chain of comparisons, and hands the
 * settings store, or a value read from it, to the controls that need it.
 */
#include "app/control_create.h"

#include "app/check_box_ex.h"
#include "ui/lcd_digit.h"
#include "app/left_tab_bar.h"
#include "app/shell_exe_btn.h"
#include "app/slider_ex.h"
#include "app/title_bar.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "ui/audio_area.h"
#include "ui/camera_area.h"
#include "ui/desktop_area.h"
#include "ui/file_list.h"
#include "ui/file_list_element.h"
#include "ui/record_area.h"
#include "ui/setting_area.h"

namespace orvane {

// Each call makes a new object and keeps no pointer to it, so the caller is responsible for it.
CControlUI* CControlCreate::CreateControl(const QString& className) {
    if (className == u"TitleBar")
        return new CTitleBar;
    if (className == u"LeftTabBar")
        return new CLeftTabBar(store_);
    // The setting is read once, here, and passed as a plain truth value, so a later change in the
    // store does not reach the area through this argument.
    if (className == u"RecordArea")
        return new CRecordArea(ReadSetting(store_, settings::FloatWndAutoHide()) != 0);
    if (className == u"DesktopArea")
        return new CDesktopArea;
    if (className == u"AudioArea")
        return new CAudioArea;
    if (className == u"CameraArea")
        return new CCameraArea;
    if (className == u"SettingArea")
        return new CSettingArea(store_);
    if (className == u"LCDDigit")
        return new CLCDDigit;
    if (className == u"SliderEx")
        return new CSliderEx;
    if (className == u"CheckBoxEx")
        return new CCheckBoxEx;
    if (className == u"FileList")
        return new CFileList;
    if (className == u"FileListElement")
        return new CFileListElement;
    if (className == u"ShellExeBtn")
        return new CShellExeBtn;
    return nullptr;
}

}  // namespace orvane
