/*
 * Reads media files back so that their content can be compared with what was expected. Container
 * facts come straight from libavformat's packets without decoding, while pictures, sound and
 * pattern numbers go through DecodeBestStream, with callbacks that collect the results. Decoding
 * uses one thread. A file that cannot be opened gives an empty or false result; ReadMediaFile also
 * puts the reason in `error`.
 */
#include "tests/support/media_file.h"

#include <optional>
#include "tests/support/media_decode.h"

#include <algorithm>
#include <filesystem>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>

#include "engine/sources/test_pattern_video.h"
#include "engine/writing/crash_safe_file.h"

namespace orvane::test {

MediaSummary ReadMediaFile(const std::string& path) {
    MediaSummary summary;
    AVFormatContext* input = nullptr;
    int rc = avformat_open_input(&input, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        summary.error = "cannot open " + path;
        return summary;
    }
    if (avformat_find_stream_info(input, nullptr) < 0) {
        summary.error = "no stream information in " + path;
        avformat_close_input(&input);
        return summary;
    }
    summary.opened = true;
    summary.formatName = input->iformat->name;
    if (input->duration != AV_NOPTS_VALUE && input->duration >= 0)
        summary.durationSeconds = double(input->duration) / AV_TIME_BASE;
    // The extreme start values let the first time stamp of a stream win both comparisons below.
    std::vector<int64_t> first(input->nb_streams, std::numeric_limits<int64_t>::max());
    std::vector<int64_t> last(input->nb_streams, std::numeric_limits<int64_t>::min());
    summary.streams.resize(input->nb_streams);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* par = input->streams[i]->codecpar;
        summary.streams[i].codec = avcodec_get_name(par->codec_id);
        summary.streams[i].isVideo = par->codec_type == AVMEDIA_TYPE_VIDEO;
        summary.streams[i].width = par->width;
        summary.streams[i].height = par->height;
        const AVDictionary* metadata = input->streams[i]->metadata;
        if (const AVDictionaryEntry* e = av_dict_get(metadata, "handler_name", nullptr, 0))
            summary.streams[i].handlerName = e->value;
        summary.streams[i].isDefault = input->streams[i]->disposition & AV_DISPOSITION_DEFAULT;
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        const int i = packet->stream_index;
        summary.streams[i].packets++;
        if (packet->pts != AV_NOPTS_VALUE) {
            first[i] = std::min(first[i], packet->pts);
            // Packets arrive in decoding order, so with reordered pictures the one read last need
            // not be the one that ends last; hence a maximum over all of them.
            last[i] = std::max(last[i], packet->pts + packet->duration);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        // Without packets `first` and `last` still hold their extreme start values, so such a
        // stream keeps a start and end of 0.
        if (summary.streams[i].packets == 0)
            continue;
        const AVStream* st = input->streams[i];
        // With a time base of 1/15360, for example, a largest end of 30720 becomes 2.0 seconds.
        const double unit = av_q2d(st->time_base);
        summary.streams[i].startSeconds = double(first[i]) * unit;
        summary.streams[i].endSeconds = double(last[i]) * unit;
        // A track that starts after zero has its last packet shortened by the demuxer by that
        // start; the track itself (start + duration, as players show it) still ends at its end.
        if (st->start_time != AV_NOPTS_VALUE && st->duration != AV_NOPTS_VALUE) {
            summary.streams[i].endSeconds = std::max(summary.streams[i].endSeconds,
                                                     double(st->start_time + st->duration) * unit);
        }
    }
    avformat_close_input(&input);
    return summary;
}

// The durations come in file order and unconverted. A file that does not open and a stream without
// packets both give an empty list.
std::vector<int64_t> ReadPacketDurations(const std::string& path, int index) {
    std::vector<int64_t> durations;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return durations;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == index)
            durations.push_back(packet->duration);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return durations;
}

