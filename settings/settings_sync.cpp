#include "settings/settings_sync.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSettings>

#include "platform/log.h"

namespace orvane {

bool SyncSettingsFile(QSettings& settings) {
    const QByteArray path = QFile::encodeName(settings.fileName());
    struct stat before {};
    const bool existed = stat(path.constData(), &before) == 0;
    settings.sync();
    struct stat after {};
    const bool written =
        stat(path.constData(), &after) == 0 &&
        (!existed || after.st_ino != before.st_ino || after.st_dev != before.st_dev);
    if (!written)
        Log(LogLevel::Warning, "settings: cannot write %s", path.constData());
    return written;
}

void RemoveLeftoverWrites(const QString& fileName) {
    const QFileInfo file(fileName);
    QLockFile lock(fileName + QStringLiteral(".lock"));
    // A lock left by a killed writer is taken over (its process is gone); a live writer's
    // lock is not waited for long: the leftovers can as well go at the next start.
    if (!lock.tryLock(100))
        return;
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(file.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    QDir folder = file.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (leftover.match(name).hasMatch() && folder.remove(name)) {
            Log(LogLevel::Info, "settings: removed %s left by an interrupted write",
                QFile::encodeName(folder.filePath(name)).constData());
        }
    }
}

}  // namespace orvane
