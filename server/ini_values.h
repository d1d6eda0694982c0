// The few values of OrvaneRecorder.ini that the server services read and write, behind a small
// interface so that this folder stays free of Qt; the application hands in its INI file.
// Used only on the thread that constructs ServerServices, before any server thread starts.
#pragma once

#include <string>
#include <string_view>

namespace orvane {

inline constexpr char kIniFileName[] = "OrvaneRecorder.ini";

class IniValues {
  public:
    virtual ~IniValues() = default;

    // The stored text, or `fallback` when the key is missing.
    virtual std::string Read(std::string_view section, std::string_view key,
                             std::string_view fallback) = 0;
    // False when the value could not be stored; the caller goes on with its value.
    virtual bool Write(std::string_view section, std::string_view key, std::string_view value) = 0;
};

// An integer value the way INI readers take it: leading blanks, an optional sign and decimal
// digits; a missing key gives `fallback`, text without digits 0, values beyond int are clamped.
int ReadIniInt(IniValues& ini, std::string_view section, std::string_view key, int fallback);

}  // namespace orvane
