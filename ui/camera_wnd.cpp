#include "ui/camera_wnd.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <atomic>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_owner.h"
#include "camera/camera_ptr.h"
#include "platform/log.h"
#include "settings/settings_table.h"
#include "toolkit/button_ui.h"
#include "toolkit/notify.h"
#include "toolkit/render_engine.h"
#include "toolkit/vertical_layout_ui.h"
#include "ui/camera_properties_dialog.h"

namespace orvane {

namespace {

constexpr int kOpenWaitMs = 50;
constexpr int kMenuWatchMs = 50;
constexpr int kRetryMs = 30000;
std::atomic<int> gRetryMs{kRetryMs};
// The picture stays inside the 2-pixel border ring.
constexpr int kBorderPx = 2;
constexpr int kMenuWidth = 190;
constexpr int kMenuRowHeight = 28;
// Cells of camera_wnd.png: three looks per button, 24 pixels each.
constexpr int kCellsPerButton = 3;

const QColor kBorderColor(0x78, 0x78, 0x78);

// Retired windows' cameras being closed, each on a thread of its own. Never freed: a thread
// may still be listed when the program ends.
struct RetiredCameras {
    std::mutex mutex;
    std::vector<std::thread> threads;
};
RetiredCameras& Retired() {
    static auto* retired = new RetiredCameras;
    return *retired;
}

}  // namespace

// The camera half of a window: the camera slot, the opening thread and the latest picture.
// It outlives the widget when the window is retired, so that closing the camera (which waits
// for the opening to finish) happens off the UI thread.
struct CameraWndCamera {
    ~CameraWndCamera() {
        if (opener.joinable())
            opener.join();
        owner.Close();
    }

    // The streaming thread's listener: keeps a copy of the picture and asks the window for
    // one repaint at a time.
    static void OnFrame(void* context, const uint8_t* frameBuffer, const CameraPictureSize& size) {
        auto* self = static_cast<CameraWndCamera*>(context);
        if (size.width <= 0 || size.height <= 0)
            return;
        {
            std::lock_guard lock(self->frameMutex);
            if (self->frame.width() != size.width || self->frame.height() != size.height)
                self->frame = QImage(size.width, size.height, QImage::Format_RGB32);
            if (self->frame.isNull())
                return;
            const size_t rowBytes = size_t(size.width) * 4;
            for (int y = 0; y < size.height; ++y)
                std::memcpy(self->frame.scanLine(y), frameBuffer + rowBytes * size_t(y), rowBytes);
        }
        if (self->repaintAsked.exchange(true))
            return;
        if (!self->PostToWindow(&CCameraWnd::ShowPicture))
            self->repaintAsked = false;
    }

    // The streaming thread's news that the camera's device went away.
    static void OnGone(void* context) {
        static_cast<CameraWndCamera*>(context)->PostToWindow(&CCameraWnd::OnCameraGone);
    }

    // Runs `call` on the window's thread, unless the window has gone.
    bool PostToWindow(void (CCameraWnd::*call)()) {
        std::lock_guard lock(windowMutex);
        if (window == nullptr)
            return false;
        QMetaObject::invokeMethod(
            window,
            [guard = QPointer<CCameraWnd>(window), call] {
                if (guard)
                    (guard.data()->*call)();
            },
            Qt::QueuedConnection);
        return true;
    }

    CameraOwner owner;
    std::thread opener;
    std::atomic<bool> openDone{false};
    std::atomic<int32_t> openResult{kCameraOk};

