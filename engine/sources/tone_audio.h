// A synthetic sound stream: a steady sine tone, produced sample-exactly on the recording
// clock. The engine demo and the tests record it through the same job machinery as the
// sound devices.
#pragma once

#include <string>

namespace orvane {

class CCapture;

struct ToneOptions {
    std::string encoder = "libmp3lame";  // or "ac3" for .m4a files
    int frequencyHz = 440;
    int sampleRate = 48000;
    int bitRate = 128000;
};

// Opens the encoder and adds the stream to `job`. False, with `error` saying why, when the
// encoder cannot be opened.
bool AddToneAudioStream(CCapture& job, const ToneOptions& options, std::string* error = nullptr);

}  // namespace orvane
