/*
 * Chooses the sound formats on both sides of the encoder: what to ask of a capture device, and
 * what to set in the encoder from its published lists. The device side is a fixed table, built
 * once, which the negotiation walks by computed index, so the order in which the table is built
 * and the index arithmetic of the search must change together. The encoder side consists of
 * independent choices that keep no state. The only memory between searches is the caller's list of
 * tried flags, matched to the table by index.
 */
#include "engine/encoding/audio_format.h"

#include <algorithm>
#include <cstring>

namespace orvane {

namespace {

// The channel count equals the number of bits set in the mask.
struct ChannelConfig {
    uint32_t channels;
    uint64_t mask;
};

// Sorted by channel count, which the search relies on: walking up meets the nearest larger count
// first, walking down the nearest smaller one.
constexpr ChannelConfig kConfigs[] = {{1, 0x4},   {2, 0xC},   {2, 0x3},   {3, 0xB},   {3, 0x7},
                                      {4, 0xF},   {4, 0x33},  {4, 0x107}, {5, 0x607}, {6, 0x3F},
                                      {6, 0x60F}, {7, 0x637}, {8, 0xFF},  {8, 0x63F}};
constexpr uint32_t kBits[] = {8, 16, 24, 32, 64};
// Must stay ascending, since the search takes the first rate at or above the wish as its starting
// point.
constexpr uint32_t kRates[] = {8000,  11025, 12000, 16000,  22050,  24000,  32000,  44100, 48000,
                               64000, 88200, 96000, 128000, 176400, 192000, 352800, 384000};

// Each channel configuration fills 119 entries: 17 rates for each of 8, 16 and 24 bits, and 34 for
// each of 32 and 64 bits because of the float twins.
std::vector<AudioFormatCandidate> BuildTable() {
    std::vector<AudioFormatCandidate> table;
    for (const ChannelConfig& c : kConfigs)
        for (uint32_t bits : kBits)
            for (uint32_t rate : kRates) {
                table.push_back({c.channels, c.mask, bits, rate, false});
                if (bits >= 32)
                    table.push_back({c.channels, c.mask, bits, rate, true});
            }
    return table;
}

int Channels(uint64_t mask) {
    return __builtin_popcountll(mask);
}

}  // namespace

std::span<const AudioFormatCandidate> AudioFormatCandidates() {
    // Built on the first call and never changed afterwards, so the span and the indices into it
    // stay valid between searches.
    static const std::vector<AudioFormatCandidate> table = BuildTable();
    return table;
}

uint32_t BitsOfSampleFormat(AVSampleFormat f) {
    switch (f) {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_U8P:
            return 8;
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
            return 16;
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P:
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
            return 32;
        // The 64-bit integer and double formats, packed or planar, are also answered here.
        default:
            return 64;
    }
}

int NegotiateAudioFormat(const AudioFormatWish& wish,
                         const std::function<bool(const AudioFormatCandidate&)>& accepts,
                         std::vector<uint8_t>& tried) {
    const auto table = AudioFormatCandidates();
    // Flags from an earlier search are kept; only newly added ones start at 0.
    tried.resize(table.size(), 0);
    auto probe = [&](size_t i) {
        if (tried[i])
            return false;
        // Marked before asking, so the overlapping passes below never ask twice. An accepted
        // candidate is marked too, and a repeated search moves on past it.
        tried[i] = 1;
        return accepts(table[i]);
    };
    // Index ranges of one channel configuration and, inside it, of one bit depth.
    auto groupOf = [&](size_t config, size_t& first, size_t& end) {
        first = 0;
        for (size_t c = 0; c < config; ++c)
            first += std::size(kRates) * (std::size(kBits) + 2);
        end = first + std::size(kRates) * (std::size(kBits) + 2);
    };
    // Within one bit depth: rates from the first at or above the wish upwards, then the
    // lower ones downwards (each with its float twin right after the integer entry).
    auto searchBits = [&](size_t groupFirst, size_t bitsIndex) -> int {
        // For the default wish (stereo 0x3, 48000 Hz, 32 bits) the group starts at 238 and its
        // 32-bit part at 238 + 51 = 289. The rate has index 8, so entry 289 + 8 * 2 = 305 is
        // probed first, then its float twin 306.
        size_t start = groupFirst;
        for (size_t b = 0; b < bitsIndex; ++b)
            start += std::size(kRates) * (kBits[b] >= 32 ? 2 : 1);
        const size_t perRate = kBits[bitsIndex] >= 32 ? 2 : 1;
        // A wish above the highest rate leaves this at the end, so only the downward walk runs.
        size_t firstUp = std::size(kRates);
        for (size_t r = 0; r < std::size(kRates); ++r)
            if (kRates[r] >= wish.rate) {
                firstUp = r;
                break;
            }
        auto tryRate = [&](size_t r) -> int {
            for (size_t k = 0; k < perRate; ++k)
                if (probe(start + r * perRate + k))
                    return int(start + r * perRate + k);
            return -1;
        };
        for (size_t r = firstUp; r < std::size(kRates); ++r)
            if (int i = tryRate(r); i >= 0)
                return i;
        for (size_t r = firstUp; r-- > 0;)
            if (int i = tryRate(r); i >= 0)
                return i;
        return -1;
    };
    auto searchGroup = [&](size_t config) -> int {
        size_t first, end;
        groupOf(config, first, end);
        // Depths at or above the wish come first, then the lower ones from the highest down: a
        // wish of 16 gives 16, 24, 32, 64, 8.
        for (size_t b = 0; b < std::size(kBits); ++b)
            if (kBits[b] >= wish.bits)
                if (int i = searchBits(first, b); i >= 0)
                    return i;
        for (size_t b = std::size(kBits); b-- > 0;)
            if (kBits[b] < wish.bits)
                if (int i = searchBits(first, b); i >= 0)
                    return i;
        return -1;
    };

    for (size_t c = 0; c < std::size(kConfigs); ++c)
        if (kConfigs[c].channels == wish.channels && kConfigs[c].mask == wish.channelMask &&
            (wish.channelMask >> 32) == 0)
            if (int i = searchGroup(c); i >= 0)
                return i;
    // This pass includes other layouts with the wished channel count, such as 0xC for a stereo
    // wish of 0x3.
    for (size_t c = 0; c < std::size(kConfigs); ++c)
        if (kConfigs[c].channels >= wish.channels)
            if (int i = searchGroup(c); i >= 0)
                return i;
    for (size_t c = std::size(kConfigs); c-- > 0;)
        if (kConfigs[c].channels < wish.channels)
            if (int i = searchGroup(c); i >= 0)
                return i;
    for (size_t i = table.size(); i-- > 0;)
        if (probe(i))
            return int(i);
    return -1;
}

AVSampleFormat SampleFormatOf(const AudioFormatCandidate& c) {
    switch (c.bits) {
        case 8:
            return AV_SAMPLE_FMT_U8;
        case 16:
            return AV_SAMPLE_FMT_S16;
        case 32:
            return c.isFloat ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S32;
        case 64:
            return c.isFloat ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_S64;
        // FFmpeg has no 24-bit sample format.
        default:
            return AV_SAMPLE_FMT_NONE;
    }
}

AVSampleFormat PickEncoderSampleFormat(const AVSampleFormat* formats) {
    if (!formats)
        return AV_SAMPLE_FMT_S16;
    static constexpr AVSampleFormat kPriority[] = {
        AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_FLTP,
        AV_SAMPLE_FMT_DBL, AV_SAMPLE_FMT_S64, AV_SAMPLE_FMT_DBLP, AV_SAMPLE_FMT_S64P,
        AV_SAMPLE_FMT_U8,  AV_SAMPLE_FMT_U8P, AV_SAMPLE_FMT_S16,  AV_SAMPLE_FMT_S16P};
    // The outer loop runs over the priorities, so the encoder's own order does not matter: a list
    // of S16, FLTP gives FLTP.
    for (AVSampleFormat wanted : kPriority)
        for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == wanted)
                return wanted;
    return AV_SAMPLE_FMT_NONE;
}

