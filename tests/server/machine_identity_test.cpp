/*
 * Runs MachineIdentity against a made-up sysfs tree, so adapter addresses and the SMBIOS UUID are
 * known in advance. The strings it collects are hashed with CRC-16 into the three fingerprints of
 * a token, and a token matches as long as one fingerprint belongs to the machine being asked. The
 * tests follow that path from checksums and Base64 through collecting and parsing to whole tokens.
 * Where a test changes the machine, it edits the tree and then builds a fresh MachineIdentity.
 */
#include "server/machine_identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "server/base64.h"
#include "server/checksum.h"
#include "server/machine_token.h"
#include "tests/server/fake_sysfs.h"

namespace orvane {
namespace {

using test::FakeSysfs;

constexpr FakeSysfs::Uuid kUuid = {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77,
                                   0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};
// The four little-endian words of kUuid.
constexpr char kUuidString[] = "1122334477885566ccbbaa9900ffeedd";

TEST(Checksums, KnownValues) {
    EXPECT_EQ(Crc16Xmodem(""), 0);
    EXPECT_EQ(Crc16Xmodem("123456789"), 0x31C3);
    EXPECT_EQ(Crc32(""), 0u);
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
}

TEST(Base64, RoundTripsAndRejectsWhatIsNotBase64) {
    constexpr char kBytes[] = "\0\xff\x10 any bytes\x80";
    // The length is given because the bytes start with a zero, at which a plain C string would
    // end; sizeof counts the closing zero, hence the 1 taken off.
    const std::string bytes(kBytes, sizeof kBytes - 1);
    // Lengths that leave 0, 1 or 2 bytes over after groups of three need different padding, so
    // every prefix is tried.
    for (size_t length = 0; length <= bytes.size(); ++length) {
        const std::string part = bytes.substr(0, length);
        EXPECT_EQ(Base64Decode(Base64Encode(part)), part) << length;
    }
    EXPECT_EQ(Base64Encode("ab?"), "YWI/");
    EXPECT_EQ(Base64Decode("YW\r\nI/\n"), "ab?") << "line breaks are skipped";
    // In turn: a length that is no multiple of four, a character after padding, three padding
    // characters, the URL-safe alphabet, a group after a padded one, and again a character after
    // padding.
    for (const char* bad : {"YWI", "YW=/", "Y===", "YWI-", "YQ==YQ==", "YQ=a"}) {
        EXPECT_FALSE(Base64Decode(bad)) << bad;
    }
}

// A machine with a PCI adapter, a virtio one on PCI, a USB adapter, a virtio one on another
// transport, a virtual one and an SMBIOS table.
class MachineIdentityTest : public testing::Test {
  protected:
    // Adapters are added out of index order, so a sorted result cannot come from the order of
    // creation. Only indexes 2 and 5 should be listed: index 1 has an all-zero address and the
    // others are not on PCI.
    void SetUp() override {
        sysfs_.AddAdapter("orvtest2", 3, "usb", "02:00:00:00:00:02");
        sysfs_.AddAdapter("orvtest1", 2, "pci", "0a:1b:2c:3d:4e:5f");
        sysfs_.AddAdapter("orvtestv", 4, "", "02:00:00:00:00:04");
        sysfs_.AddAdapter("orvtest0", 1, "pci", "00:00:00:00:00:00");  // no address at all
        sysfs_.AddAdapter("orvtest3", 5, "virtio-pci", "de:ad:be:ef:00:01");
        sysfs_.AddAdapter("orvtest4", 6, "virtio-mmio", "02:00:00:00:00:06");
        sysfs_.SetSmbiosUuids({kUuid});
    }
    MachineIdentity Machine() const { return MachineIdentity(sysfs_.Root()); }

