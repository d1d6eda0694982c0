/*
 * Edits the hot keys of a fixed set of actions through one shared group of modifier boxes and a
 * key list. Each action has a slot with its packed value and whether the registrar accepted it;
 * the controls show the slot of the selected action. Find must succeed before Load or Attach,
 * which use the controls unchecked. Load fills and registers the slots, and Attach routes later
 * changes to ShowAction or OnEdit. An edit goes through the registrar, the display and the store,
 * in that order, and then to the callback.
 */
#include "ui/hot_key_editor.h"

#include <QCoreApplication>

#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "toolkit/check_box_ui.h"
#include "toolkit/combo_ui.h"
#include "toolkit/list_label_element_ui.h"
#include "toolkit/paint_manager_ui.h"
#include "ui/hot_key_text.h"
#include "ui/setting_area.h"

namespace orvane {

namespace {

// A hot key is packed into 32 bits: modifiers in the low three, the key code in the top byte.
// Ctrl+A is 0x41000002.
constexpr uint32_t kModAlt = 1, kModControl = 2, kModShift = 4;
constexpr uint32_t kModifierBits = 7;

// The position here is the action's number everywhere: in actions_, in slots_, and added to
// kFirstHotKeyId for its id.
const char* const kActionNames[HotKeyEditor::kActions] = {
    "start_stop_item", "pause_continue_item", "select_desktop_rgn_item", "show_hide_main_wnd"};

// The keys the list offers, in its order; 0 is "无", no key.
std::vector<uint32_t> OfferedKeys() {
    std::vector<uint32_t> keys;
    for (uint32_t c = 'A'; c <= 'Z'; ++c)
        keys.push_back(c);
    for (uint32_t c = '0'; c <= '9'; ++c)
        keys.push_back(c);
    for (uint32_t f = 0x70; f <= 0x7B; ++f)
        keys.push_back(f);
    // Stays last: ShowAction falls back to the final item when it cannot show the stored key.
    keys.push_back(0);
    return keys;
}

bool Registrable(uint32_t value) {
    // Only the key byte decides; the modifiers are not looked at.
    return HotKeyKeyName(value >> 24) != nullptr;
}

template <typename T>
T* FindAs(CControlUI* page, const char* name) {
    // A control of another type gives null just as a missing one does, so Find rejects both.
    return dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(page, QString::fromUtf8(name)));
}

}  // namespace

bool HotKeyEditor::Find(CControlUI* page) {
    for (int i = 0; i < kActions; ++i) {
        actions_[size_t(i)] = FindAs<COptionUI>(page, kActionNames[i]);
        if (actions_[size_t(i)] == nullptr)
            return false;
    }
    ctrl_ = FindAs<CCheckBoxUI>(page, "ctrl_key");
    shift_ = FindAs<CCheckBoxUI>(page, "shift_key");
    alt_ = FindAs<CCheckBoxUI>(page, "alt_key");
    keys_ = FindAs<CComboUI>(page, "key_combo");
    noticeLine_ = FindAs<CControlUI>(page, "hotkey_notice_line");
    notice_ = FindAs<CControlUI>(page, "hotkey_notice");
    desktopKey_ = FindAs<CControlUI>(page, "hotkey_desktop_key");
    return ctrl_ != nullptr && shift_ != nullptr && alt_ != nullptr && keys_ != nullptr &&
           noticeLine_ != nullptr && notice_ != nullptr && desktopKey_ != nullptr;
}

void HotKeyEditor::Load(SettingsStore& store, IHotKeyRegistrar* hotKeys) {
    // Only the pointers are kept, so the store and the registrar must outlive their use here.
    store_ = &store;
    hotKeys_ = hotKeys;
    for (int i = 0; i < kActions; ++i) {
        const uint32_t id = settings::kFirstHotKeyId + uint32_t(i);
        Slot& slot = slots_[size_t(i)];
        slot.value = settings::ReadHotKey(store, id);
        // The test for kUnavailable comes first because it also covers a null registrar, which the
        // last operand would otherwise dereference.
        slot.registered = Changes() != HotKeyChanges::kUnavailable && Registrable(slot.value) &&
                          hotKeys->RegisterHotKey(id, slot.value);
    }
    actions_[0]->Selected(true, false);
    ShowAction(0);
    ShowChanges(false);
}

