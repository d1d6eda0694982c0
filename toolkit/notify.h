// Notifications of the skin toolkit: what a control tells its delegates and its window
// ("click", "selectchanged", "valuechanged", "itemselect", "tabselect", our own ones).
#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

namespace orvane {

class CControlUI;

struct TNotifyUI {
    QString sType;
    // Guarded: a queued notification whose sender is gone by delivery time is dropped.
    QPointer<CControlUI> pSender;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// A window-level receiver of every notification of its window's controls.
class INotifyUI {
  public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

// A per-control receiver; runs before the window's notifiers.
using NotifyDelegate = std::function<void(TNotifyUI&)>;

namespace notify {
inline const QString kClick = QStringLiteral("click");
inline const QString kSelectChanged = QStringLiteral("selectchanged");
inline const QString kValueChanged = QStringLiteral("valuechanged");
inline const QString kItemSelect = QStringLiteral("itemselect");
inline const QString kTabSelect = QStringLiteral("tabselect");
}  // namespace notify

}  // namespace orvane
