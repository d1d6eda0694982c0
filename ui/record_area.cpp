#include "ui/record_area.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>

#include "camera/recording_streams.h"
#include "engine/capture.h"
#include "engine/sources/audio.h"
#include "platform/log.h"
#include "platform/screencast_portal.h"
#include "platform/wait.h"
#include "platform/worker_thread.h"
#include "settings/screencast_tokens.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "toolkit/button_ui.h"
#include "toolkit/label_ui.h"
#include "toolkit/paint_manager_ui.h"
#include "ui/audio_area.h"
#include "ui/camera_area.h"
#include "ui/count_down_geometry.h"
#include "ui/count_down_wnd.h"
#include "ui/desktop_area.h"
#include "ui/desktop_monitors.h"
#include "ui/float_wnd.h"
#include "ui/region_wnd.h"
#include "ui/screen_chooser.h"
#include "ui/screen_snapshot.h"
#include "ui/sel_rgn_wnd.h"
#include "ui/setting_area.h"
#include "ui/tick_count.h"

namespace orvane {

// One start: what its recording thread and the UI thread share. The events are
// manual-reset: once set they stay set for whoever waits later.
struct CRecordArea::Run {
    std::unique_ptr<Event> go;    // the countdown is over (or there is none)
    std::unique_ptr<Event> stop;  // stop now; also ends a wait for `go`
    // What the recording is made of, taken on the UI thread at the start.
    RecordingStreams streams;
    std::string folder;
    // A start is refused, and a recording stops by itself, below this much free space.
    int64_t diskMarginBytes = 0;
    int countDownSeconds = 0;
    bool stopped = false;  // UI thread only: the stop branch has run for this start
};

namespace {

using settings::kHotKeyPauseContinue;
using settings::kHotKeySelectRegion;
using settings::kHotKeyStartStop;
const QString kStopRecord = QStringLiteral("stop_record");
// A bar parked at the edge without a countdown counts as idle this long already.
constexpr int64_t kLongIdleMs = 10000;

template <typename T>
T* FindIn(CControlUI* parent, const char* name) {
    return dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(parent, QString::fromUtf8(name)));
}

// The three cells of a 300 x 100 button strip.
void SetButtonImages(CButtonUI* button, const char* file) {
    const char* const kinds[] = {"normalimage", "hotimage", "pushedimage"};
    for (int cell = 0; cell < 3; ++cell) {
        button->SetImage(QString::fromUtf8(kinds[cell]),
                         QStringLiteral("file='%1' source='%2,0,%3,100' dest='0,0,100,100'")
                             .arg(QString::fromUtf8(file))
                             .arg(cell * 100)
                             .arg(cell * 100 + 100));
    }
}

int SettingsCountDown() {
    const CSettingArea* settings = CSettingArea::Instance();
    return settings ? settings->CountDownSeconds() : 0;
}

QString ScreenShareRefusedText() {
    return QCoreApplication::translate(
        "CRecordArea", "桌面拒绝了共享屏幕，无法录制屏幕。请在桌面的询问中允许共享。");
}

// The message of a recording that could not be prepared: a desktop that would not share its
// screen is said so plainly; anything else is in the log.
QString PrepareFailureText(const std::string& error) {
    if (error.find(kScreenShareRefused) != std::string::npos)
        return ScreenShareRefusedText();
    return QCoreApplication::translate("CRecordArea", "准备录制失败！ 请查看日志以确定错误原因。");
}

// The message of a recording that stopped by itself; %1 takes the engine's reason.
QString SelfStopText(CCapture::StopCause cause) {
    switch (cause) {
        case CCapture::StopCause::DiskFull:
            return QCoreApplication::translate("CRecordArea", "磁盘空间不足，录制已停止。\n%1");
        case CCapture::StopCause::SoundServerLost:
            return QCoreApplication::translate("CRecordArea", "声音服务已断开，录制已停止。\n%1");
        case CCapture::StopCause::CameraLost:
            return QCoreApplication::translate("CRecordArea", "摄像头已断开，录制已停止。\n%1");
        case CCapture::StopCause::DisplayLost:
            return QCoreApplication::translate("CRecordArea",
                                               "与显示服务器的连接已断开，录制已停止。\n%1");
        case CCapture::StopCause::MonitorLost:
            return QCoreApplication::translate("CRecordArea",
                                               "录制的显示器已断开，录制已停止。\n%1");
        case CCapture::StopCause::None:
        case CCapture::StopCause::WriteFailed:
            break;
    }
    return QCoreApplication::translate("CRecordArea", "写入录制文件失败，录制已停止。\n%1");
}

// The label under the region button while a region (not the whole screen) is chosen.
QString RegionLabel() {
    return QCoreApplication::translate("CRecordArea", "区域");
}

}  // namespace

