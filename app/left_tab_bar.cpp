/*
 * Keeps one of four named option controls selected and reports each selection to the window's
 * notifiers. Init must succeed before Select is called, because Select uses the pointers found
 * there without testing them. Clicks and the stored setting both go through Select.
 */
#include "app/left_tab_bar.h"

#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "toolkit/option_ui.h"
#include "toolkit/paint_manager_ui.h"

namespace orvane {

namespace {
constexpr const char* kTabNames[4] = {"desktop_btn", "sound_btn", "camera_btn", "setting_btn"};
}

CLeftTabBar::CLeftTabBar(SettingsStore& store) : store_(store) {
    instance_ = this;
}

CLeftTabBar::~CLeftTabBar() {
    // A later instance may have taken the pointer; it then stays reachable.
    if (instance_ == this)
        instance_ = nullptr;
}

COptionUI* CLeftTabBar::Tab(int index) const {
    return index >= 0 && index < 4 ? tabs_[size_t(index)] : nullptr;
}

bool CLeftTabBar::Init() {
    for (int k = 0; k < 4; ++k) {
        tabs_[size_t(k)] = dynamic_cast<COptionUI*>(
            CPaintManagerUI::FindSubControlByName(this, QString::fromUtf8(kTabNames[k])));
        if (tabs_[size_t(k)] == nullptr)
            return false;
    }
    // A second pass, so that no handler is attached unless all four options exist.
    for (int k = 0; k < 4; ++k) {
        tabs_[size_t(k)]->AddNotifyDelegate([this, k](TNotifyUI& msg) {
            if (msg.sType == notify::kClick)
                Select(k);
        });
    }
    // The first notification therefore carries -1 as the previous tab.
    current_ = -1;
    return Select(int(ReadSetting(store_, settings::LeftTabSel())));
}

bool CLeftTabBar::Select(int index) {
    if (index < 0 || index > 3)
        return false;
    for (int k = 0; k < 4; ++k) {
        tabs_[size_t(k)]->Selected(k == index);
        tabs_[size_t(k)]->SetMouseEnabled(k != index);
    }
    // After tab 1 and then tab 3 the store still holds 1.
    if (index <= 2)
        store_.WriteDword(settings::LeftTabSel().name, uint32_t(index));
    const int previous = current_;
    current_ = index;
    if (GetManager() != nullptr)
        GetManager()->SendNotify(this, notify::kTabSelect, uintptr_t(index), previous);
    return true;
}

}  // namespace orvane
