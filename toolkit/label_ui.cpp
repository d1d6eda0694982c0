/*
 * Turns text attributes into one set of Qt alignment and text flags, plus a padding, and draws the
 * control's text with them. Attributes it does not know go on to the base control. Drawing and the
 * fit test read the same state.
 */
#include "toolkit/label_ui.h"

#include <QPainter>

#include "toolkit/attribute_list.h"
#include "toolkit/render_engine.h"

namespace orvane {

CLabelUI::CLabelUI() = default;

void CLabelUI::SetTextPadding(const QMargins& padding) {
    textPadding_ = padding;
    Invalidate();
}

void CLabelUI::SetAttribute(const QString& name, const QString& value) {
    if (name == u"align") {
        // The old bits go first, since or-ing alone would leave two alignments set. A value with
        // neither "center" nor "right" means left.
        flags_ &= ~Qt::AlignHorizontal_Mask;
        if (value.contains(u"center"))
            flags_ |= Qt::AlignHCenter;
        else if (value.contains(u"right"))
            flags_ |= Qt::AlignRight;
        else
            flags_ |= Qt::AlignLeft;
        Invalidate();
    } else if (name == u"valign") {
        flags_ &= ~Qt::AlignVertical_Mask;
        if (value.contains(u"top"))
            flags_ |= Qt::AlignTop;
        else if (value.contains(u"bottom"))
            flags_ |= Qt::AlignBottom;
        else
            flags_ |= Qt::AlignVCenter;
        Invalidate();
    } else if (name == u"textpadding") {
        // A value that cannot be parsed resets the padding to zero.
        SetTextPadding(ParseMargins(value).value_or(QMargins()));
    } else if (name == u"multiline" || name == u"wordwrap") {
        // Wrapping and single line exclude each other, so both are cleared before one is set.
        flags_ &= ~(Qt::TextSingleLine | Qt::TextWordWrap);
        flags_ |= ParseBool(value) ? Qt::TextWordWrap : Qt::TextSingleLine;
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

// A disabled label without a valid disabledtextcolor falls through to textcolor, and then to the
// built-in dark grey.
QColor CLabelUI::TextColor() const {
    if (!IsEnabled()) {
        const QColor disabled = GetColor(QStringLiteral("disabledtextcolor"));
        if (disabled.isValid())
            return disabled;
    }
    const QColor color = GetColor(QStringLiteral("textcolor"));
    return color.isValid() ? color : QColor(0xFF1F2937);
}

// Uses the same rectangle, font and flags as PaintText, so the answer matches what is drawn.
bool CLabelUI::TextFits() const {
    return CRenderEngine::TextFits(TextRect(), GetText(), Font(), flags_);
}

void CLabelUI::PaintText(QPainter& painter) {
    CRenderEngine::DrawText(painter, TextRect(), GetText(), TextColor(), Font(), flags_);
}

}  // namespace orvane