CRecordArea::CRecordArea(bool autoHide) : autoHide_(autoHide) {
    instance_ = this;
}

CRecordArea::~CRecordArea() {
    // A countdown or a preparation still waiting for its go signal ends here too, so that
    // the program never hangs on its way out; a running recording is finished by the join.
    if (run_)
        run_->stop->Set();
    thread_.reset();
    delete countDown_.data();
    float_.reset();
    selRgnWnd_.reset();
    regionWnd_.reset();
    if (instance_ == this)
        instance_ = nullptr;
}

void CRecordArea::SetContext(RecordAreaContext context) {
    context_ = std::move(context);
}

bool CRecordArea::Init() {
    desktop_ = FindIn<CDesktopArea>(this, "desktop_param_area");
    audio_ = FindIn<CAudioArea>(this, "audio_param_area");
    camera_ = FindIn<CCameraArea>(this, "camera_param_area");
    selRgnArea_ = FindIn<CVerticalLayoutUI>(this, "sel_rgn_area");
    selRgnBtn_ = FindIn<CButtonUI>(this, "sel_rgn_btn");
    switchBtn_ = FindIn<CButtonUI>(this, "switch_btn");
    selRgnInfo_ = FindIn<CLabelUI>(this, "sel_rgn_btn_info");
    auto* screenBtn = FindIn<CButtonUI>(this, "screen_btn");
    pauseContinue_ = FindIn<CButtonUI>(this, "pause_continue_btn");
    startStop_ = FindIn<CButtonUI>(this, "start_stop_btn");
    if (desktop_ == nullptr || audio_ == nullptr || camera_ == nullptr || selRgnArea_ == nullptr ||
        selRgnBtn_ == nullptr || switchBtn_ == nullptr || selRgnInfo_ == nullptr ||
        pauseContinue_ == nullptr || startStop_ == nullptr || screenBtn == nullptr ||
        context_.store == nullptr || context_.devices == nullptr)
        return false;
    for (CButtonUI* button : {selRgnBtn_, switchBtn_, pauseContinue_, startStop_})
        button->AddNotifyDelegate([this](TNotifyUI& msg) { OnButtonEvent(msg); });
    SettingsStore& store = *context_.store;
    // A Wayland desktop that was allowed to share its screen once is not asked again.
    if (const std::optional<std::string> token = store.ReadString(settings::kScreenCastToken))
        ScreenCastPortal::SetRestoreToken(*token);
    for (const auto& [monitor, token] : ReadScreenCastTokens(store))
        ScreenCastPortal::SetRestoreToken(monitor, token);
    screenChooser_ =
        std::make_unique<CScreenChooser>(screenBtn, store, [this] { OnFullScreenChanged(); });
    // The frame keeps the region from one run to the next; without one it is the monitor
    // "full screen" records.
    const Region full = FullScreenRegion();
    const BinaryValue stored =
        settings::ReadSelectRegion(store, {full.left, full.top, full.right, full.bottom});
    regionWnd_ = std::make_unique<CRegionWnd>(
        [this](int event, bool full, const Region& region) { OnRegionEvent(event, full, region); });
    regionWnd_->SetFullScreenRegion(full);
    regionWnd_->Create({stored[0], stored[1], stored[2], stored[3]});
    const RecordingDevices& devices = *context_.devices;
    return desktop_->Init(store, devices, context_.factory) &&
           audio_->Init(store, devices, context_.factory) &&
           camera_->Init(store, devices, context_.factory);
}