void HotKeyEditor::Refresh() {
    // Nothing to refresh before Load.
    if (store_ == nullptr)
        return;
    if (Changes() == HotKeyChanges::kUnavailable) {
        // Without a registrar no key works, so Text gives up its slot-based descriptions and the
        // key list gets the red border. The stored values stay.
        for (Slot& slot : slots_)
            slot.registered = false;
    }
    const int action = SelectedAction();
    if (action >= 0) {
        ShowRegistration(action);
        ShowDesktopKey(action);
    }
    ShowChanges(false);
}

HotKeyChanges HotKeyEditor::Changes() const {
    // No registrar counts as unavailable, which spares callers a null check.
    return hotKeys_ != nullptr ? hotKeys_->Changes() : HotKeyChanges::kUnavailable;
}

void HotKeyEditor::ShowChanges(bool afterEdit) {
    const HotKeyChanges changes = Changes();
    QString notice;
    switch (changes) {
        case HotKeyChanges::kUnavailable:
            notice = QCoreApplication::translate(
                "skin", "此桌面不提供全局热键，请用浮动窗口或托盘图标控制录制。");
            break;
        case HotKeyChanges::kDesktopSettings:
            notice = QCoreApplication::translate("CHotKeyEditor",
                                                 "此桌面的热键由桌面分配，请在桌面的设置中更改。");
            break;
        case HotKeyChanges::kDesktopDialog:
            // Only an edit brings up this notice. Refresh passes false, so it also takes an
            // earlier one away.
            if (afterEdit) {
                notice = QCoreApplication::translate("CHotKeyEditor",
                                                     "已打开桌面的快捷键设置，请在那里更改热键。");
            }
            break;
        case HotKeyChanges::kRegistered:
            break;
    }
    notice_->SetText(notice);
    // An empty notice hides its whole line.
    noticeLine_->SetVisible(!notice.isEmpty());
    // Keys that cannot reach the desktop stay as stored, but cannot be changed.
    const bool editable =
        changes == HotKeyChanges::kRegistered || changes == HotKeyChanges::kDesktopDialog;
    for (CControlUI* control : {static_cast<CControlUI*>(ctrl_), static_cast<CControlUI*>(shift_),
                                static_cast<CControlUI*>(alt_), static_cast<CControlUI*>(keys_)})
        control->SetEnabled(editable);
}

void HotKeyEditor::Attach(std::function<void(int)> changed) {
    changed_ = std::move(changed);
    attached_ = true;
    for (COptionUI* action : actions_) {
        // Each call adds further delegates, so a second Attach would handle every change twice.
        // They capture this, so the editor must live as long as the controls can notify.
        action->AddNotifyDelegate([this, action](TNotifyUI& msg) {
            // The option losing the selection is ignored; only the one now selected fills the
            // controls.
            if (msg.sType != notify::kSelectChanged || !action->IsSelected())
                return;
            for (int i = 0; i < kActions; ++i) {
                if (actions_[size_t(i)] == action)
                    ShowAction(i);
            }
        });
    }
    for (CControlUI* control : {static_cast<CControlUI*>(ctrl_), static_cast<CControlUI*>(shift_),
                                static_cast<CControlUI*>(alt_)}) {
        control->AddNotifyDelegate([this, control](TNotifyUI& msg) {
            if (msg.sType == notify::kSelectChanged)
                OnEdit(control);
        });
    }
    keys_->AddNotifyDelegate([this](TNotifyUI& msg) {
        if (msg.sType == notify::kItemSelect)
            OnEdit(keys_);
    });
}

void HotKeyEditor::ShowAction(int action) {
    const uint32_t value = slots_[size_t(action)].value;
    const uint32_t key = value >> 24;
    ctrl_->SetCheck((value & kModControl) != 0, false);
    shift_->SetCheck((value & kModShift) != 0, false);
    alt_->SetCheck((value & kModAlt) != 0, false);
    keys_->RemoveAll();
    int own = -1;
    for (uint32_t offered : OfferedKeys()) {
        bool taken = false;
        // "No key" is never taken: several actions may go without one.
        for (int other = 0; other < kActions && offered != 0; ++other) {
            // Modifiers do not count here: while one action has Ctrl+A, the others are not offered
            // A at all. If two stored values share a key, each action finds it taken by the other.
            if (other != action && (slots_[size_t(other)].value >> 24) == offered) {
                taken = true;
                break;
            }
        }
        if (taken)
            continue;
        auto* item = new CListLabelElementUI;
        item->SetFixedHeight(24);
        item->SetText(offered == 0 ? QCoreApplication::translate("CHotKeyEditor", "无")
                                   : QString::fromLatin1(HotKeyKeyName(offered)));
        // OnEdit reads the key code back from the tag, since skipped keys make list positions
        // differ from one action to the next.
        item->SetTag(offered);
        keys_->Add(item);
        if (offered == key)
            own = keys_->GetCount() - 1;
    }
    if (own >= 0)
        keys_->SelectItem(own, false);
    else  // a stored key the list cannot show: the action gets none
        keys_->SelectItem(keys_->GetCount() - 1, attached_);
    ShowRegistration(action);
    ShowDesktopKey(action);
}

