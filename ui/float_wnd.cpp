#include "ui/float_wnd.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdlib>

#include "settings/settings_table.h"
#include "toolkit/button_ui.h"
#include "toolkit/draw_info.h"
#include "toolkit/paint_manager_ui.h"
#include "ui/float_geometry.h"
#include "ui/lcd_digit.h"
#include "ui/tick_count.h"

namespace orvane {

namespace {

constexpr int kTickMs = 50;
// How long the bar waits without the pointer before it slides to the edge.
constexpr int64_t kIdleBeforeHideMs = 4000;
constexpr double kHideSpeedPxPerMs = 1.0;
constexpr double kShowSpeedPxPerMs = 6.0;
// The slides step with the screen's refresh, not per pixel: the position is computed from
// the time that has passed.
constexpr int kSlideStepMs = 8;
// The countdown slide plans on this many milliseconds per pixel, so that it ends about when
// the countdown does.
constexpr int64_t kCountDownSlideMsPerPx = 3;
// A bar that reached the edge at the end of a countdown counts as long idle: it stays there
// until the pointer comes.
constexpr int64_t kLongIdleMs = 10000;

using settings::kHotKeyPauseContinue;
using settings::kHotKeyShowHide;
using settings::kHotKeyStartStop;

const char* const kDigitNames[] = {"h_ten", "h_one", "m_ten", "m_one", "s_ten", "s_one"};

QString Images(const char* file, int cell) {
    return QStringLiteral("file='%1' source='%2,0,%3,32' dest='0,0,32,32'")
        .arg(QString::fromUtf8(file))
        .arg(cell * 32)
        .arg(cell * 32 + 32);
}

}  // namespace

CFloatWnd::CFloatWnd(IFloatWndHost& host, IDialogBuilderCallback* factory)
    : CWindowWnd(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                              Qt::X11BypassWindowManagerHint),
      host_(host),
      factory_(factory) {
    // Its exact place matters (the strip at the edge), so no window manager moves it; it
    // never takes the keyboard from the program being recorded.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Orvane float bar"));
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &CFloatWnd::Tick);
    slideTimer_.setInterval(kSlideStepMs);
    connect(&slideTimer_, &QTimer::timeout, this, &CFloatWnd::StepSlide);
}

CFloatWnd::~CFloatWnd() {
    timer_.stop();
    slideTimer_.stop();
    Manager().RemoveNotifier(this);
}

bool CFloatWnd::Create() {
    Manager().AddNotifier(this);
    if (BuildSkin(QStringLiteral("FloatWnd.xml"), factory_) == nullptr)
        return false;
    auto button = [this](const char* name) {
        return dynamic_cast<CButtonUI*>(Manager().FindControl(QString::fromUtf8(name)));
    };
    pauseContinue_ = button("pause_continue_btn");
    stop_ = button("stop_btn");
    showMain_ = button("show_main_wnd");
    autoHide_ = button("hide_float_wnd");
    if (!pauseContinue_ || !stop_ || !showMain_ || !autoHide_)
        return false;
    digitImage_ = TDrawInfo::Shared(QStringLiteral("file='lcd_digit.png'"));
    for (size_t i = 0; i < digits_.size(); ++i) {
        digits_[i] = dynamic_cast<CLCDDigit*>(Manager().FindControl(kDigitNames[i]));
        if (digits_[i] == nullptr)
            return false;
        digits_[i]->SetImage(digitImage_);
    }
    autoHide_->SetToolTip(host_.FloatAutoHide()
                              ? QCoreApplication::translate("CFloatWnd", "取消自动隐藏")
                              : QCoreApplication::translate("CFloatWnd", "自动隐藏"));
    UpdateHotKeyTips();
    move(FloatStartPlace(WorkArea(), size()));
    lastActivityMs_ = TickCountMs();
    timer_.start();
    return true;
}

