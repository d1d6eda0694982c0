// Reads recorded files back with libavformat/libavcodec, the way a player would, so tests
// assert on what a user gets: streams, codecs, packets, durations, pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

struct StreamSummary {
    std::string codec;  // "h264", "mp3", "ac3" …
    bool isVideo = false;
    int64_t packets = 0;
    double startSeconds = 0;  // earliest packet time
    double endSeconds = 0;    // latest packet time plus its duration
    int width = 0, height = 0;
    std::string handlerName;  // the stream's name, as MP4 keeps it
    bool isDefault = false;   // what a player picks of its kind (MP4: the enabled track)
};

struct MediaSummary {
    bool opened = false;
    std::string error;
    std::string formatName;  // the demuxer's names, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    // What the header says the whole file lasts (what players and the files list show); -1
    // when it does not say.
    double durationSeconds = -1;
    std::vector<StreamSummary> streams;
};

MediaSummary ReadMediaFile(const std::string& path);

// True once the recorder has finished the recording at `path`: it is a standard file (no longer
// the crash-safe form it has while recording, nor being copied into one) that opens with its
// streams. A recording is playable long before this; its durations are final only then.
bool IsFinishedRecording(const std::string& path);

// The recordings (.mp4, .m4a) in `folder`, oldest name first; hidden working files left out.
std::vector<std::string> RecordingsIn(const std::string& folder);

// The durations, in the stream's time base, of the packets of stream `index`.
std::vector<int64_t> ReadPacketDurations(const std::string& path, int index = 0);

// One decoded picture, converted to BGRA.
struct DecodedPicture {
    double seconds = 0;  // presentation time
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;

    // The picture's colour at (x, y) as 0xRRGGBB.
    uint32_t Rgb(int x, int y) const;
};

// Decodes up to `maxPictures` pictures of the video stream, in presentation order.
std::vector<DecodedPicture> DecodePictures(const std::string& path, size_t maxPictures = 64);
// The last picture of the video stream, however many come before it.
std::optional<DecodedPicture> DecodeLastPicture(const std::string& path);

// True when two colours differ by at most `tolerance` in every channel (H.264 at 4:2:0 does
// not give colours back exactly).
bool ColorsClose(uint32_t a, uint32_t b, int tolerance = 24);

// The first audio stream decoded and mixed down to mono floats, from the start of the file.
struct DecodedSound {
    int rate = 0;
    std::vector<float> samples;
    double Seconds() const { return rate ? double(samples.size()) / rate : 0; }
};
// `stream`: that sound stream of the file instead of the first.
DecodedSound DecodeSound(const std::string& path, int stream = -1);

// The first audio stream decoded channel by channel, with its channel layout.
struct DecodedChannels {
    int rate = 0;
    std::string layout;  // FFmpeg's name of the layout, e.g. "stereo", "5.1(side)"
    std::vector<std::vector<float>> channels;
};
DecodedChannels DecodeSoundChannels(const std::string& path);

// Decodes the video stream and reads, from each picture, the number the test pattern writes
// as 16 blocks along its top edge; `mirrored` reads it from a picture flipped left to right.
// Empty when the file has no decodable video.
std::vector<int64_t> ReadPatternNumbers(const std::string& path, bool mirrored = false);

}  // namespace orvane::test
