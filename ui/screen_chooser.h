// CScreenChooser: the desktop panel's monitor button. On a desktop of several monitors it
// shows which one "full screen" records and opens a list of every monitor (name and size)
// and "all monitors"; the choice is stored (desktop_screen). On one monitor it is hidden.
// UI thread only.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "platform/screen_monitor.h"
#include "settings/screen_choice.h"

namespace orvane {

class CButtonUI;
class CPopListWnd;
class SettingsStore;

class CScreenChooser : public QObject {
  public:
    // `changed` runs when the monitor "full screen" records changed: chosen in the list, or
    // a monitor came, went or changed.
    CScreenChooser(CButtonUI* button, SettingsStore& store, std::function<void()> changed);
    ~CScreenChooser() override;

    // The monitor "full screen" records now; logs once when the stored one is not there.
    ScreenChoice Choice();
    // The monitors as they are now.
    const std::vector<ScreenMonitor>& Monitors() const { return monitors_; }
    void ClosePopup();
    // For tests: the open list, or null.
    CPopListWnd* Popup() const { return popup_.get(); }
    // Hidden while recording, like the region controls.
    void SetEnabled(bool enabled);

  private:
    void Refresh();
    void WatchScreens();
    void OpenList();
    void Choose(const std::string& value);

    CButtonUI* button_;
    SettingsStore& store_;
    std::function<void()> changed_;
    std::vector<ScreenMonitor> monitors_;
    std::unique_ptr<CPopListWnd> popup_;
    std::string missingLogged_;  // the stored name last logged as missing
};

// The button's text: "DP-1  1920 × 1080" or "All monitors  3200 × 1080".
QString ScreenChoiceLabel(const ScreenChoice& choice);

}  // namespace orvane
