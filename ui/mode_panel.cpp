/*
 * Drives one recording mode's panel: quality sliders, speaker and microphone rows, and the pop-up
 * that holds the rows beyond the first. Init comes before the other calls that use settings or
 * devices, because it sets the store and device pointers and creates the two row lists. Device
 * changes run from the device lists through each kind's SoundRowList into ShowSoundRows, which
 * matches the controls to it; a tick or a volume runs the other way, from the control into the
 * list and then the store. StreamSettings reads the result for a recording. Layouts of added rows
 * are held in owned_ and lent to the pop-up, so it is closed before rows are added or removed.
 */
#include "ui/mode_panel.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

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
// A ticked device that is not connected: the colour a hidden camera window's choice has.
const QColor kNotConnectedText(0xFFD00000);
const QString kSoundPopupLook =
    QStringLiteral("bordersize=\"1\" bordercolor=\"#FFD1D5DB\" bkcolor=\"#FFFFFFFF\"");

// Null both when no control has the name and when the one found is of another type, so callers
// test once for either.
template <typename T>
T* FindAs(CControlUI* parent, const QString& name) {
    return dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(parent, name));
}

}  // namespace

CModePanel::CModePanel(RecordMode mode) : mode_(mode) {}

CModePanel::~CModePanel() {
    // The pop-up goes first, while the row layouts it shows are still held in owned_.
    ClosePopup();
}

// The lookup takes a non-const parent, hence the cast. As with FindAs, the caller still has to
// check the type.
CControlUI* CModePanel::Find(const char* name) const {
    return CPaintManagerUI::FindSubControlByName(const_cast<CModePanel*>(this),
                                                 QString::fromUtf8(name));
}

// Stops with false at the first part that fails. Store and devices are kept as pointers, so both
// must outlive the panel. A mode without a video quality rule skips that slider and needs no such
// controls.
bool CModePanel::Init(SettingsStore& store, const RecordingDevices& devices,
                      IDialogBuilderCallback* factory) {
    store_ = &store;
    devices_ = &devices;
    factory_ = factory;
    if (const std::optional<DwordRule> video = settings::VideoQuality(mode_)) {
        if (!InitQuality("video_quality_slider", "video_quality_val", *video))
            return false;
    }
    // Set before InitSoundRows, which picks the control names and the device list by kind.
    speakers_.kind = AudioFlow::Render;
    microphones_.kind = AudioFlow::Capture;
    return InitQuality("audio_quality_slider", "audio_quality_val",
                       settings::AudioQuality(mode_)) &&
           InitSoundRows(speakers_) && InitSoundRows(microphones_) && InitCameras();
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
    // Attached after the stored value is shown, so loading the panel does not write the setting
    // back; from here on each change of the slider goes to its text field and the store.
    slider->AddNotifyDelegate([this, slider, value, name = rule.name](TNotifyUI& msg) {
        if (msg.sType != notify::kValueChanged || msg.pSender != slider)
            return;
        value->SetText(QString::number(slider->GetValue()));
        store_->WriteDword(name, uint32_t(slider->GetValue()));
    });
    qualities_.push_back({slider, value, rule});
    return true;
}

