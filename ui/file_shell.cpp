#include "ui/file_shell.h"

#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <optional>

namespace orvane {

namespace {

bool OpenFolderOf(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

// The device a path lives on, or nothing.
std::optional<dev_t> DeviceOf(const QString& path) {
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_dev;
}

}  // namespace

bool DesktopFileShell::Open(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void DesktopFileShell::ShowInFolder(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        OpenFolderOf(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Asynchronous: starting a file manager on demand can take seconds, and the window must
    // not stand still meanwhile.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [path](QDBusPendingCallWatcher* finished) {
                         if (finished->isError())
                             OpenFolderOf(path);
                         finished->deleteLater();
                     });
}

bool DesktopFileShell::HasTrash(const QString& path) {
    // The user's trash lives in the data folder; a file on the same file system can go
    // there. Elsewhere (another disk) the desktops' trash folders are not dependable
    // enough to promise the user the file comes back.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data))
        return false;
    const std::optional<dev_t> home = DeviceOf(data);
    const std::optional<dev_t> file = DeviceOf(path);
    return home && file && *home == *file;
}

bool DesktopFileShell::MoveToTrash(const QString& path) {
    return QFile::moveToTrash(path);
}

bool DesktopFileShell::Remove(const QString& path) {
    return QFile::remove(path);
}

}  // namespace orvane
