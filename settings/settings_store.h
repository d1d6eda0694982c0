// SettingsStore: the user's settings file (~/.config/Orvane/OrvaneRecorder.conf) with typed
// values: DWORD (unsigned 32-bit), BINARY (exactly 16 bytes) and SZ (text).
#pragma once

#include <QtCore/qglobal.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

QT_FORWARD_DECLARE_CLASS(QSettings)

namespace orvane {

// A 16-byte value: four little-endian signed 32-bit integers (a rectangle or a format).
using BinaryValue = std::array<int32_t, 4>;

// Every write is synced to disk at once. The file is always replaced as a whole (written
// to a temporary file that is then renamed over it), so a crash between or during writes
// leaves either the old or the new file, never a broken one. A value of the wrong type or
// size reads as absent; an unreadable or foreign file reads as empty where it cannot be
// parsed.
//
// Usable from any thread; calls are serialised.
class SettingsStore {
  public:
    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The user's store in $XDG_CONFIG_HOME (~/.config when unset). False when its folder
    // cannot be made or the file cannot be written.
    bool Open();
    // The file Open() uses, whether or not it can be opened.
    static std::string UserFileName();
    // A store in the given file, same format and rules.
    bool OpenFile(const std::string& path);
    void Close();
    bool IsOpen() const;
    std::string FileName() const;
    // True when the file had lines that could not be parsed when it was opened.
    bool HadUnreadableLines() const;

    // A DWORD: absent when missing or not an unsigned 32-bit number.
    std::optional<uint32_t> ReadDword(std::string_view name) const;
    // A DWORD within [min, max], else `defaultValue`.
    uint32_t ReadDword(std::string_view name, uint32_t min, uint32_t max,
                       uint32_t defaultValue) const;
    // A BINARY of exactly 16 bytes.
    std::optional<BinaryValue> ReadBinary(std::string_view name) const;
    // An SZ (UTF-8); a number reads as its decimal text, as the file stores it.
    std::optional<std::string> ReadString(std::string_view name) const;

    // False when the file could not be rewritten; the value still reads back in this run
    // and goes to disk with the next write that succeeds.
    bool WriteDword(std::string_view name, uint32_t value);
    bool WriteBinary(std::string_view name, const BinaryValue& value);
    bool WriteString(std::string_view name, std::string_view text);
    bool DeleteValue(std::string_view name);

  private:
    bool Adopt(std::unique_ptr<QSettings> settings);
    // Syncs; false when the file could not be written. The caller holds the lock.
    bool Commit(std::string_view name);

    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    bool unreadableLines_ = false;
};

}  // namespace orvane