void CRecordArea::OnButtonEvent(TNotifyUI& msg) {
    if (msg.sType == kStopRecord && msg.pSender == startStop_) {
        StartStop(true);
        return;
    }
    const CPaintManagerUI* manager = GetManager();
    if (msg.sType != notify::kClick || manager == nullptr || manager->IsWindowDisabled())
        return;
    if (msg.pSender == selRgnBtn_)
        SelectRegion();
    else if (msg.pSender == switchBtn_)
        SwitchFullRegion();
    else if (msg.pSender == pauseContinue_)
        PauseContinue();
    else if (msg.pSender == startStop_)
        StartStop(false);
}

void CRecordArea::SwitchMode(int tab, int previousTab) {
    if (tab == mode_)
        return;
    mode_ = tab;
    if (tab == 0)
        desktop_->SetVisible(true);
    else if (previousTab == 0 || previousTab == -1)
        desktop_->SetVisible(false);
    if (tab == 1) {
        audio_->SetVisible(true);
    } else if (previousTab == 1 || previousTab == -1) {
        audio_->SetVisible(false);
    }
    if (tab == 2)
        camera_->SetVisible(true);
    else if (previousTab == 2 || previousTab == -1)
        camera_->SetVisible(false);
    SetVisible(tab >= 0 && tab <= 2);
    if (tab >= 0 && tab <= 2)
        UpdateButtons();
    if (regionWnd_)
        regionWnd_->hide();
    CloseSelection();
}

bool CRecordArea::CanStart() const {
    switch (mode_) {
        case 0:
            return true;
        case 1:
            return audio_->AnyDeviceSelected();
        case 2:
            return camera_->AnyCameraSelected();
        default:
            return false;
    }
}

CModePanel* CRecordArea::CurrentPanel() const {
    switch (mode_) {
        case 1:
            return audio_;
        case 2:
            return camera_;
        default:
            return desktop_;
    }
}

RecordingStreams CRecordArea::PanelSettings() const {
    return CurrentPanel()->StreamSettings();
}

void CRecordArea::SoundDevicesChanged() {
    for (CModePanel* panel : std::array<CModePanel*, 3>{desktop_, audio_, camera_})
        panel->SoundDevicesChanged();
}

bool CRecordArea::Busy() const {
    return run_ && !run_->stopped;
}

void CRecordArea::StartStop(bool force) {
    if (!force && state_ == 0)
        StartRecording();
    else
        StopRecording();
}

