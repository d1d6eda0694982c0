#include "tests/support/media_file.h"
#include "tests/support/media_decode.h"

#include <algorithm>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>

#include "engine/test_pattern_video.h"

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
    std::vector<int64_t> first(input->nb_streams, std::numeric_limits<int64_t>::max());
    std::vector<int64_t> last(input->nb_streams, std::numeric_limits<int64_t>::min());
    summary.streams.resize(input->nb_streams);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* par = input->streams[i]->codecpar;
        summary.streams[i].codec = avcodec_get_name(par->codec_id);
        summary.streams[i].isVideo = par->codec_type == AVMEDIA_TYPE_VIDEO;
        summary.streams[i].width = par->width;
        summary.streams[i].height = par->height;
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        const int i = packet->stream_index;
        summary.streams[i].packets++;
        if (packet->pts != AV_NOPTS_VALUE) {
            first[i] = std::min(first[i], packet->pts);
            last[i] = std::max(last[i], packet->pts + packet->duration);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (summary.streams[i].packets == 0)
            continue;
        const AVStream* st = input->streams[i];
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
    const uint8_t* p = bgra.data() + (size_t(y) * width + x) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

bool ColorsClose(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

bool DecodeBestStream(const std::string& path, AVMediaType type, int threads,
                      const std::function<void(AVCodecContext*)>& onOpen,
                      const std::function<bool(AVFrame*, AVRational)>& onFrame) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return false;
    const AVCodec* codec = nullptr;
    int index = -1;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        index = av_find_best_stream(input, type, -1, -1, &codec, 0);
    }
    AVCodecContext* decoder = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    bool opened =
        decoder && avcodec_parameters_to_context(decoder, input->streams[index]->codecpar) >= 0;
    if (opened) {
        // Lets the decoder move the time stamp of a block whose start it drops (the encoder's
        // priming samples that an MP4 edit list tells it to skip).
        decoder->pkt_timebase = input->streams[index]->time_base;
        decoder->thread_count = threads;
        opened = avcodec_open2(decoder, codec, nullptr) >= 0;
    }
    if (!opened) {
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
        return false;
    }
    onOpen(decoder);
    const AVRational tb = input->streams[index]->time_base;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool more = true;
    auto receive = [&] {
        while (more && avcodec_receive_frame(decoder, frame) >= 0) {
            more = onFrame(frame, tb);
            av_frame_unref(frame);
        }
    };
    while (more && av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(decoder, packet);
            receive();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return true;
}

double FrameSeconds(const AVFrame* frame, AVRational tb) {
    const int64_t ts =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    return ts == AV_NOPTS_VALUE ? 0 : double(ts) * av_q2d(tb);
}

MonoMixdown::~MonoMixdown() {
    swr_free(&swr_);
}

bool MonoMixdown::Open(AVCodecContext* decoder) {
    swr_free(&swr_);
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    return swr_alloc_set_opts2(&swr_, &mono, AV_SAMPLE_FMT_FLT, decoder->sample_rate,
                               &decoder->ch_layout, decoder->sample_fmt, decoder->sample_rate, 0,
                               nullptr) >= 0 &&
           swr_init(swr_) >= 0;
}

void MonoMixdown::Append(const AVFrame& frame, std::vector<float>& samples) {
    if (!swr_)
        return;
    const size_t at = samples.size();
    samples.resize(at + size_t(frame.nb_samples));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data() + at)};
    const int n = swr_convert(swr_, out, frame.nb_samples,
                              const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    samples.resize(at + size_t(std::max(n, 0)));
}

namespace {

bool DecodeVideo(const std::string& path,
                 const std::function<bool(AVFrame*, AVRational)>& onFrame) {
    return DecodeBestStream(
        path, AVMEDIA_TYPE_VIDEO, 1, [](AVCodecContext*) {}, onFrame);
}

}  // namespace

std::vector<DecodedPicture> DecodePictures(const std::string& path, size_t maxPictures) {
    std::vector<DecodedPicture> pictures;
    DecodeVideo(path, [&](AVFrame* frame, AVRational tb) {
        DecodedPicture picture;
        picture.seconds = frame->pts == AV_NOPTS_VALUE ? 0 : double(frame->pts) * av_q2d(tb);
        picture.width = frame->width;
        picture.height = frame->height;
        picture.bgra.resize(size_t(frame->width) * frame->height * 4);
        SwsContext* sws =
            sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                           frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
        uint8_t* planes[1] = {picture.bgra.data()};
        const int strides[1] = {frame->width * 4};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
        sws_freeContext(sws);
        pictures.push_back(std::move(picture));
        return pictures.size() < maxPictures;
    });
    return pictures;
}

DecodedSound DecodeSound(const std::string& path) {
    DecodedSound sound;
    MonoMixdown mono;
    DecodeBestStream(
        path, AVMEDIA_TYPE_AUDIO, 1,
        [&](AVCodecContext* decoder) {
            sound.rate = decoder->sample_rate;
            mono.Open(decoder);
        },
        [&](AVFrame* frame, AVRational) {
            mono.Append(*frame, sound.samples);
            return true;
        });
    return sound;
}

std::vector<int64_t> ReadPatternNumbers(const std::string& path) {
    std::vector<int64_t> numbers;
    DecodeVideo(path, [&](AVFrame* frame, AVRational) {
        int64_t number = 0;
        for (int bit = 0; bit < kCodeBits; ++bit) {
            // Sample the middle of each block; the pattern's blocks are black or white.
            const int x = bit * kCodeBlock + kCodeBlock / 2, y = kCodeBlock / 2;
            number = (number << 1) | (frame->data[0][y * frame->linesize[0] + x] > 128 ? 1 : 0);
        }
        numbers.push_back(number);
        return true;
    });
    return numbers;
}

}  // namespace orvane::test