uint32_t DecodedPicture::Rgb(int x, int y) const {
    // Rows are packed without padding, four bytes to a pixel: (2, 1) in a picture 4 wide is at
    // byte (1 * 4 + 2) * 4 = 24. The coordinates are not checked, so they must lie inside the
    // picture.
    const uint8_t* p = bgra.data() + (size_t(y) * width + x) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

bool ColorsClose(uint32_t a, uint32_t b, int tolerance) {
    // Shifts 0, 8 and 16 pick blue, green and red in turn. 0x336699 and 0x336680 differ by 25 in
    // blue alone, which is already too much for the default tolerance of 24.
    for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

namespace {

bool DecodeVideo(const std::string& path,
                 const std::function<bool(AVFrame*, AVRational)>& onFrame) {
    return DecodeBestStream(
        path, AVMEDIA_TYPE_VIDEO, 1, [](AVCodecContext*) {}, onFrame);
}

}  // namespace

namespace {

// Copies the frame into memory of its own, since the decoding loop empties the frame once the
// callback returns.
DecodedPicture ToPicture(AVFrame* frame, AVRational tb) {
    DecodedPicture picture;
    picture.seconds = frame->pts == AV_NOPTS_VALUE ? 0 : double(frame->pts) * av_q2d(tb);
    picture.width = frame->width;
    picture.height = frame->height;
    // swscale's vector code writes whole blocks of pixels: for many widths (120, 1000…) it
    // writes up to 32 bytes past the last row. Room for that, dropped afterwards (shrinking
    // keeps the memory, so nothing moves).
    constexpr size_t kScalerSlackBytes = 16 * 4;
    const size_t bytes = size_t(frame->width) * frame->height * 4;
    picture.bgra.resize(bytes + kScalerSlackBytes);
    // Source and target have the same size, so only the pixel format changes.
    SwsContext* sws =
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                       frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    uint8_t* planes[1] = {picture.bgra.data()};
    // The stride is exactly the row's own bytes, because Rgb() computes its offsets without any
    // padding.
    const int strides[1] = {frame->width * 4};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
    picture.bgra.resize(bytes);
    return picture;
}

}  // namespace

std::vector<DecodedPicture> DecodePictures(const std::string& path, size_t maxPictures) {
    std::vector<DecodedPicture> pictures;
    DecodeVideo(path, [&](AVFrame* frame, AVRational tb) {
        pictures.push_back(ToPicture(frame, tb));
        // The limit is tested after the push: decoding ends with the picture that reaches it, and
        // the rest of the file is not read.
        return pictures.size() < maxPictures;
    });
    return pictures;
}

std::optional<DecodedPicture> DecodeLastPicture(const std::string& path) {
    std::optional<DecodedPicture> last;
    DecodeVideo(path, [&](AVFrame* frame, AVRational tb) {
        // Which picture is the last is known only once the decoder is drained, so each one is
        // converted and replaces the one before. The result stays empty when none is decoded.
        last = ToPicture(frame, tb);
        return true;
    });
    return last;
}

DecodedSound DecodeSound(const std::string& path, int stream) {
    DecodedSound sound;
    MonoMixdown mono;
    DecodeBestStream(
        path, AVMEDIA_TYPE_AUDIO, 1,
        [&](AVCodecContext* decoder) {
            sound.rate = decoder->sample_rate;
            // This runs before the first frame arrives, so the converter is ready for it. If none
            // can be made, Append adds nothing and the result has a rate but no samples.
            mono.Open(decoder);
        },
        [&](AVFrame* frame, AVRational) {
            mono.Append(*frame, sound.samples);
            return true;
        },
        stream);
    return sound;
}

DecodedChannels DecodeSoundChannels(const std::string& path) {
    DecodedChannels sound;
    ChannelSplit split;
    DecodeBestStream(
        path, AVMEDIA_TYPE_AUDIO, 1,
        [&](AVCodecContext* decoder) {
            sound.rate = decoder->sample_rate;
            char name[128] = {};
            // The name is taken from the opened decoder, the same layout that the split keeps for
            // its output channels.
            av_channel_layout_describe(&decoder->ch_layout, name, sizeof name);
            sound.layout = name;
            split.Open(decoder);
        },
        [&](AVFrame* frame, AVRational) {
            split.Append(*frame, sound.channels);
            return true;
        });
    return sound;
}

std::vector<int64_t> ReadPatternNumbers(const std::string& path, bool mirrored) {
    std::vector<int64_t> numbers;
    DecodeVideo(path, [&](AVFrame* frame, AVRational) {
        int64_t number = 0;
        for (int bit = 0; bit < kCodeBits; ++bit) {
            // Sample the middle of each block; the pattern's blocks are black or white.
            const int along = bit * kCodeBlock + kCodeBlock / 2, y = kCodeBlock / 2;
            // A mirrored picture has the first block at its right end, so counting from that edge
            // keeps the order of the bits: 4 samples along a picture 640 wide is x = 635.
            const int x = mirrored ? frame->width - 1 - along : along;
            // Plane 0 is the brightness, and 128 lies midway between black and white, which leaves
            // room for coding errors. The first block is the highest bit: white, black, white
            // makes the number 1, then 2, then 5.
            number = (number << 1) | (frame->data[0][y * frame->linesize[0] + x] > 128 ? 1 : 0);
        }
        numbers.push_back(number);
        return true;
    });
    return numbers;
}

bool IsFinishedRecording(const std::string& path) {
    std::error_code error;
    // The checks by path come before the file is opened as media, so a recording still being
    // written or copied is turned down without reading its streams. The error_code overloads make
    // a failed lookup count as "not there" instead of throwing.
    if (!std::filesystem::exists(path, error) || IsUnfinishedRecording(path) ||
        std::filesystem::exists(StandardFileTempName(path), error))
        return false;
    const MediaSummary summary = ReadMediaFile(path);
    return summary.opened && !summary.streams.empty();
}

std::vector<std::string> RecordingsIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // With the error code a folder that cannot be opened gives an empty range, and so an empty
    // list, instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        // The extension is compared exactly, so ".MP4" is left out.
        if (!name.empty() && name[0] != '.' && (extension == ".mp4" || extension == ".m4a"))
            files.push_back(entry.path().string());
    }
    // Directory iteration has no defined order. All paths share the folder part, so sorting them
    // sorts by file name.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace orvane::test