void CRecordArea::StartRecording() {
    if (!CanStart()) {
        ShowError(QCoreApplication::translate("CRecordArea", "选择的录制内容不对！"));
        return;
    }
    // A ticked device that is not there would leave its sound out without a word.
    AudioFlow goneKind = AudioFlow::Render;
    if (const std::optional<SoundDeviceRow> gone = CurrentPanel()->TickedDeviceGone(&goneKind)) {
        const QString name = QString::fromStdString(gone->device.name);
        ShowError(goneKind == AudioFlow::Render
                      ? QCoreApplication::translate(
                            "CRecordArea", "扬声器“%1”未连接，不能录制。\n请连接它，或者取消勾选。")
                            .arg(name)
                      : QCoreApplication::translate(
                            "CRecordArea", "麦克风“%1”未连接，不能录制。\n请连接它，或者取消勾选。")
                            .arg(name));
        return;
    }
    for (CModePanel* panel : std::array<CModePanel*, 3>{desktop_, audio_, camera_})
        panel->ClosePopup();
    const int64_t startMs = TickCountMs();
    const CSettingArea* settings = CSettingArea::Instance();
    const ScreenMonitor recorded = RecordedMonitor();
    if (settings == nullptr || !settings->HideFloatWhileRecording()) {
        float_ = std::make_unique<CFloatWnd>(*this, context_.factory);
        float_->SetWorkArea(MonitorWorkArea(recorded.name));
        if (!float_->Create()) {
            float_.reset();
            ShowError(QCoreApplication::translate("CRecordArea", "创建录制创建浮动窗口失败！"));
            return;
        }
    }
    auto run = std::make_shared<Run>();
    run->go = Event::Create(Event::Reset::Manual);
    run->stop = Event::Create(Event::Reset::Manual);
    run->streams = PanelSettings();
    // On a Wayland desktop "full screen" is the whole monitor the desktop shares, whichever
    // its dialog gives.
    if (mode_ == 0 && !RegionChosen() && ScreenThroughPortal())
        run->streams.region = RegionRect{};
    if (mode_ == 0 && screenChooser_->Monitors().size() > 1) {
        // The recording belongs to its monitor: it ends when that monitor goes, and a whole
        // monitor is followed through changes of its mode.
        const ScreenChoice full = screenChooser_->Choice();
        const bool all = full.name == settings::kAllMonitors;
        if (!(all && !RegionChosen()))
            run->streams.monitor = RegionChosen() ? recorded.name : full.name;
        run->streams.followMonitor = !RegionChosen() && !all;
    }
    run->folder = settings ? settings->OutputDir().toStdString() : std::string();
    run->diskMarginBytes = int64_t(ReadSetting(*context_.store, settings::DiskFreeMarginMb()))
                           << 20;
    run->countDownSeconds = SettingsCountDown();
    EnableMainWindow(false);
    // The new thread owns the previous one and joins it before preparing anything, so the
    // previous file is finished before the next one is begun.
    auto thread = std::make_unique<WorkerThread>();
    WorkerThread* previous = thread_.release();
    const bool started = run->go && run->stop && thread->Start([this, run, previous] {
        RecordingThread(this, run, std::unique_ptr<WorkerThread>(previous));
    });
    if (!started) {
        delete previous;  // joins it
        EnableMainWindow(true);
        float_.reset();
        ShowError(QCoreApplication::translate("CRecordArea", "创建准备录制线程失败！"));
        return;
    }
    run_ = run;
    thread_ = std::move(thread);
    Log(LogLevel::Info, "record: starting, mode %d, countdown %d s, on the monitor %s", mode_,
        run->countDownSeconds, recorded.name.c_str());

    if (float_) {
        float_->SetHidden(true);
        const int64_t countDownEnd = startMs + int64_t(run->countDownSeconds) * 1000 - 1000;
        if (countDownEnd > TickCountMs()) {
            float_->StartCountDownSlide(countDownEnd);
        } else if (autoHide_) {
            float_->ParkAtEdge();
            float_->SetLastActivity(TickCountMs() - kLongIdleMs);
        }
        float_->show();
    }
    ShowMainWindow(false);
    SetRecordingUi(true);
    const int seconds = std::min(run->countDownSeconds, kCountDownLongestMs / 1000);
    if (seconds > 0) {
        const QRect monitor = LogicalMonitorRect(recorded.rect);
        countDown_ = CCountDownWnd::Start(
            seconds * 1000, startMs, [monitor] { return monitor; }, [run] { run->go->Set(); });
    }
    if (countDown_.isNull())
        run->go->Set();
    recordStartMs_ = TickCountMs();
}

void CRecordArea::StoreScreenCastToken() {
    const std::string token = ScreenCastPortal::RestoreToken();
    if (!token.empty() && context_.store->ReadString(settings::kScreenCastToken) != token)
        context_.store->WriteString(settings::kScreenCastToken, token);
    // One per monitor, so that choosing a monitor shared before does not ask again.
    ScreenCastTokens perMonitor = ScreenCastPortal::RestoreTokens();
    perMonitor.erase(std::string());
    if (!perMonitor.empty())
        WriteScreenCastTokens(*context_.store, perMonitor);
}

