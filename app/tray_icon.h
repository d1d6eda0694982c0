// CTrayIcon: the program's icon in the desktop's system tray while the main window is out of
// sight and the program runs on: closed with the "hide" close behaviour, or hidden by a
// recording. Its picture and tooltip say idle, recording or paused; its menu shows the
// window, starts and stops, pauses and continues, and quits. Where the desktop has no tray it
// never appears and the window behaves as without it.
//
// UI thread only. Owned by the main window, whose show and hide events it follows; the record
// area's state changes reach it through the main window.
#pragma once

#include <QIcon>
#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace orvane {

class CMainWnd;

class CTrayIcon : public QObject {
    Q_OBJECT

  public:
    enum class Look { kIdle, kRecording, kPaused };

    explicit CTrayIcon(CMainWnd& window);
    ~CTrayIcon() override;

    // Shows or hides the icon as the window, the close behaviour and the recording state ask,
    // and brings its picture, tooltip and menu up to date.
    void Update();

    // The picture of each look, drawn over `base` (the program's logo).
    static QIcon Picture(Look look, const QIcon& base);

    // For tests.
    QSystemTrayIcon* Icon() const { return icon_; }
    QMenu* Menu() const { return menu_; }
    Look CurrentLook() const { return look_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void StartStop();
    void PauseContinue();

    CMainWnd& window_;
    QIcon base_;
    QMenu* menu_ = nullptr;
    QAction* show_ = nullptr;
    QAction* startStop_ = nullptr;
    QAction* pauseContinue_ = nullptr;
    QSystemTrayIcon* icon_ = nullptr;
    Look look_ = Look::kIdle;
    bool toldNoTray_ = false;
};

}  // namespace orvane
