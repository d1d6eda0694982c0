#include "engine/audio_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

TEST(AudioFormatCandidates, CoverEveryConfigurationDepthAndRateWithFloatTwins) {
    const auto table = AudioFormatCandidates();
    ASSERT_EQ(table.size(), 1666u);
    EXPECT_EQ(table[0].channels, 1u);
    EXPECT_EQ(table[0].channelMask, 0x4u);
    EXPECT_EQ(table[0].bits, 8u);
    EXPECT_EQ(table[0].rate, 8000u);
    // After 8, 16 and 24 bits (17 rates each) come the 32-bit entries, integer then float.
    EXPECT_EQ(table[51].bits, 32u);
    EXPECT_FALSE(table[51].isFloat);
    EXPECT_TRUE(table[52].isFloat);
    EXPECT_EQ(table[52].rate, 8000u);
    EXPECT_EQ(table.back().channelMask, 0x63Fu);
    EXPECT_TRUE(table.back().isFloat);
}

std::string Describe(const AudioFormatCandidate& c) {
    return std::to_string(c.channels) + "ch/" + std::to_string(c.bits) + (c.isFloat ? "f/" : "i/") +
           std::to_string(c.rate);
}

TEST(NegotiateAudioFormat, ProbesInTheSearchOrderAndRemembersWhatWasTried) {
    struct Case {
        const char* name;
        AudioFormatWish wish;
        std::function<bool(const AudioFormatCandidate&)> accepts;
        std::vector<std::string> firstProbes;
        std::string chosen;
    };
    const Case cases[] = {
        {"integer 32-bit stereo refused, its float twin right after accepted",
         {2, 0x3, 48000, 32},
         [](const AudioFormatCandidate& c) {
             return c.channels == 2 && c.isFloat && c.rate == 48000;
         },
         {"2ch/32i/48000", "2ch/32f/48000"},
         "2ch/32f/48000"},
        {"rates upwards from the wish, then downwards",
         {2, 0x3, 48000, 16},
         [](const AudioFormatCandidate& c) {
             return c.bits == 16 && c.rate == 44100 && c.channelMask == 0x3;
         },
         {"2ch/16i/48000", "2ch/16i/64000"},
         "2ch/16i/44100"},
        {"deeper samples before shallower ones",
         {1, 0x4, 48000, 16},
         [](const AudioFormatCandidate& c) {
             return c.bits == 8 && c.rate == 48000 && c.channels == 1;
         },
         {"1ch/16i/48000", "1ch/16i/64000"},
         "1ch/8i/48000"},
        {"more channels before fewer",
         {2, 0x3, 48000, 32},
         [](const AudioFormatCandidate& c) { return c.channels == 1 && c.bits == 16; },
         {"2ch/32i/48000"},
         "1ch/16i/48000"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> probed;
        std::vector<uint8_t> tried;
        const int index = NegotiateAudioFormat(
            c.wish,
            [&](const AudioFormatCandidate& f) {
                probed.push_back(Describe(f));
                return c.accepts(f);
            },
            tried);
        ASSERT_GE(index, 0) << c.name;
        EXPECT_EQ(Describe(AudioFormatCandidates()[size_t(index)]), c.chosen) << c.name;
        for (size_t i = 0; i < c.firstProbes.size(); ++i) {
            ASSERT_LT(i, probed.size()) << c.name;
            EXPECT_EQ(probed[i], c.firstProbes[i]) << c.name;
        }
        // A second search for the same device never probes a candidate twice.
        std::vector<std::string> again;
        NegotiateAudioFormat(
            c.wish,
            [&](const AudioFormatCandidate& f) {
                again.push_back(Describe(f));
                return false;
            },
            tried);
        EXPECT_EQ(probed.size() + again.size(), 1666u) << c.name;
    }
}

TEST(PickChannelLayout, TakesTheWishOrTheClosestWithEnoughChannels) {
    const std::vector<uint64_t> mp3{0x4, 0x3}, six{0x4, 0x3F, 0x60F}, monoSix{0x4, 0x3F},
        small{0x4, 0x3}, empty{};
    struct Case {
        const std::vector<uint64_t>* layouts;
        uint64_t wanted, expected;
    };
    const Case cases[] = {
        {nullptr, 0xFF, 0x3},   // no list: stereo
        {&empty, 0xFF, 0},      // empty list: nothing
        {&mp3, 0xFF, 0x3},      // mono and stereo: the larger smaller one
        {&six, 0xFF, 0x3F},     // the first of the largest
        {&six, 0x3F, 0x3F},     // listed
        {&monoSix, 0x3, 0x3F},  // the smallest with at least as many channels
        {&small, 0x3F, 0x3},    // none large enough: the largest smaller one
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickChannelLayout(c.layouts, c.wanted), c.expected) << std::hex << c.wanted;
}

TEST(EncoderFormat, PrefersThirtyTwoBitSamplesAndTheHighestRate) {
    const AVSampleFormat mp3[] = {AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16P,
                                  AV_SAMPLE_FMT_NONE};
    const AVSampleFormat ac3[] = {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_NONE};
    const AVSampleFormat odd[] = {AV_SAMPLE_FMT_NONE};
    EXPECT_EQ(PickEncoderSampleFormat(mp3), AV_SAMPLE_FMT_S32P);
    EXPECT_EQ(PickEncoderSampleFormat(ac3), AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(PickEncoderSampleFormat(nullptr), AV_SAMPLE_FMT_S16);
    EXPECT_EQ(PickEncoderSampleFormat(odd), AV_SAMPLE_FMT_NONE);
    const int rates[] = {44100, 48000, 32000, 0};
    EXPECT_EQ(PickEncoderSampleRate(rates), 48000);
    EXPECT_EQ(PickEncoderSampleRate(nullptr), 44100);
    EXPECT_EQ(BitsOfSampleFormat(AV_SAMPLE_FMT_S32P), 32u);
    EXPECT_EQ(BitsOfSampleFormat(AV_SAMPLE_FMT_S16), 16u);
    EXPECT_EQ(BitsOfSampleFormat(AV_SAMPLE_FMT_DBLP), 64u);
}

TEST(AudioBitRate, FollowsTheQualityCurveOfEachEncoder) {
    struct Case {
        int quality;
        int64_t mp3, ac3;
    };
    const Case cases[] = {{1, 10708, 54301},    {50, 133997, 306614},  {70, 184320, 409600},
                          {80, 256000, 512000}, {90, 358400, 716800},  {100, 512000, 1048576},
                          {0, 10708, 54301},    {101, 512000, 1048576}};
    for (const Case& c : cases) {
        EXPECT_EQ(AudioBitRate("libmp3lame", c.quality), c.mp3) << c.quality;
        EXPECT_EQ(AudioBitRate("ac3", c.quality), c.ac3) << c.quality;
    }
}

}  // namespace
}  // namespace orvane
