/*
 * A child QLineEdit holds, draws and edits the text, while the label base keeps a second copy of
 * it and the skin attributes. Typing goes from the line edit to the base through textEdited, and
 * SetText writes both. UpdateLook copies colour, font and alignment into the line edit, so it has
 * to run after any change to them.
 */
#include "toolkit/edit_ui.h"

#include <QLineEdit>

#include "toolkit/attribute_list.h"

namespace orvane {

CEditUI::CEditUI() : edit_(new QLineEdit(this)) {
    edit_->setFrame(false);
    // textEdited fires for user input and not for setText, so SetText from code sends no
    // "textchanged". The qualified call skips this class's override.
    QObject::connect(edit_, &QLineEdit::textEdited, edit_, [this](const QString& text) {
        CLabelUI::SetText(text);
        SendNotify(QStringLiteral("textchanged"));
    });
    UpdateLook();
}

void CEditUI::SetAttribute(const QString& name, const QString& value) {
    if (name == u"readonly") {
        SetReadOnly(ParseBool(value));
        return;
    }
    CLabelUI::SetAttribute(name, value);
    if (name.endsWith(u"color") || name == u"font" || name == u"align")
        UpdateLook();
    if (name == u"textpadding")
        edit_->setGeometry(rect().marginsRemoved(GetTextPadding()));
}

void CEditUI::SetText(const QString& text) {
    CLabelUI::SetText(text);
    // Writing an equal text again would still move the cursor and drop the selection.
    if (edit_->text() != text)
        edit_->setText(text);
}

void CEditUI::SetEnabled(bool enabled) {
    CLabelUI::SetEnabled(enabled);
    edit_->setEnabled(enabled);
    UpdateLook();
}

bool CEditUI::IsReadOnly() const {
    return edit_->isReadOnly();
}
void CEditUI::SetReadOnly(bool readOnly) {
    edit_->setReadOnly(readOnly);
}

// Empty because the line edit draws the text; the label's version would paint it twice.
void CEditUI::PaintText(QPainter&) {}

void CEditUI::resizeEvent(QResizeEvent*) {
    edit_->setGeometry(rect().marginsRemoved(GetTextPadding()));
}

void CEditUI::UpdateLook() {
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, TextColor());
    edit_->setPalette(palette);
    edit_->setFont(Font());
    edit_->setAlignment(Qt::Alignment(GetTextFlags() & (Qt::AlignHorizontal_Mask)) |
                        Qt::AlignVCenter);
}

}  // namespace orvane
