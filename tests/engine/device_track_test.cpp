// What a device's own track is encoded with: AAC at the mix's rate where AAC takes it, the
// device's channels, and the mix's bit rate as far as an AAC frame can hold it.
#include "engine/encoding/device_track.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace orvane {
namespace {

TEST(DeviceTrackEncoding, FollowsTheDeviceAndTheMixWithinWhatAacTakes) {
    const AVCodec* aac = avcodec_find_encoder_by_name(kDeviceTrackEncoder);
    ASSERT_TRUE(aac);
    struct Case {
        const char* name;
        uint64_t deviceMask;
        int mixRate;
        int64_t bitRate;
        int rate;
        uint64_t mask;
        int64_t trackBitRate;
    };
    const Case cases[] = {
        {"stereo speaker, MP3 mix at quality 50", AV_CH_LAYOUT_STEREO, 48000, 133997, 48000,
         AV_CH_LAYOUT_STEREO, 133997},
        // 6144 bits per channel and frame of 1024 samples: 576000 bit/s for stereo at 48 kHz.
        {"AC-3 mix at quality 100, stereo", AV_CH_LAYOUT_STEREO, 48000, 1048576, 48000,
         AV_CH_LAYOUT_STEREO, 576000},
        {"mono microphone, same quality", AV_CH_LAYOUT_MONO, 48000, 1048576, 48000,
         AV_CH_LAYOUT_MONO, 288000},
        {"a mix at 44.1 kHz", AV_CH_LAYOUT_STEREO, 44100, 184320, 44100, AV_CH_LAYOUT_STEREO,
         184320},
        // A rate AAC does not take: its highest.
        {"a mix at 47 kHz", AV_CH_LAYOUT_STEREO, 47000, 184320, 96000, AV_CH_LAYOUT_STEREO,
         184320},
        {"5.1 device", AV_CH_LAYOUT_5POINT1_BACK, 48000, 512000, 48000,
         AV_CH_LAYOUT_5POINT1_BACK, 512000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackEncoding e = ChooseTrackEncoding(
            aac, {AV_SAMPLE_FMT_S16, c.mixRate, c.deviceMask}, c.mixRate, c.bitRate);
        EXPECT_EQ(e.sampleFormat, AV_SAMPLE_FMT_FLTP);
        EXPECT_EQ(e.sampleRate, c.rate);
        EXPECT_EQ(e.channelMask, c.mask);
        EXPECT_EQ(e.bitRate, c.trackBitRate);
    }
}

}  // namespace
}  // namespace orvane
