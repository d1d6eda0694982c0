#include "ui/mode_panel.h"

#include <QCoreApplication>

#include "settings/settings_store.h"
#include "toolkit/button_ui.h"
#include "toolkit/check_box_ui.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/edit_ui.h"
#include "toolkit/paint_manager_ui.h"
#include "toolkit/slider_ui.h"
#include "ui/panel_settings.h"
#include "ui/pop_list_wnd.h"
#include "ui/record_area.h"

namespace orvane {

namespace {

const QString kMicrophoneIcon = QStringLiteral(
    "normalimage=\"file='microphone.png' source='15,0,30,23' dest='5,2,20,25'\" "
    "disabledimage=\"file='microphone.png' source='0,0,15,23'  dest='5,2,20,25'\"");
const QString kSoundPopupLook =
    QStringLiteral("bordersize=\"1\" bordercolor=\"#FFD1D5DB\" bkcolor=\"#FFFFFFFF\"");

template <typename T>
T* FindAs(CControlUI* parent, const QString& name) {
    return dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(parent, name));
}

}  // namespace

CModePanel::CModePanel(RecordMode mode) : mode_(mode) {}

CModePanel::~CModePanel() {
    ClosePopup();
}

CControlUI* CModePanel::Find(const char* name) const {
    return CPaintManagerUI::FindSubControlByName(const_cast<CModePanel*>(this),
                                                 QString::fromUtf8(name));
}

bool CModePanel::Init(SettingsStore& store, const RecordingDevices& devices,
                      IDialogBuilderCallback* factory) {
    store_ = &store;
    devices_ = &devices;
    factory_ = factory;
    if (const std::optional<DwordRule> video = settings::VideoQuality(mode_)) {
        if (!InitQuality("video_quality_slider", "video_quality_val", *video))
            return false;
    }
    return InitQuality("audio_quality_slider", "audio_quality_val",
                       settings::AudioQuality(mode_)) &&
           InitSoundRows(AudioFlow::Render, devices.speakers) &&
           InitSoundRows(AudioFlow::Capture, devices.microphones) && InitCameras();
}

bool CModePanel::InitQuality(const char* sliderName, const char* valueName, const DwordRule& rule) {
    auto* slider = dynamic_cast<CSliderUI*>(Find(sliderName));
    auto* value = dynamic_cast<CEditUI*>(Find(valueName));
    if (slider == nullptr || value == nullptr)
        return false;
    const int stored = int(ReadSetting(*store_, rule));
    slider->SetMinValue(int(rule.min));
    slider->SetMaxValue(int(rule.max));
    slider->SetValue(stored);
    value->SetText(QString::number(stored));
    slider->AddNotifyDelegate([this, slider, value, name = rule.name](TNotifyUI& msg) {
        if (msg.sType != notify::kValueChanged || msg.pSender != slider)
            return;
        value->SetText(QString::number(slider->GetValue()));
        store_->WriteDword(name, uint32_t(slider->GetValue()));
    });
    qualities_.push_back({slider, value, rule});
    return true;
}

