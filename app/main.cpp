// orvane-recorder, the windowed program: prepares the process, reads the command line,
// starts the log, hands the skin archive to the skin toolkit, builds the main window, shows
// it centred (not when started with the system) and runs the event loop until the main
// window ends it.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTranslator>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "app/command_line.h"
#include "app/fatal_signal.h"
#include "app/main_wnd.h"
#include "app/product.h"
#include "app/single_instance.h"
#include "app/ui_language.h"
#include "platform/home_folder.h"
#include "platform/log.h"
#include "platform/standard_descriptors.h"
#include "skin/skin_archive.h"
#include "toolkit/render_engine.h"
#include "toolkit/resource_zip.h"
#include "ui/camera_wnd.h"

namespace {

using namespace orvane;

// A crash leaves 15 s before the process ends, as it always has.
constexpr int kFatalExitDelayMs = 15000;
// Exit code when the program cannot start; the shell sees 255.
constexpr int kStartFailed = -1;
// How long a second start waits for the first one to answer; the first may still be
// building its window.
constexpr int kFirstInstanceWaitMs = 30000;

// Says why the program cannot start where the person who started it will see it: on
// standard error, in the log, and in a message box when there is a screen to show one on.
// `app` is null while there is none yet: then no box.
void ReportStartFailure(const std::string& why, bool logged, const QApplication* app) {
    std::fprintf(stderr, "orvane-recorder: cannot start: %s\n", why.c_str());
    if (!logged)
        Log(LogLevel::Error, "start: %s", why.c_str());
    const QString platform = app ? QGuiApplication::platformName() : QString();
    if (app && platform != u"offscreen" && platform != u"minimal") {
        QMessageBox::critical(
            nullptr, QString::fromUtf8(kProductTitle),
            QCoreApplication::translate("main", "无法启动 %1。\n\n%2")
                .arg(QString::fromUtf8(kProductTitle), QString::fromStdString(why)));
    }
}

// While the application object is being made, a fatal Qt message means no window can ever be
// shown (no display, no usable platform plugin): say so and end at once with the start-failure
// code, instead of the crash path's wait and code.
std::atomic<bool> g_makingApplication{false};
QtMessageHandler g_qtHandler = nullptr;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_qtHandler)
        g_qtHandler(type, context, message);
    if (type != QtFatalMsg || !g_makingApplication.load())
        return;
    const char* display = std::getenv("DISPLAY");
    std::string why = display && *display
                          ? std::string("no window can be opened: the display \"") + display +
                                "\" cannot be reached"
                          : std::string(
                                "no window can be opened: there is no display (DISPLAY "
                                "is not set)");
    ReportStartFailure(why, false, nullptr);
    Log(LogLevel::Info, "exit: code %d", kStartFailed);
    StopLogging();
    _exit(kStartFailed & 0xFF);
}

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
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        while (read(g_terminatePipe[0], &byte, 1) == 1) {
        }
        Log(LogLevel::Info, "exit: asked to end by a signal");
        // exit() rather than quit(): quit() would first ask the windows to close, and a main
        // window set to "hide" refuses.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int RunApplication(int& argc, char** argv, const CommandLine& commandLine) {
    g_qtHandler = qInstallMessageHandler(OnQtMessage);
    g_makingApplication = true;
    QApplication app(argc, argv);
    g_makingApplication = false;
    QApplication::setApplicationDisplayName(QString::fromUtf8(kProductTitle));
    // Before any window or message box: texts are translated as they are read.
    QTranslator translator;
    const UiLanguage language =
        ChooseUiLanguage(std::getenv("ORVANE_LANG"), QLocale::system().language());
    if (!InstallUiLanguage(language, translator))
        Log(LogLevel::Error, "start: the %s texts cannot be loaded", UiLanguageName(language));
    else
        Log(LogLevel::Info, "start: texts in %s", UiLanguageName(language));
    // The menu entry's name: desktops match windows and notifications to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvane.Recorder"));
    // The main window hides rather than closes with the "hide" close behaviour, and the
    // program runs on with its hot keys; only the main window's real close ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    EndLoopOnTerminateSignals(app, &app);

    SingleInstance instance;
    if (!instance.Claim()) {
        // Another start runs: it shows its window (or, for the session's autostart, does
        // nothing) and keeps its hot keys and settings; this one ends.
        const bool told = instance.Tell(commandLine.autoStart ? SingleInstance::Request::kAutostart
                                                              : SingleInstance::Request::kShow,
                                        kFirstInstanceWaitMs);
        if (!told) {
            ReportStartFailure("Orvane Recorder is already running but does not answer", false,
                               &app);
            return kStartFailed;
        }
        Log(LogLevel::Info, "start: already running, %s",
            commandLine.autoStart ? "nothing to do for -autostart" : "asked it to show its window");
        return 0;
    }

    CResourceZip skin;
    if (!skin.Open(SkinArchiveBytes())) {
        ReportStartFailure("the skin archive built into the program cannot be read", false, &app);
        return kStartFailed;
    }
    CRenderEngine::SetResourceZip(&skin);

    int code = kStartFailed;
    {
        CMainWnd window;
        std::string why;
        if (window.Create(&why)) {
            window.CenterOnWorkArea();
            // A recording started at launch shows the window when it stops; one that could
            // not start has said why, and the window comes up as at any other launch.
            const bool recording = window.StartRecordingAtLaunch();
            if (!recording && !commandLine.autoStart)
                window.show();
            Log(LogLevel::Info, "start: %s, pid %d, settings %s%s", kProductTitle, int(getpid()),
                window.Settings().FileName().c_str(),
                commandLine.autoStart ? ", started with the system" : "");
            instance.Listen([&window](SingleInstance::Request request) {
                const bool autostart = request == SingleInstance::Request::kAutostart;
                const bool shown = !autostart && window.BringForward();
                Log(LogLevel::Info, "started again%s: %s", autostart ? " with -autostart" : "",
                    shown       ? "window shown"
                    : autostart ? "nothing to do"
                                : "the window stays hidden while recording");
            });
            code = QApplication::exec();
        } else {
            ReportStartFailure(why, true, &app);
        }
        // Shutdown: the main window goes first (it finishes a running recording and closes
        // the settings), then the skin it was drawn from.
    }
    // Camera windows that went away close their cameras on threads of their own.
    WaitForRetiredCameraWnds();
    CRenderEngine::SetResourceZip(nullptr);
    skin.Close();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    EnsureStandardDescriptors();
    EnsureHomeEnvironment();
    // The C library follows the user's locale (multibyte texts, number formats in logs).
    std::setlocale(LC_ALL, "");
    InstallFatalSignalHandler(kFatalExitDelayMs);
    const std::vector<std::string> arguments(argv, argv + argc);
    const CommandLine commandLine = ParseCommandLine(arguments);
    if (commandLine.help) {
        std::fputs(ProgramUsage(), stdout);
        return 0;
    }
    StartLogging(commandLine);
    // FFmpeg's own explanations go nowhere a user looks; what matters reaches the log
    // through our messages.
    av_log_set_level(AV_LOG_QUIET);
    const int code = RunApplication(argc, argv, commandLine);
    Log(LogLevel::Info, "exit: code %d", code);
    StopLogging();
    return code;
}
