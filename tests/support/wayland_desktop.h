// A headless Wayland desktop of a test's own (sway, PipeWire, the screen-cast portal), started
// by tests/support/wayland/session.sh in a fresh folder and stopped with the object: programs
// run on it with Env(), and a test changes what it shows through sway's commands or stops a
// part of it to see what a recorder does then.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orvane::test {

class WaylandDesktop {
  public:
    // `script`: the session script; `backendDir`: where the portal backend is built once;
    // `env`: more for the script (ORVANE_PORTAL_CHOOSER).
    WaylandDesktop(const std::string& script, const std::string& backendDir,
                   const ChildProcess::Environment& env = {});
    ~WaylandDesktop();
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;

    bool Started() const { return !env_.empty(); }
    // What the session script said when it failed.
    const std::string& Error() const { return error_; }
    // The environment a client of the desktop needs.
    const ChildProcess::Environment& Env() const { return env_; }

    // Runs swaymsg with `arguments`; its output, or nothing when it failed.
    bool Sway(const std::vector<std::string>& arguments, std::string* output = nullptr) const;
    // Runs busctl on the desktop's session bus with `arguments`; its output.
    bool Busctl(const std::vector<std::string>& arguments, std::string* output = nullptr) const;
    // The desktop's global-shortcuts backend (started with ORVANE_SHORTCUTS_BACKEND=1):
    // presses the shortcut `id` in every session that bound it, or gives it `trigger` as a user
    // does in the desktop's settings; false when no session has bound it.
    bool PressShortcut(const std::string& id) const;
    bool AssignShortcut(const std::string& id, const std::string& trigger) const;
    // What that backend recorded (JSON: "binds", each with its "session" and "shortcuts";
    // "closed", the sessions closed; "sessions", those open).
    std::string ShortcutsRecord() const;
    // The number of windows sway shows.
    int WindowCount() const;
    // Paints the background of `output` one colour, "#rrggbb"; returns once the painting
    // program of that colour runs.
    bool SetBackground(const std::string& colour, const std::string& output = "HEADLESS-1") const;
    // Adds the desktop's second output, HEADLESS-2 (sway's headless outputs are numbered),
    // and lays both out: `first` and `second` are sway's output settings ("resolution 1280x720
    // position 0 0", "resolution 1920x1080 position 1280 0 scale 2").
    bool AddSecondOutput(const std::string& first, const std::string& second) const;
    // Stops one part of the desktop by its name in the session folder: "xdpw" (the portal's
    // backend), "sway" (the compositor), "xdp" (the portal), "shortcuts" (its shortcuts backend).
    void Stop(const std::string& part) const;

  private:
    std::string script_;
    TempDir dir_;
    ChildProcess::Environment env_;
    std::string error_;
};

}  // namespace orvane::test
