/*
 * Starts a private desktop through the session script and keeps the environment the script prints.
 * That environment is what ties later calls to this desktop: swaymsg and busctl run with it, and
 * the background check compares it with that of running processes. The session folder is the other
 * shared state, holding the pid files and the shortcuts record. Calls that need the desktop make
 * sense only once Started() is true.
 */
#include "tests/support/wayland_desktop.h"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/eventually.h"

namespace orvane::test {

namespace {

// "export A=1 B=2" lines into name/value pairs.
ChildProcess::Environment ParseExports(const std::string& text) {
    // Words are split at whitespace, so a value cannot contain spaces. Only the first '='
    // separates, so A=b=c gives the name A and the value b=c.
    ChildProcess::Environment env;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != "export")
            continue;
        while (words >> word) {
            const size_t eq = word.find('=');
            if (eq != std::string::npos)
                env.emplace_back(word.substr(0, eq), word.substr(eq + 1));
        }
    }
    return env;
}

// Gives an empty string when the file cannot be opened, which callers use as "nothing there".
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

WaylandDesktop::WaylandDesktop(const std::string& script, const std::string& backendDir,
                               const ChildProcess::Environment& env)
    : script_(script) {
    ChildProcess::Environment startEnv = env;
    startEnv.emplace_back("ORVANE_PORTAL_BACKEND_DIR", backendDir);
    ChildProcess start({"/bin/bash", script_, "start", dir_.Str()}, startEnv);
    const int code = start.Wait();
    // env_ stays empty on this path, which is what makes Started() false.
    if (code != 0) {
        error_ = "session.sh start: exit " + std::to_string(code) + ": " + start.Stderr();
        return;
    }
    env_ = ParseExports(start.Stdout());
    if (env_.empty())
        error_ = "session.sh start printed no environment";
}

WaylandDesktop::~WaylandDesktop() {
    // Runs even after a failed start. The folder still exists here, since dir_ is destroyed only
    // after this body.
    ChildProcess stop({"/bin/bash", script_, "stop", dir_.Str()});
    stop.Wait();
}

bool WaylandDesktop::Sway(const std::vector<std::string>& arguments, std::string* output) const {
    std::vector<std::string> argv{"/usr/bin/swaymsg"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess run(argv, env_);
    const bool ok = run.Wait() == 0;
    // Set whatever the exit code, so callers must go by the return value.
    if (output)
        *output = run.Stdout();
    return ok;
}

bool WaylandDesktop::Busctl(const std::vector<std::string>& arguments, std::string* output) const {
    std::vector<std::string> argv{"/usr/bin/busctl", "--user"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess run(argv, env_);
    const bool ok = run.Wait() == 0;
    if (output)
        *output = run.Stdout();
    return ok;
}

namespace {
// The start of a busctl call: service, object path and interface. Callers append the method, its
// signature and its arguments.
const char* const kShortcutsBackend[] = {"call", "org.freedesktop.impl.portal.desktop.orvanetest",
                                         "/org/orvane/test", "org.orvane.test.Shortcuts"};
}  // namespace

bool WaylandDesktop::PressShortcut(const std::string& id) const {
    std::vector<std::string> args(std::begin(kShortcutsBackend), std::end(kShortcutsBackend));
    args.insert(args.end(), {"Activate", "s", id});
    std::string out;
    // busctl prints an unsigned reply as its type and value, so "u 0" means that no session took
    // the call.
    return Busctl(args, &out) && out != "u 0\n";
}

bool WaylandDesktop::AssignShortcut(const std::string& id, const std::string& trigger) const {
    std::vector<std::string> args(std::begin(kShortcutsBackend), std::end(kShortcutsBackend));
    args.insert(args.end(), {"Assign", "ss", id, trigger});
    std::string out;
    return Busctl(args, &out) && out != "u 0\n";
}

std::string WaylandDesktop::ShortcutsRecord() const {
    return ReadFile(dir_.Path() / "shortcuts.json");
}

int WaylandDesktop::WindowCount() const {
    std::string tree;
    if (!Sway({"-t", "get_tree", "-r"}, &tree))
        return -1;
    int count = 0;
    // The opening quote of the value is part of the match, so nodes whose app_id is null are not
    // counted.
    for (size_t at = tree.find("\"app_id\": \""); at != std::string::npos;
         at = tree.find("\"app_id\": \"", at + 1)) {
        ++count;
    }
    return count;
}

bool WaylandDesktop::AddSecondOutput(const std::string& first, const std::string& second) const {
    // swaymsg joins its arguments into one command.
    return Sway({"create_output"}) && Sway({"output HEADLESS-1 " + first}) &&
           Sway({"output HEADLESS-2 " + second}) && Eventually([&] {
               std::string outputs;
               return Sway({"-t", "get_outputs", "-r"}, &outputs) &&
                      outputs.find("\"HEADLESS-2\"") != std::string::npos;
           });
}

bool WaylandDesktop::SetBackground(const std::string& colour, const std::string& output) const {
    if (!Sway({"output", output, "bg", colour, "solid_color"}))
        return false;
    // sway answers before the program that paints the background runs; wait for it, so that
    // the change is on its way to the screen when this returns.
    std::string runtimeDir;
    for (const auto& [name, value] : env_) {
        if (name == "XDG_RUNTIME_DIR")
            runtimeDir = "XDG_RUNTIME_DIR=" + value;
    }
    // Arguments in /proc cmdline end in a NUL, so this matches -c followed by exactly this colour.
    // The NULs are built separately because one inside a literal would end the string.
    const std::string wanted = "-c" + std::string(1, '\0') + colour + std::string(1, '\0');
    return Eventually([&] {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string cmdline = ReadFile(entry.path() / "cmdline");
            // Entries that are not processes, or have just exited, read as empty and are passed
            // over here.
            if (cmdline.rfind("swaybg", 0) != 0 || cmdline.find(wanted) == std::string::npos)
                continue;
            // Another desktop may run swaybg with the same colour; the runtime folder tells them
            // apart.
            const std::string environ = ReadFile(entry.path() / "environ");
            if (environ.find(runtimeDir + std::string(1, '\0')) != std::string::npos)
                return true;
        }
        return false;
    });
}

void WaylandDesktop::Stop(const std::string& part) const {
    std::ifstream in(dir_.Path() / ("pid." + part));
    pid_t pid = 0;
    // A missing or unreadable pid file sends nothing. The check for a positive pid matters because
    // kill treats 0 and negative values as process groups. The signal is only sent: the part may
    // still be running on return.
    if (in >> pid && pid > 0)
        kill(pid, SIGTERM);
}

}  // namespace orvane::test