// Builds the first row from controls that belong to the page itself, so it has no rowLayout;
// ShowSoundRows adds the others from a layout file.
bool CModePanel::InitSoundRows(SoundRows& kind) {
    const QString prefix =
        kind.kind == AudioFlow::Render ? QStringLiteral("speaker_") : QStringLiteral("mic_");
    auto first = std::make_unique<SoundRow>();
    first->kind = kind.kind;
    first->check = FindAs<CCheckBoxUI>(this, prefix + QStringLiteral("select_box"));
    first->icon = FindAs<CButtonUI>(this, prefix + QStringLiteral("icon"));
    first->volume = FindAs<CSliderUI>(this, prefix + QStringLiteral("vol_slider"));
    first->volumeText = FindAs<CEditUI>(this, prefix + QStringLiteral("vol_value"));
    kind.listButton = FindAs<CButtonUI>(this, prefix + QStringLiteral("list_btn"));
    if (first->check == nullptr || first->icon == nullptr || first->volume == nullptr ||
        first->volumeText == nullptr || kind.listButton == nullptr)
        return false;
    // Taken from the layout before any row is recoloured, so that a row shown red for a missing
    // device can get its normal colour back. The kind initialised first supplies it for both.
    if (!normalText_.isValid())
        normalText_ = first->check->GetColor(QStringLiteral("textcolor"));
    kind.rows.push_back(std::move(first));
    // Holds `kind` by reference, which works because Init passes the panel's own members, not
    // temporaries.
    kind.listButton->AddNotifyDelegate([this, &kind](TNotifyUI& msg) {
        if (msg.sType == notify::kClick && msg.pSender == kind.listButton)
            OpenSoundPopup(kind);
    });
    kind.list = std::make_unique<SoundRowList>(*store_, mode_, kind.kind);
    kind.list->Update(kind.kind == AudioFlow::Render ? devices_->speakers : devices_->microphones);
    // The rows are stored with their devices from now on.
    kind.list->Store(*store_);
    ShowSoundRows(kind);
    return std::all_of(kind.rows.begin(), kind.rows.end(), [](const auto& r) {
        return r->check != nullptr && r->icon != nullptr && r->volume != nullptr &&
               r->volumeText != nullptr;
    });
}

// Rows are stored and shown again only for a kind whose list reports a change; the start button is
// brought up to date in either case.
void CModePanel::SoundDevicesChanged() {
    for (SoundRows* kind : {&speakers_, &microphones_}) {
        if (kind->list->Update(kind->kind == AudioFlow::Render ? devices_->speakers
                                                               : devices_->microphones)) {
            kind->list->Store(*store_);
            ShowSoundRows(*kind);
        }
    }
    UpdateStartButton();
}

// Returns a row that kind.rows owns, or null with nothing left behind when the layout or one of
// its controls is missing.
CModePanel::SoundRow* CModePanel::AddSoundRow(SoundRows& kind) {
    CControlUI* layout =
        CDialogBuilder::Create(QStringLiteral("audio_list_item.xml"), factory_, GetManager());
    if (layout == nullptr)
        return nullptr;
    Own(layout);
    auto row = std::make_unique<SoundRow>();
    row->kind = kind.kind;
    // The row's position in kind.rows, also its index into the list. It stays right because rows
    // are added and removed only at the end.
    row->index = int(kind.rows.size());
    row->rowLayout = layout;
    row->check = FindAs<CCheckBoxUI>(layout, QStringLiteral("select_box"));
    row->icon = FindAs<CButtonUI>(layout, QStringLiteral("icon"));
    row->volume = FindAs<CSliderUI>(layout, QStringLiteral("vol_slider"));
    row->volumeText = FindAs<CEditUI>(layout, QStringLiteral("vol_value"));
    if (row->check == nullptr || row->icon == nullptr || row->volume == nullptr ||
        row->volumeText == nullptr) {
        Disown(layout);
        return nullptr;
    }
    // Extra rows of both kinds come from the same layout file; microphones get their own tooltip
    // and icon here.
    if (kind.kind == AudioFlow::Capture) {
        row->volume->SetToolTip(
            QCoreApplication::translate("CModePanel", "0至100, 录制该麦克风音量"));
        row->icon->ApplyAttributeList(kMicrophoneIcon);
    }
    kind.rows.push_back(std::move(row));
    return kind.rows.back().get();
}

