/*
 * Computes two table-driven CRCs, one byte per step. Both tables are built at compile time, so
 * nothing needs setting up before the first call.
 */
#include "server/checksum.h"

#include <array>

namespace orvane {
namespace {

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            // Entry i is the CRC of the single byte i, highest bit first: 1 becomes 0x8000 after
            // seven shifts and 0x1021 after the eighth.
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
        }
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        // Reflected form: the lowest bit leaves first, so shifts go right.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        table[i] = crc;
    }
    return table;
}

constexpr auto kCrc16Table = MakeCrc16Table();
constexpr auto kCrc32Table = MakeCrc32Table();

}  // namespace

uint16_t Crc16Xmodem(std::string_view bytes) {
    uint16_t crc = 0;
    for (unsigned char byte : bytes)
        crc = uint16_t((crc << 8) ^ kCrc16Table[((crc >> 8) ^ byte) & 0xFF]);
    return crc;
}

uint32_t Crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes)
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ byte) & 0xFF];
    return ~crc;
}

}  // namespace orvane
