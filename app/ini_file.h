// IniFile: OrvaneRecorder.ini, which holds the product identity ("soft") and the machine
// token ("config") that the server services send, and the server's address.
#pragma once

#include <QtCore/qglobal.h>

#include <memory>
#include <string>
#include <string_view>

#include "server/ini_values.h"

QT_FORWARD_DECLARE_CLASS(QSettings)

namespace orvane {

class IniFile final : public IniValues {
  public:
    struct SoftValues {
        int id = 0;
        int version = 0;
        int operid = 0;
    };

    IniFile();
    ~IniFile() override;
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Beside the executable when its folder is writable, else in $XDG_CONFIG_HOME/Orvane/.
    static std::string ChoosePath(const std::string& executableFolder);

    // False when the file's folder cannot be made.
    bool Open(const std::string& path);
    std::string Path() const;

    // The text under [section] key, `fallback` when missing. Every write is synced at once.
    std::string Read(std::string_view section, std::string_view key,
                     std::string_view fallback) override;
    bool Write(std::string_view section, std::string_view key, std::string_view value) override;

    // "id" and "version" below 1 (or missing, or not numbers) become 1001 and 100 and are
    // written back; "operid" is only read.
    SoftValues ReadSoft();

    // "uuid" of "config" as stored, empty when missing. Whether it is a valid token is the
    // machine identity's business, which makes and writes a new one.
    std::string ReadUuid();
    bool WriteUuid(std::string_view uuid);

  private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace orvane
