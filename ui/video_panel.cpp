#include "ui/video_panel.h"

#include <QCoreApplication>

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

}  // namespace

bool CVideoPanel::InitCameras() {
    auto* first = dynamic_cast<COptionUI*>(Find("camera_select_box"));
    auto* listButton = dynamic_cast<CButtonUI*>(Find("camera_list_btn"));
    if (first == nullptr || listButton == nullptr)
        return false;
    auto* row = dynamic_cast<CContainerUI*>(first->parentWidget());
    const int n = int(Devices().cameras.size());
    if (n == 0) {
        first->Selected(false, false);
        first->SetEnabled(false);
    }
    for (int i = 0; i < n; ++i) {
        COptionUI* option = first;
        if (i > 0) {
            option = dynamic_cast<COptionUI*>(CDialogBuilder::Create(
                QStringLiteral("camera_list_item.xml"), Factory(), GetManager()));
            if (option == nullptr)
                return false;
            if (i < kCamerasInRow && row != nullptr)
                row->AddAt(option, row->GetItemIndex(listButton));
            else
                Own(option);
        }
        option->SetText(QCoreApplication::translate("CVideoPanel", "摄像头 %1").arg(i + 1));
        if (i >= 2)
            option->SetPadding(QMargins(0, 0, 3, 0));
        QString tip = QString::fromStdString(Devices().cameras[size_t(i)]);
        if (i == 0)
            tip += QCoreApplication::translate("CVideoPanel", kLostWindowHint)
                       .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        option->SetToolTip(tip);
        option->SetTag(uintptr_t(i));
        cameras_.push_back(option);
        SetUpCamera(i);
    }
    listButton->SetVisible(n > kCamerasInRow);
    listButton->AddNotifyDelegate([this, listButton](TNotifyUI& msg) {
        if (msg.sType != notify::kClick || msg.pSender != listButton ||
            CameraCount() <= kCamerasInRow)
            return;
        std::vector<CControlUI*> extra(cameras_.begin() + kCamerasInRow, cameras_.end());
        OpenPopup(listButton, extra, kCameraPopupLook, 32, 16);
    });
    return true;
}

}  // namespace orvane
