#include "settings/sound_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings_table.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using test::TempDir;

AudioEndpoint Device(const std::string& id, bool isDefault = false) {
    return {id, "Desc " + id, isDefault};
}

// The rows as "id:ticked/volume", with "!" for a device that is not connected.
std::vector<std::string> Shown(const SoundRowList& list) {
    std::vector<std::string> out;
    for (const SoundDeviceRow& r : list.Rows()) {
        out.push_back((r.connected ? "" : "!") + r.device.id + ":" + (r.ticked ? "x" : "-") +
                      "/" + std::to_string(r.volume));
    }
    return out;
}

size_t IndexOf(const SoundRowList& list, const std::string& id) {
    for (size_t i = 0; i < list.Rows().size(); ++i)
        if (list.Rows()[i].device.id == id)
            return i;
    return list.Rows().size();
}

class SoundRows : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(store_.OpenFile(dir_.Str() + "/OrvaneRecorder.conf")); }
    TempDir dir_;
    SettingsStore store_;
};

// A microphone ticked at volume 40 keeps both while others come and go before it, while it is
// unplugged (its row stays, not connected) and plugged in again, and across a restart with
// the devices listed in another order.
TEST_F(SoundRows, ATickedDeviceKeepsItsChoicesWhereverItIsListed) {
    SoundRowList list(store_, RecordMode::Audio, AudioFlow::Capture);
    list.Update({Device("builtin", true), Device("headset")});
    list.SetTicked(IndexOf(list, "headset"), true);
    list.SetVolume(IndexOf(list, "headset"), 40);
    list.Store(store_);

    const std::vector<std::vector<AudioEndpoint>> plugging = {
        {Device("usb", true), Device("builtin"), Device("headset")},
        {Device("builtin", true), Device("headset")},
        {Device("builtin", true)},
        {Device("webcam", true), Device("builtin")},
        {Device("headset", true), Device("webcam"), Device("builtin")},
    };
    for (const auto& present : plugging) {
        list.Update(present);
        list.Store(store_);
        SCOPED_TRACE(testing::PrintToString(Shown(list)));
        const size_t at = IndexOf(list, "headset");
        ASSERT_LT(at, list.Rows().size());
        EXPECT_TRUE(list.Rows()[at].ticked);
        EXPECT_EQ(list.Rows()[at].volume, 40);
    }
    // The built-in one was first at start-up: the audio panel ticks its first microphone.
    EXPECT_EQ(Shown(list),
              (std::vector<std::string>{"headset:x/40", "webcam:-/100", "builtin:x/100"}));

    SoundRowList restarted(store_, RecordMode::Audio, AudioFlow::Capture);
    restarted.Update({Device("webcam", true), Device("builtin"), Device("headset")});
    EXPECT_EQ(Shown(restarted),
              (std::vector<std::string>{"webcam:-/100", "builtin:x/100", "headset:x/40"}));
    // What the audio panel stores per row, as it always did, now beside the device's name.
    EXPECT_EQ(store_.ReadDword("audio_mic_0_sel"), 1u);
    EXPECT_EQ(store_.ReadDword("audio_mic_0_vol"), 40u);
    EXPECT_EQ(store_.ReadString("audio_mic_0_dev"), "headset");
    EXPECT_EQ(store_.ReadString("audio_mic_0_desc"), "Desc headset");
}

// A ticked device gone at start-up has a row, not connected, until it is unticked; then the
// row and what was stored for it go, and a restart does not bring it back.
TEST_F(SoundRows, ATickedDeviceThatIsGoneStaysUntilUnticked) {
    {
        SoundRowList list(store_, RecordMode::Desktop, AudioFlow::Capture);
        list.Update({Device("builtin", true), Device("headset")});
        list.SetTicked(1, true);
        list.Store(store_);
    }
    SoundRowList list(store_, RecordMode::Desktop, AudioFlow::Capture);
    list.Update({Device("builtin", true)});
    EXPECT_EQ(Shown(list), (std::vector<std::string>{"builtin:-/100", "!headset:x/100"}));
    EXPECT_EQ(list.Rows()[1].device.name, "Desc headset") << "its description is kept too";
    EXPECT_FALSE(list.SetTicked(0, true)) << "a connected row stays";
    EXPECT_TRUE(list.SetTicked(1, false));
    list.Store(store_);
    EXPECT_EQ(Shown(list), (std::vector<std::string>{"builtin:x/100"}));
    EXPECT_FALSE(store_.ReadString("desktop_mic_1_dev"));
    EXPECT_FALSE(store_.ReadString("desktop_mic_1_sel"));

    SoundRowList again(store_, RecordMode::Desktop, AudioFlow::Capture);
    again.Update({Device("builtin", true)});
    EXPECT_EQ(Shown(again), (std::vector<std::string>{"builtin:x/100"}));
}

// Speakers begin with the default output, described by the default device of the moment;
// values stored by position without names apply once, at start-up; a device plugged in later
// starts unticked whatever its place.
TEST_F(SoundRows, SpeakersBeginWithTheDefaultOutputAndOldValuesApplyByPosition) {
    store_.WriteDword("desktop_speaker_0_sel", 1);
    store_.WriteDword("desktop_speaker_1_sel", 1);
    store_.WriteDword("desktop_speaker_1_vol", 30);
    SoundRowList list(store_, RecordMode::Desktop, AudioFlow::Render);
    EXPECT_TRUE(list.Update({Device("hdmi", true), Device("analog")}));
    EXPECT_EQ(Shown(list), (std::vector<std::string>{"@DEFAULT_SINK@:x/100", "hdmi:x/30",
                                                     "analog:-/100"}));
    EXPECT_EQ(list.Rows()[0].device.name, "Desc hdmi");
    EXPECT_FALSE(list.Update({Device("hdmi", true), Device("analog")})) << "nothing changed";

    list.Update({Device("headset", true), Device("hdmi"), Device("analog")});
    EXPECT_EQ(Shown(list), (std::vector<std::string>{"@DEFAULT_SINK@:x/100", "headset:-/100",
                                                     "hdmi:x/30", "analog:-/100"}));
    EXPECT_EQ(list.Rows()[0].device.name, "Desc headset");

    // Without any speaker there is no default output to follow.
    SoundRowList none(store_, RecordMode::Audio, AudioFlow::Render);
    none.Update({});
    EXPECT_EQ(Shown(none), (std::vector<std::string>{}));
}

}  // namespace
}  // namespace orvane
