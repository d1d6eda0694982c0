// A small sysfs tree in a temporary folder: network adapters on a chosen bus and a raw SMBIOS
// table, so that machine identities are known to the test.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace orvane::test {

class FakeSysfs {
  public:
    using Uuid = std::array<uint8_t, 16>;

    FakeSysfs();

    const std::string& Root() const { return root_; }

    // `bus` is "pci", "usb", "virtio-pci" or "virtio-mmio" (a virtio device on that transport)
    // or "" (a virtual adapter without a device); `mac` as sysfs writes it
    // ("02:1a:2b:3c:4d:5e"). Interface names are chosen so that no real interface answers the
    // permanent-address query for them.
    void AddAdapter(const std::string& name, int index, const std::string& bus,
                    const std::string& mac);
    void SetMac(const std::string& name, const std::string& mac);

    // Writes the raw table with one type-1 structure per UUID (between a BIOS and an end
    // structure), or removes it when `uuids` is empty.
    void SetSmbiosUuids(const std::vector<Uuid>& uuids);
    // Writes the raw table as given.
    void SetSmbiosTable(const std::string& table);

    // A BIOS structure (type 0) with its strings, a type-1 structure carrying `uuid` and its
    // strings, an end structure: the pieces of a raw table.
    static std::string BiosStructure();
    static std::string SystemStructure(const Uuid& uuid, uint8_t length = 0x1B);
    static std::string EndStructure();

  private:
    TempDir dir_;
    std::string root_;
};

}  // namespace orvane::test
