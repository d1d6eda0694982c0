/*
 * Builds the main window from its skin and joins the settings store, device lists, hot keys, tray
 * icon, pages and server services. The constructor starts only the server side; Create does the
 * rest. From then on key presses, tab changes, device news and screen changes arrive as callbacks,
 * which the window passes on to the pages. The recording page holds pointers to the window's store
 * and device lists, so the lists are updated in place before the page is told. The destructor
 * stops the sources of callbacks before it deletes the controls.
 */
#include "app/main_wnd.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>

#include <string_view>

#include "app/autostart_entry.h"
#include "app/desktop_notifier.h"
#include "app/global_hot_keys.h"
#include "app/ini_file.h"
#include "app/left_tab_bar.h"
#include "app/product.h"
#include "app/server_log_sink.h"
#include "app/title_bar.h"
#include "app/tray_icon.h"
#include "engine/writing/recording_recovery.h"
#include "platform/camera_list_watcher.h"
#include "platform/log.h"
#include "platform/worker_thread.h"
#include "server/server_log.h"
#include "server/server_services.h"
#include "toolkit/render_engine.h"
#include "ui/camera_area.h"
#include "ui/desktop_area.h"
#include "ui/file_list.h"
#include "ui/file_shell.h"
#include "ui/record_area.h"
#include "ui/setting_area.h"
#include "ui/sound_device_watch.h"

