#include "tests/app/x11_desktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <array>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace orvane::test {

std::string RunCommand(const std::string& command) {
    std::string output;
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

std::optional<QRect> WindowGeometry(const std::string& window) {
    std::istringstream lines(RunCommand("xdotool getwindowgeometry --shell " + window));
    int x = -1, y = -1, w = -1, h = -1;
    for (std::string line; std::getline(lines, line);) {
        std::sscanf(line.c_str(), "X=%d", &x);
        std::sscanf(line.c_str(), "Y=%d", &y);
        std::sscanf(line.c_str(), "WIDTH=%d", &w);
        std::sscanf(line.c_str(), "HEIGHT=%d", &h);
    }
    if (w < 0 || h < 0)
        return std::nullopt;
    return QRect(x, y, w, h);
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void MovePointer(const QPoint& to) {
    std::istringstream lines(RunCommand("xdotool getmouselocation --shell"));
    int x = -1, y = -1;
    for (std::string line; std::getline(lines, line);) {
        std::sscanf(line.c_str(), "X=%d", &x);
        std::sscanf(line.c_str(), "Y=%d", &y);
    }
    if (QPoint(x, y) != to) {
        RunCommand("xdotool mousemove --sync " + std::to_string(to.x()) + " " +
                   std::to_string(to.y()));
    }
}

void ClickAt(const QPoint& at) {
    MovePointer(at);
    RunCommand("xdotool click 1");
}

void DragPointer(const QPoint& from, const QPoint& to) {
    MovePointer(from);
    RunCommand("xdotool mousedown 1");
    for (int step = 1; step <= 5; ++step) {
        MovePointer(from + (to - from) * step / 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    RunCommand("xdotool mouseup 1 sleep 0.2");
}

}  // namespace orvane::test
