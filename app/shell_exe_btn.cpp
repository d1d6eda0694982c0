#include "app/shell_exe_btn.h"

#include <QDesktopServices>
#include <QUrl>

namespace orvane {

bool CShellExeBtn::Activate() {
    if (!CButtonUI::Activate())
        return false;
    // openUrl hands the work to the desktop's opener and returns at once, so the click
    // never waits for the program it starts.
    const QString target = GetUserData();
    if (!target.isEmpty()) {
        const QUrl url = QUrl::fromUserInput(target);
        QDesktopServices::openUrl(url);
    }
    return true;
}

}  // namespace orvane
