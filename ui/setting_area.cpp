/*
 * Binds the controls of a settings page, looked up by name, to a settings store and to callbacks
 * of the host. Init keeps a fixed order: find the controls, fill them, then attach the handlers,
 * so filling the page does not run them. After that a change notification ends in OnOptionChanged,
 * which stores the value or passes it to the host. The getters read the controls, not the store.
 */
#include "ui/setting_area.h"

#include <QCoreApplication>
#include <QFileDialog>

#include "settings/output_dir.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "toolkit/button_ui.h"
#include "toolkit/check_box_ui.h"
#include "toolkit/combo_ui.h"
#include "toolkit/edit_ui.h"
#include "toolkit/paint_manager_ui.h"
#include "ui/file_list.h"
#include "ui/record_area.h"

namespace orvane {

namespace {

template <typename T>
T* FindAs(CControlUI* page, const char* name) {
    // A missing control and one of another type both come back as null, so FindControls needs just
    // one null test for each.
    return dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(page, QString::fromUtf8(name)));
}

// The options stored as 0 or 1 under their control's own name.
bool IsPlainCheck(const QString& name) {
    // The control's name is also the key OnOptionChanged writes, so a new box of this kind must be
    // added here as well as to the list in AttachHandlers.
    return name == u"record_mouse" || name == u"start_begin_record" || name == u"record_hide_wnd" ||
           name == u"hide_desk_area_wnd" || name == u"count_down" ||
           name == u"constant_frame_rate" || name == u"separate_sound_tracks";
}

}  // namespace

CSettingArea::CSettingArea(SettingsStore& store) : store_(store) {
    instance_ = this;
}

CSettingArea::~CSettingArea() {
    // A page built later has already taken over the pointer and must stay reachable when an older
    // one is destroyed.
    if (instance_ == this)
        instance_ = nullptr;
}

bool CSettingArea::FindControls() {
    outputDir_ = FindAs<CEditUI>(this, "output_dir");
    browse_ = FindAs<CButtonUI>(this, "browse_btn");
    frames_ = FindAs<CComboUI>(this, "desktop_frames");
    recordMouse_ = FindAs<CCheckBoxUI>(this, "record_mouse");
    constantFrameRate_ = FindAs<CCheckBoxUI>(this, "constant_frame_rate");
    bootStart_ = FindAs<CCheckBoxUI>(this, "boot_start_program");
    startBeginRecord_ = FindAs<CCheckBoxUI>(this, "start_begin_record");
    countDown_ = FindAs<CCheckBoxUI>(this, "count_down");
    countDownVal_ = FindAs<CComboUI>(this, "count_down_val");
    recordHideWnd_ = FindAs<CCheckBoxUI>(this, "record_hide_wnd");
    hideDeskAreaWnd_ = FindAs<CCheckBoxUI>(this, "hide_desk_area_wnd");
    separateTracks_ = FindAs<CCheckBoxUI>(this, "separate_sound_tracks");
    closeToExit_ = FindAs<COptionUI>(this, "close_to_exit");
    closeToHide_ = FindAs<COptionUI>(this, "close_to_hide");
    // Loading and the handlers use these pointers untested, so one missing control has to fail
    // Init.
    return outputDir_ && browse_ && frames_ && recordMouse_ && constantFrameRate_ && bootStart_ &&
           startBeginRecord_ && countDown_ && countDownVal_ && recordHideWnd_ && hideDeskAreaWnd_ &&
           separateTracks_ && closeToExit_ && closeToHide_ && hotKeyEditor_.Find(this);
}

bool CSettingArea::Init(SettingAreaHost host) {
    host_ = std::move(host);
    // UpdateCloseTooltip uses the close button without a test, so a host without one is refused
    // here. The first failure ends Init before options are loaded or handlers attached.
    if (host_.closeButton == nullptr || !FindControls() || !LoadOutputDir())
        return false;
    LoadOptions();
    hotKeyEditor_.Load(store_, host_.hotKeys);
    AttachHandlers();
    return true;
}

