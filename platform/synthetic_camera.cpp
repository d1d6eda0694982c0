/*
 * Plays a camera in software: a worker thread paints a numbered picture for each time slot and
 * hands it to the caller's sink as YUYV bytes or a JPEG. StartStreaming claims the node in a
 * process-wide table, opens an encoder if the mode needs one and starts Run; StopStreaming joins
 * the thread and undoes the rest, also after a failed start. Objects on one node share the tables
 * under gNodesLock, and each keeps the unplug count it was opened at, which later tells it that
 * its device is gone.
 */
#include "platform/synthetic_camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/clock.h"
#include "platform/synthetic_picture.h"

namespace orvane {

namespace {

constexpr int32_t kControlMinimum = 0;
constexpr int32_t kControlMaximum = 255;
constexpr int32_t kControlDefault = 128;
// JPEG quantiser: sharp enough that the number code survives untouched.
constexpr int kJpegQuantiser = 3;
constexpr int kLambdaPerQuantiser = 118;  // FFmpeg's FF_QP2LAMBDA

// The nodes' state, across every SyntheticCamera of the process: which object streams each
// node, which nodes are unplugged and how often each was unplugged (an object opened before
// an unplug stays gone after the node is plugged in again).
std::mutex gNodesLock;
std::map<std::string, const SyntheticCamera*> gStreamingNodes;
std::set<std::string> gUnpluggedNodes;
std::map<std::string, uint64_t> gUnplugCounts;

bool NodeBusy(const std::string& node) {
    std::lock_guard<std::mutex> lock(gNodesLock);
    return gStreamingNodes.count(node) != 0;
}

// The emplace tests and claims in one step under the lock, so of two objects starting at once on a
// node just one gets it.
bool ClaimNode(const std::string& node, const SyntheticCamera* camera) {
    std::lock_guard<std::mutex> lock(gNodesLock);
    return gStreamingNodes.emplace(node, camera).second;
}

// An unplug already dropped the claim of the objects it left behind; the node may be
// streaming for a newer one meanwhile.
void ReleaseNode(const std::string& node, const SyntheticCamera* camera) {
    std::lock_guard<std::mutex> lock(gNodesLock);
    const auto it = gStreamingNodes.find(node);
    // Say A streams, the node is unplugged and plugged in again, and B claims it: when A stops,
    // the entry names B and has to stay.
    if (it != gStreamingNodes.end() && it->second == camera)
        gStreamingNodes.erase(it);
}

uint64_t UnplugCount(const std::string& node) {
    std::lock_guard<std::mutex> lock(gNodesLock);
    const auto it = gUnplugCounts.find(node);
    return it == gUnplugCounts.end() ? 0 : it->second;
}

bool PluggedInSet(const std::string& node) {
    std::lock_guard<std::mutex> lock(gNodesLock);
    return gUnpluggedNodes.count(node) == 0;
}

// Takes the plugging of `node` from the file the environment names, if it names one.
void FollowUnplugFile(const std::string& node) {
    const char* file = std::getenv(kSyntheticCameraUnpluggedVariable);
    if (file == nullptr || *file == '\0')
        return;
    // A file that cannot be opened yields no lines, so the node counts as plugged in. A line has
    // to equal the node exactly, spaces included.
    std::ifstream in(file);
    bool listed = false;
    for (std::string line; !listed && std::getline(in, line);)
        listed = line == node;
    // Equal means that file and set disagree: listed but still plugged in, or unlisted but
    // unplugged. Both calls take gNodesLock themselves, so the caller must not hold it.
    if (listed == PluggedInSet(node))
        SetSyntheticCameraPlugged(node, !listed);
}

// The node is unplugged, or was unplugged since the object opened at `plugging` opened it.
bool NodeGone(const std::string& node, uint64_t plugging) {
    FollowUnplugFile(node);
    std::lock_guard<std::mutex> lock(gNodesLock);
    const auto it = gUnplugCounts.find(node);
    // An object opened at count 0 sees the count become 1 at the unplug. Plugging in clears the
    // set but not the count, so that object stays gone, while one opened afterwards starts from 1.
    return gUnpluggedNodes.count(node) != 0 ||
           (it == gUnplugCounts.end() ? 0 : it->second) != plugging;
}

constexpr int32_t kDeviceGone = CameraErrorResult(ENODEV);

void NoteOpening(const std::string& node) {
    const char* file = std::getenv(kSyntheticCameraOpensVariable);
    if (file == nullptr || *file == '\0')
        return;
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string line = node + "\n";
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
    close(fd);
}

// Two pixels share four bytes, and an odd last pixel takes a whole group: width 640 gives 1280
// bytes, width 5 gives 12.
int YuyvStride(int width) {
    return (width + 1) / 2 * 4;
}

}  // namespace

void SyntheticCamera::CodecDeleter::operator()(AVCodecContext* context) const {
    avcodec_free_context(&context);
}

void SetSyntheticCameraPlugged(const std::string& node, bool plugged) {
    std::lock_guard<std::mutex> lock(gNodesLock);
    if (plugged) {
        gUnpluggedNodes.erase(node);
    } else if (gUnpluggedNodes.insert(node).second) {
        // Counts only the call that really unplugs; a repeated one changes nothing. Dropping the
        // claim lets a newly opened object stream once the node is back, even if the old thread
        // has yet to notice.
        ++gUnplugCounts[node];
        gStreamingNodes.erase(node);
    }
}

bool SyntheticCameraPlugged(const std::string& node) {
    FollowUnplugFile(node);
    return PluggedInSet(node);
}

// The count is looked up through node_ because the parameter has been moved from by then; this
// relies on node_ being declared before plugging_.
SyntheticCamera::SyntheticCamera(SyntheticCameraConfig config, std::string node)
    : config_(std::move(config)), node_(std::move(node)), plugging_(UnplugCount(node_)) {
    if (!config_.formats.empty())
        current_ = config_.formats.front();
    NoteOpening(node_);
}

SyntheticCamera::~SyntheticCamera() {
    StopStreaming();
}

bool SyntheticCamera::Gone() const {
    return NodeGone(node_, plugging_);
}

int32_t SyntheticCamera::Capabilities(std::vector<CameraFormat>* formats) {
    if (Gone())
        return kDeviceGone;
    *formats = config_.formats;
    return kCameraOk;
}

int32_t SyntheticCamera::SetFormat(const CameraFormat& format) {
    if (Gone())
        return kDeviceGone;
    if (NodeBusy(node_))
        return kCameraCannotCue;
    for (const CameraFormat& f : config_.formats) {
        if (f.fourcc == format.fourcc && f.width == format.width && f.height == format.height &&
            f.interval100ns == format.interval100ns) {
            current_ = f;
            return kCameraOk;
        }
    }
    return kCameraFailed;
}

int32_t SyntheticCamera::CurrentFormat(CameraFormat* format) {
    if (Gone())
        return kDeviceGone;
    if (config_.formats.empty())
        return kCameraFailed;
    *format = current_;
    // Run sizes its YUYV buffer from this value, which is why StartStreaming takes its format from
    // this call and not from current_.
    format->bytesPerLine = current_.fourcc == kFourCcYuyv ? YuyvStride(current_.width) : 0;
    return kCameraOk;
}

bool SyntheticCamera::OpenJpegEncoder(const CameraFormat& format) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return false;
    jpegEncoder_.reset(avcodec_alloc_context3(codec));
    if (!jpegEncoder_)
        return false;
    AVCodecContext* c = jpegEncoder_.get();
    c->width = format.width;
    c->height = format.height;
    c->pix_fmt = AV_PIX_FMT_YUVJ422P;
    c->time_base = AVRational{1, 30};
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // With the QSCALE flag this fixes the quantiser instead of a bit rate: 3 * 118 = 354 in
    // FFmpeg's lambda units.
    c->global_quality = kJpegQuantiser * kLambdaPerQuantiser;
    if (avcodec_open2(c, codec, nullptr) < 0) {
        jpegEncoder_.reset();
        return false;
    }
    return true;
}

