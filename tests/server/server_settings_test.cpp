/*
 * Checks how ServerSettings turns ini values into usable settings and which of them it stores
 * back. Each row fills a new MemoryIni, loads it and compares both the result and the list of
 * writes. A fake adapter gives the machine an identity, so that tokens can be made and matched
 * without real hardware.
 */
#include "server/server_settings.h"

#include <gtest/gtest.h>

#include "server/machine_token.h"
#include "tests/server/fake_sysfs.h"
#include "tests/server/memory_ini.h"

namespace orvane {
namespace {

using test::FakeSysfs;
using test::MemoryIni;

TEST(ServerSettings, BaseUrlTurnsTheServicesOn) {
    struct Case {
        const char* stored;  // nullptr: missing
        const char* url;
    };
    // Only http and https addresses count, and blanks around them are dropped. Anything else reads
    // as empty, which leaves the services off.
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"  ", ""},
        {"ftp://example.invalid", ""},
        {"http://127.0.0.1:8080 ", "http://127.0.0.1:8080"},
        {"https://127.0.0.1", "https://127.0.0.1"},
    };
    for (const Case& c : cases) {
        MemoryIni ini;
        if (c.stored)
            ini.Set("server", "baseurl", c.stored);
        EXPECT_EQ(ServerSettings::ReadBaseUrl(ini), c.url) << (c.stored ? c.stored : "missing");
        EXPECT_TRUE(ini.Writes().empty());
    }
}

TEST(ServerSettings, ProductIdentityDefaultsAreWrittenBack) {
    FakeSysfs sysfs;
    sysfs.AddAdapter("orvtest1", 2, "pci", "0a:1b:2c:3d:4e:5f");
    const MachineIdentity machine(sysfs.Root());
    struct Case {
        const char* id;  // nullptr: missing
        const char* version;
        const char* operid;
        int expectId, expectVersion, expectOperid;
        std::vector<std::string> writes;
    };
    // An id or version that is not a positive number is replaced by its default and stored: "0",
    // "-3" and "abc" all are. " 7x" reads as 7 and is left as it stands. The operid may be
    // negative, falls back to 0 and is not written.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 1001, 100, 0, {"soft/id", "soft/version"}},
        {"0", "-3", "5", 1001, 100, 5, {"soft/id", "soft/version"}},
        {"abc", "250", "-2", 1001, 250, -2, {"soft/id"}},
        {"1234", " 7x", nullptr, 1234, 7, 0, {}},
    };
    for (const Case& c : cases) {
        MemoryIni ini;
        if (c.id)
            ini.Set("soft", "id", c.id);
        if (c.version)
            ini.Set("soft", "version", c.version);
        if (c.operid)
            ini.Set("soft", "operid", c.operid);
        const std::string token = machine.MakeToken();
        // A token that fits this machine is stored beforehand, so config/uuid stays out of the
        // expected writes.
        ini.Set("config", "uuid", token);
        const ServerSettings settings = ServerSettings::Load(ini, "http://127.0.0.1:9", machine);
        EXPECT_EQ(settings.softId, c.expectId);
        EXPECT_EQ(settings.version, c.expectVersion);
        EXPECT_EQ(settings.operId, c.expectOperid);
        EXPECT_EQ(ini.Writes(), c.writes) << "id " << (c.id ? c.id : "missing");
        EXPECT_EQ(ini.Read("soft", "id", ""), std::to_string(settings.softId)) << c.expectId;
        EXPECT_EQ(settings.token, token);
    }
}

TEST(ServerSettings, StoredTokenIsKeptOnlyWhileItFitsThisMachine) {
    FakeSysfs sysfs;
    sysfs.AddAdapter("orvtest1", 2, "pci", "0a:1b:2c:3d:4e:5f");
    const MachineIdentity machine(sysfs.Root());
    const std::string mine = machine.MakeToken();
    const std::string foreign = EncodeToken({{1, 2, 3}, 1700000000});
    // Begins with a valid token, so comparing just the leading part would wrongly accept it.
    const std::string longer = mine + "AB";
    struct Case {
        const char* name;
        const char* stored;  // nullptr: missing
        bool kept;
    };
    // The rows point into the three strings above, which must therefore outlive the table.
    const Case cases[] = {
        {"missing", nullptr, false},
        {"empty", "", false},
        {"this machine's", mine.c_str(), true},
        {"another machine's", foreign.c_str(), false},
        {"this machine's with two more characters", longer.c_str(), false},
    };
    for (const Case& c : cases) {
        MemoryIni ini;
        // With id and version already usable, the token is the only value left that could be
        // written.
        ini.Set("soft", "id", "1001");
        ini.Set("soft", "version", "100");
        if (c.stored)
            ini.Set("config", "uuid", c.stored);
        const ServerSettings settings = ServerSettings::Load(ini, "http://127.0.0.1:9", machine);
        // Holds for kept and new tokens alike: the result fits this machine and equals what the
        // ini now contains.
        EXPECT_TRUE(machine.TokenMatchesMachine(settings.token)) << c.name;
        EXPECT_EQ(ini.Read("config", "uuid", ""), settings.token) << c.name;
        if (c.kept) {
            EXPECT_EQ(settings.token, c.stored) << c.name;
            EXPECT_TRUE(ini.Writes().empty()) << c.name;
        } else {
            // A refused token is replaced with exactly one write.
            EXPECT_EQ(ini.Writes(), std::vector<std::string>{"config/uuid"}) << c.name;
        }
    }
}

}  // namespace
}  // namespace orvane
