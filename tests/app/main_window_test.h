// A fixture for tests of the main window on the test display, in this process: a settings
// file and a recordings folder of the test's own, the window opened on a chosen page, and
// recordings made from it as a user makes them (hot keys through the X server).
#pragma once

#include <gtest/gtest.h>

#include <QPoint>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_wnd.h"
#include "tests/support/temp_dir.h"

class QWidget;

namespace orvane {

class CButtonUI;

namespace test {

class MainWindowTest : public testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override { Close(); }

    // A new settings file that records into the test's folder without a countdown.
    void ResetSettings();
    void StoreDword(const std::string& name, uint32_t value);
    // The stored value as the open window has written it; -1 when missing.
    int64_t Stored(const std::string& name);
    // Opens the main window on page `tab` with the test's settings file.
    void Open(int tab, CMainWnd::Options options = {});
    // Closes the window, and waits until the camera windows it had are closed.
    void Close();
    CButtonUI* Button(const char* name);
    // The centre of a control in the X screen's device pixels, where xdotool clicks.
    static QPoint CentreOf(QWidget* control);
    // Saves the screen as the test artifact `name` (named after the scale in a high-DPI run).
    static bool SaveArtifact(const std::string& name);
    static std::string ArtifactPath(const std::string& name);
    bool WaitForState(int state);
    // The recordings in the test's folder, oldest first.
    std::vector<std::string> Files() const;
    // Records in the current mode with the start hot key: `during` runs once the recording
    // has run `before` ms, with the main window shown again (as the floating bar's button
    // does); the recording stops `after` ms later. The finished file, or empty.
    std::string Record(int before, const std::function<void()>& during, int after);

    TempDir dir_;
    std::string settingsFile_;
    std::filesystem::path folder_;
    std::unique_ptr<CMainWnd> window_;
};

}  // namespace test
}  // namespace orvane