bool CSettingArea::LoadOutputDir() {
    // The stored folder, or the default one made anew (and stored) when the stored one is
    // not a folder any more.
    const std::optional<std::string> folder = PrepareOutputDir(store_);
    if (!folder)
        return false;
    outputDir_->SetText(QString::fromStdString(*folder));
    return true;
}

void CSettingArea::LoadOptions() {
    // The stored rate is matched against the item texts read as numbers. With items 15, 30 and 60,
    // a stored 30 selects index 1; a stored 25 matches none, leaves -1 and falls back to index 0.
    const uint32_t fps = settings::ReadDesktopFrames(store_);
    int framesItem = -1;
    for (int i = 0; i < frames_->GetCount() && framesItem < 0; ++i) {
        if (frames_->GetItemAt(i)->GetText().toUInt() == fps)
            framesItem = i;
    }
    frames_->SelectItem(std::max(framesItem, 0), false);
    recordMouse_->SetCheck(ReadSetting(store_, settings::RecordMouse()) != 0, false);
    constantFrameRate_->SetCheck(ReadSetting(store_, settings::ConstantFrameRate()) != 0, false);
    // The entry is read, never written, until the user changes the box.
    bootStart_->SetCheck(host_.startsWithSystem && host_.startsWithSystem(), false);
    startBeginRecord_->SetCheck(ReadSetting(store_, settings::StartBeginRecord()) != 0, false);
    countDown_->SetCheck(ReadSetting(store_, settings::CountDown()) != 0, false);
    // Stored seconds count from 1 and items from 0: a stored 3 selects index 2.
    countDownVal_->SelectItem(int(ReadSetting(store_, settings::CountDownVal())) - 1, false);
    // As if the box had changed: the value shown is written (a missing or bad one becomes
    // the default on disk too) and the combo follows the box.
    OnOptionChanged(countDown_);
    recordHideWnd_->SetCheck(ReadSetting(store_, settings::RecordHideWnd()) != 0, false);
    (ReadSetting(store_, settings::CloseTo()) == 1 ? closeToExit_ : closeToHide_)
        ->Selected(true, false);
    // Reads closeToHide_, so it has to come after the selection above, where a stored 1 means exit
    // and other values mean hide.
    UpdateCloseTooltip();
    hideDeskAreaWnd_->SetCheck(ReadSetting(store_, settings::HideDeskAreaWnd()) != 0, false);
    separateTracks_->SetCheck(ReadSetting(store_, settings::SeparateSoundTracks()) != 0, false);
}

void CSettingArea::AttachHandlers() {
    browse_->AddNotifyDelegate([this](TNotifyUI& msg) {
        if (msg.sType == notify::kClick)
            ChooseOutputDir();
    });
    for (CControlUI* control :
         {static_cast<CControlUI*>(frames_), static_cast<CControlUI*>(recordMouse_),
          static_cast<CControlUI*>(constantFrameRate_),
          static_cast<CControlUI*>(bootStart_), static_cast<CControlUI*>(startBeginRecord_),
          static_cast<CControlUI*>(countDown_), static_cast<CControlUI*>(countDownVal_),
          static_cast<CControlUI*>(recordHideWnd_), static_cast<CControlUI*>(hideDeskAreaWnd_),
          static_cast<CControlUI*>(separateTracks_),
          static_cast<CControlUI*>(closeToExit_), static_cast<CControlUI*>(closeToHide_)}) {
        // The control is captured by value because the loop variable is gone by the time the
        // delegate runs.
        control->AddNotifyDelegate([this, control](TNotifyUI& msg) {
            if (msg.pSender == control &&
                (msg.sType == notify::kSelectChanged || msg.sType == notify::kItemSelect))
                OnOptionChanged(control);
        });
    }
    hotKeyEditor_.Attach([](int) {
        // The buttons' tooltips name their hot keys.
        if (CRecordArea* area = CRecordArea::Instance())
            area->UpdateHotKeyTips();
    });
}