namespace orvane {

namespace {

std::string ExecutableFolder() {
    return QCoreApplication::applicationDirPath().toStdString();
}

// The server layer has no Qt and says this in Chinese; it is translated here, and the
// assertion keeps the two wordings one.
constexpr char kNetworkInitFailedText[] = QT_TRANSLATE_NOOP("CMainWnd", "初始化网络失败");
static_assert(std::string_view(kNetworkInitFailedText) ==
              std::string_view(ServerServices::kNetworkInitFailedText));

}  // namespace

CMainWnd::CMainWnd() : CMainWnd(Options{}) {}

CMainWnd::CMainWnd(const Options& options) : options_(options) {
    instance_ = this;
    setWindowTitle(QString::fromUtf8(kProductTitle));
    // Without the server ini_ and server_ stay null, which is why later uses test server_.
    if (!options_.startServer)
        return;
    // Connected before the services start, so that why they are off or what the server
    // answered reaches the log.
    SetServerLogSink(&LogServerLine);
    const std::string folder = ExecutableFolder();
    ini_ = std::make_unique<IniFile>();
    ini_->Open(IniFile::ChoosePath(folder));
    server_ = std::make_unique<ServerServices>(*ini_, ServerServices::Options{folder});
    // A network failure is shown but does not stop the window from being made.
    if (server_->NetworkInitFailed()) {
        QMessageBox::critical(nullptr, QString::fromUtf8(ServerServices::kNetworkInitFailedCaption),
                              QCoreApplication::translate("CMainWnd", kNetworkInitFailedText));
    }
}

CMainWnd::~CMainWnd() {
    // No news of devices for panels that are going.
    soundWatch_.reset();
    cameraWatcher_.reset();
    // The tray reads the pages, which go with the control tree.
    tray_.reset();
    // The desktop's shortcuts session ends; no key reaches pages that are going.
    hotKeys_.reset();
    // There may be no list, for example when Create failed before the skin was built.
    if (CFileList* list = CFileList::Instance())
        list->StopWatching();
    // The control tree goes while the settings it may write are still open.
    delete Manager().GetRoot();
    store_.Close();
    if (instance_ == this)
        instance_ = nullptr;
}

void CMainWnd::ReadDevices() {
    // A device set given in the options replaces the machine's own. The same option keeps the
    // camera and sound watches from starting, so nothing overwrites that set.
    if (options_.devices) {
        devices_ = *options_.devices;
        return;
    }
    devices_ = ReadRecordingDevices("Orvane Recorder");
}

void CMainWnd::WatchCameras() {
    if (options_.devices)
        return;
    cameraWatcher_ = std::make_unique<CameraListWatcher>([this] { OnCameraListChanged(); });
    std::string error;
    // Not fatal: the window goes on with the cameras listed at the start.
    if (!cameraWatcher_->StartForMachine(&error)) {
        Log(LogLevel::Warning, "cameras: not followed while running: %s", error.c_str());
        cameraWatcher_.reset();
    }
}

void CMainWnd::OnCameraListChanged() {
    // Replaced before the panels are told, so that one reading the shared list then finds the new
    // cameras.
    devices_.cameras = ListCameraDevices();
    // The element type is spelled out because the two pointers have different types, from which
    // none could be deduced.
    for (CVideoPanel* panel :
         std::initializer_list<CVideoPanel*>{CDesktopArea::Instance(), CCameraArea::Instance()}) {
        if (panel != nullptr)
            panel->CamerasChanged();
    }
}

// Each step relies on earlier ones: settings, skin, pages, hot keys, the pages' Init, then the
// watches and the tray. A failed step logs its reason, hands it out through `why` unless that is
// null, and leaves what was already built to the destructor.
bool CMainWnd::Create(std::string* why) {
    auto fail = [why](std::string reason) {
        Log(LogLevel::Error, "start: %s", reason.c_str());
        if (why)
            *why = std::move(reason);
        return false;
    };
    const QImage logo = CRenderEngine::LoadImage(QStringLiteral("logo.png"));
    if (!logo.isNull())
        setWindowIcon(QPixmap::fromImage(logo));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        screenSize_ = screen->geometry().size();
    ReadDevices();
    const bool opened =
        options_.settingsFile.empty() ? store_.Open() : store_.OpenFile(options_.settingsFile);
    if (!opened) {
        const std::string file =
            options_.settingsFile.empty() ? SettingsStore::UserFileName() : options_.settingsFile;
        return fail("the settings cannot be opened: " + file + " cannot be written");
    }
    // Comes before the tab bar's Init, whose first selection sends the "tabselect" that Notify
    // needs to bring up the starting page.
    Manager().AddNotifier(this);
    if (BuildSkin(QStringLiteral("MainWnd.xml"), &factory_) == nullptr)
        return fail("the main window's skin cannot be built");
    if (CControlUI* title = Manager().FindControl(QStringLiteral("main_title")))
        title->SetText(QString::fromUtf8(kProductTitle));
    // Looked up only after BuildSkin: the tab bar, for one, sets its instance in its constructor.
    titleBar_ = CTitleBar::Instance();
    leftTabBar_ = CLeftTabBar::Instance();
    recordArea_ = CRecordArea::Instance();
    settingArea_ = CSettingArea::Instance();
    if (titleBar_ == nullptr || leftTabBar_ == nullptr || recordArea_ == nullptr ||
        settingArea_ == nullptr)
        return fail("the main window's skin lacks one of its pages");
    // Has to precede the settings page's Init, which is handed hotKeys_ as a plain pointer and
    // would otherwise get null.
    StartHotKeys();
    RecordAreaContext context;
    context.store = &store_;
    context.devices = &devices_;
    context.factory = &factory_;
    context.showError = [this](const QString& text) {
        QMessageBox::critical(this, QString::fromUtf8(kProductTitle), text);
    };
    context.reportRecordingLength = [this](int seconds) {
        if (server_)
            server_->ReportRecordingLength(seconds);
    };
    // Made before the callback below can run, since that uses notifier_ without testing it.
    notifier_ = std::make_unique<DesktopNotifier>(std::make_unique<DesktopFileShell>());
    context.recordingFinished = [this](const std::string& file, const std::string& error) {
        notifier_->RecordingFinished(file, error);
    };
    context.finishProgress = [](const std::string& file, double done) {
        if (CFileList* list = CFileList::Instance())
            list->ShowFinishing(QString::fromStdString(file), done);
    };
    // The tray is made near the end of Create, so a state change before that finds none.
    context.stateChanged = [this] {
        if (tray_)
            tray_->Update();
    };
    recordArea_->SetContext(std::move(context));
    // The order counts. The tab bar comes last because its Init selects the stored mode, and
    // Notify passes that selection to the recording and settings pages. Evaluation stops at the
    // first failure, so no later page is initialised after one that failed.
    if (!titleBar_->Init() || !recordArea_->Init() || !settingArea_->Init(SettingsHost()) ||
        !leftTabBar_->Init()) {
        return fail("a page of the main window failed to initialise");
    }
    auto* fileList = dynamic_cast<CFileList*>(
        CPaintManagerUI::FindSubControlByName(recordArea_, QStringLiteral("file_list")));
    if (fileList == nullptr)
        return fail("the main window's skin lacks the recorded-files list");
    fileList->SetFolder(settingArea_->OutputDir());
    WatchCameras();
    // A recording a crash interrupted is playable but not yet a standard file; making it one
    // takes a copy of the file, so it happens on a thread of its own. The files list sees the
    // finished file replace it.
    recovery_ = std::make_unique<WorkerThread>();
    // The folder is copied into the lambda as a string, so the thread never touches the settings
    // page. If the thread cannot start, the window still opens and the recovery is skipped.
    if (!recovery_->Start(
            [folder = settingArea_->OutputDir().toStdString()] { RecoverRecordings(folder); }))
        recovery_.reset();
    if (fileList->EntryCount() > 0)
        fileList->SelectItem(0);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        connect(screen, &QScreen::geometryChanged, this,
                [this](const QRect& rc) { OnDisplayChange(rc.size()); });
    }
    tray_ = std::make_unique<CTrayIcon>(*this);
    FollowSoundDevices();
    return true;
}

