// SoundDeviceWatch: follows the sound server's devices while the window is open. The server
// says when a device comes or goes or its defaults change; the lists are read again a moment
// later (a headset brings a sink and a source at once) and handed on when they differ from
// the last ones. Without a server the lists are empty, and it is looked for again now and then.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "platform/pulse_audio.h"

namespace orvane {

class SoundDeviceWatch : public QObject {
  public:
    using Changed = std::function<void(const std::vector<AudioEndpoint>& speakers,
                                       const std::vector<AudioEndpoint>& microphones)>;
    // `changed` runs on this object's thread, with the lists as the server has them.
    explicit SoundDeviceWatch(Changed changed);
    ~SoundDeviceWatch() override;

    // Connects and reads the lists once (`changed` runs when they differ from `speakers` and
    // `microphones`, the lists the caller started with).
    void Start(std::vector<AudioEndpoint> speakers, std::vector<AudioEndpoint> microphones);

  private:
    void Connect();
    void ReadLists();

    Changed changed_;
    std::unique_ptr<PulseConnection> pulse_;
    QTimer settle_;
    QTimer reconnect_;
    std::vector<AudioEndpoint> speakers_;
    std::vector<AudioEndpoint> microphones_;
};

}  // namespace orvane
