// What a user installs, checked with Debian's own tools: `cmake --install` into a fresh
// prefix, the menu entry and the software-centre file validated, the icon's pictures, the
// manual page, the installed programs started; and the Debian package cpack makes: its
// files, its dependencies, and the programs taken out of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "tests/app/x11_desktop.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_home.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr int kTimeoutMs = 120000;
constexpr char kAppId[] = "org.orvane.Recorder";

struct Outcome {
    int code = -1;
    std::string out, err;
};

// A command through the shell, with `environment` ("NAME=value") on top of ours.
Outcome Shell(const std::string& command, const std::vector<std::string>& environment = {}) {
    test::ChildProcess child;
    Outcome run;
    if (!child.Start("/bin/sh", {"-c", command}, environment))
        return run;
    run.code = child.Wait(kTimeoutMs).value_or(-1);
    run.out = child.Stdout();
    run.err = child.Stderr();
    return run;
}

std::string Quoted(const fs::path& path) {
    std::string quoted = "'";
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

// The keys of a desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> EntryKeys(const fs::path& file) {
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        if (inGroup && equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

bool IsExecutable(const fs::path& file) {
    struct stat info {};
    return stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXOTH);
}

// Environment for our programs run from the test: the sanitizer build's leak report knows
// Qt's own allocations.
std::vector<std::string> ProgramEnvironment(const fs::path& bin) {
    return {"PATH=" + bin.string() + ":" + std::getenv("PATH"),
            "LSAN_OPTIONS=suppressions=" ORVANE_LSAN_SUPPRESSIONS};
}

fs::path LogFile() {
    return fs::path(test::TestHomePath()) / "state/OrvaneRecorder/OrvaneRecorder.log";
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Checks an installed tree (a prefix, or the /usr of an unpacked package): the programs, the
// menu entry and the software-centre file as Debian's validators see them, the icon in
// every size, and that the entry's command is the installed program.
void CheckInstalledTree(const fs::path& prefix) {
    const fs::path bin = prefix / "bin";
    const fs::path entry = prefix / "share/applications" / (std::string(kAppId) + ".desktop");
    for (const char* program : {"orvane-recorder", "orvane-record"})
        EXPECT_TRUE(IsExecutable(bin / program)) << program;

    const Outcome desktop = Shell("desktop-file-validate " + Quoted(entry));
    EXPECT_EQ(desktop.code, 0) << desktop.out << desktop.err;
    EXPECT_EQ(desktop.out + desktop.err, "") << "hints or warnings";
    // validate-tree also follows the metainfo's launchable to the installed entry.
    const Outcome metainfo = Shell("appstreamcli validate-tree --no-net " + Quoted(prefix));
    EXPECT_EQ(metainfo.code, 0) << metainfo.out << metainfo.err;
    EXPECT_NE(metainfo.out.find(std::string(kAppId) + ".metainfo.xml"), std::string::npos)
        << "the metainfo file was not found: " << metainfo.out;

    const auto keys = EntryKeys(entry);
    ASSERT_EQ(keys.count("Exec"), 1u);
    EXPECT_TRUE(IsExecutable(bin / keys.at("Exec"))) << "Exec=" << keys.at("Exec");
    EXPECT_EQ(keys.count("StartupWMClass"), 1u);
    ASSERT_EQ(keys.count("Icon"), 1u);
    const fs::path hicolor = prefix / "share/icons/hicolor";
    const std::string icon = keys.at("Icon");
    const std::string svg = ReadFile(hicolor / "scalable/apps" / (icon + ".svg"));
    EXPECT_NE(svg.find("<svg"), std::string::npos) << "no scalable icon " << icon;
    for (int pixels : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(pixels);
        const std::string size = std::to_string(pixels) + "x" + std::to_string(pixels);
        const QImage image(
            QString::fromStdString((hicolor / size / "apps" / (icon + ".png")).string()));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(pixels, pixels));
        // Drawn, not empty: the centre is opaque, a corner (outside the rounded square) clear.
        EXPECT_EQ(qAlpha(image.pixel(pixels / 2, pixels / 2)), 255);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
}

class Installed : public testing::Test {
  protected:
    void SetUp() override {
        const Outcome install =
            Shell(std::string(ORVANE_CMAKE) + " --install " + Quoted(ORVANE_BUILD_DIR) +
                  " --prefix " + Quoted(prefix_.Path()));
        ASSERT_EQ(install.code, 0) << install.out << install.err;
    }
    fs::path Bin() const { return prefix_.Path() / "bin"; }
    test::TempDir prefix_;
};

TEST_F(Installed, TheTreeHoldsValidEntriesTheIconAndThePrograms) {
    CheckInstalledTree(prefix_.Path());
}

// The page is made from the program's --help: every option the program takes is on it, and
// man-db and groff read it without complaint.
TEST_F(Installed, TheManualPageListsEveryOptionOfOrvaneRecord) {
    const fs::path page = prefix_.Path() / "share/man/man1/orvane-record.1";
    const Outcome name = Shell("lexgrog " + Quoted(page));
    EXPECT_EQ(name.code, 0) << name.out << name.err;
    EXPECT_NE(name.out.find("\"orvane-record - "), std::string::npos) << name.out;
    const Outcome warnings = Shell("groff -man -ww -z " + Quoted(page));
    EXPECT_EQ(warnings.code, 0);
    EXPECT_EQ(warnings.err, "");

    const Outcome help = Shell("orvane-record --help", ProgramEnvironment(Bin()));
    ASSERT_EQ(help.code, 0) << help.err;
    const Outcome text = Shell("MANWIDTH=100 man -l " + Quoted(page), {"LC_ALL=C.UTF-8"});
    ASSERT_EQ(text.code, 0) << text.err;
    const std::regex option("\n  (--[a-z-]+)");
    int options = 0;
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
         it != std::sregex_iterator(); ++it, ++options) {
        EXPECT_NE(text.out.find("       " + (*it)[1].str()), std::string::npos)
            << (*it)[1].str() << " is not on the page";
    }
    EXPECT_GE(options, 10) << help.out;
}

// Started from its menu entry's command (found on PATH, as a launcher does) with the
// system's start option, the installed window program runs and ends cleanly.
TEST_F(Installed, TheInstalledProgramStartsAndEnds) {
    std::error_code ignored;
    fs::remove(LogFile(), ignored);
    const auto keys =
        EntryKeys(prefix_.Path() / "share/applications" / (std::string(kAppId) + ".desktop"));
    ASSERT_EQ(keys.count("Exec"), 1u);
    test::ChildProcess program;
    std::vector<std::string> env = ProgramEnvironment(Bin());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    ASSERT_TRUE(program.Start("/bin/sh", {"-c", "exec " + keys.at("Exec") + " -autostart"}, env));
    ASSERT_TRUE(test::WaitFor(
        [] { return ReadFile(LogFile()).find("started with the system") != std::string::npos; },
        kTimeoutMs))
        << program.Stderr();
    EXPECT_NE(ReadFile(LogFile()).find(", pid " + std::to_string(program.Pid())), std::string::npos)
        << "another program wrote the log";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(kTimeoutMs), 0) << program.Stderr();
}