void CRecordArea::StopRecording() {
    StoreScreenCastToken();
    {
        std::lock_guard<SpinLock> lock(jobLock_);
        if (job_ != nullptr)
            job_->MarkStopped();  // resumes a paused job first; a second mark does nothing
    }
    // A start whose stop has already run (its thread may still be finishing the file) is
    // not reported twice.
    const bool started = run_ && !run_->stopped;
    if (run_) {
        run_->stop->Set();
        run_->stopped = true;
    }
    state_ = 0;
    EnableMainWindow(true);
    float_.reset();
    for (CModePanel* panel : std::array<CModePanel*, 3>{desktop_, audio_, camera_})
        panel->ClosePopup();
    CloseSelection();
    SetRecordingUi(false);
    UpdateButtons();
    regionWnd_->hide();
    ShowMainWindow(true);
    if (started) {
        const int seconds = int((TickCountMs() - recordStartMs_) / 1000) - SettingsCountDown();
        Log(LogLevel::Info, "record: stopped after %d s", seconds);
        if (context_.reportRecordingLength)
            context_.reportRecordingLength(seconds);
    }
}

void CRecordArea::PauseContinue() {
    if (state_ == 1 || state_ == 2) {
        state_ = state_ == 1 ? 2 : 1;
        std::lock_guard<SpinLock> lock(jobLock_);
        if (job_ != nullptr) {
            if (state_ == 2)
                job_->Pause();
            else
                job_->Resume();
        }
    }
    if (float_)
        float_->SyncState();
    UpdateButtons();
}

void CRecordArea::PostToUi(CRecordArea* area, const std::shared_ptr<Run>& run,
                           std::function<void()> call) {
    // Queued to the record area's own thread; dropped should the record area be gone by
    // then. Never waits for the UI thread, which may be joining this thread.
    QMetaObject::invokeMethod(
        area,
        [area, run, call = std::move(call)] {
            if (area->run_ == run && !run->stopped)
                call();
        },
        Qt::QueuedConnection);
}

void CRecordArea::RecordingThread(CRecordArea* area, std::shared_ptr<Run> run,
                                  std::unique_ptr<WorkerThread> previous) {
    previous.reset();  // joins the previous recording thread: its file is finished
    WaitHandle* const goOrStop[] = {run->go.get(), run->stop.get()};
    auto stopRecord = [area] { area->startStop_->SendNotify(kStopRecord); };

    std::string error = "no folder for recordings: the default one cannot be made";
    std::unique_ptr<CCapture> job;
    if (!run->folder.empty())
        job = CCapture::Create(run->streams.mode, run->folder, SystemClock(), &error);
    if (job)
        area->SetCaptureJob(job.get());
    if (!job || !AddRecordingStreams(*job, run->streams, &error)) {
        Log(LogLevel::Error, "record: the recording cannot be prepared: %s", error.c_str());
        area->SetCaptureJob(nullptr);
        job.reset();
        const QString text = PrepareFailureText(error);
        PostToUi(area, run, [area, text] { area->ShowError(text); });
        // The countdown still runs to its end before everything returns to idle.
        WaitAny(goOrStop, kInfinite);
        PostToUi(area, run, stopRecord);
        return;
    }
    Log(LogLevel::Info, "record: prepared %s", job->FileName().c_str());
    bool recorded = false;
    job->SetDiskMargin(run->diskMarginBytes);
    if (WaitAny(goOrStop, kInfinite) == 0) {
        if ((recorded = job->Start())) {
            Log(LogLevel::Info, "record: recording into %s", job->FileName().c_str());
            PostToUi(area, run, [area] {
                area->state_ = 1;
                area->EnableMainWindow(true);
                if (area->float_)
                    area->float_->SyncState();
                area->UpdateButtons();
            });
            // Until the user stops, or the file cannot take more (a full disk, a removed
            // drive) or a device went away: then the recording stops by itself and says why.
            WaitHandle* const stopOrBroken[] = {run->stop.get(), &job->SelfStopped()};
            if (WaitAny(stopOrBroken, kInfinite) == 1) {
                const std::string why = job->SelfStopError();
                Log(LogLevel::Error, "record: the recording stopped by itself: %s", why.c_str());
                const QString text =
                    SelfStopText(job->SelfStopCause()).arg(QString::fromStdString(why));
                PostToUi(area, run, [area, text] {
                    area->StopRecording();
                    area->ShowError(text);
                });
                WaitOne(*run->stop, kInfinite);
            }
        } else {
            Log(LogLevel::Error, "record: the recording cannot be started: %s",
                job->LastError().c_str());
            const QString text =
                job->Cause() == CCapture::StopCause::DiskFull
                    ? QCoreApplication::translate("CRecordArea", "磁盘空间不足！\n%1")
                          .arg(QString::fromStdString(run->folder))
                    : QCoreApplication::translate("CRecordArea",
                                                  "启动录制失败！ 请查看日志以确定错误原因。");
            PostToUi(area, run, [area, text] { area->ShowError(text); });
            PostToUi(area, run, stopRecord);
        }
    }
    area->SetCaptureJob(nullptr);
    const std::string file = job->FileName();
    auto finishProgress = [area, file](double done) {
        QMetaObject::invokeMethod(
            area,
            [area, file, done] {
                if (area->context_.finishProgress)
                    area->context_.finishProgress(file, done);
            },
            Qt::QueuedConnection);
    };
    // The stop of a long recording copies the whole file: past a second, the window shows
    // how far it has come, and that it is over.
    const int64_t finishBegan = TickCountMs();
    int shownPercent = -1;
    job->SetFinishProgress([&](double done) {
        const int percent = int(done * 100);
        if (done < 1.0 && percent != shownPercent && TickCountMs() - finishBegan >= 1000) {
            shownPercent = percent;
            finishProgress(done);
        }
    });
    job->Finish();
    if (shownPercent >= 0)
        finishProgress(1.0);
    const std::string why = job->SelfStopCause() != CCapture::StopCause::None ? job->SelfStopError()
                            : job->FinishedStandard()                         ? std::string()
                                                                              : job->LastError();
    job.reset();
    Log(LogLevel::Info, "record: finished %s", file.c_str());
    // Not through PostToUi: the stop has run by now, and the file is news after it.
    if (recorded) {
        QMetaObject::invokeMethod(
            area,
            [area, file, why] {
                if (area->context_.recordingFinished)
                    area->context_.recordingFinished(file, why);
            },
            Qt::QueuedConnection);
    }
}

