/*
 * Keeps a control's state and turns changes into repaints or layouts. Setters that touch only the
 * look end in Invalidate(); those that touch size or place end in NeedParentUpdate(), which runs
 * the parent container's LayoutChildren() at once. Layout text arrives through SetAttribute(),
 * which converts each value and calls these setters. Painting starts in paintEvent() and runs the
 * overridable layers of DoPaint(). Notifications go through the manager while there is one, and
 * otherwise straight to the control's own delegates.
 */
#include "toolkit/control_ui.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include "toolkit/attribute_list.h"
#include "toolkit/container_ui.h"
#include "toolkit/draw_info.h"
#include "toolkit/paint_manager_ui.h"
#include "toolkit/render_engine.h"

namespace orvane {

// The text itself is the lookup key. Without a matching entry translate() gives the same text
// back, so an untranslated layout still shows its words.
QString SkinText(const QString& text) {
    if (text.isEmpty())
        return text;
    return QCoreApplication::translate("skin", text.toUtf8().constData());
}

CControlUI::CControlUI() {
    setAttribute(Qt::WA_Hover, false);
    setMouseTracking(false);
}

// Derived parts are already gone here, so a virtual call made from ControlDestroyed() reaches the
// versions of this class.
CControlUI::~CControlUI() {
    if (manager_ != nullptr)
        manager_->ControlDestroyed(this);
}

// Leaving a manager, for another one or for null, is reported to it as a destruction. Setting the
// same manager again reports nothing, so the builder may call this twice.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI*, bool) {
    if (manager_ != nullptr && manager_ != manager)
        manager_->ControlDestroyed(this);
    manager_ = manager;
}

CControlUI* CControlUI::GetParent() const {
    return dynamic_cast<CControlUI*>(parentWidget());
}

void CControlUI::SetText(const QString& text) {
    if (text_ == text)
        return;
    text_ = text;
    Invalidate();
}

void CControlUI::SetToolTip(const QString& text) {
    toolTip_ = text;
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setToolTip(shown);
}

// Compares our own flag, not QWidget::isVisible(), which is also false while an ancestor is
// hidden.
void CControlUI::SetVisible(bool visible) {
    if (visible_ == visible)
        return;
    visible_ = visible;
    // Without a parent a QWidget would become a window of its own; the container shows it
    // when it is added.
    if (parentWidget() != nullptr)
        setVisible(visible);
    NeedParentUpdate();
}

void CControlUI::SetEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    // A disabled control must not keep its hover or pressed look. Enabling does not restore them;
    // hot_ waits for the next enterEvent().
    if (!enabled) {
        hot_ = false;
        pushed_ = false;
    }
    Invalidate();
}

