/*
 * Holds the fixed description of the two test monitors, from which windows are painted over them
 * and xrandr commands are built to restore them.
 */
#include "tests/support/test_monitors.h"

#include "tests/support/child_process.h"
#include "tests/support/x11_test_client.h"

namespace orvane::test {

const TestMonitor& PrimaryMonitor() {
    // The second monitor covers x 0 to 1279 and this one starts at 1280, so 1280 + 1920 gives the
    // root width of 3200.
    static const TestMonitor monitor{"DUMMY0", "1920x1080", 1280, 0, 1920, 1080, 0x2060d0};
    return monitor;
}

const TestMonitor& SecondMonitor() {
    static const TestMonitor monitor{"DUMMY1", "1280x1024", 0, 0, 1280, 1024, 0xd0a020};
    return monitor;
}

std::vector<unsigned long> PaintMonitors(X11TestClient& x) {
    std::vector<unsigned long> windows;
    for (const TestMonitor* m : {&PrimaryMonitor(), &SecondMonitor()})
        windows.push_back(x.ShowWindow(m->x, m->y, m->width, m->height, m->rgb));
    return windows;
}

bool RunXrandr(const std::vector<std::string>& args, std::string* output) {
    std::vector<std::string> argv{"/usr/bin/xrandr"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess run(argv);
    run.CloseInput();
    const int code = run.Wait();
    // Filled on failure too, so a caller can show xrandr's complaint.
    if (output)
        *output = run.Stdout() + run.Stderr();
    return code == 0;
}

bool RestoreMonitors() {
    const TestMonitor& primary = PrimaryMonitor();
    const TestMonitor& second = SecondMonitor();
    // The second output is placed relative to the primary, so the primary is set first; a failure
    // skips the rest.
    return RunXrandr({"--output", primary.output, "--mode", primary.mode, "--primary"}) &&
           RunXrandr(
               {"--output", second.output, "--mode", second.mode, "--left-of", primary.output}) &&
           RunXrandr({"--output", primary.output, "--primary"});
}

}  // namespace orvane::test
