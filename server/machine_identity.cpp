#include "server/machine_identity.h"

#include <dirent.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>

#include "server/checksum.h"
#include "server/machine_token.h"

namespace orvane {
namespace {

using MacAddress = std::array<uint8_t, 6>;

constexpr size_t kTokenSourceCount = 6;
// The kernel's largest hardware address (MAX_ADDR_LEN).
constexpr uint32_t kMaxHardwareAddress = 32;
// Larger than any real SMBIOS table; keeps a strange file from filling memory.
constexpr std::streamsize kMaxSmbiosBytes = 1 << 20;

std::string ReadSmallFile(const std::string& path, std::streamsize limit = 4096) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::string text(size_t(limit), '\0');
    file.read(text.data(), limit);
    text.resize(size_t(file.gcount()));
    return text;
}

bool ParseMac(std::string_view text, MacAddress* mac) {
    unsigned v[6];
    const std::string s(text);
    if (std::sscanf(s.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5]) != 6) {
        return false;
    }
    for (int i = 0; i < 6; ++i)
        (*mac)[i] = uint8_t(v[i]);
    return true;
}

bool IsZero(const MacAddress& mac) {
    return std::all_of(mac.begin(), mac.end(), [](uint8_t b) { return b == 0; });
}

// The burnt-in address through the ethtool ioctl; false when the driver does not know one.
bool PermanentAddress(const std::string& name, MacAddress* mac) {
    if (name.size() >= IFNAMSIZ)
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The header is followed by room for the address.
    alignas(ethtool_perm_addr) uint8_t buffer[sizeof(ethtool_perm_addr) + kMaxHardwareAddress] = {};
    auto* request = reinterpret_cast<ethtool_perm_addr*>(buffer);
    request->cmd = ETHTOOL_GPERMADDR;
    request->size = kMaxHardwareAddress;
    ifreq ifr{};
    name.copy(ifr.ifr_name, IFNAMSIZ - 1);
    ifr.ifr_data = reinterpret_cast<char*>(buffer);
    const bool ok = ioctl(fd, SIOCETHTOOL, &ifr) == 0 && request->size == mac->size();
    close(fd);
    if (!ok)
        return false;
    std::copy_n(buffer + sizeof(ethtool_perm_addr), mac->size(), mac->begin());
    return !IsZero(*mac);
}

// The last part of a symbolic link's target ("../../bus/pci" gives "pci"); "" for no link.
std::string LinkName(const std::string& path) {
    char target[512];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0)
        return {};
    const std::string text(target, size_t(length));
    return text.substr(text.rfind('/') + 1);
}

// Only adapters built into the machine count: USB sticks, bridges, tunnels and virtual
// adapters come and go and would make the token drift. A virtio network card on a PCI
// transport is a PCI adapter too (its parent device is the PCI function).
bool OnPciBus(const std::string& adapterDir) {
    const std::string bus = LinkName(adapterDir + "/device/subsystem");
    if (bus == "pci")
        return true;
    return bus == "virtio" && LinkName(adapterDir + "/device/../subsystem") == "pci";
}

struct Adapter {
    long index;
    std::string name;
};

std::string FormatMac(const MacAddress& mac) {
    char text[kMaxIdentityLength + 1];
    std::snprintf(text, sizeof text, "%.2X-%.2X-%.2X-%.2X-%.2X-%.2X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

uint32_t Le32(std::string_view bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(bytes[offset + i])) << (8 * i);
    return value;
}

}  // namespace

MachineIdentity::MachineIdentity(std::string sysRoot) : sysRoot_(std::move(sysRoot)) {}