// On the test display a launcher matches the window to its menu entry by the window's class.
TEST_F(Installed, OnDisplayTheWindowClassIsTheEntrysStartupWMClass) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
    const auto keys =
        EntryKeys(prefix_.Path() / "share/applications" / (std::string(kAppId) + ".desktop"));
    ASSERT_EQ(keys.count("StartupWMClass"), 1u);
    test::ChildProcess program;
    std::vector<std::string> env = ProgramEnvironment(Bin());
    env.push_back("QT_QPA_PLATFORM=xcb");
    ASSERT_TRUE(program.Start("/bin/sh", {"-c", "exec " + keys.at("Exec")}, env));
    std::string window;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            window = test::FindVisibleWindow("^Orvane Recorder$").value_or("");
            return !window.empty();
        },
        kTimeoutMs));
    const std::string wmClass = test::RunCommand("xprop -id " + window + " WM_CLASS");
    // WM_CLASS(STRING) = "instance", "class"
    EXPECT_NE(wmClass.find(", \"" + keys.at("StartupWMClass") + "\""), std::string::npos)
        << wmClass;
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(kTimeoutMs), 0) << program.Stderr();
}

// The Debian package: its name, files and dependencies as dpkg-deb reads them, and the
// tree it unpacks into checked like an installed one.
TEST(DebianPackage, HoldsTheProgramsTheEntryTheIconAndSaneDependencies) {
    test::TempDir out;
    const Outcome pack = Shell(std::string(ORVANE_CPACK) + " -G DEB --config " +
                               Quoted(fs::path(ORVANE_BUILD_DIR) / "CPackConfig.cmake") + " -B " +
                               Quoted(out.Path()));
    ASSERT_EQ(pack.code, 0) << pack.out << pack.err;
    std::vector<fs::path> packages;
    for (const auto& file : fs::directory_iterator(out.Path())) {
        if (file.path().extension() == ".deb")
            packages.push_back(file.path());
    }
    ASSERT_EQ(packages.size(), 1u);
    const std::string deb = Quoted(packages.front());

    EXPECT_EQ(Shell("dpkg-deb -f " + deb + " Package").out, "orvane-recorder\n");
    EXPECT_EQ(Shell("dpkg-deb -f " + deb + " Architecture").out,
              Shell("dpkg --print-architecture").out);
    const std::string depends = Shell("dpkg-deb -f " + deb + " Depends").out;
    // Read from the programs, so the libraries they link are there with versions; the
    // window-system plugin Qt loads at run time by hand; nothing of a build's -dev packages.
    for (const char* package : {"libc6 (>=", "libqt6widgets6 (>=", "libavformat59 (>=",
                                "libpulse0 (>=", "libxcb-shm0", "qt6-qpa-plugins"}) {
        EXPECT_NE(depends.find(package), std::string::npos) << package << " in " << depends;
    }
    EXPECT_EQ(depends.find("-dev"), std::string::npos) << depends;

    const std::string listing = Shell("dpkg-deb -c " + deb).out;
    for (const std::string& file : std::vector<std::string>{
             "./usr/bin/orvane-recorder", "./usr/bin/orvane-record",
             "./usr/share/applications/" + std::string(kAppId) + ".desktop",
             "./usr/share/metainfo/" + std::string(kAppId) + ".metainfo.xml",
             "./usr/share/icons/hicolor/scalable/apps/" + std::string(kAppId) + ".svg",
             "./usr/share/icons/hicolor/48x48/apps/" + std::string(kAppId) + ".png",
             "./usr/share/man/man1/orvane-record.1"}) {
        EXPECT_NE(listing.find(" " + file + "\n"), std::string::npos) << file;
    }
    // Nothing outside /usr, nothing of the build or the tests.
    for (std::istringstream lines(listing); !lines.eof();) {
        std::string line;
        std::getline(lines, line);
        if (line.empty())
            continue;
        EXPECT_NE(line.find(" ./usr/"), std::string::npos) << line;
        EXPECT_EQ(line.find("test"), std::string::npos) << line;
    }

    const fs::path root = out.Path() / "root";
    ASSERT_EQ(Shell("dpkg-deb -x " + deb + " " + Quoted(root)).code, 0);
    CheckInstalledTree(root / "usr");
    const Outcome help = Shell("orvane-record --help", ProgramEnvironment(root / "usr/bin"));
    EXPECT_EQ(help.code, 0) << help.err;
    EXPECT_NE(help.out.find("Usage: orvane-record"), std::string::npos);
}

}  // namespace
}  // namespace orvane