    std::mutex frameMutex;  // guards `frame`
    QImage frame;
    // A repaint is on its way to the window: no second one is posted until it ran.
    std::atomic<bool> repaintAsked{false};
    std::mutex windowMutex;  // guards `window`, so that it is not posted to once it goes
    CCameraWnd* window = nullptr;
};

// No parent and no transient owner: a window manager minimises transient windows with their
// owner, and this one stays on the screen when the main window is minimised. Not on top.
CCameraWnd::CCameraWnd(Kind kind, CameraWndHost host)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      kind_(kind),
      host_(std::move(host)),
      camera_(std::make_unique<CameraWndCamera>()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setCursor(Qt::SizeAllCursor);
    setWindowTitle(QStringLiteral("Orvane Recorder camera"));
    ownManager_.Init(this);
    camera_->window = this;
    openWait_.setInterval(kOpenWaitMs);
    menuWatch_.setInterval(kMenuWatchMs);
    retry_.setInterval(gRetryMs.load());
    connect(&openWait_, &QTimer::timeout, this, &CCameraWnd::OnOpenWait);
    connect(&menuWatch_, &QTimer::timeout, this, &CCameraWnd::OnMenuWatch);
    connect(&retry_, &QTimer::timeout, this, &CCameraWnd::OnRetry);
}

CCameraWnd::~CCameraWnd() {
    delete formatMenu_.data();
    // Waits for the opening thread and closes the camera.
    TakeCameraPart().reset();
}

std::unique_ptr<CameraWndCamera> CCameraWnd::TakeCameraPart() {
    if (camera_) {
        std::lock_guard lock(camera_->windowMutex);
        camera_->window = nullptr;
    }
    openWait_.stop();
    retry_.stop();
    return std::move(camera_);
}

bool CCameraWnd::Create(int index, const std::string& name) {
    if (!camera_)
        return false;
    cameraIndex_ = index;
    valueIndex_ = kind_ == Kind::Desktop ? index : -1;
    SettingsStore* store = host_.store;
    elliptic_ = kind_ == Kind::Desktop && store != nullptr &&
                ReadSetting(*store, settings::CameraWndStyle(valueIndex_)) != 0;
    // Ctrl+Alt held: the user wants the window back where it starts the first time.
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    if (store != nullptr && keys.testFlag(Qt::ControlModifier) && keys.testFlag(Qt::AltModifier))
        store->DeleteValue(settings::CameraWndPosName(valueIndex_));

    std::vector<QRect> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.push_back(screen->geometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect primaryRect = primary != nullptr ? primary->geometry() : QRect(0, 0, 1920, 1080);
    std::optional<CameraShapeRect> saved;
    std::optional<CameraFormatPreference> format;
    if (store != nullptr) {
        if (const auto pos = store->ReadBinary(settings::CameraWndPosName(valueIndex_)))
            saved = CameraShapeRect{(*pos)[0], (*pos)[1], (*pos)[2], (*pos)[3]};
        if (const auto f = store->ReadBinary(settings::CameraFormatName(valueIndex_)))
            format = CameraFormatPreference{(*f)[0], (*f)[1], (*f)[2]};
        noBorder_ = ReadSetting(*store, settings::CameraWndBorder(valueIndex_)) == 0;
        mirror_ = ReadSetting(*store, settings::CameraFlip(valueIndex_)) != 0;
    } else {
        mirror_ = true;
    }
    const CameraShapeRect shape = PlaceCameraWnd(saved, elliptic_, monitors, primaryRect);

    CameraOwner& owner = camera_->owner;
    owner.deviceName = name;
    owner.formatPreference = format;
    owner.mirror = mirror_;
    owner.frameCallback = &CameraWndCamera::OnFrame;
    owner.goneCallback = &CameraWndCamera::OnGone;
    owner.frameContext = camera_.get();
    try {
        CameraWndCamera* part = camera_.get();
        camera_->opener = std::thread([part] {
            part->openResult = OpenCamera(part->owner);
            part->openDone = true;
        });
    } catch (const std::system_error&) {
        return false;
    }
    openWait_.start();
    ApplyRect(shape);
    StorePlace();
    return true;
}

void CCameraWnd::ChangeCamera(int index, const std::string& name) {
    if (!camera_)
        return;
    if (camera_->opener.joinable())
        camera_->opener.join();
    openWait_.stop();
    cameraIndex_ = index;
    camera_->owner.deviceName = name;
    camera_->openDone = true;
    ShowResult(OpenCamera(camera_->owner));
}

void CCameraWnd::ReopenIfLost() {
    // Until the opening thread is done, its result is still to come.
    if (!camera_ || !camera_->openDone)
        return;
    if (camera_->openResult == kCameraOk) {
        if (!CameraGone())
            return;
        // The news of its going may still be on its way.
        OnCameraGone();
    }
    OnRetry();
}

int CCameraWnd::CameraIndex() const {
    return cameraIndex_;
}

bool CCameraWnd::OpenDone() const {
    return camera_ && camera_->openDone.load();
}

int32_t CCameraWnd::OpenResult() const {
    return camera_ ? camera_->openResult.load() : kCameraFailed;
}

CCamera* CCameraWnd::GetCamera() {
    return camera_ ? camera_->owner.GetCamera() : nullptr;
}

CameraOwner& CCameraWnd::Owner() {
    return camera_->owner;
}

void CCameraWnd::ShowPicture() {
    if (camera_)
        camera_->repaintAsked = false;
    update();
}

void CCameraWnd::OnOpenWait() {
    if (!camera_->openDone)
        return;
    openWait_.stop();
    // Its news may have come before the opening thread finished.
    if (camera_->openResult == kCameraOk && CameraGone())
        camera_->openResult = kCameraFailed;
    if (camera_->openResult != kCameraOk)
        retry_.start();
    update();
}

bool CCameraWnd::CameraGone() {
    CameraPtr camera(GetCamera());
    return camera && camera->DeviceGone();
}

// The running camera was unplugged: instead of its last picture the window shows the text of
// a camera that cannot be opened, and tries again as it does after a failed opening.
void CCameraWnd::OnCameraGone() {
    // Until the opening thread is done OnOpenWait looks; a camera opened since is not gone.
    if (!camera_->openDone || !CameraGone())
        return;
    {
        std::lock_guard lock(camera_->frameMutex);
        camera_->frame = QImage();
    }
    ShowResult(kCameraFailed);
}

void CCameraWnd::OnRetry() {
    if (camera_->openResult == kCameraOk) {
        retry_.stop();
        return;
    }
    // A recording still holds the camera: re-opening it would take its pictures away.
    if (CameraPtr camera(GetCamera()); camera && camera->HasRecording())
        return;
    ShowResult(OpenCamera(camera_->owner));
}

// A result of an opening on this thread: failures are retried until one succeeds.
void CCameraWnd::ShowResult(int32_t result) {
    camera_->openResult = result;
    if (result == kCameraOk)
        retry_.stop();
    else if (!retry_.isActive())
        retry_.start();
    update();
}

void CCameraWnd::OnMenuWatch() {
    if (formatMenu_ && formatMenu_->isVisible())
        return;
    if (formatMenu_)
        formatMenu_->deleteLater();
    formatMenu_ = nullptr;
    menuWatch_.stop();
    update();
}

bool CCameraWnd::ButtonsShown() const {
    const bool menuOpen = formatMenu_ && formatMenu_->isVisible();
    return (!dragging_ || pressedButton_ >= 0) && (hovering_ || propertiesOpen_ || menuOpen);
}

void CCameraWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect rect = place_.Local();
    painter.fillRect(this->rect(), Qt::black);
    QString text;
    if (!camera_ || !camera_->openDone) {
        text = QCoreApplication::translate("CCameraWnd", "摄像头初始化中...");
    } else if (const int32_t result = camera_->openResult; result != kCameraOk) {
        text = result == kCameraCannotCue
                   ? QCoreApplication::translate("CCameraWnd", "摄像头被占用")
                   : QCoreApplication::translate("CCameraWnd", "摄像头打开失败(0x%1")
                         .arg(QString::asprintf("%08X", uint32_t(result)));
    } else {
        const int inset = noBorder_ ? 0 : kBorderPx;
        std::lock_guard lock(camera_->frameMutex);
        if (!camera_->frame.isNull())
            painter.drawImage(rect.adjusted(inset, inset, -inset, -inset), camera_->frame);
    }
    if (!text.isEmpty()) {
        const QFont font = host_.mainManager != nullptr ? host_.mainManager->GetFont(1)
                                                        : CPaintManagerUI::DefaultFont();
        CRenderEngine::DrawText(painter, rect, text, Qt::white, font,
                                Qt::AlignCenter | Qt::TextSingleLine);
    }
    if (!noBorder_) {
        painter.setRenderHint(QPainter::Antialiasing, elliptic_);
        painter.setPen(QPen(kBorderColor, kBorderPx));
        painter.setBrush(Qt::NoBrush);
        const QRectF ring = QRectF(rect).adjusted(1, 1, -1, -1);
        if (elliptic_)
            painter.drawEllipse(ring);
        else
            painter.drawRect(ring);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    if (!ButtonsShown())
        return;
    for (int i = 0; i < kCameraButtonCount; ++i) {
        const std::optional<QRect>& button = buttons_[size_t(i)];
        if (!button)
            continue;
        int look = 0;
        if (i == hoverButton_)
            look = i == pressedButton_ ? 2 : 1;
        const int x = kCameraButtonSide * (kCellsPerButton * i + look);
        CRenderEngine::DrawImage(painter, *button,
                                 QStringLiteral("file='camera_wnd.png' source='%1,0,%2,%3'")
                                     .arg(x)
                                     .arg(x + kCameraButtonSide)
                                     .arg(kCameraButtonSide));
    }
}

CameraHit CCameraWnd::HitAt(const QPoint& point) {
    const int button = CameraButtonAt(buttons_, point);
    SetHoverButton(button);
    if (button >= 0)
        return CameraHit::Client;
    return HitTestCameraWnd(point, place_.Local(), size(), elliptic_);
}

void CCameraWnd::SetHoverButton(int button) {
    if (button == hoverButton_)
        return;
    hoverButton_ = button;
    update();
}

void CCameraWnd::BeginDrag(CameraHit hit, const QPoint& point, const QPoint& global) {
    dragRect_ = shape_;
    dragging_ = true;
    dragHit_ = hit;
    dragStart_ = global;
    const int button = hit == CameraHit::Client ? CameraButtonAt(buttons_, point) : -1;
    if (button != hoverButton_ || button != pressedButton_)
        update();
    hoverButton_ = pressedButton_ = button;
}

void CCameraWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    BeginDrag(HitAt(point), point, event->globalPosition().toPoint());
}

void CCameraWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (dragging_) {
        if (pressedButton_ < 0) {
            ApplyRect(DragCameraWnd(dragHit_, dragRect_, dragStart_,
                                    event->globalPosition().toPoint(), elliptic_));
            update();
        } else {
            SetHoverButton(CameraButtonAt(buttons_, point));
        }
        return;
    }
    if (!hovering_) {
        hovering_ = true;
        update();
    }
    const CameraHit hit = HitAt(point);
    Qt::CursorShape shape = Qt::SizeAllCursor;
    if (hoverButton_ >= 0) {
        shape = Qt::PointingHandCursor;
    } else {
        switch (hit) {
            case CameraHit::Left:
            case CameraHit::Right:
                shape = Qt::SizeHorCursor;
                break;
            case CameraHit::Top:
            case CameraHit::Bottom:
                shape = Qt::SizeVerCursor;
                break;
            case CameraHit::TopLeft:
            case CameraHit::BottomRight:
                shape = Qt::SizeFDiagCursor;
                break;
            case CameraHit::TopRight:
            case CameraHit::BottomLeft:
                shape = Qt::SizeBDiagCursor;
                break;
            case CameraHit::Client:
                break;
        }
    }
    if (cursor().shape() != shape)
        setCursor(shape);
}

void CCameraWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    const int pressed = pressedButton_;
    const bool click = pressed >= 0 && pressed == hoverButton_ &&
                       CameraButtonAt(buttons_, event->position().toPoint()) == pressed;
    pressedButton_ = -1;
    if (pressed < 0 && dragRect_ != shape_)
        StorePlace();
    update();
    if (click)
        OnButton(pressed);
}

void CCameraWnd::leaveEvent(QEvent*) {
    if (!hovering_)
        return;
    hovering_ = false;
    hoverButton_ = -1;
    update();
}

void CCameraWnd::hideEvent(QHideEvent*) {
    if (dragging_ && pressedButton_ < 0 && dragRect_ != shape_)
        StorePlace();
    dragging_ = false;
    pressedButton_ = hoverButton_ = -1;
    hovering_ = false;
}

void CCameraWnd::ApplyRect(const CameraShapeRect& shape) {
    const CameraWndPlace place = ClipCameraWnd(shape);
    const QRegion outline = CameraShapeRegion(place.Local(), elliptic_);
    // A shape with no pixel on the window leaves the window as it was.
    if (outline.isEmpty())
        return;
    shape_ = shape;
    place_ = place;
    setGeometry(place_.window);
    buttons_ = LayoutCameraButtons(place_.Local(), elliptic_, kind_ == Kind::Desktop);
    setMask(outline);
}

