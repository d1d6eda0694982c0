#include "ui/video_panel.h"

#include <QCoreApplication>
#include <QTimer>

#include "toolkit/button_ui.h"
#include "toolkit/container_ui.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/option_ui.h"

namespace orvane {

namespace {

// Up to this many cameras stand in the panel's first row; the others are in the pop-up.
constexpr int kCamerasInRow = 3;

const QString kCameraPopupLook = QStringLiteral(
    "inset=\"18, 8, 1, 1\" bordersize=\"1\" bordercolor=\"#FFD1D5DB\" bkcolor=\"#FFFFFFFF\"");
// Tooltips break their lines at "\r\n"; the text is kept with plain line ends.
const char kLostWindowHint[] = QT_TRANSLATE_NOOP(
    "CVideoPanel",
    "\n如果找不到摄像头窗口了, 请选中摄像头后,\n按下Ctrl+Alt点击左边的标签来回切换几次");
const char kNotConnected[] = QT_TRANSLATE_NOOP("CVideoPanel", "\n未连接");

QString TooltipText(const char* text) {
    return QCoreApplication::translate("CVideoPanel", text)
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

}  // namespace

CVideoPanel::~CVideoPanel() {
    // An open list gives back the options it shows while they are still there.
    ClosePopup();
    // The row would destroy the options it shows; they are the panel's.
    for (const auto& option : made_) {
        if (row_ != nullptr)
            row_->Remove(option.get(), true);
    }
}

COptionUI* CVideoPanel::CameraOption(int index) const {
    return index >= 0 && index < CameraCount() ? options_[size_t(index)] : nullptr;
}

bool CVideoPanel::InitCameras() {
    auto* first = dynamic_cast<COptionUI*>(Find("camera_select_box"));
    listButton_ = dynamic_cast<CButtonUI*>(Find("camera_list_btn"));
    if (first == nullptr || listButton_ == nullptr)
        return false;
    row_ = dynamic_cast<CContainerUI*>(first->parentWidget());
    options_.push_back(first);
    SetUpCameraOption(first);
    listButton_->AddNotifyDelegate([this](TNotifyUI& msg) {
        if (msg.sType == notify::kClick && msg.pSender == listButton_ &&
            CameraCount() > kCamerasInRow)
            OpenCameraPopup();
    });
    LayOut(FollowCameraList({}, {}, Devices().cameras));
    ShowStoredChoices();
    return true;
}

void CVideoPanel::CamerasChanged() {
    FollowCameras();
    ReopenListedCameras();
}

void CVideoPanel::FollowCameras() {
    std::vector<bool> chosen;
    for (int i = 0; i < CameraCount(); ++i)
        chosen.push_back(CameraOption(i)->IsSelected());
    CameraChoices next = FollowCameraList(choices_, chosen, Devices().cameras);
    bool same = next.choices == choices_;
    for (size_t i = 0; same && i < next.from.size(); ++i)
        same = next.from[i] == int(i);
    if (same)
        return;
    // The list's rows are about to change under it: it closes, and opens again over the new
    // rows when there still are some.
    const bool popupWasOpen = CameraPopupOpen();
    if (popupWasOpen)
        ClosePopup();
    LayOut(next);
    for (int i = 0; i < CameraCount(); ++i)
        CameraOption(i)->Selected(false, false);
    for (int i = 0; i < CameraCount(); ++i) {
        const int p = next.from[size_t(i)];
        if (p >= 0 && chosen[size_t(p)])
            CameraOption(i)->Selected(true, false);
    }
    ChoicesMoved(next.from);
    if (popupWasOpen && CameraCount() > kCamerasInRow)
        OpenCameraPopup();
}

void CVideoPanel::DropUnchosenGoneLater() {
    bool any = false;
    for (int i = 0; i < CameraCount(); ++i)
        any = any || (!CameraConnected(i) && !CameraOption(i)->IsSelected());
    if (!any || dropQueued_)
        return;
    // Not while the click that chose another camera is still being handled by its choice,
    // which the new layout may remove.
    dropQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        dropQueued_ = false;
        FollowCameras();
    });
}

void CVideoPanel::LayOut(const CameraChoices& next) {
    choices_ = next.choices;
    const int n = CameraCount();
    while (int(options_.size()) < n) {
        COptionUI* option = MakeOption();
        if (option == nullptr) {
            choices_.resize(options_.size());
            break;
        }
        options_.push_back(option);
    }
    while (int(options_.size()) > std::max(n, 1)) {
        if (row_ != nullptr)
            row_->Remove(made_.back().get(), true);
        made_.pop_back();
        options_.pop_back();
    }
    PlaceOptions();
    for (int i = 0; i < int(options_.size()); ++i) {
        COptionUI* option = options_[size_t(i)];
        option->SetTag(uintptr_t(i));
        option->SetText(QCoreApplication::translate("CVideoPanel", "摄像头 %1").arg(i + 1));
        option->SetPadding(i >= 2 ? QMargins(0, 0, 3, 0) : QMargins());
        if (i >= CameraCount()) {
            // No camera at all: the skin's choice stays, off.
            option->Selected(false, false);
            option->SetEnabled(false);
            option->SetToolTip(QString());
            continue;
        }
        const CameraChoice& choice = choices_[size_t(i)];
        QString tip = QString::fromStdString(choice.name);
        if (!choice.connected)
            tip += TooltipText(kNotConnected);
        if (i == 0)
            tip += TooltipText(kLostWindowHint);
        option->SetToolTip(tip);
        option->SetEnabled(choice.connected);
    }
    listButton_->SetVisible(CameraCount() > kCamerasInRow);
}

COptionUI* CVideoPanel::MakeOption() {
    auto* option = dynamic_cast<COptionUI*>(CDialogBuilder::Create(
        QStringLiteral("camera_list_item.xml"), Factory(), GetManager()));
    if (option == nullptr)
        return nullptr;
    made_.emplace_back(option);
    SetUpCameraOption(option);
    return option;
}

// The made options at positions 1 and 2 stand in the row before the list button; the others
// wait, in no window, for the pop-up list.
void CVideoPanel::PlaceOptions() {
    for (size_t k = 0; k < made_.size(); ++k) {
        COptionUI* option = made_[k].get();
        const bool inRow = k + 1 < size_t(kCamerasInRow) && row_ != nullptr;
        const bool isInRow = row_ != nullptr && row_->GetItemIndex(option) >= 0;
        if (inRow && !isInRow) {
            row_->AddAt(option, row_->GetItemIndex(listButton_));
        } else if (!inRow) {
            if (isInRow)
                row_->Remove(option, true);
            option->SetManager(nullptr, nullptr, false);
            option->hide();
        }
    }
}

bool CVideoPanel::CameraPopupOpen() const {
    return cameraPopup_ != nullptr && Popup() == cameraPopup_.data() && cameraPopup_->isVisible();
}

void CVideoPanel::OpenCameraPopup() {
    std::vector<CControlUI*> extra(options_.begin() + kCamerasInRow, options_.end());
    OpenPopup(listButton_, extra, kCameraPopupLook, 32, 16);
    cameraPopup_ = Popup();
}

}  // namespace orvane