int32_t SyntheticCamera::StartStreaming(CameraSampleSink& sink) {
    if (thread_.Started())
        return kCameraFailed;
    if (Gone())
        return kDeviceGone;
    CameraFormat format;
    if (CurrentFormat(&format) != kCameraOk)
        return kCameraFailed;
    if (format.fourcc != kFourCcYuyv && format.fourcc != kFourCcMjpg)
        return kCameraFailed;
    if (!ClaimNode(node_, this))
        return kCameraCannotCue;
    // Set before the steps that can fail, so that StopStreaming gives the node back on their error
    // paths.
    holdsNode_ = true;
    if (format.fourcc == kFourCcMjpg && !OpenJpegEncoder(format)) {
        StopStreaming();
        return kCameraFailed;
    }
    delivered_.store(0, std::memory_order_relaxed);
    stop_ = Event::Create(Event::Reset::Manual);
    // The thread keeps the sink's address, so the sink has to live until StopStreaming returns;
    // the format is a copy.
    if (!stop_ || !thread_.Start([this, s = &sink, format] { Run(s, format); })) {
        StopStreaming();
        return kCameraFailed;
    }
    return kCameraOk;
}

// Run uses the event and the encoder, so both are freed only after the join, and the node is
// released last, when this object no longer streams from it. Without a stream there is nothing to
// undo.
void SyntheticCamera::StopStreaming() {
    if (thread_.Started()) {
        stop_->Set();
        thread_.Join();
    }
    stop_.reset();
    jpegEncoder_.reset();
    if (holdsNode_) {
        ReleaseNode(node_, this);
        holdsNode_ = false;
    }
}

