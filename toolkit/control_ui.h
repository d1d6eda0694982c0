// CControlUI: the base of every skin control. One QWidget per control; its object name is
// the control's `name`. Holds the attributes every control shares (size rules, padding,
// float position, colours, images, text, tooltip, user data, tag), paints background,
// images, text and border, and hands notifications to its delegates.
#pragma once

#include <QHash>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "toolkit/notify.h"

namespace orvane {

class CPaintManagerUI;

// A text or tooltip of a skin layout in the user's language. The layouts are written in
// Chinese; with another language in force the installed translator has them under the
// context "skin". Every text of a layout passes through here as it is read.
QString SkinText(const QString& text);

class CControlUI : public QWidget {
  public:
    CControlUI();
    ~CControlUI() override;

    virtual QString GetClass() const { return QStringLiteral("ControlUI"); }
    QString GetName() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    CPaintManagerUI* GetManager() const { return manager_; }
    // Called when the control joins a tree (or leaves one, with null); containers pass it on.
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
    CControlUI* GetParent() const;

    QString GetText() const { return text_; }
    virtual void SetText(const QString& text);
    // Kept as given, "\r\n" included; the shown tooltip breaks the line there.
    QString GetToolTip() const { return toolTip_; }
    void SetToolTip(const QString& text);
    QString GetUserData() const { return userData_; }
    void SetUserData(const QString& text) { userData_ = text; }
    uintptr_t GetTag() const { return tag_; }
    void SetTag(uintptr_t tag) { tag_ = tag; }

    // Our own flags: a hidden control takes no space in its layout, a disabled container
    // does not disable its children, and a control keeps both when it changes parent.
    bool IsVisible() const { return visible_; }
    virtual void SetVisible(bool visible);
    bool IsEnabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    bool IsMouseEnabled() const { return mouse_; }
    void SetMouseEnabled(bool enabled);
    // Enabled, mouse on, and its window not disabled.
    bool AcceptsInput() const;

    bool IsFloat() const { return float_; }
    void SetFloat(bool value);
    QRect GetFloatPos() const { return floatPos_; }
    int GetFixedWidth() const { return fixedWidth_; }
    int GetFixedHeight() const { return fixedHeight_; }
    void SetFixedWidth(int width);
    void SetFixedHeight(int height);
    QMargins GetPadding() const { return padding_; }
    void SetPadding(const QMargins& padding);
    // Gives the control its rectangle in the parent and lays out its children at once
    // (Qt would wait until the widget is shown).
    virtual void SetItemRect(const QRect& rc) { setGeometry(rc); }
    // Moves a floating control to `pos` in its parent.
    void SetPos(const QRect& pos);

    QColor GetColor(const QString& name) const { return colors_.value(name); }
    void SetColor(const QString& name, const QColor& color);
    QString GetImage(const QString& name) const { return images_.value(name).description; }
    void SetImage(const QString& name, const QString& description);
    // -1: the fade written in the description.
    int GetImageFade(const QString& name) const { return images_.value(name).fade; }
    void SetImageFade(const QString& name, int fade);
    int GetBorderSize() const { return borderSize_; }
    void SetBorderSize(int size);
    int GetFont() const { return font_; }
    void SetFont(int font);

    virtual void SetAttribute(const QString& name, const QString& value);
    // An attribute list at run time: name="value" pairs, values may hold the other quote.
    bool ApplyAttributeList(QStringView list);

    void AddNotifyDelegate(NotifyDelegate handler);
    // Runs this control's delegates only (the direct, synthetic path).
    void DeliverToDelegates(TNotifyUI& msg);
    // Sends through the manager: delegates first, then the window's notifiers.
    void SendNotify(const QString& type, uintptr_t wParam = 0, intptr_t lParam = 0,
                    bool async = false);

    void Invalidate() { update(); }
    // Asks the parent container to lay its children out again.
    void NeedParentUpdate();

    // The deepest visible control at `point` (this control's coordinates) whose mouse
    // input is on; controls with mouse off are passed over. Null when outside.
    virtual CControlUI* FindControlAt(const QPoint& point);

    virtual void DoPaint(QPainter& painter);
    bool DrawImageAttr(QPainter& painter, const QString& name);
    bool DrawImageAttr(QPainter& painter, const QString& name, const QRect& rc);

    bool IsHot() const { return hot_; }
    bool IsPushed() const { return pushed_; }

  protected:
    virtual void PaintBkColor(QPainter& painter);
    virtual void PaintBkImage(QPainter& painter);
    virtual void PaintStatusImage(QPainter& painter);
    virtual void PaintText(QPainter& painter);
    virtual void PaintBorder(QPainter& painter);
    QFont Font() const;

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Plain controls pass the mouse on to their parents (and finally to the window, which
    // drags by the caption).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    bool hot_ = false;
    bool pushed_ = false;

  private:
    struct ImageSlot {
        QString description;
        int fade = -1;
    };

    CPaintManagerUI* manager_ = nullptr;
    QString text_;
    QString toolTip_;
    QString userData_;
    uintptr_t tag_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    bool mouse_ = true;
    bool float_ = false;
    QRect floatPos_;
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
    QMargins padding_;
    int borderSize_ = 0;
    int font_ = -1;
    QHash<QString, QColor> colors_;
    QHash<QString, ImageSlot> images_;
    std::vector<NotifyDelegate> delegates_;
};

}  // namespace orvane