void CControlUI::SetMouseEnabled(bool enabled) {
    mouse_ = enabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

// Only this control's flags and its window count; a disabled parent container is not consulted.
// Without a manager there is no window to ask.
bool CControlUI::AcceptsInput() const {
    return enabled_ && mouse_ && (manager_ == nullptr || !manager_->IsWindowDisabled());
}

void CControlUI::SetFloat(bool value) {
    float_ = value;
    NeedParentUpdate();
}

// 0 means no fixed width, and negative values end up there too.
void CControlUI::SetFixedWidth(int width) {
    fixedWidth_ = qMax(0, width);
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int height) {
    fixedHeight_ = qMax(0, height);
    NeedParentUpdate();
}

void CControlUI::SetPadding(const QMargins& padding) {
    padding_ = padding;
    NeedParentUpdate();
}

void CControlUI::SetPos(const QRect& pos) {
    floatPos_ = pos;
    NeedParentUpdate();
}

void CControlUI::SetColor(const QString& name, const QColor& color) {
    colors_.insert(name, color);
    Invalidate();
}

// Replaces only the description; a fade set earlier for this name stays in force.
void CControlUI::SetImage(const QString& name, const QString& description) {
    images_[name].description = description;
    Invalidate();
}

void CControlUI::SetImageFade(const QString& name, int fade) {
    // The image must be set first: a fade for an unknown name is dropped.
    auto it = images_.find(name);
    if (it == images_.end() || it->fade == fade)
        return;
    it->fade = fade;
    Invalidate();
}

void CControlUI::SetBorderSize(int size) {
    borderSize_ = qMax(0, size);
    Invalidate();
}

void CControlUI::SetFont(int font) {
    font_ = font;
    Invalidate();
}

// Exact names are tested before the "color" and "image" suffixes, which store the value under the
// full name, such as "bkcolor". Unknown names are ignored, and a number that cannot be read counts
// as 0.
void CControlUI::SetAttribute(const QString& name, const QString& value) {
    if (name == u"name") {
        SetName(value);
    } else if (name == u"text") {
        SetText(SkinText(value));
    } else if (name == u"tooltip") {
        SetToolTip(SkinText(value));
    } else if (name == u"userdata") {
        SetUserData(value);
    } else if (name == u"tag") {
        SetTag(value.toULongLong());
    } else if (name == u"width") {
        SetFixedWidth(value.toInt());
    } else if (name == u"height") {
        SetFixedHeight(value.toInt());
    } else if (name == u"padding") {
        SetPadding(ParseMargins(value).value_or(QMargins()));
    } else if (name == u"float") {
        SetFloat(ParseBool(value));
    } else if (name == u"pos") {
        // The four numbers are edges, not a size: 10, 20, 110, 50 give a rectangle at (10, 20),
        // 100 wide and 30 high.
        const QMargins m = ParseMargins(value).value_or(QMargins());
        floatPos_ = QRect(m.left(), m.top(), m.right() - m.left(), m.bottom() - m.top());
        // Fills in a size only where none is set, so an earlier width or height wins over the
        // rectangle.
        if (fixedWidth_ == 0)
            fixedWidth_ = qMax(0, floatPos_.width());
        if (fixedHeight_ == 0)
            fixedHeight_ = qMax(0, floatPos_.height());
        NeedParentUpdate();
    } else if (name == u"visible") {
        SetVisible(ParseBool(value));
    } else if (name == u"enabled") {
        SetEnabled(ParseBool(value));
    } else if (name == u"mouse") {
        SetMouseEnabled(ParseBool(value));
    } else if (name == u"bordersize") {
        SetBorderSize(value.toInt());
    } else if (name == u"font") {
        SetFont(value.toInt());
    } else if (name.endsWith(u"color")) {
        // An unreadable colour leaves the previous one in place, unlike unreadable margins, which
        // become zero.
        if (auto color = ParseColor(value))
            SetColor(name, *color);
    } else if (name.endsWith(u"image")) {
        SetImage(name, value);
    }
}

// The whole list is parsed before the first value is set, so a malformed one changes nothing and
// returns false. Unknown names do not make it fail.
bool CControlUI::ApplyAttributeList(QStringView list) {
    const auto pairs = ParseAttributeList(list);
    if (!pairs)
        return false;
    for (const auto& [name, value] : *pairs)
        SetAttribute(name, value);
    return true;
}

void CControlUI::AddNotifyDelegate(NotifyDelegate handler) {
    delegates_.push_back(std::move(handler));
}

void CControlUI::DeliverToDelegates(TNotifyUI& msg) {
    // A delegate may add delegates; a copy keeps the loop valid.
    const auto delegates = delegates_;
    for (const auto& handler : delegates)
        handler(msg);
}

void CControlUI::SendNotify(const QString& type, uintptr_t wParam, intptr_t lParam, bool async) {
    if (manager_ != nullptr) {
        manager_->SendNotify(this, type, wParam, lParam, async);
        return;
    }
    // Outside any window (a row parked between two pop-ups) its own delegates still hear it.
    TNotifyUI msg{type, this, wParam, lParam};
    // `async` has no effect on this path: the delegates have run by the time the call returns.
    DeliverToDelegates(msg);
}

// Does nothing while the parent is missing or is no container, so setters may run before the
// control is added, as they do in the builder.
void CControlUI::NeedParentUpdate() {
    if (auto* parent = dynamic_cast<CContainerUI*>(parentWidget()))
        parent->LayoutChildren();
}

// The enabled flag is not tested: a disabled control is still found.
CControlUI* CControlUI::FindControlAt(const QPoint& point) {
    if (!visible_ || !rect().contains(point))
        return nullptr;
    return mouse_ ? this : nullptr;
}

QFont CControlUI::Font() const {
    if (manager_ != nullptr)
        return manager_->GetFont(font_);
    return CPaintManagerUI::DefaultFont();
}

// Each layer covers the ones before it, so the border stays on top.
void CControlUI::DoPaint(QPainter& painter) {
    PaintBkColor(painter);
    PaintBkImage(painter);
    PaintStatusImage(painter);
    PaintText(painter);
    PaintBorder(painter);
}

bool CControlUI::DrawImageAttr(QPainter& painter, const QString& name) {
    return DrawImageAttr(painter, name, rect());
}

bool CControlUI::DrawImageAttr(QPainter& painter, const QString& name, const QRect& rc) {
    const auto it = images_.constFind(name);
    if (it == images_.constEnd() || it->description.isEmpty())
        return false;
    const auto info = TDrawInfo::Shared(it->description);
    if (info == nullptr)
        return false;
    // A negative override, or one equal to the description's fade, needs no copy.
    if (it->fade < 0 || it->fade == info->fade)
        return CRenderEngine::DrawImage(painter, rc, *info);
    // The parsed description is shared by all controls that use the same text, so the override
    // goes into a copy.
    TDrawInfo faded = *info;
    faded.fade = it->fade;
    return CRenderEngine::DrawImage(painter, rc, faded);
}

void CControlUI::PaintBkColor(QPainter& painter) {
    const QColor color = colors_.value(QStringLiteral("bkcolor"));
    if (color.isValid() && color.alpha() > 0)
        painter.fillRect(rect(), color);
}

void CControlUI::PaintBkImage(QPainter& painter) {
    DrawImageAttr(painter, QStringLiteral("bkimage"));
}

void CControlUI::PaintStatusImage(QPainter&) {}

void CControlUI::PaintText(QPainter&) {}

void CControlUI::PaintBorder(QPainter& painter) {
    const QColor color = colors_.value(QStringLiteral("bordercolor"));
    if (borderSize_ <= 0 || !color.isValid())
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const QRect r = rect();
    const int b = borderSize_;
    painter.drawRect(QRect(r.left(), r.top(), r.width(), b));
    // QRect::bottom() is top + height - 1. With height 30 and b = 2 the strip starts at 29 + 1 - 2
    // = 28 and covers rows 28 and 29.
    painter.drawRect(QRect(r.left(), r.bottom() + 1 - b, r.width(), b));
    painter.drawRect(QRect(r.left(), r.top(), b, r.height()));
    painter.drawRect(QRect(r.right() + 1 - b, r.top(), b, r.height()));
    painter.restore();
}

void CControlUI::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DoPaint(painter);
}

void CControlUI::enterEvent(QEnterEvent*) {
    if (!AcceptsInput())
        return;
    hot_ = true;
    Invalidate();
}

// Clears without asking AcceptsInput(), so the hover look also goes when input was switched off in
// the meantime.
void CControlUI::leaveEvent(QEvent*) {
    hot_ = false;
    Invalidate();
}

void CControlUI::mousePressEvent(QMouseEvent* event) {
    event->ignore();
}
void CControlUI::mouseReleaseEvent(QMouseEvent* event) {
    event->ignore();
}
void CControlUI::mouseMoveEvent(QMouseEvent* event) {
    event->ignore();
}
void CControlUI::mouseDoubleClickEvent(QMouseEvent* event) {
    event->ignore();
}

}  // namespace orvane
