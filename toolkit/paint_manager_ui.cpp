/*
 * Holds what the controls of one window share and routes their notifications. Lookups of fonts and
 * default attributes fall back from the window's own entries to common ones. A notification goes
 * to the sender's delegates and then to the window's notifiers, at once or through the event
 * queue. Controls, options and notifiers are kept as plain pointers that are not owned here, so
 * they have to be taken out before they go.
 */
#include "toolkit/paint_manager_ui.h"

#include <QMetaObject>
#include <QWidget>

#include <algorithm>
#include <mutex>

#include "toolkit/control_ui.h"
#include "toolkit/option_ui.h"

namespace orvane {

namespace {

const QString kChineseFallback = QStringLiteral("WenQuanYi Micro Hei");

std::mutex g_sharedMutex;
// Common to all windows; callers hold g_sharedMutex while they use the returned table.
QHash<QString, QString>& SharedDefaults() {
    static QHash<QString, QString> defaults;
    return defaults;
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() = default;

CPaintManagerUI::~CPaintManagerUI() = default;

void CPaintManagerUI::AttachDialog(CControlUI* root) {
    root_ = root;
}

void CPaintManagerUI::AddFont(int id, const QString& name, int size, bool bold) {
    QFont font;
    font.setFamilies({name, kChineseFallback});
    // Qt needs a pixel size above zero, so 0 or a negative size becomes 1.
    font.setPixelSize(qMax(1, size));
    font.setBold(bold);
    fonts_.insert(id, font);
}

QFont CPaintManagerUI::GetFont(int id) const {
    auto it = fonts_.constFind(id);
    return it != fonts_.constEnd() ? *it : DefaultFont();
}

QFont CPaintManagerUI::DefaultFont() {
    QFont font;
    font.setFamilies({QStringLiteral("微软雅黑"), kChineseFallback});
    font.setPixelSize(12);
    return font;
}

// A second list for the same element replaces the first; the two are not merged.
void CPaintManagerUI::AddDefaultAttributeList(const QString& element, const QString& list,
                                              bool shared) {
    if (shared) {
        std::lock_guard lock(g_sharedMutex);
        SharedDefaults().insert(element, list);
    } else {
        defaults_.insert(element, list);
    }
}

// The window's own list hides the shared one completely. An element found in neither gives an
// empty string.
QString CPaintManagerUI::GetDefaultAttributeList(const QString& element) const {
    auto it = defaults_.constFind(element);
    if (it != defaults_.constEnd())
        return *it;
    std::lock_guard lock(g_sharedMutex);
    return SharedDefaults().value(element);
}

void CPaintManagerUI::AddOptionGroup(const QString& group, COptionUI* option) {
    QList<CControlUI*>& members = groups_[group];
    // An option may register again under the same manager, so duplicates are dropped here.
    if (!members.contains(option))
        members.append(option);
}

void CPaintManagerUI::RemoveOptionGroup(const QString& group, COptionUI* option) {
    auto it = groups_.find(group);
    if (it != groups_.end())
        it->removeAll(option);
}

// Returns a new list, so the caller's loop is not disturbed when a handler changes the group. An
// unknown group gives an empty list.
QList<COptionUI*> CPaintManagerUI::GetOptionGroup(const QString& group) const {
    QList<COptionUI*> options;
    for (CControlUI* member : groups_.value(group)) {
        if (auto* option = dynamic_cast<COptionUI*>(member))
            options.append(option);
    }
    return options;
}

CControlUI* CPaintManagerUI::FindControl(const QString& name) const {
    if (root_ == nullptr || name.isEmpty())
        return nullptr;
    // findChild looks only at descendants, so the root's own name is tested first.
    if (root_->objectName() == name)
        return root_;
    return FindSubControlByName(root_, name);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, const QString& name) {
    if (parent == nullptr)
        return nullptr;
    return parent->findChild<CControlUI*>(name, Qt::FindChildrenRecursively);
}

CControlUI* CPaintManagerUI::FindControl(const QPoint& point) const {
    if (root_ == nullptr)
        return nullptr;
    // Converts window to root coordinates: with the root at (10, 5), the point (30, 20) becomes
    // (20, 15).
    return root_->FindControlAt(point - root_->pos());
}

void CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    if (std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end())
        notifiers_.push_back(notifier);
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
}

void CPaintManagerUI::SendNotify(CControlUI* sender, const QString& type, uintptr_t wParam,
                                 intptr_t lParam, bool async) {
    TNotifyUI msg{type, sender, wParam, lParam};
    SendNotify(msg, async);
}

// In the synchronous case receivers work on the caller's msg and can change it for those after
// them and for the caller. The queued case delivers a copy.
void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
    if (!async) {
        Deliver(msg);
        return;
    }
    // Queued to this object's thread (the UI thread); QPointer tells whether the sender
    // still exists when it is delivered.
    QMetaObject::invokeMethod(
        this,
        [this, msg]() mutable {
            if (!msg.pSender.isNull())
                Deliver(msg);
        },
        Qt::QueuedConnection);
}

void CPaintManagerUI::Deliver(TNotifyUI& msg) {
    if (CControlUI* sender = msg.pSender.data())
        sender->DeliverToDelegates(msg);
    // A delegate may have destroyed the sender, so the guard is read again; the notifiers are then
    // not called. A message without a sender also ends here.
    if (msg.pSender.isNull())
        return;
    // Iterates over a copy because Notify may add or remove notifiers, which would invalidate the
    // loop; such a change counts from the next message.
    const auto notifiers = notifiers_;
    for (INotifyUI* notifier : notifiers)
        notifier->Notify(msg);
}

// Only compares pointers and does not call into the control, which is being destroyed. The control
// may be in several groups' lists, so all are searched.
void CPaintManagerUI::ControlDestroyed(CControlUI* control) {
    for (auto it = groups_.begin(); it != groups_.end(); ++it)
        it->removeAll(control);
    if (root_ == control)
        root_ = nullptr;
}

}  // namespace orvane