// Makes the number of rows fit the list, then refreshes the rows that differ. With three rows in
// use and the pop-up open, losing one device closes it, drops the last row, moves the remaining
// devices up and opens it again; losing two leaves it closed, as one row needs no pop-up.
void CModePanel::ShowSoundRows(SoundRows& kind) {
    const std::vector<SoundDeviceRow>& devices = kind.list->Rows();
    // At least one, so no devices still gives one row, shown empty. This also keeps the loop below
    // from removing the first row, which belongs to the page.
    const size_t wanted = std::max<size_t>(devices.size(), 1);
    // Rows come and go only while no pop-up list holds them.
    const bool reopen = soundPopup_ == kind.kind && wanted != kind.rows.size();
    if (reopen)
        ClosePopup();
    // The layout is let go before its row, because the handlers on its controls hold a plain
    // pointer to that row.
    while (kind.rows.size() > wanted) {
        Disown(kind.rows.back()->rowLayout);
        kind.rows.pop_back();
    }
    while (kind.rows.size() < wanted) {
        // Without the break a layout that cannot be built would keep this loop running forever.
        // Devices beyond the rows that exist are then not shown.
        if (AddSoundRow(kind) == nullptr)
            break;
    }
    // An empty `shown` differs from every device, so a new row is filled on its first pass, while
    // a row whose device, tick and volume are unchanged keeps its controls untouched.
    for (size_t i = 0; i < kind.rows.size(); ++i) {
        SoundRow& row = *kind.rows[i];
        if (i >= devices.size())
            ShowNoDevice(row);
        else if (row.shown != devices[i])
            ShowSoundRow(kind, row, devices[i]);
    }
    kind.listButton->SetVisible(kind.rows.size() > 1);
    if (reopen && kind.rows.size() > 1)
        OpenSoundPopup(kind);
}

void CModePanel::ShowNoDevice(SoundRow& row) {
    // Already in the empty state. Having no device is not enough, since a row that was never
    // filled may still have its controls enabled.
    if (!row.shown && !row.check->IsEnabled())
        return;
    // Cleared before the controls change, so that OnRowVolume ignores the slider being set below
    // and stores nothing.
    row.shown.reset();
    row.check->SetCheck(false, false);
    row.check->SetToolTip(QString());
    row.check->SetColor(QStringLiteral("textcolor"), normalText_);
    row.check->SetText(row.kind == AudioFlow::Render
                           ? QCoreApplication::translate("CModePanel", "扬声器 %1").arg(1)
                           : QCoreApplication::translate("CModePanel", "麦克风 %1").arg(1));
    // The empty row keeps the number its field shows, and its thumb stands there too.
    row.volume->SetValue(row.volumeText->GetText().toInt());
    for (CControlUI* control : {static_cast<CControlUI*>(row.check),
                                static_cast<CControlUI*>(row.icon),
                                static_cast<CControlUI*>(row.volume),
                                static_cast<CControlUI*>(row.volumeText)})
        control->SetEnabled(false);
}

void CModePanel::ShowSoundRow(SoundRows& kind, SoundRow& row, const SoundDeviceRow& device) {
    const bool speaker = kind.kind == AudioFlow::Render;
    const bool defaultOutput = device.device.id == kDefaultOutputId;
    // Named rows are numbered from 1, after the default output.
    const std::vector<SoundDeviceRow>& all = kind.list->Rows();
    // Counts the named devices before this row. With the default output in row 0, row 1 counts
    // none and gets number 1, and row 2 counts one and gets number 2; without it, row 0 is already
    // number 1.
    const int number = 1 + int(std::count_if(all.begin(), all.begin() + row.index,
                                             [](const SoundDeviceRow& r) {
                                                 return r.device.id != kDefaultOutputId;
                                             }));
    if (defaultOutput)
        row.check->SetText(QCoreApplication::translate("CModePanel", "系统声音"));
    else if (speaker)
        row.check->SetText(QCoreApplication::translate("CModePanel", "扬声器 %1").arg(number));
    else
        row.check->SetText(QCoreApplication::translate("CModePanel", "麦克风 %1").arg(number));
    QString tip = QString::fromStdString(device.device.name);
    if (defaultOutput)
        tip = QCoreApplication::translate("CModePanel", "桌面的默认输出，现在是 %1").arg(tip);
    if (!device.connected)
        tip = QCoreApplication::translate("CModePanel", "%1（未连接）").arg(tip);
    row.check->SetToolTip(tip);
    row.check->SetColor(QStringLiteral("textcolor"),
                        device.connected ? normalText_ : kNotConnectedText);
    // A device that turns up during a recording gets a locked tick box too.
    row.check->SetEnabled(!recordingLock_);
    row.check->SetCheck(device.ticked, false);
    row.icon->SetEnabled(device.ticked);
    row.volume->SetEnabled(device.ticked);
    row.volumeText->SetEnabled(device.ticked);
    row.volume->SetValue(device.volume);
    row.volumeText->SetText(QString::number(device.volume));
    row.shown = device;
    // A device gets its number the first time it is shown: the first gets 0, the next new one 1.
    // try_emplace leaves a known device's number alone, so its tag stays the same when it changes
    // rows or comes back.
    const auto tag = kind.tags.try_emplace(device.device.id, int(kind.tags.size())).first;
    row.tag = SoundRowTag(kind.kind, tag->second);
    // Once per row: the first row shows no device at times, and comes back to this.
    if (!row.handled) {
        row.handled = true;
        // The row sits behind its own pointer in kind.rows, so this address stays good when the
        // vector grows.
        SoundRow* r = &row;
        row.check->AddNotifyDelegate([this, r](TNotifyUI& msg) {
            if (msg.sType == notify::kSelectChanged && msg.pSender == r->check)
                OnRowTick(*r);
        });
        row.volume->AddNotifyDelegate([this, r](TNotifyUI& msg) {
            if (msg.sType == notify::kValueChanged && msg.pSender == r->volume)
                OnRowVolume(*r);
        });
    }
    OnSoundRowTicked();
}

