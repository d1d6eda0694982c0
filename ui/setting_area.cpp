#include "ui/setting_area.h"

#include "settings/output_dir.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "toolkit/edit_ui.h"
#include "toolkit/option_ui.h"
#include "toolkit/paint_manager_ui.h"
#include "ui/hot_key_text.h"

namespace orvane {

CSettingArea::CSettingArea(SettingsStore& store) : store_(store) {
    instance_ = this;
}

CSettingArea::~CSettingArea() {
    if (instance_ == this)
        instance_ = nullptr;
}

bool CSettingArea::Init(CControlUI* closeButton, IHotKeyRegistrar* hotKeys) {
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
    if (hotKeys != nullptr)
        RegisterHotKeys(*hotKeys);
    // The stored folder, or the default one made anew; new recordings and the files list
    // read it from the field.
    if (auto* edit = dynamic_cast<CEditUI*>(
            CPaintManagerUI::FindSubControlByName(this, QStringLiteral("output_dir")))) {
        edit->SetText(QString::fromStdString(PrepareOutputDir(store_).value_or(std::string())));
    }
    return true;
}

void CSettingArea::RegisterHotKeys(IHotKeyRegistrar& hotKeys) {
    for (uint32_t i = 0; i < hotKeys_.size(); ++i) {
        const uint32_t id = settings::kFirstHotKeyId + i;
        HotKeySlot& slot = hotKeys_[i];
        slot.value = settings::ReadHotKey(store_, id);
        slot.registered =
            HotKeyKeyName(slot.value >> 24) != nullptr && hotKeys.RegisterHotKey(id, slot.value);
    }
}

int CSettingArea::CountDownSeconds() const {
    if (ReadSetting(store_, settings::CountDown()) == 0)
        return 0;
    return int(ReadSetting(store_, settings::CountDownVal()));
}

bool CSettingArea::HideFloatWhileRecording() const {
    return ReadSetting(store_, settings::RecordHideWnd()) != 0;
}

bool CSettingArea::HideRegionWhileRecording() const {
    return ReadSetting(store_, settings::HideDeskAreaWnd()) != 0;
}

QString CSettingArea::HotKeyText(int action) const {
    if (action < 0 || action >= int(hotKeys_.size()) || !hotKeys_[size_t(action)].registered)
        return QString();
    return HotKeyDescription(hotKeys_[size_t(action)].value);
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
