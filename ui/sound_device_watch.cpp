#include "ui/sound_device_watch.h"

#include "platform/log.h"

namespace orvane {

namespace {

// Events come in bursts (a headset is a sink and a source, a default change follows a new
// device): the lists are read once the burst is over.
constexpr int kSettleMs = 100;
// How often a sound server that is not there is looked for.
constexpr int kReconnectMs = 2000;

}  // namespace

SoundDeviceWatch::SoundDeviceWatch(Changed changed) : changed_(std::move(changed)) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] { ReadLists(); });
    reconnect_.setInterval(kReconnectMs);
    connect(&reconnect_, &QTimer::timeout, this, [this] { Connect(); });
}

SoundDeviceWatch::~SoundDeviceWatch() {
    // The connection's thread is ended before this object goes: nothing more is posted to it,
    // and what was posted is dropped with it.
    pulse_.reset();
}

void SoundDeviceWatch::Start(std::vector<AudioEndpoint> speakers,
                             std::vector<AudioEndpoint> microphones) {
    speakers_ = std::move(speakers);
    microphones_ = std::move(microphones);
    Connect();
}

void SoundDeviceWatch::Connect() {
    auto pulse = PulseConnection::Connect("Orvane Recorder", nullptr);
    const bool watching = pulse && pulse->WatchDevices([this] {
        // On the connection's thread: the reading is done on ours.
        QMetaObject::invokeMethod(this, [this] { settle_.start(); }, Qt::QueuedConnection);
    });
    if (!watching) {
        // A machine without a sound server is a normal one: looked for again, quietly.
        reconnect_.start();
        ReadLists();  // no server: no devices
        return;
    }
    pulse_ = std::move(pulse);
    reconnect_.stop();
    ReadLists();  // what changed before the watch began
}

void SoundDeviceWatch::ReadLists() {
    std::vector<AudioEndpoint> speakers;
    std::vector<AudioEndpoint> microphones;
    if (pulse_ && !pulse_->Lost()) {
        std::string error;
        if (!pulse_->EnumerateEndpoints(AudioFlow::Render, speakers, &error) ||
            !pulse_->EnumerateEndpoints(AudioFlow::Capture, microphones, &error)) {
            Log(LogLevel::Warning, "sound: the devices cannot be read: %s", error.c_str());
            return;
        }
    }
    if (pulse_ && pulse_->Lost()) {
        Log(LogLevel::Warning, "sound: the sound server went away; its devices are gone");
        pulse_.reset();
        reconnect_.start();
    }
    if (speakers == speakers_ && microphones == microphones_)
        return;
    speakers_ = std::move(speakers);
    microphones_ = std::move(microphones);
    changed_(speakers_, microphones_);
}

}  // namespace orvane