bool CModePanel::InitSoundRows(AudioFlow kind, const std::vector<AudioEndpoint>& devices) {
    const bool speaker = kind == AudioFlow::Render;
    const QString prefix = speaker ? QStringLiteral("speaker_") : QStringLiteral("mic_");
    auto* firstCheck = FindAs<CCheckBoxUI>(this, prefix + QStringLiteral("select_box"));
    auto* firstIcon = FindAs<CButtonUI>(this, prefix + QStringLiteral("icon"));
    auto* firstVolume = FindAs<CSliderUI>(this, prefix + QStringLiteral("vol_slider"));
    auto* firstText = FindAs<CEditUI>(this, prefix + QStringLiteral("vol_value"));
    auto* listButton = FindAs<CButtonUI>(this, prefix + QStringLiteral("list_btn"));
    if (firstCheck == nullptr || firstIcon == nullptr || firstVolume == nullptr ||
        firstText == nullptr || listButton == nullptr)
        return false;
    auto& rows = speaker ? speakers_ : microphones_;
    const int n = int(devices.size());
    if (n == 0) {
        firstCheck->SetCheck(false, false);
        // The empty row keeps the number its field shows, and its thumb stands there too.
        firstVolume->SetValue(firstText->GetText().toInt());
        for (CControlUI* control :
             {static_cast<CControlUI*>(firstCheck), static_cast<CControlUI*>(firstIcon),
              static_cast<CControlUI*>(firstVolume), static_cast<CControlUI*>(firstText)})
            control->SetEnabled(false);
    }
    for (int i = 0; i < n; ++i) {
        auto row = std::make_unique<SoundRow>();
        row->kind = kind;
        row->index = i;
        row->device = &devices[size_t(i)];
        if (i == 0) {
            row->check = firstCheck;
            row->icon = firstIcon;
            row->volume = firstVolume;
            row->volumeText = firstText;
        } else {
            CControlUI* layout = CDialogBuilder::Create(QStringLiteral("audio_list_item.xml"),
                                                        factory_, GetManager());
            if (layout == nullptr)
                return false;
            Own(layout);
            row->rowLayout = layout;
            row->check = FindAs<CCheckBoxUI>(layout, QStringLiteral("select_box"));
            row->icon = FindAs<CButtonUI>(layout, QStringLiteral("icon"));
            row->volume = FindAs<CSliderUI>(layout, QStringLiteral("vol_slider"));
            row->volumeText = FindAs<CEditUI>(layout, QStringLiteral("vol_value"));
            if (row->check == nullptr || row->icon == nullptr || row->volume == nullptr ||
                row->volumeText == nullptr)
                return false;
        }
        row->check->SetText((speaker ? QCoreApplication::translate("CModePanel", "扬声器 %1")
                                     : QCoreApplication::translate("CModePanel", "麦克风 %1"))
                                .arg(i + 1));
        row->check->SetToolTip(QString::fromStdString(row->device->name));
        if (!speaker) {
            row->volume->SetToolTip(
                QCoreApplication::translate("CModePanel", "0至100, 录制该麦克风音量"));
            row->icon->ApplyAttributeList(kMicrophoneIcon);
        }
        row->check->SetCheck(ReadSetting(*store_, SelRule(*row)) != 0, false);
        const int volume = int(ReadSetting(*store_, VolRule(*row)));
        row->volume->SetValue(volume);
        row->volumeText->SetText(QString::number(volume));
        row->check->SetTag(uintptr_t(i));
        row->volume->SetTag(uintptr_t(i));
        SoundRow* r = row.get();
        row->check->AddNotifyDelegate([this, r](TNotifyUI& msg) {
            if (msg.sType == notify::kSelectChanged && msg.pSender == r->check)
                OnRowTick(*r);
        });
        row->volume->AddNotifyDelegate([this, r](TNotifyUI& msg) {
            if (msg.sType == notify::kValueChanged && msg.pSender == r->volume)
                OnRowVolume(*r);
        });
        rows.push_back(std::move(row));
        OnRowTick(*r);
    }
    listButton->SetVisible(n > 1);
    listButton->AddNotifyDelegate([this, listButton, &rows](TNotifyUI& msg) {
        if (msg.sType != notify::kClick || msg.pSender != listButton || rows.size() < 2)
            return;
        std::vector<CControlUI*> extra;
        for (size_t i = 1; i < rows.size(); ++i)
            extra.push_back(rows[i]->rowLayout);
        OpenPopup(listButton, extra, kSoundPopupLook, 6, 16);
    });
    return true;
}

DwordRule CModePanel::SelRule(const SoundRow& row) const {
    return row.kind == AudioFlow::Render ? settings::SpeakerSel(mode_, row.index)
                                         : settings::MicSel(mode_, row.index);
}

