/*
 * Turns INI values into the settings the services run on. ReadBaseUrl comes first, and its result
 * decides whether Load is called at all; Load then takes the address over and fills in the rest.
 * Values that are missing or unusable are replaced and written back, so the next start finds them,
 * except the key, whose failure is only logged.
 */
#include "server/server_settings.h"

#include "server/machine_token.h"
#include "server/public_key.h"
#include "server/server_log.h"

namespace orvane {
namespace {

constexpr char kServerSection[] = "server";
constexpr char kSoftSection[] = "soft";
constexpr char kConfigSection[] = "config";
constexpr int kDefaultSoftId = 1001;
constexpr int kDefaultVersion = 100;
// The token is read into a buffer of 20 characters; anything longer is cut there.
constexpr size_t kMaxStoredToken = 19;

std::string Trim(std::string text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    // Blanks inside the text stay: for " a b\r" first is 1 and the last non-blank is at 3, so 3
    // characters, "a b", are kept.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

int ReadPositiveWithDefault(IniValues& ini, const char* key, int fallback) {
    // Reading with default 0 lets a missing key, a zero and a negative number share one path to
    // the fallback.
    const int value = ReadIniInt(ini, kSoftSection, key, 0);
    if (value >= 1)
        return value;
    ini.Write(kSoftSection, key, std::to_string(fallback));
    return fallback;
}

}  // namespace

std::string ServerSettings::ReadBaseUrl(IniValues& ini) {
    const std::string url = Trim(ini.Read(kServerSection, "baseurl", ""));
    if (url.empty())
        return {};
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        ServerLog("server services off: baseurl is not an http:// or https:// address");
        return {};
    }
    return url;
}

ServerSettings ServerSettings::Load(IniValues& ini, std::string baseUrl,
                                    const MachineIdentity& machine) {
    ServerSettings settings;
    settings.baseUrl = std::move(baseUrl);
    const std::string keySetting = Trim(ini.Read(kServerSection, "pubkey", ""));
    settings.publicKeyPem = PublicKeyPemFromSetting(keySetting);
    if (!ReadPublicKey(settings.publicKeyPem)) {
        // Reports still go out (they need no key); the version query will fail.
        ServerLog(keySetting.empty() ? "server public key not configured"
                                     : "server public key cannot be read");
    }

    settings.softId = ReadPositiveWithDefault(ini, "id", kDefaultSoftId);
    settings.version = ReadPositiveWithDefault(ini, "version", kDefaultVersion);
    settings.operId = ReadIniInt(ini, kSoftSection, "operid", 0);

    std::string token = ini.Read(kConfigSection, "uuid", "");
    if (token.size() > kMaxStoredToken)
        token.resize(kMaxStoredToken);
    // A stored token is kept only if it fits this machine. The check sees the text after the cut
    // to 19 characters, which is also what the requests would send.
    if (token.empty() || !machine.TokenMatchesMachine(token)) {
        token = machine.MakeToken();
        ini.Write(kConfigSection, "uuid", token);
    }
    settings.token = std::move(token);
    return settings;
}

}  // namespace orvane
