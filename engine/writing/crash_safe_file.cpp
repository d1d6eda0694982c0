#include "engine/writing/crash_safe_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "engine/ffmpeg_ptr.h"

namespace orvane {

namespace {

// The mark in the metadata of a recording still in its crash-safe form. The standard file
// made from it does not carry it, so a file with the mark is ours and unfinished.
constexpr char kMarkKey[] = "orvane_recording";
constexpr char kMarkValue[] = "unfinished";

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

struct OutputCloser {
    void operator()(AVFormatContext* context) const {
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;

struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

InputPtr OpenInput(const std::string& path) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    return InputPtr(context);
}

bool HasMark(const AVFormatContext* context) {
    const AVDictionaryEntry* mark = av_dict_get(context->metadata, kMarkKey, nullptr, 0);
    return mark && std::string(mark->value) == kMarkValue;
}

// Data on the disk before the name points at it: a power cut right after the rename must not
// leave an empty recording.
bool SyncFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

}  // namespace

void SetCrashSafeOptions(AVFormatContext* context, AVDictionary** options) {
    // empty_moov: the header goes out once and is never rewritten, so whatever fragments
    // reach the disk play. delay_moov: AC-3 needs its first packet before the header can
    // describe it, so the header goes out with the first fragment. default_base_moof: each fragment
    // stands alone (what players expect of fragments). use_metadata_tags: our mark is a key of our
    // own, not a user-visible tag.
    bool needsFirstPacket = false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecID codec = context->streams[i]->codecpar->codec_id;
        needsFirstPacket |= codec == AV_CODEC_ID_AC3 || codec == AV_CODEC_ID_EAC3;
    }
    // delay_moov holds everything back until every stream has a packet: only for the
    // streams that need it, since a still screen may give its first picture late.
    av_dict_set(options, "movflags",
                needsFirstPacket ? "+empty_moov+delay_moov+default_base_moof+use_metadata_tags"
                                 : "+empty_moov+default_base_moof+use_metadata_tags",
                0);
    // A quarter of a second per fragment: with the video encoder's own delay (about half a
    // second of pictures) a crash loses less than a second.
    av_dict_set(options, "frag_duration", "250000", 0);
    av_dict_set(&context->metadata, kMarkKey, kMarkValue, 0);
    // A still screen sends no pictures; the sound must not wait for them in the muxer's
    // interleaving queue (10 s by default) before it can reach a fragment.
    context->max_interleave_delta = 250'000;
    // Each fragment goes to the disk as soon as it is complete, not when the write buffer
    // happens to fill.
    context->flush_packets = 1;
}

bool IsUnfinishedRecording(const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension != ".mp4" && extension != ".m4a")
        return false;
    InputPtr input = OpenInput(path);
    return input && HasMark(input.get());
}

std::string StandardFileTempName(const std::string& path) {
    const std::filesystem::path p(path);
    std::string name = ".";
    name += p.filename().string();
    name += ".finishing";
    return (p.parent_path() / name).string();
}