void CCameraWnd::StorePlace() {
    if (host_.store != nullptr) {
        host_.store->WriteBinary(settings::CameraWndPosName(valueIndex_),
                                 {shape_.left, shape_.top, shape_.right, shape_.bottom});
    }
}

void CCameraWnd::OnButton(int button) {
    switch (button) {
        case kCameraClose:
            // The panel may delete this window: it hears of the click once this handler
            // has returned.
            if (kind_ == Kind::CameraPanel)
                hide();
            if (host_.onCloseButton) {
                QMetaObject::invokeMethod(
                    qApp,
                    [guard = QPointer<CCameraWnd>(this), done = host_.onCloseButton] {
                        if (guard)
                            done();
                    },
                    Qt::QueuedConnection);
            }
            break;
        case kCameraShape:
            if (kind_ != Kind::Desktop)
                break;
            elliptic_ = !elliptic_;
            ApplyRect(elliptic_ ? SquareCameraWnd(shape_) : shape_);
            StorePlace();
            update();
            if (host_.store != nullptr)
                host_.store->WriteDword(settings::CameraWndStyle(valueIndex_).name, elliptic_);
            break;
        case kCameraMirror: {
            mirror_ = !mirror_;
            camera_->owner.mirror = mirror_;
            if (CameraPtr camera{GetCamera()})
                camera->SetMirror(mirror_);
            if (host_.store != nullptr)
                host_.store->WriteDword(settings::CameraFlip(valueIndex_).name, mirror_);
            break;
        }
        case kCameraProperties:
            ShowProperties();
            break;
        case kCameraFormats:
            ShowFormatMenu();
            break;
        default:
            break;
    }
}

