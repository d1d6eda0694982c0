// What writing a recording crash-safe costs: the same packets (real H.264 pictures and MP3
// sound, repeated to the length asked for) muxed once as a plain MP4 and once as the
// recorder writes them (fragments, then the standard file made at the stop). Each step runs
// in a child process of its own, so that its CPU time and peak memory are its alone.
//
//   orvane-bench-finish [--seconds S] [--video-mbps M] [--folder DIR] [--keep]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "engine/writing/crash_safe_file.h"
#include "engine/ffmpeg_ptr.h"

namespace {

using orvane::CodecContextPtr;
using orvane::FramePtr;

constexpr int kWidth = 1920, kHeight = 1080, kFps = 30, kCyclePictures = 60;
constexpr int kSampleRate = 48000;

struct Encoded {
    CodecContextPtr codec;  // freed once the cycle is encoded: only its packets are measured
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    AVRational timeBase{};
    std::vector<AVPacket*> packets;  // one cycle, stamped in the codec's time base
    int64_t cycleTicks = 0;          // the cycle's length in that time base

    // A cycle lasts from its first packet to the end of its last, so that the next one
    // follows on without overlap (the MP3 encoder's packets start before zero).
    void Close() {
        const AVPacket* first = packets.front();
        const AVPacket* last = packets.back();
        cycleTicks = last->dts + std::max<int64_t>(last->duration, 1) - first->dts;
        avcodec_parameters_from_context(parameters, codec.get());
        timeBase = codec->time_base;
        codec.reset();
    }
};

void Fail(const char* what) {
    std::fprintf(stderr, "bench: %s\n", what);
    std::exit(1);
}

void Collect(Encoded& e, AVFrame* frame) {
    if (avcodec_send_frame(e.codec.get(), frame) < 0)
        Fail("the encoder refused a frame");
    for (;;) {
        AVPacket* p = av_packet_alloc();
        if (avcodec_receive_packet(e.codec.get(), p) < 0) {
            av_packet_free(&p);
            return;
        }
        e.packets.push_back(p);
    }
}

// Two seconds of a moving, textured 1080p picture at the bit rate asked for: what a busy
// desktop recording puts in the file.
Encoded EncodePictures(double mbps) {
    Encoded e;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        Fail("no libx264");
    e.codec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = e.codec.get();
    c->width = kWidth;
    c->height = kHeight;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = {1, kFps};
    c->framerate = {kFps, 1};
    c->gop_size = kCyclePictures;
    c->max_b_frames = 0;
    c->bit_rate = int64_t(mbps * 1e6);
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    if (avcodec_open2(c, codec, nullptr) < 0)
        Fail("cannot open libx264");
    FramePtr frame(av_frame_alloc());
    frame->format = c->pix_fmt;
    frame->width = kWidth;
    frame->height = kHeight;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        Fail("out of memory");
    uint32_t noise = 1;
    for (int i = 0; i < kCyclePictures; ++i) {
        orvane::PrepareForOverwrite(frame.get());
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = frame->data[0] + y * frame->linesize[0];
            for (int x = 0; x < kWidth; ++x) {
                noise = noise * 1664525u + 1013904223u;
                row[x] = uint8_t(((x + 8 * i) ^ y) + (noise >> 29));
            }
        }
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < kHeight / 2; ++y)
                std::memset(frame->data[plane] + y * frame->linesize[plane], 96 + 32 * plane + i,
                            kWidth / 2);
        frame->pts = i;
        Collect(e, frame.get());
    }
    Collect(e, nullptr);
    e.Close();
    return e;
}

// Two seconds of a tone in MP3, as the recorder's desktop mode writes its sound.
Encoded EncodeSound() {
    Encoded e;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (!codec)
        Fail("no MP3 encoder");
    e.codec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = e.codec.get();
    c->sample_rate = kSampleRate;
    c->sample_fmt = AV_SAMPLE_FMT_S16P;
    av_channel_layout_default(&c->ch_layout, 2);
    c->bit_rate = 128000;
    c->time_base = {1, kSampleRate};
    if (avcodec_open2(c, codec, nullptr) < 0)
        Fail("cannot open the MP3 encoder");
    FramePtr frame(av_frame_alloc());
    frame->format = c->sample_fmt;
    frame->nb_samples = c->frame_size;
    frame->sample_rate = kSampleRate;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        Fail("out of memory");
    const int frames = 2 * kSampleRate / c->frame_size;
    for (int f = 0; f < frames; ++f) {
        orvane::PrepareForOverwrite(frame.get());
        for (int ch = 0; ch < 2; ++ch) {
            auto* s = reinterpret_cast<int16_t*>(frame->data[ch]);
            for (int i = 0; i < c->frame_size; ++i)
                s[i] = int16_t(
                    8000 * std::sin(2 * M_PI * 440 * double(f * c->frame_size + i) / kSampleRate));
        }
        frame->pts = int64_t(f) * c->frame_size;
        Collect(e, frame.get());
    }
    Collect(e, nullptr);
    e.Close();
    return e;
}

