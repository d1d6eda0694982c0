/*
 * Picks the folder recordings go to. A stored path that is still a directory wins; otherwise the
 * default folder is built under Documents, created, and stored only after it exists, so a failure
 * leaves the stored setting as it was.
 */
#include "settings/output_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>

#include "platform/log.h"
#include "settings/settings_table.h"

namespace orvane {

std::string DocumentsFolder() {
    // The variable wins over user-dirs.dirs, as for every other xdg-user-dirs reader.
    const char* variable = std::getenv("XDG_DOCUMENTS_DIR");
    // A relative or empty value is ignored and Qt's lookup answers instead.
    if (variable && variable[0] == '/')
        return variable;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

std::optional<std::string> PrepareOutputDir(SettingsStore& store) {
    const std::optional<std::string> stored = store.ReadString(settings::kOutputDir);
    if (stored && !stored->empty() && QFileInfo(QString::fromStdString(*stored)).isDir()) {
        return stored;
    }
    std::string folder = DocumentsFolder();
    if (folder.empty()) {
        Log(LogLevel::Error, "settings: no Documents folder for the recordings");
        return std::nullopt;
    }
    // Documents paths with and without a final slash both end up with one slash before the
    // subfolder.
    if (folder.back() != '/')
        folder += '/';
    folder += "OrvaneRecorder/";
    if (!QDir().mkpath(QString::fromStdString(folder))) {
        Log(LogLevel::Error, "settings: cannot create the recordings folder %s", folder.c_str());
        return std::nullopt;
    }
    store.WriteString(settings::kOutputDir, folder);
    return folder;
}

}  // namespace orvane
