// Bit-level reading and writing of H.264 syntax: fixed-width fields, Exp-Golomb codes and the
// emulation prevention that keeps a start code from appearing inside a NAL unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane::h264 {

// A NAL unit's payload with its emulation prevention bytes taken out (the "RBSP").
std::vector<uint8_t> Unescape(std::span<const uint8_t> payload);
// The payload for an RBSP: a 0x03 put after every two zero bytes that precede a byte of 0..3.
std::vector<uint8_t> Escape(std::span<const uint8_t> rbsp);

// Reads an RBSP from its first bit. Reading past the end sets Failed() and returns zeros, so
// that a parser checks once at the end rather than after every field.
class BitReader {
  public:
    explicit BitReader(std::span<const uint8_t> rbsp) : data_(rbsp) {}

    uint32_t U(int bits);
    bool Flag() { return U(1) != 0; }
    void Skip(size_t bits);
    uint32_t Ue();
    int32_t Se();

    size_t Position() const { return position_; }
    size_t Size() const { return data_.size() * 8; }
    bool ByteAligned() const { return position_ % 8 == 0; }
    bool Failed() const { return failed_; }
    // The bits before the RBSP's stop bit (the last 1 bit) that are not yet read.
    size_t BitsBeforeStop() const;
    std::span<const uint8_t> Data() const { return data_; }

  private:
    std::span<const uint8_t> data_;
    size_t position_ = 0;
    bool failed_ = false;
};

class BitWriter {
  public:
    void U(int bits, uint32_t value);
    void Flag(bool value) { U(1, value ? 1 : 0); }
    void Ue(uint32_t value);
    void Se(int32_t value);
    // `count` bits of `reader` from where it stands, which it moves past.
    void Copy(BitReader& reader, size_t count);
    // A stop bit and zeros up to the next byte.
    void TrailingBits();
    // Ones up to the next byte (CABAC slice data starts on a byte).
    void AlignWithOnes();

    bool ByteAligned() const { return bitCount_ % 8 == 0; }
    size_t BitCount() const { return bitCount_; }
    // The bytes written; a last partial byte is padded with zeros.
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    size_t bitCount_ = 0;
};

}  // namespace orvane::h264