// Writes `seconds` of the cycles into `path`; crash-safe as the recorder does, or plain.
void Mux(const std::string& path, double seconds, bool crashSafe, const Encoded& video,
         const Encoded& sound, std::vector<std::vector<orvane::PacketTiming>>* timings) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()) < 0)
        Fail("cannot make the MP4 muxer");
    const Encoded* sources[] = {&sound, &video};  // the recorder puts sound first
    for (const Encoded* e : sources) {
        AVStream* s = avformat_new_stream(out, nullptr);
        avcodec_parameters_copy(s->codecpar, e->parameters);
        s->time_base = e->timeBase;
    }
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        Fail("cannot open the output file");
    AVDictionary* options = nullptr;
    if (crashSafe)
        orvane::SetCrashSafeOptions(out, &options);
    if (avformat_write_header(out, &options) < 0)
        Fail("cannot write the header");
    av_dict_free(&options);
    if (timings)
        timings->assign(2, {});

    // Both streams advance together, each in its own cycles, in time order.
    size_t next[2] = {0, 0};
    int64_t cycle[2] = {0, 0};
    AVPacket* p = av_packet_alloc();
    for (;;) {
        double at[2];
        for (int i = 0; i < 2; ++i) {
            const Encoded& e = *sources[i];
            const AVPacket* src = e.packets[next[i]];
            at[i] = double(src->pts + cycle[i] * e.cycleTicks) * av_q2d(e.timeBase);
        }
        const int i = at[0] <= at[1] ? 0 : 1;
        if (at[i] >= seconds)
            break;
        const Encoded& e = *sources[i];
        av_packet_ref(p, e.packets[next[i]]);
        p->pts += cycle[i] * e.cycleTicks;
        p->dts += cycle[i] * e.cycleTicks;
        p->stream_index = i;
        av_packet_rescale_ts(p, e.timeBase, out->streams[i]->time_base);
        if (timings)
            (*timings)[size_t(i)].push_back({p->pts, p->dts, p->duration});
        if (av_interleaved_write_frame(out, p) < 0)
            Fail("a write failed");
        if (++next[i] == e.packets.size()) {
            next[i] = 0;
            ++cycle[i];
        }
    }
    av_packet_free(&p);
    av_write_trailer(out);
    avio_closep(&out->pb);
    avformat_free_context(out);
}

struct Cost {
    double cpuSeconds = 0, wallSeconds = 0, peakMb = 0;
};

// Runs `step` in a child process and reads back what it cost.
Cost Measure(const std::function<void()>& step) {
    const auto began = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        Fail("fork failed");
    if (pid == 0) {
        step();
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("a measured step failed");
    Cost cost;
    cost.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    cost.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cost.peakMb = double(usage.ru_maxrss) / 1024;
    return cost;
}

double FileMb(const std::string& path) {
    std::error_code ec;
    return double(std::filesystem::file_size(path, ec)) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 30, mbps = 3.84;
    std::string folder = "/tmp";
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--video-mbps" && i + 1 < argc)
            mbps = std::atof(argv[++i]);
        else if (a == "--folder" && i + 1 < argc)
            folder = argv[++i];
        else if (a == "--keep")
            keep = true;
        else {
            std::fprintf(stderr,
                         "usage: %s [--seconds S] [--video-mbps M] [--folder DIR] [--keep]\n",
                         argv[0]);
            return 2;
        }
    }
    av_log_set_level(AV_LOG_ERROR);
    const Encoded video = EncodePictures(mbps);
    const Encoded sound = EncodeSound();
    const std::string plain = folder + "/orvane-bench-plain.mp4";
    const std::string safe = folder + "/orvane-bench-crash-safe.mp4";

    const Cost plainCost = Measure([&] { Mux(plain, seconds, false, video, sound, nullptr); });
    Cost fragments, finish;
    int progressCalls = 0;
    // The fragments and the stop run in one child, as in the recorder: the stop uses the
    // stamps the writer kept. Their costs are told apart by a second child that only writes.
    const Cost writeOnly = Measure([&] { Mux(safe, seconds, true, video, sound, nullptr); });
    const Cost whole = Measure([&] {
        std::vector<std::vector<orvane::PacketTiming>> timings;
        Mux(safe, seconds, true, video, sound, &timings);
        const auto began = std::chrono::steady_clock::now();
        std::string error;
        if (!orvane::MakeStandardFile(
                safe, [&](double) { ++progressCalls; }, &error, timings))
            Fail(error.c_str());
        const double stop =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::printf("stop: %.2f s wall to make the standard file, %d progress reports\n", stop,
                    progressCalls);
    });
    fragments = writeOnly;
    finish.cpuSeconds = whole.cpuSeconds - writeOnly.cpuSeconds;
    finish.wallSeconds = whole.wallSeconds - writeOnly.wallSeconds;
    finish.peakMb = whole.peakMb;

    std::printf("%.0f s of 1080p at %.2f Mbit/s with MP3 sound: %.1f MB\n", seconds, mbps,
                FileMb(safe));
    std::printf("| writing | CPU s | wall s | peak RSS MB |\n|---|---:|---:|---:|\n");
    std::printf("| plain MP4 | %.2f | %.2f | %.0f |\n", plainCost.cpuSeconds, plainCost.wallSeconds,
                plainCost.peakMb);
    std::printf("| crash-safe fragments | %.2f | %.2f | %.0f |\n", fragments.cpuSeconds,
                fragments.wallSeconds, fragments.peakMb);
    std::printf("| + standard file at the stop | %.2f | %.2f | %.0f |\n", finish.cpuSeconds,
                finish.wallSeconds, finish.peakMb);
    if (!keep) {
        std::filesystem::remove(plain);
        std::filesystem::remove(safe);
    }
    return 0;
}