DwordRule CModePanel::VolRule(const SoundRow& row) const {
    return row.kind == AudioFlow::Render ? settings::SpeakerVol(mode_, row.index)
                                         : settings::MicVol(mode_, row.index);
}

void CModePanel::OnRowTick(SoundRow& row) {
    const bool ticked = row.check->GetCheck();
    row.icon->SetEnabled(ticked);
    row.volume->SetEnabled(ticked);
    row.volumeText->SetEnabled(ticked);
    store_->WriteDword(SelRule(row).name, ticked ? 1 : 0);
    OnSoundRowTicked();
}

void CModePanel::OnRowVolume(SoundRow& row) {
    const int volume = row.volume->GetValue();
    row.volumeText->SetText(QString::number(volume));
    store_->WriteDword(VolRule(row).name, uint32_t(volume));
    OnVolumeChanged(row, volume);
}

RecordingStreams CModePanel::StreamSettings() const {
    RecordingStreams s = StoredPanelSettings(*store_, mode_, *devices_);
    for (const auto* rows : {&speakers_, &microphones_}) {
        for (const auto& row : *rows) {
            if (row->check->GetCheck()) {
                s.sound.push_back({row->kind, row->device->id,
                                   std::min(row->volume->GetValue(), 100),
                                   SoundRowTag(row->kind, row->index)});
            }
        }
    }
    for (const Quality& q : qualities_) {
        if (q.rule.name == settings::AudioQuality(mode_).name)
            s.audioQuality = q.slider->GetValue();
        else
            s.videoQuality = q.slider->GetValue();
    }
    return s;
}

bool CModePanel::AnyDeviceSelected() const {
    for (const auto* rows : {&speakers_, &microphones_}) {
        for (const auto& row : *rows) {
            if (row->check->GetCheck())
                return true;
        }
    }
    return false;
}

const CModePanel::SoundRow* CModePanel::Row(AudioFlow kind, int index) const {
    const auto& rows = kind == AudioFlow::Render ? speakers_ : microphones_;
    return index >= 0 && index < int(rows.size()) ? rows[size_t(index)].get() : nullptr;
}

CCheckBoxUI* CModePanel::SoundRowCheck(AudioFlow kind, int index) const {
    const SoundRow* row = Row(kind, index);
    return row ? row->check : nullptr;
}

CSliderUI* CModePanel::SoundRowVolume(AudioFlow kind, int index) const {
    const SoundRow* row = Row(kind, index);
    return row ? row->volume : nullptr;
}

void CModePanel::OpenPopup(CButtonUI* anchor, const std::vector<CControlUI*>& rows,
                           const QString& attributes, int extraWidth, int extraHeight) {
    ClosePopup();
    auto popup = std::make_unique<CPopListWnd>();
    if (!popup->Show(anchor, rows, attributes, extraWidth, extraHeight))
        return;
    popup->show();
    popup_ = std::move(popup);
}

void CModePanel::ClosePopup() {
    popup_.reset();
}

void CModePanel::Own(CControlUI* control) {
    // Out of every window until a pop-up list shows it.
    control->SetManager(nullptr, nullptr, false);
    control->hide();
    owned_.emplace_back(control);
}

void CModePanel::SetVisible(bool visible) {
    CVerticalLayoutUI::SetVisible(visible);
    ClosePopup();
}

void CModePanel::SetRecordingLock(bool recording) {
    for (const Quality& q : qualities_) {
        q.slider->SetEnabled(!recording);
        q.value->SetEnabled(!recording);
    }
    for (const auto* rows : {&speakers_, &microphones_}) {
        for (const auto& row : *rows)
            row->check->SetEnabled(!recording);
    }
}

void CModePanel::UpdateStartButton() const {
    CRecordArea* area = CRecordArea::Instance();
    if (area != nullptr && area->State() == 0)
        area->UpdateButtons();
}

}  // namespace orvane
