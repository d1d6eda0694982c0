#include "settings/sound_rows.h"

#include <algorithm>

#include "settings/settings_table.h"

namespace orvane {

namespace {

// No panel has more rows than a recording can take devices.
constexpr int kMostRows = 64;

struct RowKeys {
    DwordRule sel;
    DwordRule vol;
    std::string device;
    std::string description;
};

RowKeys KeysOf(RecordMode mode, AudioFlow kind, int index) {
    if (kind == AudioFlow::Render) {
        return {settings::SpeakerSel(mode, index), settings::SpeakerVol(mode, index),
                settings::SpeakerDevice(mode, index), settings::SpeakerDescription(mode, index)};
    }
    return {settings::MicSel(mode, index), settings::MicVol(mode, index),
            settings::MicDevice(mode, index), settings::MicDescription(mode, index)};
}

// Rows are stored whole at every change; a value that stands already is not written again
// (every write rewrites the file).
void Put(SettingsStore& store, const std::string& name, const std::string& value) {
    if (store.ReadString(name) != value)
        store.WriteString(name, value);
}

void Put(SettingsStore& store, const std::string& name, uint32_t value) {
    if (store.ReadDword(name) != value)
        store.WriteDword(name, value);
}

bool AnyStored(const SettingsStore& store, const RowKeys& keys) {
    return store.ReadString(keys.sel.name) || store.ReadString(keys.vol.name) ||
           store.ReadString(keys.device);
}

}  // namespace

SoundRowList::SoundRowList(const SettingsStore& store, RecordMode mode, AudioFlow kind)
    : mode_(mode), kind_(kind) {
    for (int i = 0; i < kMostRows; ++i) {
        const RowKeys keys = KeysOf(mode, kind, i);
        if (AnyStored(store, keys))
            storedRows_ = size_t(i) + 1;
        // Stored or not: a row at this position without a remembered device takes these.
        Choice choice{ReadSetting(store, keys.sel) != 0, int(ReadSetting(store, keys.vol)), {}};
        const std::string name = store.ReadString(keys.device).value_or(std::string());
        if (!name.empty()) {
            choice.description = store.ReadString(keys.description).value_or(name);
            // The first row a device was stored at is its own; a later one is stale.
            byDevice_.emplace(name, choice);
        }
        storedNames_.push_back(name);
        storedByPosition_.push_back(choice);
    }
    // The stored order stands for the rows shown before, so that ticked devices that are gone
    // keep their places.
    for (size_t i = 0; i < storedRows_; ++i) {
        const std::string& name = storedNames_[i];
        if (name.empty())
            continue;
        const Choice& c = byDevice_[name];
        rows_.push_back({{name, c.description, false}, false, c.ticked, c.volume});
    }
}

SoundRowList::Choice SoundRowList::ChoiceFor(const AudioEndpoint& device, size_t position) const {
    if (auto it = byDevice_.find(device.id); it != byDevice_.end())
        return it->second;
    // At start-up a row whose place holds no other device's values takes the values of its
    // place: an older version's, or the defaults. A device plugged in later starts unticked.
    if (!arranged_ && position < storedNames_.size() && storedNames_[position].empty())
        return storedByPosition_[position];
    return Choice{};
}

bool SoundRowList::Update(const std::vector<AudioEndpoint>& present) {
    std::vector<AudioEndpoint> devices;
    if (kind_ == AudioFlow::Render && !present.empty()) {
        // Described by the device it records now.
        devices.push_back({kDefaultOutputId, present.front().name, false});
    }
    devices.insert(devices.end(), present.begin(), present.end());
    std::vector<SoundDeviceRow> rows;
    for (const AudioEndpoint& device : devices) {
        const Choice c = ChoiceFor(device, rows.size());
        rows.push_back({device, true, c.ticked, c.volume});
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        const SoundDeviceRow& before = rows_[i];
        const bool present = std::any_of(rows.begin(), rows.end(), [&](const SoundDeviceRow& r) {
            return r.device.id == before.device.id;
        });
        if (present || !before.ticked)
            continue;
        SoundDeviceRow gone = before;
        gone.connected = false;
        gone.device.isDefault = false;
        rows.insert(rows.begin() + std::ptrdiff_t(std::min(i, rows.size())), gone);
    }
    for (const SoundDeviceRow& row : rows)
        byDevice_[row.device.id] = {row.ticked, row.volume, row.device.name};
    arranged_ = true;
    if (rows == rows_)
        return false;
    rows_ = std::move(rows);
    return true;
}

bool SoundRowList::SetTicked(size_t row, bool ticked) {
    if (row >= rows_.size())
        return false;
    SoundDeviceRow& r = rows_[row];
    r.ticked = ticked;
    byDevice_[r.device.id].ticked = ticked;
    if (ticked || r.connected)
        return false;
    rows_.erase(rows_.begin() + std::ptrdiff_t(row));
    return true;
}

void SoundRowList::SetVolume(size_t row, int volume) {
    if (row >= rows_.size())
        return;
    rows_[row].volume = std::clamp(volume, 0, 100);
    byDevice_[rows_[row].device.id].volume = rows_[row].volume;
}

void SoundRowList::Store(SettingsStore& store) {
    for (size_t i = 0; i < rows_.size(); ++i) {
        const SoundDeviceRow& row = rows_[i];
        const RowKeys keys = KeysOf(mode_, kind_, int(i));
        Put(store, keys.sel.name, row.ticked ? 1u : 0u);
        Put(store, keys.vol.name, uint32_t(row.volume));
        Put(store, keys.device, row.device.id);
        Put(store, keys.description, row.device.name);
    }
    // What rows beyond the last held would tick a device that is no longer chosen.
    for (size_t i = rows_.size(); i < storedRows_; ++i) {
        const RowKeys keys = KeysOf(mode_, kind_, int(i));
        for (const std::string& name :
             {keys.sel.name, keys.vol.name, keys.device, keys.description}) {
            if (store.ReadString(name))
                store.DeleteValue(name);
        }
    }
    storedRows_ = rows_.size();
}

}  // namespace orvane