void CMainWnd::FollowSoundDevices() {
    // A test's own device set stays as it was given.
    if (options_.devices)
        return;
    soundWatch_ =
        std::make_unique<SoundDeviceWatch>([this](const std::vector<AudioEndpoint>& speakers,
                                                  const std::vector<AudioEndpoint>& microphones) {
            // Both lists are replaced first, because the recording page reads them through the
            // pointer in its context.
            devices_.speakers = speakers;
            devices_.microphones = microphones;
            recordArea_->SoundDevicesChanged();
            if (tray_)
                tray_->Update();
        });
    soundWatch_->Start(devices_.speakers, devices_.microphones);
}

// Called for the argument of settingArea_->Init, which is evaluated only once the title bar's Init
// has succeeded, so the close button is asked for after that. The window keeps ownership of the
// hot keys; the host only borrows them.
SettingAreaHost CMainWnd::SettingsHost() {
    SettingAreaHost host;
    host.closeButton = titleBar_->CloseButton();
    host.hotKeys = hotKeys_.get();
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    // The program's path is copied into both functions, so neither refers to this window.
    host.startsWithSystem = [program] { return IsStartWithSystem(program); };
    host.setStartWithSystem = [program](bool on) { return SetStartWithSystem(on, program); };
    host.chooseFolder = options_.chooseFolder;
    return host;
}

void CMainWnd::StartHotKeys() {
    hotKeys_ = std::make_unique<GlobalHotKeys>([this](uint32_t id) { OnHotKey(id); },
                                               [this] {
                                                   if (settingArea_ != nullptr)
                                                       settingArea_->HotKeysChanged();
                                               });
    // Index i belongs to id kFirstHotKeyId + i, the id order that GlobalHotKeys::Start expects.
    std::array<uint32_t, GlobalHotKeys::kActions> stored{};
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = settings::ReadHotKey(store_, settings::kFirstHotKeyId + uint32_t(i));
    hotKeys_->Start(stored);
}

// Gives false before StartHotKeys has run, as for a key that could not be had.
bool CMainWnd::RegisterHotKey(uint32_t id, uint32_t value) {
    return hotKeys_ != nullptr && hotKeys_->RegisterHotKey(id, value);
}

void CMainWnd::UnregisterHotKey(uint32_t id) {
    if (hotKeys_ != nullptr)
        hotKeys_->UnregisterHotKey(id);
}

bool CMainWnd::IsHotKeyRegistered(uint32_t id) const {
    return hotKeys_ != nullptr && hotKeys_->IsRegistered(id);
}

