/*
 * Makes a label wrap its text from the top left.
 */
#include "toolkit/text_ui.h"

namespace orvane {

CTextUI::CTextUI() {
    flags_ = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}

}  // namespace orvane
