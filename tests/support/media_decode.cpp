/*
 * Runs one stream of a media file through libavformat and libavcodec, and turns decoded sound into
 * floats with libswresample. DecodeBestStream shows the opened decoder to onOpen, where a
 * MonoMixdown or ChannelSplit can be opened from its format, then gives onFrame the frames to
 * append. One frame object serves the whole run and is emptied after each call, so a callback must
 * copy or reference what it wants to keep.
 */
#include "tests/support/media_decode.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace orvane::test {

bool DecodeBestStream(const std::string& path, AVMediaType type, int threads,
                      const std::function<void(AVCodecContext*)>& onOpen,
                      const std::function<bool(AVFrame*, AVRational)>& onFrame, int wanted) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return false;
    const AVCodec* codec = nullptr;
    int index = -1;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        index = av_find_best_stream(input, type, wanted, -1, &codec, 0);
        if (wanted >= 0 && index != wanted)
            index = -1;
    }
    // A failed probe, a missing stream and a refused `wanted` all leave a negative index and so a
    // null decoder; the one failure exit below copes with that, as avcodec_free_context accepts a
    // pointer to null.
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
        // One packet may yield no frame or several, so this runs until the decoder asks for more
        // input, ends or fails. `more` is shared with the read loop: a false from onFrame stops
        // both.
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
    // The null packet starts draining: frames held back for reordering come out only now. After an
    // early stop `more` is false and nothing further is delivered.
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
    // Input and output rate are the same, so nothing is resampled and Append needs room for just
    // nb_samples more.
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
    // A failed conversion returns a negative number; the room added above is then given back and
    // `samples` is as long as before.
    samples.resize(at + size_t(std::max(n, 0)));
}

ChannelSplit::~ChannelSplit() {
    swr_free(&swr_);
}

bool ChannelSplit::Open(AVCodecContext* decoder) {
    swr_free(&swr_);
    return swr_alloc_set_opts2(&swr_, &decoder->ch_layout, AV_SAMPLE_FMT_FLTP, decoder->sample_rate,
                               &decoder->ch_layout, decoder->sample_fmt, decoder->sample_rate, 0,
                               nullptr) >= 0 &&
           swr_init(swr_) >= 0;
}

void ChannelSplit::Append(const AVFrame& frame, std::vector<std::vector<float>>& channels) {
    if (!swr_)
        return;
    channels.resize(size_t(frame.ch_layout.nb_channels));
    std::vector<uint8_t*> out;
    // The channels grow in step, so the first one's length is the write position for all: after
    // one frame of 1024 samples, the next starts at index 1024 in each.
    const size_t at = channels.empty() ? 0 : channels[0].size();
    for (std::vector<float>& c : channels) {
        c.resize(at + size_t(frame.nb_samples));
        out.push_back(reinterpret_cast<uint8_t*>(c.data() + at));
    }
    const int n = swr_convert(swr_, out.data(), frame.nb_samples,
                              const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    for (std::vector<float>& c : channels)
        c.resize(at + size_t(std::max(n, 0)));
}

}  // namespace orvane::test
