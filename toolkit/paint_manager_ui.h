// CPaintManagerUI: the toolkit side of one window: its control tree, fonts, default
// attributes, option groups, the window-level notifiers and the notification queue.
#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

#include "toolkit/notify.h"

class QWidget;

namespace orvane {

class CControlUI;
class COptionUI;

class CPaintManagerUI : public QObject {
  public:
    CPaintManagerUI();
    ~CPaintManagerUI() override;

    void Init(QWidget* window) { window_ = window; }
    QWidget* GetPaintWindow() const { return window_; }
    // The tree's root; the window places it over its whole area.
    void AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return root_; }

    // From the layout's <Window> element.
    QSize GetInitSize() const { return initSize_; }
    void SetInitSize(const QSize& size) { initSize_ = size; }
    // "l,t,r,b" of the layout: r counts from the right edge, b is the strip's bottom.
    QMargins GetCaptionRect() const { return caption_; }
    void SetCaptionRect(const QMargins& caption) { caption_ = caption; }
    // <Window layered="true">: the window is shaped and see-through where the skin is.
    bool IsLayered() const { return layered_; }
    void SetLayered(bool layered) { layered_ = layered; }

    // <Font id name size bold>: size is the pixel height. The Chinese fallback face comes
    // after the named one.
    void AddFont(int id, const QString& name, int size, bool bold);
    QFont GetFont(int id) const;
    static QFont DefaultFont();

    // <Default name value shared>: applied to every control of that element name before
    // its own attributes. Shared ones are seen by every window.
    void AddDefaultAttributeList(const QString& element, const QString& list, bool shared);
    QString GetDefaultAttributeList(const QString& element) const;

    void AddOptionGroup(const QString& group, COptionUI* option);
    void RemoveOptionGroup(const QString& group, COptionUI* option);
    QList<COptionUI*> GetOptionGroup(const QString& group) const;

    CControlUI* FindControl(const QString& name) const;
    // Within a subtree (the three mode panels repeat names).
    static CControlUI* FindSubControlByName(CControlUI* parent, const QString& name);
    // The control under `point` (window coordinates), passing over controls whose mouse
    // input is off.
    CControlUI* FindControl(const QPoint& point) const;

    void AddNotifier(INotifyUI* notifier);
    void RemoveNotifier(INotifyUI* notifier);
    // Synchronous: the sender's delegates, then every notifier, before this returns.
    // Asynchronous: queued for the UI thread, callable from any thread; dropped when the
    // sender is gone by then.
    void SendNotify(CControlUI* sender, const QString& type, uintptr_t wParam = 0,
                    intptr_t lParam = 0, bool async = false);
    void SendNotify(TNotifyUI& msg, bool async = false);

    // Disabled: no control takes input, but nothing is drawn greyed.
    void SetWindowDisabled(bool disabled) { windowDisabled_ = disabled; }
    bool IsWindowDisabled() const { return windowDisabled_; }

    // Controls tell their manager when they go, so queued notifications and groups forget
    // them.
    void ControlDestroyed(CControlUI* control);

  private:
    void Deliver(TNotifyUI& msg);

    QWidget* window_ = nullptr;
    CControlUI* root_ = nullptr;
    QSize initSize_;
    QMargins caption_;
    bool layered_ = false;
    QHash<int, QFont> fonts_;
    QHash<QString, QString> defaults_;
    QHash<QString, QList<CControlUI*>> groups_;
    std::vector<INotifyUI*> notifiers_;
    bool windowDisabled_ = false;
};

}  // namespace orvane
