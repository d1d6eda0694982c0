#include "app/global_hot_keys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include "platform/global_shortcuts_portal.h"
#include "platform/log.h"
#include "platform/screencast_portal.h"
#include "settings/settings_table.h"

namespace orvane {

namespace {

// A key value holds its modifiers in the lowest three bits and the key code in the top byte:
// 0x76000002 is code 0x76 with modifiers 2.
constexpr uint32_t kModifierBits = 7;

// The actions' descriptions are the settings page's own texts, in the user's language.
const char* const kActionTexts[GlobalHotKeys::kActions] = {"开始/停止录制", "暂停/继续录制",
                                                           "选择屏幕录制区域", "显示/隐藏主窗口"};

}  // namespace

// `pressed` is called without a check and so must be set; `changed` may be empty.
GlobalHotKeys::GlobalHotKeys(std::function<void(uint32_t)> pressed, std::function<void()> changed)
    : pressed_(std::move(pressed)), changed_(std::move(changed)) {}

// The portal's session closes with the object.
GlobalHotKeys::~GlobalHotKeys() = default;

void GlobalHotKeys::Start(const std::array<uint32_t, kActions>& stored) {
    // An X program on a Wayland desktop gets keys only while one of its own windows has the
    // focus: a grab would never fire there, only the desktop can give global keys.
    if (WaylandSession()) {
        if (StartPortal(stored))
            return;
        mechanism_ = Mechanism::kUnavailable;
        Log(LogLevel::Info,
            "hot keys: this Wayland desktop offers no global hot keys; the floating bar and "
            "the tray icon control the recording");
        return;
    }
    // Key grabs exist only on X11; elsewhere (the offscreen tests) hot keys simply fail.
    if (QGuiApplication::platformName() == u"xcb")
        StartX11();
}

void GlobalHotKeys::StartX11() {
    std::string error;
    if (!x11_.Open(nullptr, &error)) {
        Log(LogLevel::Warning, "hot keys: %s", error.c_str());
        return;
    }
    mechanism_ = Mechanism::kX11;
    notifier_ = new QSocketNotifier(x11_.Fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadX11(); });
}

bool GlobalHotKeys::StartPortal(const std::array<uint32_t, kActions>& stored) {
    std::string error;
    portal_ = GlobalShortcutsPortal::Open(&error);
    if (!portal_) {
        Log(LogLevel::Info, "hot keys: %s", error.c_str());
        return false;
    }
    mechanism_ = Mechanism::kPortal;
    Log(LogLevel::Info, "hot keys: through the desktop's global-shortcuts portal (version %u)",
        portal_->Version());
    // Filled in before the first Bind, so that one request carries all the stored keys and a later
    // RegisterHotKey with the same value finds it already asked for.
    for (int i = 0; i < kActions; ++i)
        slots_[size_t(i)].value = stored[size_t(i)];
    notifier_ = new QSocketNotifier(portal_->Fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadPortal(); });
    Bind();
    return true;
}

GlobalHotKeys::Slot* GlobalHotKeys::SlotOf(uint32_t id) {
    // The range check must come before the subtraction, which would wrap round for a smaller id.
    // The first id maps to slots_[0].
    if (id < settings::kFirstHotKeyId || id > settings::kLastHotKeyId)
        return nullptr;
    return &slots_[id - settings::kFirstHotKeyId];
}

const GlobalHotKeys::Slot* GlobalHotKeys::SlotOf(uint32_t id) const {
    return const_cast<GlobalHotKeys*>(this)->SlotOf(id);
}

bool GlobalHotKeys::RegisterHotKey(uint32_t id, uint32_t value) {
    Slot* slot = SlotOf(id);
    if (slot == nullptr)
        return false;
    slot->value = value;
    switch (mechanism_) {
        case Mechanism::kX11:
            slot->registered = x11_.Register(id, value & kModifierBits, value >> 24);
            // The settings page shows it too; the log tells a user (or a test) why a key
            // does nothing: another program holds it.
            if (!slot->registered)
                Log(LogLevel::Warning, "hot keys: key %#x of action %u could not be grabbed", value,
                    id);
            // Keys pressed during registration are already waiting on the connection.
            ReadX11();
            break;
        case Mechanism::kPortal:
            // The desktop is asked; what it gives comes later and is shown then.
            slot->registered = true;
            if (value != slot->asked)
                ScheduleBind();
            break;
        case Mechanism::kNone:
        case Mechanism::kUnavailable:
            slot->registered = false;
            break;
    }
    return slot->registered;
}

void GlobalHotKeys::UnregisterHotKey(uint32_t id) {
    Slot* slot = SlotOf(id);
    if (slot == nullptr)
        return;
    slot->registered = false;
    if (mechanism_ == Mechanism::kX11) {
        x11_.Unregister(id);
    } else if (mechanism_ == Mechanism::kPortal) {
        // The portal has no unbinding: the action stays bound, without a wish for its key.
        slot->value = 0;
        if (slot->asked != 0)
            ScheduleBind();
    }
}

bool GlobalHotKeys::IsRegistered(uint32_t id) const {
    const Slot* slot = SlotOf(id);
    return slot != nullptr && slot->registered;
}

std::optional<QString> GlobalHotKeys::DesktopKey(uint32_t id) const {
    const Slot* slot = SlotOf(id);
    if (mechanism_ != Mechanism::kPortal || slot == nullptr)
        return std::nullopt;
    // Unset until the desktop has sent its first list; an empty string means that it gave the
    // action no key.
    return slot->desktopKey;
}

