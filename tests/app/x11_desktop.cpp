/*
 * Drives the test's X display by running command-line tools and reading what they print. Window
 * lookup, pointer moves and the window manager check go through RunCommand, and their answers are
 * parsed from its text. WaitFor is the shared polling loop: it keeps Qt's events running between
 * checks, so a window living in the test's own process can react while the test waits for it.
 */
#include "tests/app/x11_desktop.h"

#include "tests/support/child_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace orvane::test {

std::string RunCommand(const std::string& command) {
    std::string output;
    // The pipe carries standard output alone and the exit status is dropped, so a command that
    // fails without printing looks the same as one with nothing to say.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    std::array<char, 256> buffer;
    while (fgets(buffer.data(), int(buffer.size()), pipe) != nullptr)
        output += buffer.data();
    pclose(pipe);
    return output;
}

std::optional<std::string> FindVisibleWindow(const std::string& name) {
    std::istringstream ids(
        RunCommand("xdotool search --onlyvisible --name '" + name + "' 2>/dev/null"));
    std::string id;
    if (ids >> id)
        return id;
    return std::nullopt;
}

namespace {

// The number after "KEY=" in xdotool's --shell output; -1 when there is none.
int ShellValue(const std::string& output, const std::string& key) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // The match must sit at the line's start, so key "X" takes 12 from "X=12" but ignores
        // "MAX=12".
        if (line.rfind(key + "=", 0) == 0)
            return std::atoi(line.c_str() + key.size() + 1);
    }
    return -1;
}

}  // namespace

std::optional<QRect> WindowGeometry(const std::string& window) {
    const std::string shell = RunCommand("xdotool getwindowgeometry --shell " + window);
    const int w = ShellValue(shell, "WIDTH"), h = ShellValue(shell, "HEIGHT");
    // Only the size is tested for -1: a window partly off the screen can have a negative X or Y.
    if (w < 0 || h < 0)
        return std::nullopt;
    return QRect(ShellValue(shell, "X"), ShellValue(shell, "Y"), w, h);
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition is tried before the clock, so one that already holds succeeds even with a
        // timeout of 0.
        if (timer.elapsed() > timeoutMs)
            return false;
        // The 50 here is a cap on event handling, not a pause: the call returns early once no
        // events are pending.
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

namespace {

QPoint PointerPlace() {
    const std::string shell = RunCommand("xdotool getmouselocation --shell");
    return {ShellValue(shell, "X"), ShellValue(shell, "Y")};
}

}  // namespace

void MovePointer(const QPoint& to) {
    if (PointerPlace() == to)
        return;
    RunCommand("xdotool mousemove " + std::to_string(to.x()) + " " + std::to_string(to.y()));
    WaitFor([&] { return PointerPlace() == to; }, 2000);
}

void ClickAt(const QPoint& at) {
    MovePointer(at);
    RunCommand("xdotool click 1");
}

void DragPointer(const QPoint& from, const QPoint& to) {
    MovePointer(from);
    RunCommand("xdotool mousedown 1");
    for (int step = 1; step <= 5; ++step) {
        // Multiplying before dividing makes the last step land exactly on the target: from 800 to
        // 1119 the first stop is 864 (63.8 rounded), the fifth 1119.
        MovePointer(from + (to - from) * step / 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    RunCommand("xdotool mouseup 1 sleep 0.2");
}

bool SaveScreen(const std::string& path) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr)
        return false;
    const std::string folder = path.substr(0, path.rfind('/'));
    RunCommand("mkdir -p '" + folder + "'");
    return std::system(("ffmpeg -loglevel error -y -f x11grab -i '" + std::string(display) +
                        "' -frames:v 1 '" + path + "' </dev/null")
                           .c_str()) == 0;
}

bool StartWindowManager(ChildProcess& manager, int timeoutMs) {
    if (!manager.Start("/usr/bin/openbox", {"--sm-disable"}))
        return false;
    // A manager that has gone leaves its check window's id on the root window, so the id
    // alone does not show that this one is ready: its check window must answer to its name.
    return WaitFor(
        [] {
            const std::string root = RunCommand("xprop -root _NET_SUPPORTING_WM_CHECK");
            const size_t at = root.find("# 0x");
            if (at == std::string::npos)
                return false;
            // Skips "# " and stops at a space or line end, so "# 0x20000a" gives "0x20000a".
            const std::string id = root.substr(at + 2, root.find_first_of(" \n", at + 2) - at - 2);
            return RunCommand("xprop -id " + id + " _NET_WM_NAME 2>/dev/null").find("Openbox") !=
                   std::string::npos;
        },
        timeoutMs);
}

}  // namespace orvane::test
