// One window program per user session. The first start holds a lock file in the runtime
// folder and listens on a local socket beside it; a later start finds the lock taken, tells
// the first one through the socket why it was started (show the window, or the session's
// autostart) and ends, instead of a second process fighting over hot keys and settings.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QLocalServer;

namespace orvane {

class SingleInstance {
  public:
    // What a later start asks of the first one.
    enum class Request { kShow, kAutostart };

    // `folder`: where the lock and the socket live ($XDG_RUNTIME_DIR when empty).
    explicit SingleInstance(QString folder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock. True for the first start, and when no lock can be had at all (no
    // usable runtime folder): then this start runs on its own rather than not at all.
    bool Claim();
    // The first start: requests of later starts reach `onRequest` on the UI thread. A socket
    // a crashed earlier run left behind is replaced. False when it cannot listen.
    bool Listen(std::function<void(Request)> onRequest);
    // A later start: tells the first one, waiting up to `timeoutMs` for it to listen and
    // answer (it may still be starting). False when it did not answer.
    bool Tell(Request request, int timeoutMs) const;

    QString SocketPath() const;

  private:
    QString folder_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace orvane
