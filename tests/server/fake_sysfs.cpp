/*
 * Builds the files and links that machine identification reads, below a temporary folder whose
 * path Root() hands out. Adapters become folders in class/net and the SMBIOS table one raw file,
 * put together from byte strings that the static structure builders return. Addresses and the
 * table can be changed later, as each write replaces the whole file.
 */
#include "tests/server/fake_sysfs.h"

#include <filesystem>
#include <fstream>

namespace orvane::test {
namespace fs = std::filesystem;
namespace {

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Ends each string with a zero byte and the set with one more, so {"A", "B"} gives A 0 B 0 0; an
// empty set still needs two zero bytes.
std::string StringSet(std::initializer_list<const char*> strings) {
    std::string set;
    for (const char* s : strings) {
        set += s;
        set += '\0';
    }
    if (strings.size() == 0)
        set += '\0';
    set += '\0';
    return set;
}

}  // namespace

FakeSysfs::FakeSysfs() : root_(dir_.Str()) {
    fs::create_directories(dir_.Path() / "class/net");
}

void FakeSysfs::AddAdapter(const std::string& name, int index, const std::string& bus,
                           const std::string& mac) {
    const fs::path base = dir_.Path() / "class/net" / name;
    WriteFile(base / "ifindex", std::to_string(index) + "\n");
    WriteFile(base / "type", "1\n");
    WriteFile(base / "address", mac + "\n");
    if (bus.rfind("virtio-", 0) == 0) {
        // As the kernel lays it out: the adapter's device is the virtio device, a child of the
        // transport's device.
        const fs::path transport = dir_.Path() / "devices" / (name + "-transport");
        fs::create_directories(transport / "virtio0");
        // substr(7) drops "virtio-" and leaves the transport's bus. The link's target is not
        // created here; its last component is what names the bus.
        fs::create_symlink("../../../bus/" + bus.substr(7), transport / "subsystem");
        fs::create_symlink("../../../../bus/virtio", transport / "virtio0/subsystem");
        fs::create_directory_symlink(transport / "virtio0", base / "device");
    } else if (!bus.empty()) {
        fs::create_directories(base / "device");
        fs::create_symlink("../../../../bus/" + bus, base / "device/subsystem");
    }
}

void FakeSysfs::SetMac(const std::string& name, const std::string& mac) {
    WriteFile(dir_.Path() / "class/net" / name / "address", mac + "\n");
}

void FakeSysfs::SetSmbiosUuids(const std::vector<Uuid>& uuids) {
    if (uuids.empty()) {
        fs::remove(dir_.Path() / "firmware/dmi/tables/DMI");
        return;
    }
    std::string table = BiosStructure();
    for (const Uuid& uuid : uuids)
        table += SystemStructure(uuid);
    SetSmbiosTable(table + EndStructure());
}

void FakeSysfs::SetSmbiosTable(const std::string& table) {
    WriteFile(dir_.Path() / "firmware/dmi/tables/DMI", table);
}

std::string FakeSysfs::BiosStructure() {
    std::string s = {0, 0x18, 0, 0};
    s.resize(0x18, '\x01');
    return s + StringSet({"Orvane BIOS", "1.0"});
}

std::string FakeSysfs::SystemStructure(const Uuid& uuid, uint8_t length) {
    std::string s = {1, char(length), 1, 0, 1, 2, 3, 4};
    s.append(reinterpret_cast<const char*>(uuid.data()), uuid.size());
    // The UUID starts at offset 8, so the default length of 27 adds three filler bytes, while a
    // length of 20 cuts the UUID to 12 bytes and 8 removes it.
    s.resize(length, '\x06');
    return s + StringSet({"Maker", "Model", "Version", "Serial"});
}

std::string FakeSysfs::EndStructure() {
    return std::string{127, 4, 2, 0} + StringSet({});
}

}  // namespace orvane::test
