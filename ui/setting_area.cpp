#include "ui/setting_area.h"

#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "toolkit/edit_ui.h"
#include "toolkit/option_ui.h"
#include "toolkit/paint_manager_ui.h"

namespace orvane {

CSettingArea::CSettingArea(SettingsStore& store) : store_(store) {
    instance_ = this;
}

CSettingArea::~CSettingArea() {
    if (instance_ == this)
        instance_ = nullptr;
}

bool CSettingArea::Init(CControlUI* closeButton) {
    closeToExit_ = dynamic_cast<COptionUI*>(
        CPaintManagerUI::FindSubControlByName(this, QStringLiteral("close_to_exit")));
    closeToHide_ = dynamic_cast<COptionUI*>(
        CPaintManagerUI::FindSubControlByName(this, QStringLiteral("close_to_hide")));
    if (closeToExit_ == nullptr || closeToHide_ == nullptr || closeButton == nullptr)
        return false;
    closeButton_ = closeButton;
    const bool exit = ReadSetting(store_, settings::CloseTo()) == 1;
    (exit ? closeToExit_ : closeToHide_)->Selected(true, false);
    UpdateCloseTooltip();
    auto onClose = [this](TNotifyUI& msg) {
        if (msg.sType != notify::kSelectChanged)
            return;
        store_.WriteDword(settings::CloseTo().name, closeToExit_->IsSelected() ? 1 : 0);
        UpdateCloseTooltip();
    };
    closeToExit_->AddNotifyDelegate(onClose);
    closeToHide_->AddNotifyDelegate(onClose);
    return true;
}

bool CSettingArea::CloseToHide() const {
    return closeToHide_ != nullptr && closeToHide_->IsSelected();
}

QString CSettingArea::OutputDir() const {
    auto* edit = dynamic_cast<CEditUI*>(CPaintManagerUI::FindSubControlByName(
        const_cast<CSettingArea*>(this), QStringLiteral("output_dir")));
    return edit != nullptr ? edit->GetText() : QString();
}

void CSettingArea::UpdateCloseTooltip() {
    closeButton_->SetToolTip(CloseToHide() ? QStringLiteral("隐藏主窗口")
                                           : QStringLiteral("退出程序"));
}

}  // namespace orvane
