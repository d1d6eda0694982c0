/*
 * Lets one process per folder hold a file lock and listen on a local socket, and lets later starts
 * hand it a one-line request. Claim comes first: Listen refuses without the lock that Claim took,
 * while a start that was turned away calls Tell instead. Tell sends its line and waits for a fixed
 * answer, and the listening side passes the decoded request to the callback given to Listen.
 */
#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include "platform/log.h"

namespace orvane {

namespace {

constexpr char kShow[] = "show\n";
constexpr char kAutostart[] = "autostart\n";
constexpr char kAnswer[] = "ok\n";
// A request is one short line; anything longer is not one of ours.
constexpr qint64 kMaxRequest = 32;
// Between tries to reach a first start that does not listen yet.
constexpr int kRetryMs = 100;

}  // namespace

SingleInstance::SingleInstance(QString folder) : folder_(std::move(folder)) {
    if (folder_.isEmpty())
        folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::~SingleInstance() {
    // The socket goes before the lock, so that it never removes a later first start's one.
    delete server_;
    // Closing the descriptor releases the flock; the lock file itself stays in the folder.
    if (lockFd_ >= 0)
        close(lockFd_);
}

QString SingleInstance::SocketPath() const {
    return QDir(folder_).filePath(QStringLiteral("orvane-recorder.socket"));
}

bool SingleInstance::Claim() {
    const QByteArray lock = QFile::encodeName(QDir(folder_).filePath("orvane-recorder.lock"));
    // Close-on-exec keeps programs started from here from inheriting the descriptor, which would
    // hold the lock after this process has ended.
    lockFd_ = folder_.isEmpty() ? -1 : open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        Log(LogLevel::Warning, "one instance: no lock in \"%s\": %s, running on its own",
            folder_.toLocal8Bit().constData(), strerror(errno));
        return true;
    }
    if (flock(lockFd_, LOCK_EX | LOCK_NB) == 0)
        return true;
    // EWOULDBLOCK alone means that another holder has the lock. After any other failure this start
    // goes on, but with lockFd_ back at -1, so Listen declines.
    const bool taken = errno == EWOULDBLOCK;
    if (!taken) {
        Log(LogLevel::Warning, "one instance: cannot lock %s: %s, running on its own",
            lock.constData(), strerror(errno));
    }
    close(lockFd_);
    lockFd_ = -1;
    return !taken;
}

bool SingleInstance::Listen(std::function<void(Request)> onRequest) {
    if (lockFd_ < 0)
        return false;
    const QString path = SocketPath();
    // We hold the lock: a socket file there is what a run that crashed left behind.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer;
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        Log(LogLevel::Warning, "one instance: cannot listen on %s: %s",
            path.toLocal8Bit().constData(), server_->errorString().toLocal8Bit().constData());
        return false;
    }
    // With server_ as the context object, the handler goes when the destructor deletes the server,
    // so the captured this is not used afterwards.
    QObject::connect(server_, &QLocalServer::newConnection, server_, [this, onRequest] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onRequest] {
                // A request may arrive in pieces: without a newline the handler waits for the next
                // readyRead, unless over 32 bytes have piled up.
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxRequest)
                        socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(kMaxRequest);
                const bool show = line == kShow;
                if (!show && line != kAutostart) {
                    socket->abort();
                    return;
                }
                // The answer goes out before the callback runs, so Tell does not wait for the work
                // the request sets off.
                socket->write(kAnswer);
                socket->flush();
                socket->disconnectFromServer();
                onRequest(show ? Request::kShow : Request::kAutostart);
            });
        }
    });
    return true;
}

bool SingleInstance::Tell(Request request, int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The tries share one time budget: with 3000 ms given and 400 used, the next wait lasts at
    // most 2600 ms.
    while (true) {
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kRetryMs);
    }
    socket.write(request == Request::kShow ? kShow : kAutostart);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    QByteArray answer;
    // The answer may come in pieces too. Reading ends at a newline, past 32 bytes, or when the
    // wait fails, and then only an exact match counts.
    while (!answer.endsWith('\n') && answer.size() <= kMaxRequest &&
           socket.waitForReadyRead(int(deadline.remainingTime()))) {
        answer += socket.readAll();
    }
    return answer == kAnswer;
}

}  // namespace orvane
