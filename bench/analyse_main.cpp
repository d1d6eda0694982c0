// orvane-bench-analyse: what a recording of a benchmark scene holds, as one JSON object.
//
//   orvane-bench-analyse FILE [--code] [--flash X,Y,SIZE --beep HZ] [--tone HZ]...
//
//   --code          count the distinct picture numbers the full-motion scene drew, and how far
//                   each number's first picture is stamped from when the scene drew it
//   --fps N         the scene's frame rate, for those stamps (default 30)
//   --flash, --beep find the sync scene's flashes (square at X,Y of SIZE) and beeps (HZ), pair
//                   them and report the A/V offset at the start and end and the drift
//   --tone HZ       the level of a tone in the sound (sound scene)
//   --quality SCENE the luma PSNR of every picture against what the scene drew (pointer: the
//                   wallpaper, the pointer counting as a difference; motion: the panned
//                   texture below the picture-number band), averaged over the pictures
#include <sys/stat.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/media_probe.h"
#include "bench/scene_texture.h"
#include "bench/sync_meter.h"
#include "tests/support/flash_beep.h"
#include "tests/support/media_file.h"
#include "tests/support/sound_tools.h"

namespace {

using namespace orvane;

// The flash is judged on a small patch at the square's centre.
constexpr int kPatch = 16;
// The full-motion scene's rows above this hold the picture number, not the texture.
constexpr int kMotionBandRows = 64;

// Luma PSNR of decoded pictures against the scene's own: the texture as the pointer scene's
// wallpaper shows it, or panned as the full-motion scene shows picture `number`.
class SceneQuality {
  public:
    SceneQuality(const std::string& scene, int width, int height)
        : motion_(scene == "motion"), width_(width), height_(height) {
        const std::vector<uint32_t> texture = bench::SceneTexture(width, height);
        luma_.resize(texture.size());
        std::transform(texture.begin(), texture.end(), luma_.begin(), bench::StudioLuma);
    }

    void Add(const AVFrame& picture) {
        if (picture.format != AV_PIX_FMT_YUV420P || picture.width < width_ ||
            picture.height < height_)
            return;
        int panX = bench::kWallpaperX, panY = bench::kWallpaperY, firstRow = 0;
        if (motion_) {
            const uint32_t number = bench::ReadPictureCode(picture);
            panX = bench::MotionPanX(number);
            panY = bench::MotionPanY(number);
            firstRow = kMotionBandRows;
        }
        const int stride = width_ + bench::kPanX;
        double squares = 0;
        for (int y = firstRow; y < height_; ++y) {
            const uint8_t* decoded = picture.data[0] + size_t(y) * picture.linesize[0];
            const uint8_t* drawn = &luma_[size_t(y + panY) * stride + panX];
            for (int x = 0; x < width_; ++x) {
                const int d = int(decoded[x]) - int(drawn[x]);
                squares += d * d;
            }
        }
        const double mse = squares / (double(width_) * (height_ - firstRow));
        sum_ += mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
        ++pictures_;
    }

    double MeanPsnr() const { return pictures_ ? sum_ / pictures_ : NAN; }
    size_t Pictures() const { return pictures_; }

  private:
    bool motion_;
    int width_, height_;
    std::vector<uint8_t> luma_;
    double sum_ = 0;
    size_t pictures_ = 0;
};

std::string Number(double v, const char* format = "%.3f") {
    if (!std::isfinite(v))
        return "null";
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        out += c;
    }
    return out + "\"";
}

