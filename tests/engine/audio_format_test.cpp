/*
 * Checks the audio format table, the search through it and the small functions that pick a channel
 * layout, sample format, sample rate and bit rate for an encoder. No device is opened: the search
 * asks a lambda whether a format is accepted, and that lambda also records the order of the
 * questions. The search answers with an index into the table that AudioFormatCandidates() returns.
 * It also fills a caller-owned list of tried candidates, which has to be handed to the next search
 * for it to carry on where the first ended.
 */
#include "engine/encoding/audio_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace orvane {
namespace {

TEST(AudioFormatCandidates, CoverEveryConfigurationDepthAndRateWithFloatTwins) {
    const auto table = AudioFormatCandidates();
    ASSERT_FALSE(table.empty());
    using Key = std::tuple<uint32_t, uint64_t, uint32_t, uint32_t, bool>;
    // The key includes isFloat, so a 32-bit integer entry and its float twin, equal in everything
    // else, count as two different entries.
    std::set<Key> seen;
    std::vector<std::pair<uint32_t, uint64_t>> configs;  // in table order
    std::set<uint32_t> rates;
    for (size_t i = 0; i < table.size(); ++i) {
        const AudioFormatCandidate& c = table[i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(seen.insert({c.channels, c.channelMask, c.bits, c.rate, c.isFloat}).second)
            << "listed twice";
        EXPECT_EQ(std::popcount(c.channelMask), int(c.channels)) << "one mask bit per channel";
        EXPECT_TRUE(c.bits == 8 || c.bits == 16 || c.bits == 24 || c.bits == 32 || c.bits == 64)
            << c.bits;
        EXPECT_TRUE(!c.isFloat || c.bits >= 32) << "no float samples below 32 bits";
        // Every integer entry of 32 or 64 bits is followed by its float twin, which follows
        // nothing else.
        if (c.bits >= 32 && !c.isFloat) {
            // An assertion that ends the test, since the next line would read past the table if an
            // integer entry of 32 or 64 bits came last.
            ASSERT_LT(i + 1, table.size());
            const AudioFormatCandidate& twin = table[i + 1];
            EXPECT_TRUE(twin.isFloat && twin.channelMask == c.channelMask && twin.bits == c.bits &&
                        twin.rate == c.rate);
        }
        if (c.isFloat) {
            ASSERT_GT(i, 0u);
            // The backward half of the twin check: two float entries in a row fail here, so an
            // integer entry cannot have two twins.
            EXPECT_FALSE(table[i - 1].isFloat);
            EXPECT_EQ(table[i - 1].rate, c.rate);
        }
        // Compared by mask, since two layouts can have the same number of channels. Only the last
        // run is looked at, so a layout that returns later is added a second time and fails the
        // masks check below.
        if (configs.empty() || configs.back().second != c.channelMask)
            configs.push_back({c.channels, c.channelMask});
        rates.insert(c.rate);
        // Within a channel configuration: depths upwards, each with its rates upwards.
        if (i > 0 && table[i - 1].channelMask == c.channelMask && !c.isFloat) {
            // Float entries are left out because they repeat the depth and rate of the entry
            // before. An integer entry after a twin still compares correctly: 32-bit float at
            // 48000 comes before 32-bit integer at 64000.
            const AudioFormatCandidate& p = table[i - 1];
            EXPECT_TRUE(p.bits < c.bits || (p.bits == c.bits && p.rate < c.rate))
                << p.bits << "/" << p.rate << " before " << c.bits << "/" << c.rate;
        }
    }
    // Each channel configuration is one run of entries, fewer channels first, and holds
    // every depth at every rate: the table is exactly their product.
    std::set<uint64_t> masks;
    for (size_t k = 0; k < configs.size(); ++k) {
        EXPECT_TRUE(masks.insert(configs[k].second).second) << "configuration split in two runs";
        if (k > 0) {
            EXPECT_LE(configs[k - 1].first, configs[k].first);
        }
    }
    EXPECT_EQ(configs.front(), (std::pair<uint32_t, uint64_t>{1, 0x4})) << "mono first";
    EXPECT_EQ(configs.back().first, 8u) << "7.1 last";
    // Seven entries per layout and rate: 3 integer-only depths plus 2 depths in 2 kinds. As the
    // loop has ruled out duplicates and other depths, a matching size means that no combination is
    // absent.
    EXPECT_EQ(table.size(), configs.size() * rates.size() * (3 + 2 * 2))
        << "8, 16 and 24 bits once, 32 and 64 bits twice at every rate";
    for (uint32_t rate : {8000u, 22050u, 44100u, 48000u, 96000u, 192000u})
        EXPECT_TRUE(rates.contains(rate)) << rate;
    EXPECT_EQ(*rates.begin(), 8000u);
}

// Leaves out the channel mask, so two layouts with equally many channels give the same text.
std::string Describe(const AudioFormatCandidate& c) {
    return std::to_string(c.channels) + "ch/" + std::to_string(c.bits) + (c.isFloat ? "f/" : "i/") +
           std::to_string(c.rate);
}

TEST(NegotiateAudioFormat, ProbesInTheSearchOrderAndRemembersWhatWasTried) {
    struct Case {
        const char* name;
        // Filled as channels, mask, rate, bits; Describe prints the bits before the rate.
        AudioFormatWish wish;
        std::function<bool(const AudioFormatCandidate&)> accepts;
        // Only the start of the probe order is compared; later probes may follow without failing
        // the case.
        std::vector<std::string> firstProbes;
        std::string chosen;
    };
    const Case cases[] = {
        {"integer 32-bit stereo refused, its float twin right after accepted",
         {2, 0x3, 48000, 32},
         [](const AudioFormatCandidate& c) {
             // Accepts float samples of 64 bits too, so ending at 32 shows that the twin is asked
             // about before the greater depth.
             return c.channels == 2 && c.isFloat && c.rate == 48000;
         },
         {"2ch/32i/48000", "2ch/32f/48000"},
         "2ch/32f/48000"},
        {"rates upwards from the wish, then downwards",
         {2, 0x3, 48000, 16},
         [](const AudioFormatCandidate& c) {
             // The only accepted rate lies below the wished 48000, so the search must turn
             // downwards to succeed.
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
        // Both lists start empty for each case, while `tried` lives on into the second search
        // below.
        const int index = NegotiateAudioFormat(
            c.wish,
            [&](const AudioFormatCandidate& f) {
                probed.push_back(Describe(f));
                return c.accepts(f);
            },
            tried);
        // Must end the test on failure: a negative index cast to size_t would read far outside the
        // table.
        ASSERT_GE(index, 0) << c.name;
        EXPECT_EQ(Describe(AudioFormatCandidates()[size_t(index)]), c.chosen) << c.name;
        for (size_t i = 0; i < c.firstProbes.size(); ++i) {
            ASSERT_LT(i, probed.size()) << c.name;
            EXPECT_EQ(probed[i], c.firstProbes[i]) << c.name;
        }
        // A second search for the same device never probes a candidate twice.
        std::vector<std::string> again;
        // Refusing everything drives this search through all that is left. In the first case two
        // probes were made before, so the table's size minus two remain; the accepted candidate is
        // not offered again.
        NegotiateAudioFormat(
            c.wish,
            [&](const AudioFormatCandidate& f) {
                again.push_back(Describe(f));
                return false;
            },
            tried);
        EXPECT_EQ(probed.size() + again.size(), AudioFormatCandidates().size()) << c.name;
    }
}

TEST(PickChannelLayout, TakesTheWishOrTheClosestWithEnoughChannels) {
    // 0x3F and 0x60F both have six bits set, which makes them a tie that only their order in the
    // list can settle.
    const std::vector<uint64_t> mp3{0x4, 0x3}, six{0x4, 0x3F, 0x60F}, monoSix{0x4, 0x3F},
        small{0x4, 0x3}, empty{};
    struct Case {
        // A pointer, so that a null list and an empty one stay distinct: the first yields stereo,
        // the second 0.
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
    // The lists end with AV_SAMPLE_FMT_NONE, the rates below with 0. S32P and FLTP are both 32
    // bits wide, and the one listed first is expected.
    const AVSampleFormat mp3[] = {AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16P,
                                  AV_SAMPLE_FMT_NONE};
    const AVSampleFormat ac3[] = {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_NONE};
    // Nothing before the terminator: the result is NONE, unlike a null list, which falls back to
    // S16.
    const AVSampleFormat odd[] = {AV_SAMPLE_FMT_NONE};
    EXPECT_EQ(PickEncoderSampleFormat(mp3), AV_SAMPLE_FMT_S32P);
    EXPECT_EQ(PickEncoderSampleFormat(ac3), AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(PickEncoderSampleFormat(nullptr), AV_SAMPLE_FMT_S16);
    EXPECT_EQ(PickEncoderSampleFormat(odd), AV_SAMPLE_FMT_NONE);
    // The highest rate stands in the middle, so taking simply the first or the last would fail.
    const int rates[] = {44100, 48000, 32000, 0};
    EXPECT_EQ(PickEncoderSampleRate(rates), 48000);
    EXPECT_EQ(PickEncoderSampleRate(nullptr), 44100);
    EXPECT_EQ(BitsOfSampleFormat(AV_SAMPLE_FMT_S32P), 32u);
    EXPECT_EQ(BitsOfSampleFormat(AV_SAMPLE_FMT_S16), 16u);
    EXPECT_EQ(BitsOfSampleFormat(AV_SAMPLE_FMT_DBLP), 64u);
}

TEST(AudioBitRate, FollowsTheQualityCurveOfEachEncoder) {
    // The curve's knots are round rates in kbit/s of 1024 bits: MP3 180, 250, 350 and 500;
    // AC-3 400, 500, 700 and 1024.
    struct Case {
        int quality;
        int64_t mp3Kbit, ac3Kbit;
    };
    // At quality 70, for example, MP3 must give exactly 180 * 1024 = 184320 bits per second.
    const Case knots[] = {{70, 180, 400}, {80, 250, 500}, {90, 350, 700}, {100, 500, 1024}};
    for (const Case& c : knots) {
        EXPECT_EQ(AudioBitRate("libmp3lame", c.quality), c.mp3Kbit * 1024) << c.quality;
        EXPECT_EQ(AudioBitRate("ac3", c.quality), c.ac3Kbit * 1024) << c.quality;
    }
    for (const char* encoder : {"libmp3lame", "ac3"}) {
        SCOPED_TRACE(encoder);
        // Qualities off the slider count as its ends.
        EXPECT_EQ(AudioBitRate(encoder, 0), AudioBitRate(encoder, 1));
        EXPECT_EQ(AudioBitRate(encoder, -5), AudioBitRate(encoder, 1));
        EXPECT_EQ(AudioBitRate(encoder, 101), AudioBitRate(encoder, 100));
        // Every step up the slider buys more bits; the lowest is still a usable rate.
        EXPECT_GT(AudioBitRate(encoder, 1), 8 * 1024);
        // Strictly greater, so two neighbouring qualities that round to the same rate fail.
        for (int q = 2; q <= 100; ++q)
            EXPECT_GT(AudioBitRate(encoder, q), AudioBitRate(encoder, q - 1)) << q;
    }
    // AC-3 carries more channels than MP3's two and gets more bits at every quality.
    for (int q = 1; q <= 100; ++q)
        EXPECT_GT(AudioBitRate("ac3", q), AudioBitRate("libmp3lame", q)) << q;
}

}  // namespace
}  // namespace orvane
