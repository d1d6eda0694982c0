// The rows of sound devices a mode panel shows, and how their ticks and volumes are stored.
//
// The values are stored by row, as the rows stand (`audio_mic_0_sel`, `audio_mic_0_vol`, …),
// with the device's server name and description beside them (`audio_mic_0_dev`,
// `audio_mic_0_desc`). The names let a choice follow its device: when other devices come and
// go, when it is unplugged and plugged in again, and across restarts with the devices listed
// in another order. Values stored without a name (by an older version) still apply to the row
// at their position, once, at start-up.
//
// Rows: for speakers first the default output (whatever the desktop plays through its default
// device, followed when the desktop switches), then the devices present, the default one
// first; a ticked device that is gone keeps its row, not connected, near its old place, until
// it returns or is unticked.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/record_mode.h"
#include "platform/pulse_audio.h"
#include "settings/settings_store.h"

namespace orvane {

struct SoundDeviceRow {
    AudioEndpoint device;  // for the default output: its id, and the current default's name
    bool connected = true;
    bool ticked = false;
    int volume = 100;

    bool operator==(const SoundDeviceRow&) const = default;
};

class SoundRowList {
  public:
    // Reads what `store` holds for the devices of `kind` in `mode`'s panel.
    SoundRowList(const SettingsStore& store, RecordMode mode, AudioFlow kind);

    // Arranges the rows for the devices present now (the default one first, as the server
    // lists them). True when any row changed.
    bool Update(const std::vector<AudioEndpoint>& present);
    const std::vector<SoundDeviceRow>& Rows() const { return rows_; }

    // A row's tick or volume as the user set it. Unticking a device that is not connected
    // takes its row away (true then: the rows changed).
    bool SetTicked(size_t row, bool ticked);
    void SetVolume(size_t row, int volume);

    // Writes every row to `store`, and takes away what is stored for rows beyond the last.
    void Store(SettingsStore& store);

  private:
    struct Choice {
        bool ticked = false;
        int volume = 100;
        std::string description;
    };
    Choice ChoiceFor(const AudioEndpoint& device, size_t position) const;

    const RecordMode mode_;
    const AudioFlow kind_;
    // Every device seen, stored or present, by its server name.
    std::map<std::string, Choice> byDevice_;
    // Start-up only: the stored rows, by position (an empty name where none was stored), and
    // the values a row at each position has when nothing else says (stored or default).
    std::vector<std::string> storedNames_;
    std::vector<Choice> storedByPosition_;
    bool arranged_ = false;
    size_t storedRows_ = 0;  // rows in the store, written or read
    std::vector<SoundDeviceRow> rows_;
};

}  // namespace orvane
