// Desktop notifications of finished recordings, through the freedesktop Notifications
// service on the session bus: the file's name with an action that shows it in the file
// manager, or why the recording failed. Without a session bus or a notification service
// the log is all there is.
#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <string>

namespace orvane {

class FileShell;

class DesktopNotifier : public QObject {
    Q_OBJECT

  public:
    // `shell` shows a file in the file manager when the notification's action is chosen.
    explicit DesktopNotifier(std::unique_ptr<FileShell> shell);
    ~DesktopNotifier() override;

    // `error` empty: the recording is finished; else why it stopped or failed.
    void RecordingFinished(const std::string& file, const std::string& error);

  private slots:
    // The service's signals (for every program's notifications: ours are those in files_).
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

  private:
    std::unique_ptr<FileShell> shell_;
    bool listening_ = false;
    // Notifications on the screen that name a file, by the service's id.
    std::map<uint, QString> files_;
};

}  // namespace orvane