bool MakeStandardFile(const std::string& path, const ProgressFn& progress, std::string* error,
                      const std::vector<std::vector<PacketTiming>>& timings) {
    const std::string temp = StandardFileTempName(path);
    auto fail = [&](const std::string& why, int rc = 0) {
        if (error)
            *error = rc ? why + ": " + AvErrorText(rc) : why;
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return false;
    };

    InputPtr input = OpenInput(path);
    if (!input)
        return fail("cannot read " + path);
    // The muxer the recording was made with, chosen by the name as at the start.
    const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
    AVFormatContext* rawOutput = nullptr;
    int rc = avformat_alloc_output_context2(&rawOutput, format, nullptr, temp.c_str());
    if (rc < 0 || !rawOutput)
        return fail("cannot create the standard file for " + path, rc);
    OutputPtr output(rawOutput);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* from = input->streams[i];
        AVStream* to = avformat_new_stream(output.get(), nullptr);
        if (!to)
            return fail("cannot add a stream to " + temp);
        rc = avcodec_parameters_copy(to->codecpar, from->codecpar);
        if (rc < 0)
            return fail("cannot copy a stream's parameters", rc);
        to->codecpar->codec_tag = 0;
        to->time_base = from->time_base;
        // Which track plays by default, and the names of the devices' own tracks.
        to->disposition = from->disposition;
        for (const char* key : {"handler_name", "title"}) {
            if (const AVDictionaryEntry* e = av_dict_get(from->metadata, key, nullptr, 0))
                av_dict_set(&to->metadata, key, e->value, 0);
        }
    }
    rc = avio_open(&output->pb, temp.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return fail("cannot open " + temp + " for writing", rc);
    rc = avformat_write_header(output.get(), nullptr);
    if (rc < 0)
        return fail("cannot write the header of " + temp, rc);

    // Each stream's packet is held until the next one of its stream is read: the fragments
    // do not always give a packet's duration back, and a packet lasts until its successor.
    std::vector<PacketPtr> held(input->nb_streams);
    std::vector<int64_t> copied(input->nb_streams, 0);
    auto write = [&](PacketPtr& packet) {
        const int index = packet->stream_index;
        av_packet_rescale_ts(packet.get(), input->streams[index]->time_base,
                             output->streams[index]->time_base);
        packet->pos = -1;
        return av_interleaved_write_frame(output.get(), packet.get());
    };
    const int64_t totalBytes = avio_size(input->pb);
    for (int64_t count = 0;; ++count) {
        PacketPtr packet(av_packet_alloc());
        if (!packet)
            return fail("out of memory");
        // The end of the file, or the fragment a crash cut short: what came before is whole.
        if (av_read_frame(input.get(), packet.get()) < 0)
            break;
        if (packet->flags & AV_PKT_FLAG_CORRUPT)
            break;
        const size_t stream = size_t(packet->stream_index);
        if (stream < timings.size()) {
            const size_t n = size_t(copied[stream]++);
            if (n < timings[stream].size()) {
                packet->pts = timings[stream][n].pts;
                packet->dts = timings[stream][n].dts;
                packet->duration = timings[stream][n].duration;
            }
        }
        PacketPtr& previous = held[stream];
        if (previous) {
            if (stream >= timings.size() && previous->duration <= 0 && packet->dts > previous->dts)
                previous->duration = packet->dts - previous->dts;
            if ((rc = write(previous)) < 0)
                return fail("cannot write " + temp, rc);
        }
        previous = std::move(packet);
        if (progress && totalBytes > 0 && count % 256 == 0)
            progress(double(avio_tell(input->pb)) / double(totalBytes));
    }
    // Without the writer's stamps, a last packet the reader gives no duration lasts to the
    // end of its track as the reader estimates it.
    for (PacketPtr& last : held) {
        if (!last)
            continue;
        const size_t index = size_t(last->stream_index);
        const AVStream* st = input->streams[index];
        if (index >= timings.size() && last->duration <= 0 && st->duration > 0 &&
            st->start_time != AV_NOPTS_VALUE) {
            const int64_t end = st->start_time + st->duration;
            last->duration = end > last->pts ? end - last->pts : 0;
        }
        if ((rc = write(last)) < 0)
            return fail("cannot write " + temp, rc);
    }
    rc = av_write_trailer(output.get());
    if (rc < 0)
        return fail("cannot finish " + temp, rc);
    rc = avio_closep(&output->pb);
    if (rc < 0)
        return fail("cannot close " + temp, rc);
    if (!SyncFile(temp))
        return fail("cannot flush " + temp + " to the disk");
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        return fail("cannot replace " + path + " with its standard form");
    if (progress)
        progress(1.0);
    return true;
}

RecordingClaim::RecordingClaim(RecordingClaim&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

RecordingClaim& RecordingClaim::operator=(RecordingClaim&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

RecordingClaim::~RecordingClaim() {
    if (fd_ >= 0)
        close(fd_);  // gives the lock up
}

std::optional<RecordingClaim> RecordingClaim::Take(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return std::nullopt;
    }
    return RecordingClaim(fd);
}

}  // namespace orvane
