/*
 * Converts between NAL payloads and raw bits, most significant bit first. Parsing runs Unescape,
 * then BitReader over the result; writing fills a BitWriter, closes it with TrailingBits and
 * passes its bytes to Escape. Both classes build their Exp-Golomb codes on their own U, and Copy
 * moves bits from a reader straight to a writer.
 */
#include "engine/h264/bits.h"

#include <bit>

namespace orvane::h264 {

std::vector<uint8_t> Unescape(std::span<const uint8_t> payload) {
    std::vector<uint8_t> rbsp;
    rbsp.reserve(payload.size());
    int zeros = 0;
    for (uint8_t b : payload) {
        if (zeros >= 2 && b == 0x03) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        rbsp.push_back(b);
    }
    return rbsp;
}

std::vector<uint8_t> Escape(std::span<const uint8_t> rbsp) {
    std::vector<uint8_t> payload;
    payload.reserve(rbsp.size() + rbsp.size() / 64 + 4);
    int zeros = 0;
    for (uint8_t b : rbsp) {
        // The count restarts after each inserted byte, and the current byte then counts again: 00
        // 00 00 00 becomes 00 00 03 00 00.
        if (zeros >= 2 && b <= 0x03) {
            payload.push_back(0x03);
            zeros = 0;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        payload.push_back(b);
    }
    return payload;
}

uint32_t BitReader::U(int bits) {
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i) {
        if (position_ >= Size()) {
            failed_ = true;
            return 0;
        }
        const uint8_t byte = data_[position_ / 8];
        value = value << 1 | ((byte >> (7 - position_ % 8)) & 1u);
        ++position_;
    }
    return value;
}

void BitReader::Skip(size_t bits) {
    // Compared with what is left, not as position_ + bits, which could wrap for a huge count.
    if (bits > Size() - position_) {
        failed_ = true;
        position_ = Size();
        return;
    }
    position_ += bits;
}

uint32_t BitReader::Ue() {
    int leadingZeros = 0;
    while (!failed_ && U(1) == 0) {
        // With at most 31 zeros the largest result is 2^32 - 2, so neither this value nor the code
        // + 1 in Se overflows.
        if (++leadingZeros > 31) {
            failed_ = true;
            return 0;
        }
    }
    if (failed_)
        return 0;
    // For 00101, two zeros give 3 and the suffix 01 adds 1, so the value is 4.
    return uint32_t((uint64_t(1) << leadingZeros) - 1 + U(leadingZeros));
}

int32_t BitReader::Se() {
    const uint32_t code = Ue();
    // 1, 2, 3, 4 … stand for 1, -1, 2, -2 …
    return code % 2 ? int32_t((code + 1) / 2) : -int32_t(code / 2);
}

size_t BitReader::BitsBeforeStop() const {
    for (size_t i = data_.size(); i-- > 0;) {
        if (data_[i] == 0)
            continue;
        // The lowest set bit of the last nonzero byte is the stop bit: in 0x90 it is bit 3 counted
        // from the top.
        const size_t stop = i * 8 + 7 - size_t(std::countr_zero(data_[i]));
        return stop > position_ ? stop - position_ : 0;
    }
    return 0;
}

void BitWriter::U(int bits, uint32_t value) {
    // As many bits at a time as the last byte has room for.
    while (bits > 0) {
        // Keeps bytes_ at bitCount_ / 8 rounded up, so back() is the byte being filled.
        if (bitCount_ % 8 == 0)
            bytes_.push_back(0);
        const int room = 8 - int(bitCount_ % 8);
        const int take = room < bits ? room : bits;
        const uint32_t chunk = (value >> (bits - take)) & ((1u << take) - 1);
        bytes_.back() |= uint8_t(chunk << (room - take));
        bits -= take;
        bitCount_ += size_t(take);
    }
}

void BitWriter::Ue(uint32_t value) {
    const uint64_t code = uint64_t(value) + 1;
    const int bits = std::bit_width(code);
    U(bits - 1, 0);
    // Up to 32 bits of code: written in two pieces, U takes at most 32.
    if (bits > 32) {
        // Only value 0xFFFFFFFF gets here: its code is 2^32, a 1 followed by 32 zeros.
        U(1, 1);
        U(bits - 1, uint32_t(code));
    } else {
        U(bits, uint32_t(code));
    }
}

void BitWriter::Se(int32_t value) {
    Ue(value > 0 ? uint32_t(value) * 2 - 1 : uint32_t(-int64_t(value)) * 2);
}

void BitWriter::Copy(BitReader& reader, size_t count) {
    // Byte-aligned on both sides (CABAC slice data after its header): whole bytes at once.
    if (reader.ByteAligned() && ByteAligned() && count >= 8) {
        const size_t start = reader.Position() / 8, whole = count / 8;
        const auto from = reader.Data().subspan(start, whole);
        bytes_.insert(bytes_.end(), from.begin(), from.end());
        bitCount_ += whole * 8;
        reader.Skip(whole * 8);
        count -= whole * 8;
    }
    while (count >= 32) {
        U(32, reader.U(32));
        count -= 32;
    }
    U(int(count), reader.U(int(count)));
}

void BitWriter::TrailingBits() {
    // Written even when already aligned, which then adds a whole 0x80 byte.
    U(1, 1);
    while (bitCount_ % 8)
        U(1, 0);
}

void BitWriter::AlignWithOnes() {
    while (bitCount_ % 8)
        U(1, 1);
}

}  // namespace orvane::h264
