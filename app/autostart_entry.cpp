/*
 * Builds the desktop entry that starts the program at log-in, writes or removes it, and checks
 * whether the one on disk still starts this executable. AutostartExec is the common ground:
 * SetStartWithSystem writes its result after Exec=, and IsStartWithSystem compares the stored
 * value with a freshly built one, so an entry for a program that has since moved does not count.
 * No state is kept between calls; the file is the only record and is read again for each check.
 */
#include "app/autostart_entry.h"

#include <algorithm>
#include <string_view>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include "app/product.h"
#include "platform/log.h"

namespace orvane {

namespace {

// The leading blank separates the switch from the quoted path; IsStartWithSystem cuts the same 11
// characters off again.
constexpr char kSwitch[] = " -autostart";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // Only the end loses a carriage return, so a file with CR LF line ends reads the same as one
    // with plain line feeds.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::string AutostartEntryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
           "/autostart/OrvaneRecorder.desktop";
}

std::string AutostartExec(const std::string& executable) {
    if (executable.empty() || executable.front() != '/')
        return {};
    // Inside the quotes ", `, $ and \ are escaped with a backslash and % is doubled (field
    // codes); then the value itself escapes every backslash once more. So no path can
    // become a second argument or a shell expansion.
    std::string quoted = "\"";
    for (char c : executable) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return {};
        // Two backslashes are left as one when the value is unescaped, so a$b is stored as a\\$b.
        // A backslash in the path takes four, because quoting alone already needs a pair.
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += "\\\\";
            if (c == '\\')
                quoted += "\\\\";
            else
                quoted += c;
            continue;
        }
        if (c == '%') {
            quoted += "%%";
            continue;
        }
        quoted += c;
    }
    quoted += '"';
    return quoted + kSwitch;
}

bool SetStartWithSystem(bool enable, const std::string& executable) {
    const QString path = QString::fromStdString(AutostartEntryPath());
    if (!enable) {
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        Log(LogLevel::Warning, "autostart: cannot remove %s", path.toLocal8Bit().constData());
        return false;
    }
    const std::string exec = AutostartExec(executable);
    if (exec.empty()) {
        Log(LogLevel::Warning, "autostart: the program path cannot go into an entry");
        return false;
    }
    const std::string entry = std::string("[Desktop Entry]\n") +
                              "Type=Application\n"
                              "Name=" +
                              kProductTitle + "\n" + "Exec=" + exec + "\n" +
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n";
    // QSaveFile writes to a temporary file and puts it in place only in commit(). If an earlier
    // step of the chain fails, commit() is not reached and the previous entry stays as it was.
    // mkpath() comes first because open() does not create the folder.
    QSaveFile file(path);
    const bool written =
        QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
        file.write(entry.data(), qint64(entry.size())) == qint64(entry.size()) && file.commit();
    if (!written)
        Log(LogLevel::Warning, "autostart: cannot write %s", path.toLocal8Bit().constData());
    return written;
}

bool IsStartWithSystem(const std::string& executable) {
    const std::string expected = AutostartExec(executable);
    QFile file(QString::fromStdString(AutostartEntryPath()));
    if (expected.empty() || !file.open(QIODevice::ReadOnly))
        return false;
    // What remains is the quoted path with both its quotes. It is compared exactly, since file
    // names are case-sensitive; only the switch after it may differ in case.
    const std::string path = expected.substr(0, expected.size() - (sizeof kSwitch - 1));
    bool inEntry = false;
    bool matches = false;
    while (!file.atEnd()) {
        QByteArray bytes = file.readLine();
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        const std::string_view line =
            Trimmed(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        // The first '=' splits the line, so a path that itself contains '=' stays whole in the
        // value.
        const size_t equals = line.find('=');
        if (!inEntry || equals == std::string_view::npos)
            continue;
        const std::string_view key = Trimmed(line.substr(0, equals));
        const std::string_view value = Trimmed(line.substr(equals + 1));
        // Either of these keys settles the answer at once, whether it stands before or after Exec.
        if (key == "Hidden" && value == "true")
            return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            return false;
        if (key == "Exec") {
            // A value shorter than the path leaves an empty rest, because min() keeps substr()
            // from throwing past the end. A later Exec line overrides an earlier one.
            matches =
                value.substr(0, path.size()) == path &&
                EqualsIgnoringCase(value.substr(std::min(path.size(), value.size())), kSwitch);
        }
    }
    return matches;
}

}  // namespace orvane