void CRecordArea::SetDeviceVolume(int row, int volume) {
    if (state_ == 0)
        return;
    std::lock_guard<SpinLock> lock(jobLock_);
    if (job_ == nullptr)
        return;
    for (size_t i = 0; i < job_->StreamCount(); ++i) {
        auto* audio = dynamic_cast<CAudio*>(job_->Stream(i).source.get());
        if (audio != nullptr && audio->SetDeviceVolume(row, volume))
            return;
    }
}

void CRecordArea::SetCaptureJob(CCapture* job) {
    std::lock_guard<SpinLock> lock(jobLock_);
    job_ = job;
}

void CRecordArea::OnDisplayChange() {
    std::lock_guard<SpinLock> lock(jobLock_);
    if (job_ != nullptr)
        job_->displayGeneration.fetch_add(1, std::memory_order_acq_rel);
}

bool CRecordArea::RegionChosen() const {
    return selRgnInfo_->GetText() == RegionLabel();
}

void CRecordArea::SelectRegion() {
    if (!RegionChosen())
        return;
    CloseSelection();
    selRgnWnd_ = std::make_unique<CSelRgnWnd>(
        [this](int event, bool, const Region& region) { OnRegionSelected(event, region); });
    // Neither of our windows may be in the frozen picture.
    regionWnd_->hide();
    ShowMainWindow(false);
    desktop_->ClosePopup();
    const bool created = selRgnWnd_->Create();
    StoreScreenCastToken();
    if (!created) {
        const bool refused = selRgnWnd_->Error().find(kScreenShareRefused) != std::string::npos;
        regionWnd_->ShowOnTop();
        ShowMainWindow(true);
        selRgnWnd_.reset();
        if (refused)
            ShowError(ScreenShareRefusedText());
    }
}

void CRecordArea::OnRegionSelected(int result, const Region& region) {
    if (result == 0)
        return;
    if (result == 1) {
        regionWnd_->SetRegion(region);
        // The frame says nothing when the choice equals its region, as when the whole screen
        // is chosen again after the switch button showed a region: the controls follow the
        // choice all the same.
        ShowRegionControls(regionWnd_->FullScreen());
    }
    regionWnd_->ShowOnTop();
    ShowMainWindow(true);
}