void CCameraWnd::ShowProperties() {
    if (propertiesOpen_ || !camera_->openDone)
        return;
    CameraPtr camera(GetCamera());
    if (!camera || camera->Device() == nullptr)
        return;
    // Modal, but without an event loop of its own: the window may be retired meanwhile, and
    // the dialog (its child) then goes with it.
    auto* dialog = new CameraPropertiesDialog(
        std::move(camera), QString::fromStdString(camera_->owner.deviceName), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->move(mapToGlobal(QPoint(30, 30)));
    connect(dialog, &QDialog::finished, this, [this] {
        propertiesOpen_ = false;
        update();
    });
    propertiesOpen_ = true;
    dialog->open();
    update();
}

CPaintManagerUI& CCameraWnd::MenuManager() {
    if (host_.mainManager != nullptr && host_.mainManager->GetPaintWindow() != nullptr)
        return *host_.mainManager;
    return ownManager_;
}

void CCameraWnd::ShowFormatMenu() {
    const std::optional<QRect>& anchor = buttons_[kCameraFormats];
    if (!camera_->openDone || !anchor)
        return;
    CameraPtr camera(GetCamera());
    const std::vector<CameraFormat>& formats = camera_->owner.Formats().items;
    if (!camera || formats.empty())
        return;
    delete formatMenu_.data();
    CPaintManagerUI& manager = MenuManager();
    QWidget* window = manager.GetPaintWindow();
    const QRect below(window->mapFromGlobal(mapToGlobal(anchor->topLeft())), anchor->size());
    auto* menu = new CPopListWnd;
    formatMenu_ = menu;
    menu->SetFocusAnchor(false);
    if (!menu->Show(nullptr, {},
                    QStringLiteral(R"(inset="1, 1, 1, 1" bordersize="1" bordercolor="#FF656565")"
                                   R"( bkcolor="#FF303030")"),
                    kMenuWidth, kMenuRowHeight * int(formats.size()) + 4, &manager, below)) {
        delete menu;
        return;
    }
    const QFont font = manager.GetFont(1);
    menu->Manager().AddFont(1, font.family(), font.pixelSize(), font.bold());
    const QString defaults = manager.GetDefaultAttributeList(QStringLiteral("Button"));
    for (size_t i = 0; i < formats.size(); ++i) {
        const CameraFormat& format = formats[i];
        const int fps = RoundedFps(format.interval100ns);
        auto* button = new CButtonUI;
        if (!defaults.isEmpty())
            button->ApplyAttributeList(defaults);
        button->SetFixedHeight(kMenuRowHeight);
        button->ApplyAttributeList(
            uR"(textcolor="#FFF0F0F0" hottextcolor="#FFB3D9FF" hotbkcolor="#FF606060")"
            uR"( pushedtextcolor="#FF82B4DC" align="left" valign="vcenter" font="1")"
            uR"( textpadding="10,0,0,0")");
        button->SetText(
            QStringLiteral("%1 FPS,  %2 × %3").arg(fps).arg(format.width).arg(format.height));
        button->SetTag(i);
        if (fps == camera->Fps() && format.width == camera->Width() &&
            format.height == camera->Height()) {
            button->SetEnabled(false);
            button->SetColor(QStringLiteral("disabledtextcolor"), QColor(0xFFF00000));
        }
        button->AddNotifyDelegate([this](TNotifyUI& msg) {
            if (msg.sType == notify::kClick && msg.pSender)
                OnFormatChosen(size_t(msg.pSender->GetTag()));
        });
        menu->Layout()->Add(button);
    }
    menu->show();
    menuWatch_.start();
    update();
}

void CCameraWnd::OnFormatChosen(size_t index) {
    // Closed, not deleted: this runs inside one of its buttons.
    if (formatMenu_)
        formatMenu_->close();
    const std::vector<CameraFormat>& formats = camera_->owner.Formats().items;
    if (index >= formats.size())
        return;
    const CameraFormatPreference chosen{formats[index].width, formats[index].height,
                                        RoundedFps(formats[index].interval100ns)};
    camera_->owner.formatPreference = chosen;
    if (host_.store != nullptr) {
        host_.store->WriteBinary(settings::CameraFormatName(valueIndex_),
                                 {chosen.width, chosen.height, chosen.fps, 0});
    }
    CameraPtr camera(GetCamera());
    if (!camera)
        return;
    // The quick way: the same device restarted in the new mode.
    camera->Close(false);
    if (camera->PrepareFilters()) {
        SelectFormat(*camera, camera_->owner.Formats(), chosen);
        if (camera->BuildGraph() && camera->Start() == kCameraOk) {
            update();
            return;
        }
    }
    // Otherwise the whole bring-up again, but not under a recording: a new camera would not
    // be the one the recording takes its pictures from. The window says the camera failed
    // and tries again once the recording has let it go.
    if (camera->HasRecording()) {
        Log(LogLevel::Warning,
            "camera window: %s did not restart in its new format; it is "
            "opened again after the recording",
            camera_->owner.deviceName.c_str());
        ShowResult(kCameraFailed);
        return;
    }
    camera.reset();
    camera_->owner.Close();
    ShowResult(OpenCamera(camera_->owner));
}

void SetCameraWndRetryInterval(int milliseconds) {
    gRetryMs = milliseconds;
}

void RetireCameraWnd(std::unique_ptr<CCameraWnd> window) {
    if (!window)
        return;
    window->hide();
    std::unique_ptr<CameraWndCamera> part = window->TakeCameraPart();
    window.reset();
    if (!part)
        return;
    RetiredCameras& retired = Retired();
    std::lock_guard lock(retired.mutex);
    try {
        retired.threads.emplace_back([part = std::move(part)]() mutable { part.reset(); });
    } catch (const std::system_error&) {
        // No thread to spare: closed here, then.
    }
}

void WaitForRetiredCameraWnds() {
    RetiredCameras& retired = Retired();
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(retired.mutex);
            threads.swap(retired.threads);
        }
        if (threads.empty())
            return;
        for (std::thread& thread : threads)
            thread.join();
    }
}

}  // namespace orvane