    FakeSysfs sysfs_;
};

TEST_F(MachineIdentityTest, ListsPciAdaptersInIndexOrderAndTheSystemUuid) {
    std::vector<std::string> macs;
    ASSERT_TRUE(Machine().CollectMacStrings(&macs, 6));
    EXPECT_EQ(macs, (std::vector<std::string>{"0A-1B-2C-3D-4E-5F", "DE-AD-BE-EF-00-01"}));
    ASSERT_TRUE(Machine().CollectMacStrings(&macs, 1));
    EXPECT_EQ(macs, (std::vector<std::string>{"0A-1B-2C-3D-4E-5F"}));

    std::vector<std::string> smbios;
    EXPECT_EQ(Machine().CollectSmbiosStrings(&smbios, 6), 1u);
    EXPECT_EQ(smbios, (std::vector<std::string>{kUuidString}));

    FakeSysfs empty;
    // The old entry shows that a failed call empties the list and does not leave earlier results
    // in it.
    std::vector<std::string> none{"stale"};
    EXPECT_FALSE(MachineIdentity(empty.Root() + "/missing").CollectMacStrings(&none, 6));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(MachineIdentity(empty.Root()).CollectSmbiosStrings(&none, 6), 0u)
        << "no readable table gives no string";
}

TEST(SmbiosTable, WalksStructuresAndSkipsThoseWithoutAUuid) {
    FakeSysfs::Uuid second = kUuid;
    second[0] = 0x45;
    const std::string twoSystems = FakeSysfs::BiosStructure() + FakeSysfs::SystemStructure(kUuid) +
                                   FakeSysfs::SystemStructure(second) + FakeSysfs::EndStructure();
    struct Case {
        const char* name;
        std::string table;
        size_t capacity;
        std::vector<std::string> strings;
    };
    // Capacity 1 stops after the first UUID. Structures of 8 and 20 bytes end before offset 24,
    // where a UUID would be complete; the cut table claims 27 bytes in its header but holds 20. A
    // length byte of 2 is below the four-byte header and ends the walk, so even the two good
    // systems after it are not found.
    const Case cases[] = {
        {"two systems", twoSystems, 6, {kUuidString, "1122334577885566ccbbaa9900ffeedd"}},
        {"capacity", twoSystems, 1, {kUuidString}},
        {"SMBIOS 2.0 system structure without UUID",
         FakeSysfs::SystemStructure(kUuid, 8) + FakeSysfs::SystemStructure(kUuid, 20),
         6,
         {}},
        {"table cut inside the UUID",
         FakeSysfs::BiosStructure() + FakeSysfs::SystemStructure(kUuid).substr(0, 20),
         6,
         {}},
        {"length byte below the header", std::string("\x01\x02\x00\x00", 4) + twoSystems, 6, {}},
        {"empty", "", 6, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> strings;
        EXPECT_EQ(MachineIdentity::ParseSmbiosTable(c.table, 0, &strings, c.capacity),
                  c.strings.size())
            << c.name;
        EXPECT_EQ(strings, c.strings) << c.name;
    }
}

TEST_F(MachineIdentityTest, TokensAreCheckedForFormCheckValueAndMachine) {
    const MachineIdentity machine = Machine();
    const std::string token = machine.MakeToken();
    const std::optional<TokenPayload> made = DecodeToken(token);
    ASSERT_TRUE(made);
    // Slots are filled with the adapters first, in index order, and then the UUID; the hash is
    // taken over the text form, so case and dashes count.
    EXPECT_EQ(made->fingerprints[0], Crc16Xmodem("0A-1B-2C-3D-4E-5F"));
    EXPECT_EQ(made->fingerprints[1], Crc16Xmodem("DE-AD-BE-EF-00-01"));
    EXPECT_EQ(made->fingerprints[2], Crc16Xmodem(kUuidString));
    EXPECT_LE(std::abs(int64_t(made->createdAt) - int64_t(std::time(nullptr))), 5);

    auto tokenOf = [](uint16_t a, uint16_t b, uint16_t c) {
        return EncodeToken({{a, b, c}, 1700000000});
    };
    // Tokens use the URL-safe alphabet; the plain decoder reads them once mapped back.
    std::string urlSafe = tokenOf(1, 2, Crc16Xmodem(kUuidString));
    std::replace(urlSafe.begin(), urlSafe.end(), '-', '+');
    std::replace(urlSafe.begin(), urlSafe.end(), '_', '/');
    const std::optional<std::string> payloadBytes = Base64Decode(urlSafe);
    ASSERT_TRUE(payloadBytes) << urlSafe;
    std::string badCheck = *payloadBytes;
    // Sixteen characters without padding hold 12 bytes. Changing one bit of byte 10 keeps that
    // length, so a test of the length alone would not catch it.
    badCheck[10] ^= 1;
    std::string tenBytes = Base64Encode(std::string(10, 'x'));  // "eHh4eHh4eHh4eA==": 16 chars
    struct Case {
        const char* name;
        std::string token;
        bool matches;
    };
    const Case cases[] = {
        {"made here", token, true},
        {"only the SMBIOS fingerprint, in the last slot", tokenOf(1, 2, Crc16Xmodem(kUuidString)),
         true},
        {"only the USB adapter's fingerprint", tokenOf(Crc16Xmodem("02-00-00-00-00-02"), 1, 2),
         false},
        {"another machine", tokenOf(1, 2, 3), false},
        {"15 characters", token.substr(0, 15), false},
        {"17 characters", token + "A", false},
        {"wrong check value", Base64Encode(badCheck), false},
        {"decodes to 10 bytes", tenBytes, false},
        {"not base64", "!!!!!!!!!!!!!!!!", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(machine.TokenMatchesMachine(c.token), c.matches) << c.name << ": " << c.token;
    }
}

TEST_F(MachineIdentityTest, TokenSurvivesOneChangedCardButNotANewMachine) {
    const std::string token = Machine().MakeToken();
    EXPECT_EQ(
        token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    sysfs_.SetMac("orvtest1", "0a:1b:2c:3d:4e:60");
    // The second adapter and the UUID still match here; each later step takes one more away until
    // no fingerprint is left.
    EXPECT_TRUE(Machine().TokenMatchesMachine(token));
    sysfs_.SetMac("orvtest3", "de:ad:be:ef:00:02");
    EXPECT_TRUE(Machine().TokenMatchesMachine(token)) << "the SMBIOS UUID still matches";
    sysfs_.SetSmbiosUuids({});
    EXPECT_FALSE(Machine().TokenMatchesMachine(token));
}

TEST(MachineToken, UsbOnlyMachineTakesItsFingerprintFromSmbiosAlone) {
    FakeSysfs sysfs;
    sysfs.AddAdapter("orvtestu", 2, "usb", "02:00:00:00:00:09");
    sysfs.SetSmbiosUuids({kUuid});
    const MachineIdentity machine(sysfs.Root());
    const std::optional<TokenPayload> token = DecodeToken(machine.MakeToken());
    ASSERT_TRUE(token);
    // With no PCI adapter the UUID moves up to the first slot, so a slot number does not tell
    // which kind of source its fingerprint has.
    EXPECT_EQ(token->fingerprints[0], Crc16Xmodem(kUuidString));
    EXPECT_TRUE(machine.TokenMatchesMachine(EncodeToken(*token)));
}

}  // namespace
}  // namespace orvane
