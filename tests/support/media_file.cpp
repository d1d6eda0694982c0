#include "tests/support/media_file.h"

#include <algorithm>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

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
        if (summary.streams[i].packets == 0) continue;
        const double unit = av_q2d(input->streams[i]->time_base);
        summary.streams[i].startSeconds = double(first[i]) * unit;
        summary.streams[i].endSeconds = double(last[i]) * unit;
    }
    avformat_close_input(&input);
    return summary;
}

std::vector<int64_t> ReadPatternNumbers(const std::string& path) {
    std::vector<int64_t> numbers;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return numbers;
    const AVCodec* codec = nullptr;
    int index = -1;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    }
    AVCodecContext* decoder = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder || avcodec_parameters_to_context(decoder, input->streams[index]->codecpar) < 0 ||
        avcodec_open2(decoder, codec, nullptr) < 0) {
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
        return numbers;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto receive = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            int64_t number = 0;
            for (int bit = 0; bit < kCodeBits; ++bit) {
                // Sample the middle of each block; the pattern's blocks are black or white.
                const int x = bit * kCodeBlock + kCodeBlock / 2, y = kCodeBlock / 2;
                number = (number << 1) | (frame->data[0][y * frame->linesize[0] + x] > 128 ? 1 : 0);
            }
            numbers.push_back(number);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input, packet) >= 0) {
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
    return numbers;
}

}  // namespace orvane::test