void CSettingArea::HotKeysChanged() {
    // The editor is refreshed first because HotKeyText takes its text from it.
    hotKeyEditor_.Refresh();
    if (CRecordArea* area = CRecordArea::Instance())
        area->UpdateHotKeyTips();
}

void CSettingArea::OnOptionChanged(CControlUI* sender) {
    // Plain boxes are recognised by name and share one write; the other controls are compared by
    // pointer. LoadOptions also calls this directly for countDown_, before any handler is
    // attached.
    if (auto* check = dynamic_cast<CCheckBoxUI*>(sender); check && IsPlainCheck(check->GetName())) {
        store_.WriteDword(check->GetName().toStdString(), check->GetCheck() ? 1 : 0);
        if (check == countDown_)
            UpdateCountDownCombo();
    } else if (sender == bootStart_) {
        if (host_.setStartWithSystem)
            host_.setStartWithSystem(bootStart_->GetCheck());
    } else if (sender == closeToExit_ || sender == closeToHide_) {
        // Both options share one key, and the value comes from closeToExit_ whichever of them sent
        // the notification.
        store_.WriteDword(settings::CloseTo().name, closeToExit_->IsSelected() ? 1 : 0);
        UpdateCloseTooltip();
    } else if (sender == frames_) {
        if (const uint32_t fps = frames_->GetSelectedText().toUInt(); fps != 0)
            store_.WriteDword(settings::kDesktopFrames, fps);
    } else if (sender == countDownVal_) {
        // Index 2 is stored as 3. An index outside 0 to 4, such as -1 for no selection, leaves the
        // stored value alone.
        const int index = countDownVal_->GetCurSel();
        if (index >= 0 && index <= 4)
            store_.WriteDword(settings::CountDownVal().name, uint32_t(index + 1));
    }
}

void CSettingArea::UpdateCountDownCombo() {
    countDownVal_->SetEnabled(countDown_->GetCheck());
}

void CSettingArea::ChooseOutputDir() {
    QString folder;
    if (host_.chooseFolder) {
        folder = host_.chooseFolder(OutputDir());
    } else {
        QWidget* owner = GetManager() ? GetManager()->GetPaintWindow() : nullptr;
        folder = QFileDialog::getExistingDirectory(
            owner, QCoreApplication::translate("CSettingArea", "选择录制文件存储目录"),
            OutputDir());
    }
    // Empty means the user cancelled, and the current folder stays.
    if (!folder.isEmpty())
        UseOutputDir(folder);
}

// The edit is updated along with the store because OutputDir answers from its text; the file list
// follows only if one exists.
void CSettingArea::UseOutputDir(const QString& folder) {
    store_.WriteString(settings::kOutputDir, folder.toStdString());
    outputDir_->SetText(folder);
    if (CFileList* list = CFileList::Instance())
        list->SetFolder(folder);
}

int CSettingArea::CountDownSeconds() const {
    // Before Init has found the controls the answer is 0, as with the box off. With the box
    // ticked, index 2 gives 3 seconds.
    if (countDown_ == nullptr || !countDown_->GetCheck())
        return 0;
    return countDownVal_->GetCurSel() + 1;
}

bool CSettingArea::HideFloatWhileRecording() const {
    return recordHideWnd_ != nullptr && recordHideWnd_->GetCheck();
}

bool CSettingArea::HideRegionWhileRecording() const {
    return hideDeskAreaWnd_ != nullptr && hideDeskAreaWnd_->GetCheck();
}

bool CSettingArea::CloseToHide() const {
    return closeToHide_ != nullptr && closeToHide_->IsSelected();
}

QString CSettingArea::OutputDir() const {
    return outputDir_ != nullptr ? outputDir_->GetText() : QString();
}

void CSettingArea::UpdateCloseTooltip() {
    host_.closeButton->SetToolTip(CloseToHide()
                                      ? QCoreApplication::translate("CSettingArea", "隐藏主窗口")
                                      : QCoreApplication::translate("CSettingArea", "退出程序"));
}

}  // namespace orvane
