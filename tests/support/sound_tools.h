// Sound for tests: tones played into the virtual speakers and microphone feed, and the
// level of a frequency in decoded samples.
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

// Amplitude (0..1 for a full-scale sine) of `frequency` in mono samples at `rate` (Goertzel).
double ToneLevel(std::span<const float> samples, int rate, double frequency);

// The level of `frequency` between `from` and `to` seconds of a mono recording: the average
// over short windows, so that a small cut in the tone does not cancel what surrounds it.
double ToneLevelBetween(const std::vector<float>& samples, int rate, double frequency, double from,
                        double to);

// The lowest level of `frequency` over the windows of `window` seconds that tile `from` to
// `to`: a silent stretch anywhere in the span shows, where the average would hide it.
double LowestToneLevel(const std::vector<float>& samples, int rate, double frequency, double from,
                       double to, double window = 0.25);

// The longest stretch between `from` and `to` seconds, in seconds, where no sample reaches
// `level`: a gap in a tone, which a level measured over windows would half hide.
double LongestQuiet(const std::vector<float>& samples, int rate, double from, double to,
                    float level = 0.02f);

// Reads `source` until something louder than silence comes, at most `timeoutMs`. A null sink
// just loaded passes nothing to its monitor for up to two seconds, even with a tone playing
// into it (it rendered that far ahead while idle); a recording made before then starts silent.
bool WaitForSound(const std::string& source, int timeoutMs = 5000);

// Plays a continuous sine into a sink of the virtual sound server on a thread of its own,
// until destroyed: into every channel of the sink, or, with `channel` at 0 or above, into
// that channel of the sink's own channel map only, the others silent.
class TonePlayer {
  public:
    TonePlayer(const std::string& sink, double frequency, double amplitude = 0.5, int channel = -1);
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    bool Ok() const { return ok_; }
    // Silences the tone (the stream keeps playing zeros) or brings it back.
    void SetAudible(bool audible) { audible_ = audible; }

  private:
    std::atomic<bool> running_{true};
    std::atomic<bool> audible_{true};
    std::atomic<bool> ok_{true};
    std::thread thread_;
};

// A module of the virtual sound server (a null sink, a virtual source …), loaded through
// pactl for the life of the object and unloaded after.
class SoundModule {
  public:
    // `arguments`: the module's name and its arguments, as pactl load-module takes them.
    explicit SoundModule(const std::string& arguments);
    ~SoundModule();
    SoundModule(const SoundModule&) = delete;
    SoundModule& operator=(const SoundModule&) = delete;

    bool Ok() const { return index_ >= 0; }

  private:
    long index_ = -1;
};

// Puts the sound server's default sink back, as it was when this was made, when it goes.
class DefaultSinkBack {
  public:
    DefaultSinkBack();
    ~DefaultSinkBack();
    DefaultSinkBack(const DefaultSinkBack&) = delete;
    DefaultSinkBack& operator=(const DefaultSinkBack&) = delete;

  private:
    std::string sink_;
};

}  // namespace orvane::test