QRect CFloatWnd::WorkArea() const {
    if (workArea_.isValid())
        return workArea_;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void CFloatWnd::SyncState() {
    const int state = host_.RecordingState();
    if (state > 2 || state == lastState_)
        return;
    if (lastState_ == 1)
        UpdateClock();  // the clock holds the time up to now
    else if (state == 1)
        clockTickMs_ = TickCountMs();  // and goes on from now
    for (CButtonUI* b : {pauseContinue_, stop_, showMain_})
        b->SetMouseEnabled(true);
    lastState_ = state;
    if (state == 1) {
        SetButtonImages("float_pause.png");
        pauseContinue_->SetToolTip(QCoreApplication::translate("CFloatWnd", "暂停录制"));
    } else if (state == 2) {
        SetButtonImages("float_continue.png");
        pauseContinue_->SetToolTip(QCoreApplication::translate("CFloatWnd", "继续录制"));
    }
    UpdateHotKeyTips();
}

void CFloatWnd::UpdateHotKeyTips() {
    stop_->SetToolTip(WithHotKeyLine(stop_->GetToolTip(), host_.HotKeyText(kHotKeyStartStop)));
    showMain_->SetToolTip(
        WithHotKeyLine(showMain_->GetToolTip(), host_.HotKeyText(kHotKeyShowHide)));
    pauseContinue_->SetToolTip(
        WithHotKeyLine(pauseContinue_->GetToolTip(), host_.HotKeyText(kHotKeyPauseContinue)));
}

void CFloatWnd::SetButtonImages(const char* file) {
    pauseContinue_->SetImage(QStringLiteral("normalimage"), Images(file, 0));
    pauseContinue_->SetImage(QStringLiteral("hotimage"), Images(file, 1));
    pauseContinue_->SetImage(QStringLiteral("pushedimage"), Images(file, 2));
}

void CFloatWnd::UpdateClock() {
    const int64_t now = TickCountMs();
    elapsedMs_ += uint64_t(std::max<int64_t>(now - clockTickMs_, 0));
    clockTickMs_ = now;
    const std::array<int, 6> shown = FloatClockDigits(elapsedMs_);
    for (size_t i = 0; i < digits_.size(); ++i)
        digits_[i]->SetValue(shown[i]);
}

void CFloatWnd::Tick() {
    if (lastState_ == 1)
        UpdateClock();
    if (host_.RecordingState() == 0)
        return;
    const int64_t now = TickCountMs();
    // The pointer on the bar, or on the strip of a hidden bar, is activity.
    if (geometry().contains(QCursor::pos()))
        lastActivityMs_ = now;
    if (!hidden_) {
        if (now - lastActivityMs_ < kIdleBeforeHideMs)
            return;
        hidden_ = true;
        if (host_.FloatAutoHide()) {
            if (const std::optional<int> left = FloatHiddenLeft(geometry(), WorkArea()))
                StartSlide({x(), *left, kHideSpeedPxPerMs, now, false});
        }
    }
    if (now - lastActivityMs_ < kIdleBeforeHideMs) {
        hidden_ = false;
        lastActivityMs_ = now;
        StartSlide({x(), FloatShownLeft(geometry(), WorkArea()), kShowSpeedPxPerMs, now, false});
    }
}

void CFloatWnd::StartCountDownSlide(int64_t endMs) {
    if (!host_.FloatAutoHide())
        return;
    const int64_t now = TickCountMs();
    const std::optional<int> left = FloatHiddenLeft(geometry(), WorkArea());
    if (!left) {
        lastActivityMs_ = now - kLongIdleMs;
        return;
    }
    const int distance = std::abs(*left - x());
    const int64_t begin = std::max(now, endMs - kCountDownSlideMsPerPx * distance);
    const double speed = double(distance) / double(std::max<int64_t>(endMs - begin, 1));
    StartSlide({x(), *left, speed, begin, true});
}

void CFloatWnd::ParkAtEdge() {
    if (!host_.FloatAutoHide())
        return;
    if (const std::optional<int> left = FloatHiddenLeft(geometry(), WorkArea()))
        move(*left, y());
}

void CFloatWnd::StartSlide(const Slide& slide) {
    slide_ = slide;
    slideTimer_.start();
    StepSlide();
}

void CFloatWnd::StepSlide() {
    const int64_t now = TickCountMs();
    if (now < slide_.beginMs)
        return;
    const int left =
        SlideLeftAt(slide_.fromLeft, slide_.toLeft, slide_.pxPerMs, now - slide_.beginMs);
    if (left != x())
        move(left, y());
    if (left != slide_.toLeft)
        return;
    slideTimer_.stop();
    if (slide_.endsCountDown)
        lastActivityMs_ = now - kLongIdleMs;
}

CWindowWnd::HitTest CFloatWnd::HitTestAt(const QPoint& point) const {
    // Anywhere but on a button and the margins drags the bar.
    if (point.x() <= kFloatStripPx || point.x() >= width() - kFloatStripPx)
        return HitTest::kClient;
    CControlUI* control = Manager().FindControl(point);
    if (control != nullptr && dynamic_cast<CButtonUI*>(control) != nullptr)
        return HitTest::kClient;
    return HitTest::kCaption;
}

QPoint CFloatWnd::DragTarget(const QPoint& wanted) const {
    // During the countdown the bar moves freely; once recording, it stays where its strip
    // can be reached.
    if (host_.RecordingState() == 0)
        return wanted;
    return ClampFloatDrag(wanted, size(), WorkArea());
}

void CFloatWnd::Notify(TNotifyUI& msg) {
    if (msg.sType != notify::kClick || host_.RecordingState() == 0)
        return;
    if (msg.pSender == pauseContinue_) {
        host_.OnFloatAction(FloatAction::kPauseContinue);
    } else if (msg.pSender == stop_) {
        host_.OnFloatAction(FloatAction::kStartStop);
    } else if (msg.pSender == showMain_) {
        host_.OnFloatAction(FloatAction::kShowMainWindow);
    } else if (msg.pSender == autoHide_) {
        // The bar stays where it is; the next idle time decides.
        host_.ToggleFloatAutoHide();
        autoHide_->SetToolTip(host_.FloatAutoHide()
                                  ? QCoreApplication::translate("CFloatWnd", "取消自动隐藏")
                                  : QCoreApplication::translate("CFloatWnd", "自动隐藏"));
    }
}

}  // namespace orvane
