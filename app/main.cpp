// orvane-recorder, the windowed program: prepares the process, reads the command line,
// starts the log, opens the settings, shows the main window (not when started with the
// system) and runs the event loop until the main window ends it.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QWidget>

#include <clocale>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/fatal_signal.h"
#include "app/product.h"
#include "app/settings_store.h"
#include "platform/log.h"

namespace {

using namespace orvane;

// A crash leaves 15 s before the process ends, as it always has.
constexpr int kFatalExitDelayMs = 15000;
// Exit code when the program cannot start; the shell sees 255.
constexpr int kStartFailed = -1;

int g_terminatePipe[2] = {-1, -1};

void OnTerminateSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_terminatePipe[1], &byte, 1);
}

// SIGTERM (the session ends, someone kills us politely), SIGINT and SIGHUP end the event
// loop as closing the main window does, so that the shutdown below runs and a recording in
// progress is finished instead of cut off.
void EndLoopOnTerminateSignals(QCoreApplication& app, QObject* owner) {
    if (pipe2(g_terminatePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_terminatePipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        while (read(g_terminatePipe[0], &byte, 1) == 1) {
        }
        Log(LogLevel::Info, "exit: asked to end by a signal");
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int RunApplication(int& argc, char** argv, const CommandLine& commandLine) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(kProductTitle));
    EndLoopOnTerminateSignals(app, &app);

    SettingsStore store;
    if (!store.Open()) {
        Log(LogLevel::Error, "start: the settings cannot be opened");
        return kStartFailed;
    }

    // The skin archive compiled into the program is handed to the skin toolkit here, before
    // the main window is built from it, and released after the main window is gone.

    // Stands in for the main window until it is built from the skin.
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QString::fromUtf8(kProductTitle));
    window->resize(960, 600);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window->move(screen->availableGeometry().center() - window->rect().center());
    }
    if (!commandLine.autoStart)
        window->show();
    Log(LogLevel::Info, "start: %s, pid %d, settings %s%s", kProductTitle, int(getpid()),
        store.FileName().c_str(), commandLine.autoStart ? ", started with the system" : "");

    const int code = QApplication::exec();

    // Shutdown, in this order: the main window (which finishes a running recording), then
    // the settings.
    window.reset();
    store.Close();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // The C library follows the user's locale (multibyte texts, number formats in logs).
    std::setlocale(LC_ALL, "");
    InstallFatalSignalHandler(kFatalExitDelayMs);
    const std::vector<std::string> arguments(argv, argv + argc);
    const CommandLine commandLine = ParseCommandLine(arguments);
    StartLogging(commandLine);
    const int code = RunApplication(argc, argv, commandLine);
    Log(LogLevel::Info, "exit: code %d", code);
    StopLogging();
    return code;
}