int PickEncoderSampleRate(const int* rates) {
    if (!rates)
        return 44100;
    // A list without entries yields 0, which AddAudioStreamWith reports as no usable rate.
    int best = 0;
    for (const int* r = rates; *r != 0 && *r != 0x3FFFFFFF; ++r)
        best = std::max(best, *r);
    return best;
}

uint64_t PickChannelLayout(const std::vector<uint64_t>* layouts, uint64_t wanted) {
    if (!layouts)
        return 0x3;
    if (layouts->empty())
        return 0;
    if (std::find(layouts->begin(), layouts->end(), wanted) != layouts->end())
        return wanted;
    const int w = Channels(wanted);
    uint64_t best = 0;
    int e = 0;
    for (uint64_t candidate : *layouts) {
        const int g = Channels(candidate);
        // Here w, e and g are the channel counts of the wish, the best so far and the candidate.
        // Once the best has enough channels, only a closer one that also has enough replaces it;
        // before that, any with enough or any closer one does. For a wish of 6, counts 2, 8, 4
        // choose 2, then 8, and keep 8. Ties keep the earlier entry.
        const bool better = (e >= w && g >= w && std::abs(w - g) < std::abs(w - e)) ||
                            (e < w && (g >= w || std::abs(w - g) < std::abs(w - e)));
        if (better) {
            best = candidate;
            e = g;
        }
    }
    return best;
}

// Four straight segments that meet at 70, 80 and 90, so the rate never falls as quality rises.
// Division comes after multiplication to keep precision: "ac3" at 75 gives 5 * 102400 / 10 +
// 409600 = 460800. Any other encoder name uses the second curve.
int64_t AudioBitRate(const char* encoder, int quality) {
    const int64_t q = std::clamp(quality, 1, 100);
    const bool ac3 = std::strcmp(encoder, "ac3") == 0;
    if (q < 70)
        return ac3 ? q * 360448 / 70 + 49152 : q * 176128 / 70 + 8192;
    if (q < 80)
        return ac3 ? (q - 70) * 102400 / 10 + 409600 : (q - 70) * 71680 / 10 + 184320;
    if (q < 90)
        return ac3 ? (q - 80) * 204800 / 10 + 512000 : (q - 80) * 102400 / 10 + 256000;
    return ac3 ? (q - 90) * 331776 / 10 + 716800 : (q - 90) * 153600 / 10 + 358400;
}

}  // namespace orvane
