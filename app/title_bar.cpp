/*
 * Publishes the latest caption strip process-wide and wires its minimise and close buttons to the
 * window; Init needs the child controls in place, since it finds them by name before it attaches
 * the click handlers.
 */
#include "app/title_bar.h"

#include <QMetaObject>

#include "toolkit/button_ui.h"
#include "toolkit/paint_manager_ui.h"

namespace orvane {

CTitleBar::CTitleBar() {
    instance_ = this;
}

CTitleBar::~CTitleBar() {
    // A strip built later may have taken over instance_, and its pointer must survive this
    // destructor.
    if (instance_ == this)
        instance_ = nullptr;
}

bool CTitleBar::Init() {
    icon_ = CPaintManagerUI::FindSubControlByName(this, QStringLiteral("main_icon"));
    min_ = dynamic_cast<CButtonUI*>(
        CPaintManagerUI::FindSubControlByName(this, QStringLiteral("main_minbtn")));
    close_ = dynamic_cast<CButtonUI*>(
        CPaintManagerUI::FindSubControlByName(this, QStringLiteral("main_closebtn")));
    if (icon_ == nullptr || min_ == nullptr || close_ == nullptr)
        return false;
    min_->AddNotifyDelegate([this](TNotifyUI& msg) {
        if (msg.sType == notify::kClick)
            window()->showMinimized();
    });
    close_->AddNotifyDelegate([this](TNotifyUI& msg) {
        // Posted, as a close may destroy the window that is still handling this click.
        if (msg.sType == notify::kClick)
            QMetaObject::invokeMethod(window(), &QWidget::close, Qt::QueuedConnection);
    });
    return true;
}

}  // namespace orvane
