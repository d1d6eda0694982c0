/*
 * Stores short texts in an INI file through QSettings, addressed by section and key. Open has to
 * succeed first: until then reads give the fallback and writes return false. ReadSoft turns three
 * of the texts into numbers and puts defaults in place of unusable ones, while the uuid pair is
 * the same read and write under one fixed key.
 */
#include "app/ini_file.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include "platform/log.h"
#include "settings/settings_sync.h"

namespace orvane {

namespace {

constexpr int kDefaultProductId = 1001;
constexpr int kDefaultVersion = 100;

// QSettings names an entry "section/key", so "soft" and "id" make "soft/id". The sizes are passed
// on because a string_view need not end in a null character.
QString Key(std::string_view section, std::string_view key) {
    return QString::fromUtf8(section.data(), qsizetype(section.size())) + u'/' +
           QString::fromUtf8(key.data(), qsizetype(key.size()));
}

// Reads a number the way INI readers always have: leading blanks, an optional sign, the
// digits up to the first other character; no digits gives 0.
int LeadingInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    // Either sign is stepped over, but only '-' sets the flag: "+7" gives 7 and "-12ab" gives -12.
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Held at the limit after each digit, so the next round multiplies at most 2147483647 by
        // ten, which fits a long long; "99999999999" gives 2147483647.
        if (value > 0x7FFFFFFF)
            value = 0x7FFFFFFF;
    }
    return int(negative ? -value : value);
}

}  // namespace

IniFile::IniFile() = default;

// Defined here, where QSettings is a complete type: unique_ptr cannot delete the class the header
// only declares.
IniFile::~IniFile() = default;

std::string IniFile::ChoosePath(const std::string& executableFolder) {
    // The file is replaced through a temporary file beside it, so the folder itself must be
    // writable, not only the file.
    if (!executableFolder.empty() && access(executableFolder.c_str(), W_OK) == 0) {
        return executableFolder + (executableFolder.back() == '/' ? "" : "/") + kIniFileName;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
           "/Orvane/" + kIniFileName;
}

bool IniFile::Open(const std::string& path) {
    const QString file = QString::fromStdString(path);
    // mkpath also makes missing parents and succeeds when the folder exists. On failure settings_
    // keeps what it held before.
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        Log(LogLevel::Error, "ini: cannot create the folder of %s", path.c_str());
        return false;
    }
    settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
    return true;
}

std::string IniFile::Path() const {
    return settings_ ? settings_->fileName().toStdString() : std::string();
}

std::string IniFile::Read(std::string_view section, std::string_view key,
                          std::string_view fallback) {
    const QVariant value = settings_ ? settings_->value(Key(section, key)) : QVariant();
    if (!value.isValid())
        return std::string(fallback);
    // An unquoted text with commas comes back as a list; the file held it as one text.
    if (value.typeId() == QMetaType::QStringList) {
        // A stored a,b arrives as the two items "a" and "b" and leaves as "a,b" again.
        return value.toStringList().join(u',').toStdString();
    }
    return value.toString().toStdString();
}

bool IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    if (!settings_)
        return false;
    settings_->setValue(Key(section, key),
                        QString::fromUtf8(value.data(), qsizetype(value.size())));
    return SyncSettingsFile(*settings_);
}

IniFile::SoftValues IniFile::ReadSoft() {
    SoftValues values;
    values.id = LeadingInteger(Read("soft", "id", "0"));
    values.version = LeadingInteger(Read("soft", "version", "0"));
    values.operid = LeadingInteger(Read("soft", "operid", "0"));
    // "abc" was read as 0, so it ends here too. The defaults are returned even when writing them
    // back fails.
    if (values.id < 1) {
        values.id = kDefaultProductId;
        Write("soft", "id", std::to_string(values.id));
    }
    if (values.version < 1) {
        values.version = kDefaultVersion;
        Write("soft", "version", std::to_string(values.version));
    }
    return values;
}

std::string IniFile::ReadUuid() {
    return Read("config", "uuid", "");
}

bool IniFile::WriteUuid(std::string_view uuid) {
    return Write("config", "uuid", uuid);
}

}  // namespace orvane
