// CLeftTabBar: the four tabs on the left of the main window: desktop, sound, camera (the
// recording modes 0-2) and settings (3). The mode is remembered in left_tab_sel; the
// settings tab never is. Reachable process-wide while it exists.
#pragma once

#include <array>

#include "toolkit/vertical_layout_ui.h"

namespace orvane {

class COptionUI;
class SettingsStore;

class CLeftTabBar : public CVerticalLayoutUI {
  public:
    explicit CLeftTabBar(SettingsStore& store);
    ~CLeftTabBar() override;
    static CLeftTabBar* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("LeftTabBarUI"); }

    // Finds the four options and selects the stored mode (0 when missing or invalid).
    bool Init();
    // Selects tab `index` (0-3): the other tabs are deselected, the current one takes no
    // clicks, a mode is stored, and "tabselect" (wParam new, lParam previous) is sent.
    // False for an index above 3.
    bool Select(int index);
    int Current() const { return current_; }
    COptionUI* Tab(int index) const;

  private:
    inline static CLeftTabBar* instance_ = nullptr;
    SettingsStore& store_;
    std::array<COptionUI*, 4> tabs_{};
    int current_ = -1;
};

}  // namespace orvane