// The first row stays on the page; the pop-up takes the layouts from index 1 on, so there is
// nothing to open with fewer than two rows.
void CModePanel::OpenSoundPopup(SoundRows& kind) {
    if (kind.rows.size() < 2)
        return;
    std::vector<CControlUI*> extra;
    for (size_t i = 1; i < kind.rows.size(); ++i)
        extra.push_back(kind.rows[i]->rowLayout);
    OpenPopup(kind.listButton, extra, kSoundPopupLook, 6, 16);
    // Set only after OpenPopup, which clears soundPopup_ on its way through ClosePopup, and only
    // if a pop-up really came up.
    if (popup_)
        soundPopup_ = kind.kind;
}

void CModePanel::OnRowTick(SoundRow& row) {
    if (!row.shown)
        return;
    const bool ticked = row.check->GetCheck();
    row.icon->SetEnabled(ticked);
    row.volume->SetEnabled(ticked);
    row.volumeText->SetEnabled(ticked);
    // The row's copy is changed along with the list, so the next ShowSoundRows does not take the
    // user's own tick for a difference.
    row.shown->ticked = ticked;
    SoundRows& kind = RowsOf(row.kind);
    const bool rowGone = kind.list->SetTicked(size_t(row.index), ticked);
    kind.list->Store(*store_);
    if (rowGone) {
        // An unticked device that is not connected loses its row; not from inside the row's
        // own handler, which may be on its way out.
        QTimer::singleShot(0, this, [this, &kind] { ShowSoundRows(kind); });
    }
    OnSoundRowTicked();
}

void CModePanel::OnRowVolume(SoundRow& row) {
    if (!row.shown)
        return;
    const int volume = row.volume->GetValue();
    row.volumeText->SetText(QString::number(volume));
    row.shown->volume = volume;
    SoundRows& kind = RowsOf(row.kind);
    kind.list->SetVolume(size_t(row.index), volume);
    kind.list->Store(*store_);
    OnVolumeChanged(row, volume);
}

// Starts from the stored settings, then adds the sound rows and the sliders' current values. A
// ticked device that is not connected is left out, and a volume above 100 is passed on as 100, so
// 120 would give 100.
RecordingStreams CModePanel::StreamSettings() const {
    RecordingStreams s = StoredPanelSettings(*store_, mode_, *devices_);
    for (const SoundRows* kind : {&speakers_, &microphones_}) {
        for (const auto& row : kind->rows) {
            if (row->shown && row->shown->ticked && row->shown->connected) {
                s.sound.push_back({kind->kind, row->shown->device.id,
                                   std::min(row->volume->GetValue(), 100), row->tag,
                                   row->shown->device.name});
            }
        }
    }
    for (const Quality& q : qualities_) {
        // The audio slider is known by its setting's name; the only other entry Init can add is
        // the video one.
        if (q.rule.name == settings::AudioQuality(mode_).name)
            s.audioQuality = q.slider->GetValue();
        else
            s.videoQuality = q.slider->GetValue();
    }
    return s;
}

