// The machine's identity for the server services: MAC strings of its PCI network adapters,
// system-UUID strings from the SMBIOS table, and the machine token built from them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Identity strings are at most this long ("AA-BB-CC-DD-EE-FF", 32 hex digits).
inline constexpr size_t kMaxIdentityLength = 49;

class MachineIdentity {
  public:
    // `sysRoot` is where sysfs is mounted; tests hand in a folder of their own.
    explicit MachineIdentity(std::string sysRoot = "/sys");

    // "%.2X-%.2X-%.2X-%.2X-%.2X-%.2X" of each PCI Ethernet adapter's permanent address (the
    // current one when the driver has none), in interface-index order, at most `capacity`.
    // USB and virtual adapters are skipped. False, with no strings, only when the adapter list
    // cannot be read.
    bool CollectMacStrings(std::vector<std::string>* out, size_t capacity) const;

    // "%08x%08x%08x%08x" of the system UUID of every type-1 SMBIOS structure, at most
    // `capacity`. 0 when the raw table cannot be read (it is readable by root only).
    size_t CollectSmbiosStrings(std::vector<std::string>* out, size_t capacity) const;

    // Fingerprints from up to 6 MAC strings, then up to 6 SMBIOS strings; slots left over get
    // random values (such a token never matches again and is replaced at the next start).
    std::string MakeToken() const;

    // A well-formed token one of whose fingerprints belongs to this machine.
    bool TokenMatchesMachine(std::string_view token) const;

    // The SMBIOS structure walk over a raw table (structures from `start` on).
    static size_t ParseSmbiosTable(std::string_view table, size_t start,
                                   std::vector<std::string>* out, size_t capacity);

  private:
    std::vector<std::string> IdentityStrings() const;

    std::string sysRoot_;
};

}  // namespace orvane
