/*
 * Wraps one QSettings object behind a mutex and gives its values strict types. Both ways of
 * opening go through Adopt, which checks the file before installing it; until then, and after
 * Close, reads give nothing and writes return false. Reads take a QVariant and accept it only if
 * its type and size fit. Writes change the QSettings object first and then go through Commit,
 * which syncs the file.
 */
#include "settings/settings_store.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

#include "platform/log.h"
#include "settings/settings_sync.h"

namespace orvane {

namespace {

// The length is passed on because a string_view need not end in a null character.
QString Key(std::string_view name) {
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// A value written in this run is still held with its own type; one read from the file is
// text. Both must give the same answer, so a number is whatever its decimal text says.
std::optional<uint32_t> DwordFrom(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::UInt:
            return value.toUInt();
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: {
            bool ok = false;
            const qulonglong number = value.toULongLong(&ok);
            // A negative value turns into a huge unsigned one (-1 becomes 18446744073709551615),
            // so both the sign and the upper limit of 4294967295 are checked before narrowing.
            if (!ok || value.toLongLong() < 0 || number > 0xFFFFFFFFull)
                return std::nullopt;
            return uint32_t(number);
        }
        case QMetaType::QString: {
            const QString text = value.toString();
            // 4294967295 has ten digits, so longer text is refused even if it only has leading
            // zeros. The cap also keeps the 64-bit sum below from overflowing.
            if (text.isEmpty() || text.size() > 10)
                return std::nullopt;
            uint64_t number = 0;
            for (QChar c : text) {
                // Plain digits only: a sign, a space or a "0x" prefix makes the value absent.
                if (c < u'0' || c > u'9')
                    return std::nullopt;
                number = number * 10 + uint64_t(c.unicode() - u'0');
            }
            // Ten digits can still be too many: "4294967296" passes the length check and is
            // refused here.
            if (number > 0xFFFFFFFFull)
                return std::nullopt;
            return uint32_t(number);
        }
        // A missing key arrives here as an invalid QVariant, so it reads as absent like any value
        // of a foreign type.
        default:
            return std::nullopt;
    }
}

}  // namespace

SettingsStore::SettingsStore() = default;

// Defined here, where QSettings is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
SettingsStore::~SettingsStore() = default;

namespace {

std::unique_ptr<QSettings> UserSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Orvane"), QStringLiteral("OrvaneRecorder"));
}

}  // namespace

bool SettingsStore::Open() {
    return Adopt(UserSettings());
}

// Builds a short-lived QSettings just to ask for its path, so the open store and its lock are not
// involved.
std::string SettingsStore::UserFileName() {
    return UserSettings()->fileName().toStdString();
}

bool SettingsStore::OpenFile(const std::string& path) {
    return Adopt(
        std::make_unique<QSettings>(QString::fromStdString(path), QSettings::NativeFormat));
}

// Prepares and checks the new settings without the lock and swaps them in at the end. When it
// returns false, a store opened earlier stays in use.
bool SettingsStore::Adopt(std::unique_ptr<QSettings> settings) {
    // Only the user's own file counts: values from system-wide or organisation-wide files
    // would otherwise show through wherever ours has none.
    settings->setFallbacksEnabled(false);
    const std::string path = settings->fileName().toStdString();
    RemoveLeftoverWrites(settings->fileName());
    // Sections are parsed when first read; parse them all now, so that an unreadable file
    // shows at once.
    settings->allKeys();
    if (settings->status() == QSettings::AccessError || !settings->isWritable()) {
        Log(LogLevel::Error, "settings: cannot open %s for writing", path.c_str());
        return false;
    }
    // Unparsable lines do not stop the file from being used; they are only logged and remembered
    // for HadUnreadableLines. Only an access error or an unwritable file is refused.
    const bool unreadable = settings->status() == QSettings::FormatError;
    if (unreadable) {
        Log(LogLevel::Warning, "settings: %s has unreadable lines; their values read as defaults",
            path.c_str());
    }
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = std::move(settings);
    unreadableLines_ = unreadable;
    return true;
}