// The beep onsets, from two passes of the tests' finder half a window apart. The finder
// looks at 5 ms windows and wants a clearly loud window right after quiet ones; a beep that
// starts near the end of a window makes that window only half loud, and the beep is missed.
// The beeps come a whole number of windows apart, so then every beep of the file is missed;
// in the shifted pass the same beeps start mid-window.
std::vector<double> FindBeepsAnyPhase(const test::DecodedSound& sound, double hz) {
    std::vector<double> found = test::FindBeeps(sound, hz);
    const size_t shift = size_t(sound.rate / 400);  // half of the finder's window
    if (sound.rate <= 0 || sound.samples.size() <= shift)
        return found;
    test::DecodedSound shifted;
    shifted.rate = sound.rate;
    shifted.samples.assign(sound.samples.begin() + long(shift), sound.samples.end());
    for (double t : test::FindBeeps(shifted, hz)) {
        const double at = t + double(shift) / sound.rate;
        bool known = false;
        for (double& f : found) {
            if (std::fabs(f - at) < 0.05) {
                f = std::min(f, at);
                known = true;
            }
        }
        if (!known)
            found.push_back(at);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string List(const std::vector<double>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? ", " : "") + Number(values[i], "%.4f");
    return out + "]";
}

int Usage() {
    std::fprintf(stderr,
                 "usage: orvane-bench-analyse FILE [--code [--fps N]] [--flash X,Y,SIZE --beep HZ] "
                 "[--tone HZ]... [--quality pointer|motion]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    std::string path;
    bool code = false;
    double fps = 30;
    int flashX = -1, flashY = -1, flashSize = 0;
    double beepHz = 0;
    std::vector<double> tones;
    std::string qualityScene;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--code") {
            code = true;
        } else if (a == "--fps" && i + 1 < argc) {
            fps = std::atof(argv[++i]);
            if (!(fps > 0))
                return Usage();
        } else if (a == "--flash" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d,%d,%d", &flashX, &flashY, &flashSize) != 3)
                return Usage();
        } else if (a == "--beep" && i + 1 < argc) {
            beepHz = std::atof(argv[++i]);
        } else if (a == "--quality" && i + 1 < argc) {
            qualityScene = argv[++i];
            if (qualityScene != "pointer" && qualityScene != "motion")
                return Usage();
        } else if (a == "--tone" && i + 1 < argc) {
            tones.push_back(std::atof(argv[++i]));
        } else if (!a.empty() && a[0] != '-' && path.empty()) {
            path = a;
        } else {
            return Usage();
        }
    }
    const bool sync = flashSize > 0 && beepHz > 0;
    if (path.empty() || ((flashSize > 0) != (beepHz > 0)))
        return Usage();

    const test::MediaSummary media = test::ReadMediaFile(path);
    if (!media.opened) {
        std::printf("{\"file\": %s, \"error\": %s}\n", Quoted(path).c_str(),
                    Quoted(media.error).c_str());
        return 1;
    }
    struct stat st {};
    stat(path.c_str(), &st);
    double start = INFINITY, end = -INFINITY;
    int64_t videoPackets = 0;
    std::string streams;
    for (const test::StreamSummary& s : media.streams) {
        if (s.packets == 0)
            continue;
        start = std::min(start, s.startSeconds);
        end = std::max(end, s.endSeconds);
        if (s.isVideo)
            videoPackets += s.packets;
        if (!streams.empty())
            streams += ", ";
        streams +=
            "{\"codec\": " + Quoted(s.codec) + ", \"video\": " + (s.isVideo ? "true" : "false") +
            ", \"packets\": " + std::to_string(s.packets) +
            ", \"start\": " + Number(s.startSeconds) + ", \"end\": " + Number(s.endSeconds) + "}";
    }

    std::printf(
        "{\"file\": %s, \"size_bytes\": %lld, \"duration_s\": %s, \"video_pictures\": %lld, "
        "\"streams\": [%s], \"x264\": %s",
        Quoted(path).c_str(), (long long)st.st_size, Number(end - start).c_str(),
        (long long)videoPackets, streams.c_str(), Quoted(bench::ReadX264Settings(path)).c_str());

    if (code || sync || !qualityScene.empty()) {
        std::unique_ptr<SceneQuality> quality;
        std::set<uint32_t> distinct;
        uint32_t first = 0, last = 0;
        // The scene draws number n at n / fps from its start: a picture stamped by when it was
        // captured shows each new number at that time plus a steady delay.
        std::vector<double> stampOffsets;
        size_t pictures = 0;
        std::vector<test::DecodedPicture> patches;
        bench::ForEachPicture(path, [&](const AVFrame& picture, double seconds) {
            if (code) {
                const uint32_t n = bench::ReadPictureCode(picture);
                if (distinct.empty())
                    first = n;
                last = n;
                if (distinct.insert(n).second)
                    stampOffsets.push_back(seconds - n / fps);
            }
            if (!qualityScene.empty()) {
                // The scene covers the whole screen, whose size the recording has.
                if (!quality)
                    quality =
                        std::make_unique<SceneQuality>(qualityScene, picture.width, picture.height);
                quality->Add(picture);
            }
            if (sync) {
                patches.push_back(
                    bench::CropPicture(picture, seconds, flashX + flashSize / 2 - kPatch / 2,
                                       flashY + flashSize / 2 - kPatch / 2, kPatch, kPatch));
            }
            ++pictures;
            return true;
        });
        std::printf(", \"decoded_pictures\": %zu", pictures);
        if (quality) {
            std::printf(", \"quality\": {\"psnr_y_db\": %s, \"pictures\": %zu}",
                        Number(quality->MeanPsnr(), "%.2f").c_str(), quality->Pictures());
        }
        if (code) {
            std::printf(", \"code\": {\"distinct\": %zu, \"first\": %u, \"last\": %u",
                        distinct.size(), first, last);
            if (!stampOffsets.empty()) {
                // Spread of the delays about their median: what jitters or drifts in the stamps.
                // The 99th percentile, since a picture caught while the scene redrew its number
                // band can read as any number.
                std::vector<double>& error = stampOffsets;
                std::nth_element(error.begin(), error.begin() + error.size() / 2, error.end());
                const double median = error[error.size() / 2];
                for (double& e : error)
                    e = std::fabs(e - median) * 1000;
                const auto p99 = error.begin() + ptrdiff_t(0.99 * double(error.size() - 1));
                std::nth_element(error.begin(), p99, error.end());
                std::printf(", \"stamp_error_ms\": {\"p99\": %s}", Number(*p99, "%.1f").c_str());
            }
            std::printf("}");
        }
        if (sync) {
            const std::vector<double> flashes = test::FindFlashes(patches, kPatch / 2, kPatch / 2);
            const bench::TimedSound timed = bench::DecodeTimedSound(path);
            std::vector<double> beeps;
            for (double t : FindBeepsAnyPhase(timed.sound, beepHz)) {
                beeps.push_back(timed.SecondsAt(size_t(std::llround(t * timed.sound.rate))));
            }
            const bench::SyncReport r = bench::MeasureSync(flashes, beeps);
            std::vector<double> offsets;
            for (const bench::SyncPair& p : r.pairs)
                offsets.push_back(p.OffsetMs());
            std::printf(
                ", \"sync\": {\"flashes\": %s, \"beeps\": %s, \"pairs\": %zu, \"offsets_ms\": %s, "
                "\"unpaired_flashes\": %zu, \"unpaired_beeps\": %zu, \"offset_start_ms\": %s, "
                "\"offset_end_ms\": %s, \"offset_median_ms\": %s, \"drift_ms_per_min\": %s, "
                "\"audio_jump_ms\": %s}",
                List(flashes).c_str(), List(beeps).c_str(), r.pairs.size(), List(offsets).c_str(),
                r.unpairedFlashes, r.unpairedBeeps, Number(r.offsetStartMs, "%.2f").c_str(),
                Number(r.offsetEndMs, "%.2f").c_str(), Number(r.offsetMedianMs, "%.2f").c_str(),
                Number(r.driftMsPerMinute, "%.2f").c_str(),
                Number(timed.maxJumpSeconds * 1000, "%.2f").c_str());
        }
    }
    if (!tones.empty()) {
        const test::DecodedSound sound = test::DecodeSound(path);
        std::string levels;
        for (double hz : tones) {
            // The middle of the recording: the edges may hold the recorder's start and stop.
            const double level = test::ToneLevelBetween(sound.samples, sound.rate, hz, 0.5,
                                                        std::max(0.5, sound.Seconds() - 0.5));
            if (!levels.empty())
                levels += ", ";
            levels += "\"" + Number(hz, "%.0f") + "\": " + Number(level, "%.4f");
        }
        std::printf(", \"tones\": {%s}", levels.c_str());
    }
    std::printf("}\n");
    return 0;
}