void CMainWnd::OnHotKey(uint32_t id) {
    if (recordArea_ == nullptr)
        return;
    // A disabled window blocks starting or stopping, choosing a region and showing or hiding, but
    // not pausing: that case does not look at this flag.
    const bool enabled = !Manager().IsWindowDisabled();
    Log(LogLevel::Info, "hot key %u", id);
    switch (id) {
        case kHotKeyStartStop:
            if (recordArea_->CanStart() && enabled)
                recordArea_->StartStop(false);
            break;
        case kHotKeyPauseContinue:
            if (recordArea_->State() == 1 || recordArea_->State() == 2)
                recordArea_->PauseContinue();
            break;
        case kHotKeySelectRegion:
            // Only on the desktop tab (mode 0) and in state 0; in other cases the key does
            // nothing.
            if (recordArea_->Mode() == 0 && recordArea_->State() == 0 && enabled)
                recordArea_->SelectRegion();
            break;
        case kHotKeyShowHide:
            if (!enabled)
                break;
            // Qt counts a minimised window as visible, so the key hides it, and the next press
            // brings it forward.
            if (isVisible())
                hide();
            else
                BringForward();
            break;
        default:
            break;
    }
}

bool CMainWnd::StartRecordingAtLaunch() {
    if (recordArea_ == nullptr || ReadSetting(store_, settings::StartBeginRecord()) == 0)
        return false;
    Log(LogLevel::Info, "start: recording at launch, as the settings ask");
    recordArea_->StartStop(false);
    // Busy() tells whether the start took effect. The caller shows the window on false, unless the
    // program was started with the system.
    return recordArea_->Busy();
}

bool CMainWnd::BringForward() {
    if (Manager().IsWindowDisabled())
        return false;
    // show() alone would leave a minimised window minimised.
    if (isMinimized())
        showNormal();
    else
        show();
    // raise() puts the window above the others, and activateWindow() asks for the keyboard focus,
    // which raising does not bring.
    raise();
    activateWindow();
    return true;
}

void CMainWnd::OnDisplayChange(const QSize& size) {
    // The size is kept in every state, but the recording page hears of the change only when its
    // state is not 0.
    screenSize_ = size;
    if (recordArea_ != nullptr && recordArea_->State() != 0)
        recordArea_->OnDisplayChange();
}

void CMainWnd::Notify(TNotifyUI& msg) {
    // The null test is needed because a message without a sender would match leftTabBar_ while
    // that is still null.
    if (msg.sType != notify::kTabSelect || msg.pSender != leftTabBar_ || leftTabBar_ == nullptr)
        return;
    // wParam is the new tab and lParam the previous one. Going from sound to settings gives
    // SwitchMode(3, 1) and then shows the settings page; the first selection passes -1 as the
    // previous tab.
    if (recordArea_ != nullptr)
        recordArea_->SwitchMode(int(msg.wParam), int(msg.lParam));
    if (settingArea_ != nullptr)
        settingArea_->SetVisible(msg.wParam == 3);
}

CWindowWnd::HitTest CMainWnd::HitTestAt(const QPoint& point) const {
    const HitTest test = CWindowWnd::HitTestAt(point);
    // Only points the base class takes for the caption are looked at again; those over the icon
    // become the system menu's.
    if (test == HitTest::kCaption && titleBar_ != nullptr &&
        Manager().FindControl(point) == titleBar_->Icon())
        return HitTest::kSysMenu;
    return test;
}

void CMainWnd::closeEvent(QCloseEvent* event) {
    if (settingArea_ != nullptr && settingArea_->CloseToHide()) {
        // Ignoring the event stops Qt from closing the window; hide() then takes it off the screen
        // while the event loop runs on.
        event->ignore();
        hide();
        return;
    }
    event->accept();
    // Accepting the close would not end the program, as main turns off quitting with the last
    // window.
    Quit("the main window's close");
}

void CMainWnd::Quit(const char* how) {
    Log(LogLevel::Info, "exit: asked by %s", how);
    // Only asks the event loop to return 0; the window is destroyed after exec() has returned, not
    // inside this call.
    QCoreApplication::exit(0);
}

}  // namespace orvane
