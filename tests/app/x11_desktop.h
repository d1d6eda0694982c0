// Looking at and driving the test display from a test: xdotool for windows, keys and the
// pointer, as a user (or a window manager) would.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QRect>

namespace orvane::test {

class ChildProcess;

// Runs a shell command; its standard output.
std::string RunCommand(const std::string& command);
// The first visible window whose name contains `name`: its id, or nothing.
std::optional<std::string> FindVisibleWindow(const std::string& name);
// Position and size of a window as the X server has them.
std::optional<QRect> WindowGeometry(const std::string& window);
// Polls `condition` (every 50 ms) until it holds or `timeoutMs` passes; pumps Qt events
// when an application exists.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);
// Moves the pointer to `to` and waits until it is there, at most 2 s. (Not with "xdotool
// mousemove --sync": it waits without end for a motion away from where it found the pointer,
// which never comes when the pointer already is there; a test then hangs until CTest kills it.)
void MovePointer(const QPoint& to);
// Moves the pointer to `at` and clicks the left button there.
void ClickAt(const QPoint& at);
// Runs openbox on the display for the life of `manager` and waits until it manages windows.
bool StartWindowManager(ChildProcess& manager, int timeoutMs);
// Saves what the screen shows now as a PNG picture (a test artifact).
bool SaveScreen(const std::string& path);
// Presses the left button at `from`, moves to `to` in steps, releases.
void DragPointer(const QPoint& from, const QPoint& to);

}  // namespace orvane::test