bool MachineIdentity::CollectMacStrings(std::vector<std::string>* out, size_t capacity) const {
    out->clear();
    const std::string netDir = sysRoot_ + "/class/net";
    DIR* dir = opendir(netDir.c_str());
    if (!dir)
        return false;
    std::vector<Adapter> adapters;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string index = ReadSmallFile(netDir + "/" + name + "/ifindex");
        adapters.push_back({index.empty() ? 0 : std::strtol(index.c_str(), nullptr, 10), name});
    }
    closedir(dir);
    // The kernel's interface order, so that the same machine always lists the same way.
    std::sort(adapters.begin(), adapters.end(), [](const Adapter& a, const Adapter& b) {
        return a.index != b.index ? a.index < b.index : a.name < b.name;
    });

    for (const Adapter& adapter : adapters) {
        if (out->size() >= capacity)
            break;
        const std::string base = netDir + "/" + adapter.name;
        if (!OnPciBus(base))
            continue;
        if (std::strtol(ReadSmallFile(base + "/type").c_str(), nullptr, 10) != ARPHRD_ETHER) {
            continue;
        }
        MacAddress mac{};
        if (!PermanentAddress(adapter.name, &mac) &&
            !ParseMac(ReadSmallFile(base + "/address"), &mac)) {
            continue;
        }
        if (IsZero(mac))
            continue;
        out->push_back(FormatMac(mac));
    }
    return true;
}

size_t MachineIdentity::CollectSmbiosStrings(std::vector<std::string>* out, size_t capacity) const {
    out->clear();
    // The kernel exposes the structure table alone, without the 8-byte header of the raw
    // firmware table, so the walk starts at 0.
    const std::string table = ReadSmallFile(sysRoot_ + "/firmware/dmi/tables/DMI", kMaxSmbiosBytes);
    return ParseSmbiosTable(table, 0, out, capacity);
}

size_t MachineIdentity::ParseSmbiosTable(std::string_view table, size_t start,
                                         std::vector<std::string>* out, size_t capacity) {
    constexpr size_t kHeaderBytes = 4;
    // The UUID field spans bytes 8 to 23 of a type-1 structure; SMBIOS 2.0 structures are
    // shorter and carry none.
    constexpr size_t kUuidEnd = 24;
    size_t pos = start;
    while (out->size() < capacity && pos + kHeaderBytes <= table.size()) {
        const uint8_t type = uint8_t(table[pos]);
        const size_t length = uint8_t(table[pos + 1]);
        if (length < kHeaderBytes || pos + length > table.size())
            break;
        if (type == 1 && length >= kUuidEnd) {
            char text[kMaxIdentityLength + 1];
            std::snprintf(text, sizeof text, "%08x%08x%08x%08x", Le32(table, pos + 8),
                          Le32(table, pos + 12), Le32(table, pos + 16), Le32(table, pos + 20));
            out->push_back(text);
            if (out->size() >= capacity)
                break;
        }
        // Skip the formatted part, then the string set up to its double zero.
        size_t next = pos + length;
        while (next + 1 < table.size() && (table[next] != 0 || table[next + 1] != 0))
            ++next;
        pos = next + 2;
    }
    return out->size();
}

std::vector<std::string> MachineIdentity::IdentityStrings() const {
    std::vector<std::string> macs;
    std::vector<std::string> smbios;
    CollectMacStrings(&macs, kTokenSourceCount);
    CollectSmbiosStrings(&smbios, kTokenSourceCount);
    macs.insert(macs.end(), std::make_move_iterator(smbios.begin()),
                std::make_move_iterator(smbios.end()));
    return macs;
}

std::string MachineIdentity::MakeToken() const {
    const std::vector<std::string> identity = IdentityStrings();
    TokenPayload payload;
    std::random_device random;
    for (size_t i = 0; i < payload.fingerprints.size(); ++i) {
        payload.fingerprints[i] =
            i < identity.size() ? Crc16Xmodem(identity[i]) : uint16_t(random() & 0xFFFF);
    }
    payload.createdAt = uint32_t(uint64_t(std::time(nullptr)) & 0xFFFFFFFFu);
    return EncodeToken(payload);
}

bool MachineIdentity::TokenMatchesMachine(std::string_view token) const {
    const std::optional<TokenPayload> payload = DecodeToken(token);
    if (!payload)
        return false;
    for (const std::string& identity : IdentityStrings()) {
        const uint16_t fingerprint = Crc16Xmodem(identity);
        for (uint16_t stored : payload->fingerprints) {
            if (stored == fingerprint)
                return true;
        }
    }
    return false;
}

}  // namespace orvane