void CRecordArea::CloseSelection() {
    selRgnWnd_.reset();
}

void CRecordArea::ShowRegionControls(bool fullScreen) {
    if (fullScreen) {
        selRgnInfo_->SetText(QCoreApplication::translate("CRecordArea", "全屏"));
        switchBtn_->SetText(QCoreApplication::translate("CRecordArea", "切换到区域"));
        selRgnBtn_->SetToolTip(QCoreApplication::translate("CRecordArea", "全屏录制模式"));
        SetButtonImages(selRgnBtn_, "fullscreen.png");
    } else {
        selRgnInfo_->SetText(RegionLabel());
        switchBtn_->SetText(QCoreApplication::translate("CRecordArea", "切换到全屏"));
        selRgnBtn_->SetToolTip(
            QCoreApplication::translate("CRecordArea", "点击选择需要录制的屏幕区域"));
        SetButtonImages(selRgnBtn_, "region.png");
    }
}

void CRecordArea::OnRegionEvent(int event, bool fullScreen, const Region& region) {
    ShowRegionControls(fullScreen);
    context_.store->WriteBinary(settings::kDesktopSelectRgn,
                                {region.left, region.top, region.right, region.bottom});
    if (event == 1) {
        desktop_->ClosePopup();
        CloseSelection();
        ShowMainWindow(false);
    } else if (event == 2 && state_ == 0) {
        ShowMainWindow(true);
    }
}

void CRecordArea::SwitchFullRegion() {
    if (RegionChosen()) {
        ShowRegionControls(true);
        regionWnd_->SetRegion(FullScreenRegion());
        regionWnd_->ShowOnTop();
    } else {
        ShowRegionControls(false);
        selRgnBtn_->SendNotify(notify::kClick, 0, 0, true);
    }
}

Region CRecordArea::FullScreenRegion() const {
    const ScreenRect r = screenChooser_->Choice().rect;
    return {r.x, r.y, r.x + r.width - 1, r.y + r.height - 1};
}

void CRecordArea::OnFullScreenChanged() {
    if (!regionWnd_)
        return;
    const bool full = !RegionChosen();
    regionWnd_->SetFullScreenRegion(FullScreenRegion());
    // A recording keeps what it records; the frame follows the choice once it is over.
    if (full && state_ == 0 && !Busy())
        regionWnd_->SetRegion(FullScreenRegion());
}

ScreenMonitor CRecordArea::RecordedMonitor() const {
    const std::vector<ScreenMonitor>& monitors = screenChooser_->Monitors();
    Region recorded = FullScreenRegion();
    if (mode_ == 0 && RegionChosen())
        recorded = regionWnd_->GetRegion();
    const ScreenRect rect{recorded.left, recorded.top, recorded.Width(), recorded.Height()};
    const ScreenMonitor* m = MonitorHolding(monitors, rect);
    return m ? *m : ScreenMonitor{};
}

void CRecordArea::UpdateButtons() {
    selRgnArea_->SetVisible(mode_ == 0 && state_ == 0);
    pauseContinue_->SetVisible(state_ != 0);
    if (state_ == 1 || state_ == 2) {
        pauseContinue_->SetToolTip(state_ == 1
                                       ? QCoreApplication::translate("CRecordArea", "暂停录制")
                                       : QCoreApplication::translate("CRecordArea", "继续录制"));
        SetButtonImages(pauseContinue_, state_ == 1 ? "pause.png" : "continue.png");
        startStop_->SetPadding(QMargins(72, 14, 0, 0));
        startStop_->SetText(QString());
        startStop_->SetToolTip(QCoreApplication::translate("CRecordArea", "停止录制"));
        SetButtonImages(startStop_, "stop.png");
        startStop_->SetEnabled(true);
    } else {
        startStop_->SetText(QString());
        startStop_->SetToolTip(QCoreApplication::translate("CRecordArea", "开始录制"));
        SetButtonImages(startStop_, "start.png");
        startStop_->SetPadding(mode_ == 0 ? QMargins(72, 20, 0, 0) : QMargins(72, 96, 0, 0));
        startStop_->SetEnabled(CanStart());
    }
    UpdateHotKeyTips();
    if (context_.stateChanged)
        context_.stateChanged();
}