void SettingsStore::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.reset();
    unreadableLines_ = false;
}

bool SettingsStore::IsOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_ != nullptr;
}

std::string SettingsStore::FileName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_ ? settings_->fileName().toStdString() : std::string();
}

bool SettingsStore::HadUnreadableLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unreadableLines_;
}

std::optional<uint32_t> SettingsStore::ReadDword(std::string_view name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!settings_)
        return std::nullopt;
    return DwordFrom(settings_->value(Key(name)));
}

// The other overload takes the mutex itself. It is not recursive, so locking here as well would
// deadlock.
uint32_t SettingsStore::ReadDword(std::string_view name, uint32_t min, uint32_t max,
                                  uint32_t defaultValue) const {
    const std::optional<uint32_t> value = ReadDword(name);
    return value && *value >= min && *value <= max ? *value : defaultValue;
}

std::optional<BinaryValue> SettingsStore::ReadBinary(std::string_view name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!settings_)
        return std::nullopt;
    const QVariant value = settings_->value(Key(name));
    // QSettings marks byte arrays in its file, so their type survives a reload; ordinary text is
    // refused here even if it is 16 characters long.
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray bytes = value.toByteArray();
    if (bytes.size() != 16)
        return std::nullopt;
    BinaryValue result{};
    for (size_t i = 0; i < result.size(); ++i) {
        uint32_t word = 0;
        // Goes from the highest byte down, so the lowest address ends up least significant: 80 07
        // 00 00 gives 0x780, which is 1920. The uint8_t cast keeps bytes above 0x7F from being
        // sign-extended.
        for (int b = 3; b >= 0; --b)
            word = (word << 8) | uint8_t(bytes[qsizetype(i * 4 + b)]);
        result[i] = int32_t(word);
    }
    return result;
}

std::optional<std::string> SettingsStore::ReadString(std::string_view name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!settings_)
        return std::nullopt;
    const QVariant value = settings_->value(Key(name));
    // A number written in this run still has an integer type, so it is accepted too. The test is
    // for presence, not value: a stored 0 reads as "0".
    if (value.typeId() == QMetaType::QString || DwordFrom(value)) {
        return value.toString().toStdString();
    }
    return std::nullopt;
}

bool SettingsStore::WriteDword(std::string_view name, uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!settings_)
        return false;
    // Stored as an unsigned int, which DwordFrom returns directly; after a reload it takes the
    // text branch and gives the same number.
    settings_->setValue(Key(name), QVariant(uint(value)));
    return Commit(name);
}

bool SettingsStore::WriteBinary(std::string_view name, const BinaryValue& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!settings_)
        return false;
    // Mirrors ReadBinary: lowest byte first, 16 bytes in all. Shifting an unsigned copy keeps
    // negative values well defined; -1 is stored as four FF bytes.
    QByteArray bytes(16, '\0');
    for (size_t i = 0; i < value.size(); ++i) {
        const uint32_t word = uint32_t(value[i]);
        for (int b = 0; b < 4; ++b)
            bytes[qsizetype(i * 4 + b)] = char((word >> (8 * b)) & 0xFF);
    }
    settings_->setValue(Key(name), bytes);
    return Commit(name);
}

// Text made only of digits can also be read as a number: after writing "42", ReadDword gives 42.
bool SettingsStore::WriteString(std::string_view name, std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!settings_)
        return false;
    settings_->setValue(Key(name), QString::fromUtf8(text.data(), qsizetype(text.size())));
    return Commit(name);
}

bool SettingsStore::DeleteValue(std::string_view name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!settings_)
        return false;
    settings_->remove(Key(name));
    return Commit(name);
}

// A failed sync does not undo the change: the value stays in the QSettings object, so later reads
// see it.
bool SettingsStore::Commit(std::string_view name) {
    if (SyncSettingsFile(*settings_))
        return true;
    Log(LogLevel::Warning, "settings: %.*s is kept for this run only", int(name.size()),
        name.data());
    return false;
}

}  // namespace orvane