// Counts a ticked device even when it is not connected, unlike StreamSettings.
bool CModePanel::AnyDeviceSelected() const {
    for (const SoundRows* kind : {&speakers_, &microphones_}) {
        for (const auto& row : kind->rows) {
            if (row->shown && row->shown->ticked)
                return true;
        }
    }
    return false;
}

// The first ticked device that is not connected, speakers before microphones. `kindOut` may be
// null, and is left as it was when there is none.
std::optional<SoundDeviceRow> CModePanel::TickedDeviceGone(AudioFlow* kindOut) const {
    for (const SoundRows* kind : {&speakers_, &microphones_}) {
        for (const SoundDeviceRow& device : kind->list->Rows()) {
            if (device.ticked && !device.connected) {
                if (kindOut)
                    *kindOut = kind->kind;
                return device;
            }
        }
    }
    return std::nullopt;
}

// Null for an index out of range and also for the empty row that stands in when there are no
// devices.
const CModePanel::SoundRow* CModePanel::Row(AudioFlow kind, int index) const {
    const SoundRows& rows = RowsOf(kind);
    return index >= 0 && index < int(rows.rows.size()) && rows.rows[size_t(index)]->shown
               ? rows.rows[size_t(index)].get()
               : nullptr;
}

// Counts devices, not controls: 0 when only the empty row is showing.
int CModePanel::SoundRowCount(AudioFlow kind) const {
    return int(RowsOf(kind).list->Rows().size());
}

int CModePanel::SoundRowIndex(AudioFlow kind, const std::string& deviceId) const {
    const std::vector<SoundDeviceRow>& rows = RowsOf(kind).list->Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].device.id == deviceId)
            return int(i);
    return -1;
}

CCheckBoxUI* CModePanel::SoundRowCheck(AudioFlow kind, int index) const {
    const SoundRow* row = Row(kind, index);
    return row ? row->check : nullptr;
}

CSliderUI* CModePanel::SoundRowVolume(AudioFlow kind, int index) const {
    const SoundRow* row = Row(kind, index);
    return row ? row->volume : nullptr;
}

// Replaces whatever pop-up is open. If the new one cannot be shown, popup_ stays empty, which is
// how callers learn of it.
void CModePanel::OpenPopup(CButtonUI* anchor, const std::vector<CControlUI*>& rows,
                           const QString& attributes, int extraWidth, int extraHeight) {
    ClosePopup();
    auto popup = std::make_unique<CPopListWnd>();
    if (!popup->Show(anchor, rows, attributes, extraWidth, extraHeight))
        return;
    popup->show();
    popup_ = std::move(popup);
}

// Both are cleared together, since ShowSoundRows reads soundPopup_ to tell whether this kind's
// list is open.
void CModePanel::ClosePopup() {
    popup_.reset();
    soundPopup_.reset();
}

void CModePanel::Own(CControlUI* control) {
    // Out of every window until a pop-up list shows it.
    control->SetManager(nullptr, nullptr, false);
    control->hide();
    owned_.emplace_back(control);
}

void CModePanel::Disown(CControlUI* control) {
    std::erase_if(owned_, [control](const auto& owned) { return owned.get() == control; });
}

// Closes the pop-up on showing as well as on hiding, as it is a window of its own and would not
// follow the panel.
void CModePanel::SetVisible(bool visible) {
    CVerticalLayoutUI::SetVisible(visible);
    ClosePopup();
}

// Locks the quality controls and the tick boxes but leaves the volume sliders as they are, so
// OnRowVolume keeps working during a recording. The flag is kept for rows filled later, and a row
// without a device stays disabled after unlocking.
void CModePanel::SetRecordingLock(bool recording) {
    for (const Quality& q : qualities_) {
        q.slider->SetEnabled(!recording);
        q.value->SetEnabled(!recording);
    }
    recordingLock_ = recording;
    for (const SoundRows* kind : {&speakers_, &microphones_}) {
        for (const auto& row : kind->rows)
            row->check->SetEnabled(!recording && row->shown);
    }
}

void CModePanel::UpdateStartButton() const {
    CRecordArea* area = CRecordArea::Instance();
    // Only while the record area is idle; in other states its buttons are left alone.
    if (area != nullptr && area->State() == 0)
        area->UpdateButtons();
}

}  // namespace orvane