void CRecordArea::UpdateHotKeyTips() {
    startStop_->SetToolTip(WithHotKeyLine(startStop_->GetToolTip(), HotKeyText(kHotKeyStartStop)));
    pauseContinue_->SetToolTip(
        WithHotKeyLine(pauseContinue_->GetToolTip(), HotKeyText(kHotKeyPauseContinue)));
    selRgnBtn_->SetToolTip(
        WithHotKeyLine(selRgnBtn_->GetToolTip(), HotKeyText(kHotKeySelectRegion)));
    if (float_)
        float_->UpdateHotKeyTips();
}

void CRecordArea::SetRecordingUi(bool recording) {
    // Only the current mode's tab stays usable while recording.
    if (CPaintManagerUI* manager = GetManager()) {
        const char* const tabs[] = {"desktop_btn", "sound_btn", "camera_btn", "setting_btn"};
        for (int i = 0; i < 4; ++i) {
            if (CControlUI* tab = manager->FindControl(QString::fromUtf8(tabs[i])))
                tab->SetEnabled(!recording || i == mode_);
        }
    }
    if (mode_ == 0) {
        // While recording the frame is a thin line outside the region that takes no clicks.
        regionWnd_->SetRecording(recording);
        const CSettingArea* settings = CSettingArea::Instance();
        if (recording && settings != nullptr && settings->HideRegionWhileRecording())
            regionWnd_->hide();
        else
            regionWnd_->ShowOnTop();
    }
    selRgnBtn_->SetEnabled(!recording);
    switchBtn_->SetEnabled(!recording);
    if (mode_ >= 0 && mode_ <= 2)
        std::array<CModePanel*, 3>{desktop_, audio_, camera_}[size_t(mode_)]->SetRecordingLock(
            recording);
}

void CRecordArea::ToggleFloatAutoHide() {
    autoHide_ = !autoHide_;
    context_.store->WriteDword(settings::FloatWndAutoHide().name, autoHide_ ? 1 : 0);
}

void CRecordArea::OnFloatAction(FloatAction action) {
    // As a click on the main window's own buttons, so that the same checks apply.
    switch (action) {
        case FloatAction::kPauseContinue:
            pauseContinue_->SendNotify(notify::kClick, 0, 0, true);
            break;
        case FloatAction::kStartStop:
            startStop_->SendNotify(notify::kClick, 0, 0, true);
            break;
        case FloatAction::kShowMainWindow:
            ShowMainWindow(true);
            break;
    }
}

QString CRecordArea::HotKeyText(uint32_t hotKeyId) const {
    const CSettingArea* settings = CSettingArea::Instance();
    return settings ? settings->HotKeyText(int(hotKeyId) - int(kHotKeyStartStop)) : QString();
}

void CRecordArea::ShowMainWindow(bool show) {
    QWidget* window = GetManager() ? GetManager()->GetPaintWindow() : nullptr;
    if (window == nullptr)
        return;
    if (!show) {
        window->hide();
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
    // The frame stays above every window, ours included (without a window manager nothing
    // else keeps it there).
    if (regionWnd_ && regionWnd_->isVisible())
        regionWnd_->raise();
}

void CRecordArea::EnableMainWindow(bool enable) {
    if (CPaintManagerUI* manager = GetManager())
        manager->SetWindowDisabled(!enable);
    if (context_.stateChanged)
        context_.stateChanged();
}

void CRecordArea::ShowError(const QString& text) {
    if (showingError_) {
        // A start asked for again while the message is up (the hot keys go on working)
        // would stack one box on another.
        Log(LogLevel::Warning, "record: message not shown, another is open: %s",
            text.toUtf8().constData());
        return;
    }
    Log(LogLevel::Warning, "record: message shown: %s", text.toUtf8().constData());
    if (!context_.showError)
        return;
    const QPointer<CRecordArea> self(this);
    showingError_ = true;
    context_.showError(text);
    if (self)
        showingError_ = false;
}

}  // namespace orvane