void HotKeyEditor::ShowDesktopKey(int action) {
    const std::optional<QString> key =
        hotKeys_ != nullptr ? hotKeys_->DesktopKey(settings::kFirstHotKeyId + uint32_t(action))
                            : std::nullopt;
    // No value hides the line, while an empty string is an answer of its own: the desktop has
    // assigned no key, shown as "无".
    desktopKey_->SetVisible(key.has_value());
    if (key) {
        desktopKey_->SetText(
            QCoreApplication::translate("CHotKeyEditor", "桌面分配：%1")
                .arg(key->isEmpty() ? QCoreApplication::translate("CHotKeyEditor", "无") : *key));
    }
}

int HotKeyEditor::SelectedAction() const {
    for (int i = 0; i < kActions; ++i) {
        if (actions_[size_t(i)]->IsSelected())
            return i;
    }
    return -1;
}

void HotKeyEditor::OnEdit(CControlUI* sender) {
    const int action = SelectedAction();
    // An edit needs an action to belong to and a store to go to.
    if (action < 0 || store_ == nullptr)
        return;
    Slot& slot = slots_[size_t(action)];
    // Works on a copy, so the old value is there to compare with. From Ctrl+A, 0x41000002, ticking
    // Shift gives 0x41000006; picking B then gives 0x42000006.
    uint32_t value = slot.value;
    auto setBit = [&value](uint32_t bit, bool on) { value = on ? value | bit : value & ~bit; };
    if (sender == ctrl_)
        setBit(kModControl, ctrl_->GetCheck());
    else if (sender == shift_)
        setBit(kModShift, shift_->GetCheck());
    else if (sender == alt_)
        setBit(kModAlt, alt_->GetCheck());
    else if (const CControlUI* item = keys_->GetItemAt(keys_->GetCurSel()))
        value = (uint32_t(item->GetTag()) << 24) | (value & kModifierBits);
    // Also the way out when the list has no current item, as value is then untouched.
    if (value == slot.value)
        return;
    const uint32_t id = settings::kFirstHotKeyId + uint32_t(action);
    // The old key is released first because the new one is registered under the same id.
    if (slot.registered && hotKeys_ != nullptr)
        hotKeys_->UnregisterHotKey(id);
    slot.registered = false;
    slot.value = value;
    if (hotKeys_ != nullptr && Registrable(value))
        slot.registered = hotKeys_->RegisterHotKey(id, value);
    ShowRegistration(action);
    ShowChanges(true);
    // Written even if registration failed: the choice is kept, and the red border tells that it is
    // not active.
    store_->WriteDword(settings::HotKeyName(id), value);
    // Comes last, so a callback that asks Text gets the new state.
    if (changed_)
        changed_(action);
}

void HotKeyEditor::ShowRegistration(int action) {
    // Red stands for any reason the key is not registered: refused, unavailable, or a key without
    // a name.
    keys_->SetColor(QStringLiteral("bordercolor"),
                    QColor(slots_[size_t(action)].registered ? 0xFF656565 : 0xFFFF0000));
}

QString HotKeyEditor::Text(int action) const {
    if (action < 0 || action >= kActions)
        return QString();
    // The desktop's answer goes before the slot, even when it is empty or differs from the stored
    // value.
    if (hotKeys_ != nullptr) {
        const std::optional<QString> key =
            hotKeys_->DesktopKey(settings::kFirstHotKeyId + uint32_t(action));
        if (key)
            return HotKeyDescriptionOf(*key);
    }
    // A stored key that is not registered is not described, as pressing it would do nothing.
    if (!slots_[size_t(action)].registered)
        return QString();
    return HotKeyDescription(slots_[size_t(action)].value);
}

}  // namespace orvane
