/*
 * Syncs a QSettings object and judges from the file on disk whether a write took place, by
 * comparing its inode and device before and after.
 */
#include "app/settings_sync.h"

#include <sys/stat.h>

#include <QFile>
#include <QSettings>

#include "platform/log.h"

namespace orvane {

bool SyncSettingsFile(QSettings& settings) {
    const QByteArray path = QFile::encodeName(settings.fileName());
    struct stat before {};
    const bool existed = stat(path.constData(), &before) == 0;
    settings.sync();
    struct stat after {};
    // A file that was absent before counts as written once it exists.
    const bool written =
        stat(path.constData(), &after) == 0 &&
        (!existed || after.st_ino != before.st_ino || after.st_dev != before.st_dev);
    if (!written)
        Log(LogLevel::Warning, "settings: cannot write %s", path.constData());
    return written;
}

}  // namespace orvane
