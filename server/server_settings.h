// What the server services read from OrvaneRecorder.ini at start-up: the server's address and
// key (section "server"), the product identity (section "soft", defaults written back) and
// the machine token (section "config", made or replaced as needed).
#pragma once

#include <string>

#include "server/ini_values.h"
#include "server/machine_identity.h"

namespace orvane {

struct ServerSettings {
    std::string baseUrl;
    std::string publicKeyPem;  // "" when none is configured or it cannot be understood
    int softId = 0;
    int version = 0;
    int operId = 0;  // kept; no request sends it
    std::string token;

    // The configured base URL, without trailing blanks; "" (the default) turns the services
    // off. Only "http://" and "https://" addresses count.
    static std::string ReadBaseUrl(IniValues& ini);

    // Everything else, in the order the start-up needs: key, product identity, token.
    static ServerSettings Load(IniValues& ini, std::string baseUrl, const MachineIdentity& machine);
};

}  // namespace orvane
