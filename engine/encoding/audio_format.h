// Format decisions of the sound path, as pure functions: the device format search, the
// encoder's sample format, rate and channel layout, and the bit rate for a quality value.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace orvane {

// One capture format a device may be asked for.
struct AudioFormatCandidate {
    uint32_t channels = 0;
    uint64_t channelMask = 0;
    uint32_t bits = 0;
    uint32_t rate = 0;
    bool isFloat = false;
};

// The table the search walks: channel configurations, then bits, then rates, with a float
// entry right after the integer entry of the same rate for 32 and 64 bits (1666 entries).
std::span<const AudioFormatCandidate> AudioFormatCandidates();

// What the encoder would like the devices to deliver.
struct AudioFormatWish {
    uint32_t channels = 2;
    uint64_t channelMask = 0x3;
    uint32_t rate = 48000;
    uint32_t bits = 32;
};

// The bits of an encoder sample format (64 for anything unknown).
uint32_t BitsOfSampleFormat(AVSampleFormat format);

// Walks the table in the search order — the wished channels and layout first, then more
// channels, then fewer, then everything left — probing each untried candidate with
// `accepts`. `tried` (one flag per candidate) is the caller's and survives repeated
// searches for one device. Returns the index of the first accepted candidate, or -1.
int NegotiateAudioFormat(const AudioFormatWish& wish,
                         const std::function<bool(const AudioFormatCandidate&)>& accepts,
                         std::vector<uint8_t>& tried);

// The FFmpeg sample format of a device candidate (packed), or NONE for 24-bit.
AVSampleFormat SampleFormatOf(const AudioFormatCandidate& candidate);

// The encoder's sample format: the first of S32, FLT, S32P, FLTP, DBL, S64, DBLP, S64P, U8,
// U8P, S16, S16P that it publishes; S16 without a list; NONE when it offers none of them.
AVSampleFormat PickEncoderSampleFormat(const AVSampleFormat* formats);

// The encoder's rate: its highest published rate, 44100 without a list.
int PickEncoderSampleRate(const int* rates);

// The channel layout (as a mask) closest to `wanted` among `layouts`: `wanted` itself when
// listed, else the smallest with at least as many channels, else the largest smaller one.
// Stereo when the encoder lists nothing (`layouts` null); 0 for an empty list.
uint64_t PickChannelLayout(const std::vector<uint64_t>* layouts, uint64_t wanted);

// Bit rate for the 1..100 audio quality of "libmp3lame" (desktop, camera) or "ac3" (sound).
int64_t AudioBitRate(const char* encoder, int quality);

}  // namespace orvane
