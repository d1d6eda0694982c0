/*
 * Tests how the program is registered to start with the desktop session, by writing a real entry
 * file at AutostartEntryPath() and reading it back in two ways. SetStartWithSystem creates or
 * removes the entry, IsStartWithSystem judges it, and a small parser here splits its Exec value as
 * a session would, so writer and reader are not only checked against each other. The tests share
 * that one path, so each sets up or clears the file state it relies on.
 */
#include "app/autostart_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "tests/support/test_home.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// How a desktop session reads an Exec value: first the escapes of every string value, then
// the field codes, then quoted arguments with their own escapes, unquoted ones split at
// blanks.
std::vector<std::string> SessionArguments(const std::string& value) {
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end gets '\0' as its next character, which the search below does
        // not find, so it is copied as it stands.
        const char next = i + 1 < value.size() ? value[i + 1] : '\0';
        // An unknown escape keeps its backslash for the quoting pass: \$ reaches it unchanged,
        // while four backslashes become two here and one there.
        if (value[i] == '\\' && std::string_view("sntr\\").find(next) != std::string_view::npos) {
            text += next == 's'   ? ' '
                    : next == 'n' ? '\n'
                    : next == 't' ? '\t'
                    : next == 'r' ? '\r'
                                  : next;
            ++i;
        } else {
            text += value[i];
        }
    }
    // Field codes are expanded next; an entry of ours has none but the literal "%%".
    std::string expanded;
    // The first % is copied and the second skipped, so "100%%/" gives "100%/".
    for (size_t i = 0; i < text.size(); ++i) {
        expanded += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    text = expanded;
    std::vector<std::string> arguments;
    std::string current;
    // inArgument is kept apart from current being empty, so "" still yields an empty argument
    // while repeated blanks yield none.
    bool inQuotes = false, inArgument = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            // Inside quotes these four must come escaped; anything else is a broken entry
            // that a launcher going through a shell would expand.
            if (c == '\\' && i + 1 < text.size() &&
                std::string_view("\"`$\\").find(text[i + 1]) != std::string_view::npos) {
                current += text[++i];
            } else if (c == '\\' || c == '`' || c == '$') {
                // One element can never equal the two arguments the test expects, so a broken
                // entry fails the comparison.
                return {"broken entry"};
            } else if (c == '"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == '"') {
            inQuotes = inArgument = true;
        } else if (c == ' ') {
            if (inArgument)
                arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

std::string ExecValue(const std::string& entry) {
    // The leading newline ties the key to the start of a line, so TryExec= does not match; the 6
    // below is the length of this search text.
    const size_t at = entry.find("\nExec=");
    if (at == std::string::npos)
        return {};
    const size_t start = at + 6;
    // With no closing newline, find gives npos and substr cuts the huge count down to the rest of
    // the text.
    return entry.substr(start, entry.find('\n', start) - start);
}

TEST(AutostartEntry, TheSessionStartsExactlyThisProgramWithTheSwitch) {
    const std::string paths[] = {
        "/usr/bin/orvane-recorder",
        "/opt/My Apps/orvane recorder",
        "/home/ann/$(touch x)/`id`/$HOME/orvane-recorder",
        "/home/ann/say \"hi\"/back\\slash/100%/orvane-recorder",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(SetStartWithSystem(true, path));
        const std::string entry = ReadAll(AutostartEntryPath());
        EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
        EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos) << entry;
        EXPECT_EQ(SessionArguments(ExecValue(entry)),
                  std::vector<std::string>({path, "-autostart"}));
        EXPECT_TRUE(IsStartWithSystem(path));
        EXPECT_FALSE(IsStartWithSystem("/usr/bin/other-recorder"));
    }
    // The file now holds the last path of the loop, not paths[0], and must be removed all the
    // same.
    ASSERT_TRUE(SetStartWithSystem(false, paths[0]));
    EXPECT_FALSE(fs::exists(AutostartEntryPath()));
    EXPECT_FALSE(IsStartWithSystem(paths[0]));
    // Switching off with no entry left still succeeds.
    EXPECT_TRUE(SetStartWithSystem(false, paths[0]));
}

TEST(AutostartEntry, PathsNoEntryCanCarryAreRefused) {
    // Clears any leftover entry, so that a file found below could only come from a refused call.
    fs::remove(AutostartEntryPath());
    for (const std::string path : {"orvane-recorder", "", "/opt/new\nline/orvane"}) {
        EXPECT_FALSE(SetStartWithSystem(true, path)) << path;
        EXPECT_FALSE(fs::exists(AutostartEntryPath())) << path;
    }
}

// The entries are written by hand to cover forms SetStartWithSystem need not produce. The unquoted
// one does not count, although SessionArguments would read the same two arguments from it.
TEST(AutostartEntry, OnlyAnEnabledEntryForThisProgramWithTheSwitchCounts) {
    const std::string program = "/usr/bin/orvane-recorder";
    struct Case {
        const char* what;
        std::string entry;
        bool ticked;
    };
    const std::string head = "[Desktop Entry]\nType=Application\nName=Orvane Recorder\n";
    const Case cases[] = {
        {"ours", head + "Exec=\"/usr/bin/orvane-recorder\" -autostart\n", true},
        {"switch in capitals", head + "Exec=\"/usr/bin/orvane-recorder\" -AutoStart\n", true},
        {"no switch", head + "Exec=\"/usr/bin/orvane-recorder\"\n", false},
        {"more arguments", head + "Exec=\"/usr/bin/orvane-recorder\" -autostart -x\n", false},
        {"another copy", head + "Exec=\"/opt/orvane/orvane-recorder\" -autostart\n", false},
        {"unquoted", head + "Exec=/usr/bin/orvane-recorder -autostart\n", false},
        {"hidden", head + "Exec=\"/usr/bin/orvane-recorder\" -autostart\nHidden=true\n", false},
        {"disabled",
         head + "X-GNOME-Autostart-enabled=false\nExec=\"/usr/bin/orvane-recorder\" -autostart\n",
         false},
        {"in another group", "[Desktop Action x]\nExec=\"/usr/bin/orvane-recorder\" -autostart\n",
         false},
    };
    // An ofstream does not create folders; without this the entries would not be written.
    fs::create_directories(fs::path(AutostartEntryPath()).parent_path());
    for (const Case& c : cases) {
        // The temporary stream closes at the end of the statement, so the entry is on disk,
        // replacing the previous case, before it is read.
        std::ofstream(AutostartEntryPath()) << c.entry;
        EXPECT_EQ(IsStartWithSystem(program), c.ticked) << c.what;
    }
    fs::remove(AutostartEntryPath());
    EXPECT_FALSE(IsStartWithSystem(program));
}

TEST(AutostartEntry, LivesInTheXdgAutostartFolder) {
    EXPECT_EQ(AutostartEntryPath(),
              test::TestHomePath() + "/config/autostart/OrvaneRecorder.desktop");
}

}  // namespace
}  // namespace orvane