HotKeyChanges GlobalHotKeys::Changes() const {
    switch (mechanism_) {
        case Mechanism::kUnavailable:
            return HotKeyChanges::kUnavailable;
        case Mechanism::kPortal:
            if (portal_->Version() >= 2)
                return HotKeyChanges::kDesktopDialog;
            // An older portal is taken to accept new keys until it refuses a binding.
            return rebindRefused_ ? HotKeyChanges::kDesktopSettings : HotKeyChanges::kRegistered;
        case Mechanism::kX11:
        case Mechanism::kNone:
            break;
    }
    return HotKeyChanges::kRegistered;
}

void GlobalHotKeys::ReadX11() {
    if (notifier_ == nullptr)
        return;
    for (const HotKeyPress& press : x11_.ReadPresses()) {
        // Only a registered key with the modifiers it was registered with counts.
        const Slot* slot = SlotOf(press.id);
        // Masking the press as well leaves its other modifier bits out: modifiers 0x12 count as 2
        // and match a value registered with 2.
        if (slot != nullptr && slot->registered &&
            (slot->value & kModifierBits) == (press.modifiers & kModifierBits))
            pressed_(press.id);
    }
}

void GlobalHotKeys::ScheduleBind() {
    // All changes made before control returns to the event loop share one request: replacing three
    // keys in a row calls Bind once.
    if (bindScheduled_)
        return;
    bindScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before Bind, so that a change made while it runs is scheduled anew.
        bindScheduled_ = false;
        if (mechanism_ == Mechanism::kPortal)
            Bind();
    });
}

void GlobalHotKeys::Bind() {
    std::string error;
    bool ok;
    // On this path the wished keys are not sent; the user picks them in the desktop's settings.
    // The first call takes the other branch, whatever the version.
    if (bound_ && portal_->Version() >= 2) {
        // A desktop that lets its user set the keys in its own settings opens them.
        ok = portal_->Configure(&error);
        if (ok)
            Log(LogLevel::Info, "hot keys: the desktop's shortcut settings were opened");
    } else {
        std::vector<PortalShortcut> shortcuts;
        // The index ties slots_, kPortalIds and kActionTexts together, so all three must keep the
        // same order.
        for (int i = 0; i < kActions; ++i) {
            Slot& slot = slots_[size_t(i)];
            shortcuts.push_back({kPortalIds[size_t(i)],
                                 QCoreApplication::translate("skin", kActionTexts[i]).toStdString(),
                                 PortalTrigger(slot.value & kModifierBits, slot.value >> 24)});
        }
        ok = portal_->Bind(shortcuts, &error);
    }
    if (!ok) {
        Log(LogLevel::Warning, "hot keys: %s", error.c_str());
        if (bound_)
            rebindRefused_ = true;
        if (changed_)
            changed_();
    }
    // Marked as asked even after a failure, so that registering the same values again does not
    // repeat the request.
    for (Slot& slot : slots_)
        slot.asked = slot.value;
    bound_ = true;
    // The call may have read what came meanwhile; the socket would not say so again.
    QTimer::singleShot(0, this, [this] { ReadPortal(); });
}

void GlobalHotKeys::ReadPortal() {
    // A read deferred by Bind can run after PortalGone has dropped the portal.
    if (!portal_)
        return;
    for (const ShortcutsEvent& event : portal_->ReadEvents()) {
        OnPortalEvent(event);
        if (!portal_)
            break;
    }
}

void GlobalHotKeys::OnPortalEvent(const ShortcutsEvent& event) {
    switch (event.kind) {
        case ShortcutsEvent::Kind::kActivated: {
            const auto* at = std::find_if(kPortalIds.begin(), kPortalIds.end(),
                                          [&](const char* id) { return event.id == id; });
            // The position in kPortalIds gives the hot key's id: position 2 is kFirstHotKeyId + 2.
            // Names not in the list are ignored.
            if (at != kPortalIds.end())
                pressed_(settings::kFirstHotKeyId + uint32_t(at - kPortalIds.begin()));
            break;
        }
        case ShortcutsEvent::Kind::kAssigned:
            // The whole list each time: an action missing from it has no key.
            for (int i = 0; i < kActions; ++i) {
                // Stays empty when the list lacks the action, which still differs from the unset
                // state before any answer.
                QString key;
                for (const AssignedShortcut& shortcut : event.shortcuts) {
                    if (shortcut.id == kPortalIds[size_t(i)])
                        key = QString::fromStdString(shortcut.trigger);
                }
                slots_[size_t(i)].desktopKey = key;
                Log(LogLevel::Info, "hot keys: the desktop gives %s the key \"%s\"",
                    kPortalIds[size_t(i)], key.toUtf8().constData());
            }
            if (changed_)
                changed_();
            break;
        case ShortcutsEvent::Kind::kBindRefused:
            Log(LogLevel::Warning, "hot keys: %s", event.error.c_str());
            // Changes reads this flag and, for a version 1 portal, then answers kDesktopSettings.
            // The keys the desktop gave earlier stay in the slots.
            rebindRefused_ = true;
            if (changed_)
                changed_();
            break;
        case ShortcutsEvent::Kind::kGone:
            PortalGone(event.error);
            break;
    }
}

void GlobalHotKeys::PortalGone(const std::string& why) {
    Log(LogLevel::Warning, "hot keys: %s; the program goes on without global hot keys",
        why.c_str());
    // The notifier goes before the portal whose descriptor it watches. It needs deleteLater
    // because this method can run inside the notifier's own activated signal.
    if (notifier_ != nullptr) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    portal_.reset();
    // Set before changed_ is called, so that the callback already sees kUnavailable; from here on
    // RegisterHotKey returns false.
    mechanism_ = Mechanism::kUnavailable;
    for (Slot& slot : slots_) {
        slot.registered = false;
        slot.desktopKey.reset();
    }
    if (changed_)
        changed_();
}

}  // namespace orvane