void SyntheticCamera::Run(CameraSampleSink* sink, CameraFormat format) {
    const Clock& clock = SystemClock();
    const int64_t frequency = clock.Frequency();
    // Seconds per picture as a fraction; a mode without a rate runs at 30.
    const int64_t num = format.intervalNum ? format.intervalNum : 1;
    const int64_t den = format.intervalDen ? format.intervalDen : 30;
    const int64_t start = clock.Now();
    // Each slot is computed from the start, so rounding does not add up: at 1,000,000,000 ticks a
    // second and 30 pictures, slot 1 is at 33,333,333 and slot 3 at exactly 100,000,000. The
    // 128-bit product keeps long runs from overflowing.
    auto slotTicks = [&](int64_t n) { return int64_t(__int128(n) * frequency * num / den); };

    SyntheticPicture picture(format.width, format.height);
    std::vector<uint8_t> yuyv;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    if (jpegEncoder_) {
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!frame || !packet) {
            av_frame_free(&frame);
            av_packet_free(&packet);
            return;
        }
        frame->format = jpegEncoder_->pix_fmt;
        frame->width = format.width;
        frame->height = format.height;
    } else {
        yuyv.resize(size_t(format.bytesPerLine) * format.height);
    }

    int64_t n = 0;  // the picture due next; its number is drawn into it
    for (;;) {
        const int64_t wait = start + slotTicks(n) - clock.Now();
        // The timeout is in units of 100 ns: 250 ticks of 1 ns give 2 + 1 = 3. Without the 1, a
        // remainder below one unit would become zero and the loop would spin. A late picture still
        // polls stop_, with a zero timeout.
        if (WaitOne(*stop_, wait > 0 ? wait * 10'000'000 / frequency + 1 : 0))
            break;
        if (wait > 0)
            continue;
        if (Gone()) {
            sink->OnStreamLost();
            break;
        }
        if (delivering_.load(std::memory_order_relaxed)) {
            picture.Paint(n, brightness_.load(std::memory_order_relaxed));
            if (!jpegEncoder_) {
                picture.PackYuyv(yuyv.data(), format.bytesPerLine);
                // The next picture is packed into the same buffer, so the sink can rely on these
                // bytes only during the call.
                sink->OnSample(yuyv.data(), yuyv.size());
                delivered_.fetch_add(1, std::memory_order_relaxed);
            } else if (av_frame_get_buffer(frame, 0) >= 0) {
                picture.CopyFullRange(frame->data[0], frame->linesize[0], frame->data[1],
                                      frame->linesize[1], frame->data[2], frame->linesize[2]);
                frame->pts = n;
                frame->quality = jpegEncoder_->global_quality;
                if (avcodec_send_frame(jpegEncoder_.get(), frame) >= 0 &&
                    avcodec_receive_packet(jpegEncoder_.get(), packet) >= 0) {
                    sink->OnSample(packet->data, size_t(packet->size));
                    delivered_.fetch_add(1, std::memory_order_relaxed);
                    av_packet_unref(packet);
                }
                // Unref drops the pixel buffer and clears the fields, and av_frame_get_buffer
                // needs the format and size again for the next picture.
                av_frame_unref(frame);
                frame->format = jpegEncoder_->pix_fmt;
                frame->width = format.width;
                frame->height = format.height;
            }
        }
        // A camera that falls behind drops the pictures it missed rather than rushing them.
        const int64_t now = (clock.Now() - start) * den / (frequency * num);
        // At 30 a second, picture 4 finishing 0.25 s after the start gives now = 7, so 5 and 6 are
        // skipped. When it finishes in time, n + 1 keeps its number from being sent twice.
        n = std::max(n + 1, now);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
}

// The values are atomic because Run reads the brightness on its own thread while callers set it; a
// change shows from the next painted picture.
std::atomic<int32_t>* SyntheticCamera::ControlValue(uint32_t id) {
    if (id == V4L2_CID_BRIGHTNESS)
        return &brightness_;
    if (id == V4L2_CID_CONTRAST)
        return &contrast_;
    return nullptr;
}

std::vector<CameraControl> SyntheticCamera::Controls() {
    std::vector<CameraControl> controls;
    if (Gone())
        return controls;
    const std::pair<uint32_t, const char*> known[] = {{V4L2_CID_BRIGHTNESS, "Brightness"},
                                                      {V4L2_CID_CONTRAST, "Contrast"}};
    for (const auto& [id, name] : known) {
        CameraControl c;
        c.id = id;
        c.name = name;
        c.minimum = kControlMinimum;
        c.maximum = kControlMaximum;
        c.defaultValue = kControlDefault;
        // Not checked for null: each id in the table above has to have a case in ControlValue.
        c.value = ControlValue(id)->load(std::memory_order_relaxed);
        controls.push_back(std::move(c));
    }
    return controls;
}

bool SyntheticCamera::SetControl(uint32_t id, int32_t value) {
    std::atomic<int32_t>* slot = ControlValue(id);
    if (!slot || Gone())
        return false;
    // As the V4L2 control framework does: out-of-range values are clamped, not refused.
    slot->store(std::clamp(value, kControlMinimum, kControlMaximum), std::memory_order_relaxed);
    return true;
}

bool SyntheticCamera::GetControl(uint32_t id, int32_t* value) {
    std::atomic<int32_t>* slot = ControlValue(id);
    if (!slot || Gone())
        return false;
    *value = slot->load(std::memory_order_relaxed);
    return true;
}

}  // namespace orvane
