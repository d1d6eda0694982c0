// The two checksums of the server services: CRC-16/XMODEM for machine fingerprints and the
// token's check value, CRC-32 (reflected 0xEDB88320) for request texts and update files.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvane {

// Polynomial 0x1021, initial value 0, no reflection, no final XOR. "" gives 0.
uint16_t Crc16Xmodem(std::string_view bytes);

// Initial value 0xFFFFFFFF and final inversion; "123456789" gives 0xCBF43926.
uint32_t Crc32(std::string_view bytes);

}  // namespace orvane
