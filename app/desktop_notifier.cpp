/*
 * Announces the end of a recording over D-Bus and shows the file in its folder when the user asks
 * for it. RecordingFinished subscribes to the service's signals, sends Notify and files the path
 * under the id it gets back. OnActionInvoked looks the path up by that id and hands it to the
 * FileShell; OnClosed drops it. When no notification can be shown, a log line still names the file
 * and the outcome.
 */
#include "app/desktop_notifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QVariantMap>

#include "app/product.h"
#include "platform/log.h"
#include "ui/file_shell.h"

namespace orvane {

namespace {

// The service's name is also its interface name, so kService fills both places in the calls below.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kShowAction = QStringLiteral("show-in-folder");
// Long enough to read a path; the service may keep it longer (or shorter).
constexpr int kExpireMs = 10000;
// A service that does not answer must not hold the window up for long.
constexpr int kCallTimeoutMs = 3000;

}  // namespace

DesktopNotifier::DesktopNotifier(std::unique_ptr<FileShell> shell) : shell_(std::move(shell)) {}

// Defined here because unique_ptr needs the complete FileShell to delete it, and the header only
// declares that class.
DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::RecordingFinished(const std::string& file, const std::string& error) {
    const QString path = QString::fromStdString(file);
    const QFileInfo info(path);
    const bool failed = !error.empty();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Log(LogLevel::Info, "notification: no session bus; %s %s", failed ? "failed" : "finished",
            file.c_str());
        return;
    }
    // Subscribing comes before Notify, so that an early click is not missed. The flag stays false
    // unless both subscriptions succeed, and the next recording then tries again.
    if (!listening_) {
        listening_ = bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                                 SLOT(OnActionInvoked(uint, QString))) &&
                     bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"),
                                 this, SLOT(OnClosed(uint, uint)));
    }
    const QString summary = failed ? QCoreApplication::translate("DesktopNotifier", "录制失败")
                                   : QCoreApplication::translate("DesktopNotifier", "录制完成");
    QString body = info.fileName() + QLatin1Char('\n') + info.absolutePath();
    if (failed)
        body = QString::fromStdString(error) + QLatin1Char('\n') + body;
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.orvane.Recorder"));
    // The notification specification wants the urgency as a byte, hence uchar: 2 is critical, 1 is
    // normal.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(failed ? 2 : 1)));
    // The body is escaped since a service may read it as markup: a&b.mp4 is sent as a&amp;b.mp4.
    // The zero id asks for a new notification, and the zero timeout asks that a failure not expire
    // by itself.
    notify << QString::fromUtf8(kProductTitle) << uint(0) << QStringLiteral("org.orvane.Recorder")
           << summary << body.toHtmlEscaped()
           << QStringList{kShowAction,
                          QCoreApplication::translate("DesktopNotifier", "在文件夹中显示")}
           << hints << int(failed ? 0 : kExpireMs);
    const QDBusReply<uint> reply = bus.call(notify, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) {
        Log(LogLevel::Info, "notification: not shown (%s); %s %s",
            reply.error().message().toLocal8Bit().constData(), failed ? "failed" : "finished",
            file.c_str());
        return;
    }
    // QDBus::Block waits without running the event loop, so neither slot can run for this id
    // before its path is filed.
    files_[reply.value()] = path;
    Log(LogLevel::Info, "notification %u: %s %s", reply.value(), failed ? "failed" : "finished",
        file.c_str());
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& action) {
    const auto it = files_.find(id);
    if (it == files_.end() || action != kShowAction)
        return;
    Log(LogLevel::Info, "notification %u: show in folder", id);
    shell_->ShowInFolder(it->second);
}

void DesktopNotifier::OnClosed(uint id, uint) {
    files_.erase(id);
}

}  // namespace orvane
