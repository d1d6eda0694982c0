/*
 * Drives one V4L2 capture node from opening it to delivering samples. Open hands a checked
 * descriptor to the object, which then answers queries about modes and controls through a retrying
 * ioctl wrapper. StartStreaming maps and queues the driver's buffers before it starts the thread;
 * that thread lends each filled buffer to the sink and queues it again until the stop event is set
 * or the device fails. The buffer list is shared with the thread without a lock, so it changes
 * only before the thread starts and after it has been joined.
 */
#include "platform/v4l2_camera.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/v4l2_records.h"

namespace orvane {

namespace {

// Enough for the driver to fill one buffer while we convert another, without holding more
// than a fraction of a second of pictures.
constexpr uint32_t kBufferCount = 4;
// No driver lists this many sizes, intervals or formats; a broken one cannot keep us looping.
constexpr uint32_t kEnumLimit = 256;

// EBUSY gets its own result, so that a device somebody else is using can be told from one that is
// broken or gone.
int32_t ResultOf(int err) {
    return err == EBUSY ? kCameraCannotCue : CameraErrorResult(err);
}

// The capabilities field describes the whole physical device, while device_caps describes just
// this node. A camera's metadata node can therefore list video capture in the first and lack it in
// the second, so the second wins when the driver fills it in.
bool CapturesByStreaming(const v4l2_capability& cap) {
    const uint32_t caps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

// The length is bounded by the size of the field, so a name that fills it without a terminating
// zero is still read correctly.
std::string CardName(const v4l2_capability& cap) {
    const char* card = reinterpret_cast<const char*>(cap.card);
    return std::string(card, strnlen(card, sizeof cap.card));
}

// O_NONBLOCK makes VIDIOC_DQBUF answer EAGAIN instead of blocking; otherwise the streaming thread
// could hang there and miss the stop event.
int OpenNode(const std::string& node) {
    return open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

// A free function because QueryCard and Open need it before there is an object. It leaves errno as
// the last attempt set it, and callers read it from there.
int RawIoctl(int fd, unsigned long request, void* arg) {
    int rc;
    do {
        rc = ioctl(fd, request, arg);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

}  // namespace

std::optional<std::string> V4l2Camera::QueryCard(const std::string& node) {
    const int fd = OpenNode(node);
    if (fd < 0)
        return std::nullopt;
    v4l2_capability cap{};
    const bool ok = RawIoctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && CapturesByStreaming(cap);
    close(fd);
    if (!ok)
        return std::nullopt;
    return CardName(cap);
}

std::unique_ptr<V4l2Camera> V4l2Camera::Open(const std::string& node, int32_t* result) {
    const int fd = OpenNode(node);
    if (fd < 0) {
        if (result)
            *result = ResultOf(errno);
        return nullptr;
    }
    v4l2_capability cap{};
    // A node of the wrong kind fails without setting errno, so both causes get the general failure
    // result instead of one derived from errno.
    if (RawIoctl(fd, VIDIOC_QUERYCAP, &cap) != 0 || !CapturesByStreaming(cap)) {
        close(fd);
        if (result)
            *result = kCameraFailed;
        return nullptr;
    }
    if (result)
        *result = kCameraOk;
    return std::unique_ptr<V4l2Camera>(new V4l2Camera(fd, CardName(cap)));
}

// Streaming must end before the descriptor closes: the thread polls it, and switching the stream
// off and freeing the buffers are ioctls on it.
V4l2Camera::~V4l2Camera() {
    StopStreaming();
    close(fd_);
}

int V4l2Camera::Ioctl(unsigned long request, void* arg) const {
    return RawIoctl(fd_, request, arg);
}

// Asks the driver again instead of trusting the answer from Open, so a device that has been
// unplugged since then is noticed.
bool V4l2Camera::Probe() {
    v4l2_capability cap{};
    return Ioctl(VIDIOC_QUERYCAP, &cap) == 0 && CapturesByStreaming(cap);
}

// Walks three nested lists: pixel formats, the sizes of each, and the intervals of each size. One
// format with two sizes at two rates each gives four entries. A format for which no usable size is
// reported adds none.
int32_t V4l2Camera::Capabilities(std::vector<CameraFormat>* formats) {
    formats->clear();
    for (uint32_t f = 0; f < kEnumLimit; ++f) {
        v4l2_fmtdesc desc{};
        desc.index = f;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(VIDIOC_ENUM_FMT, &desc) != 0) {
            // EINVAL is how V4L2 marks the end of a list, so at index 0 it means an empty list and
            // not an error. A failure at a later index ends the list and keeps what was found.
            if (f == 0 && errno != EINVAL)
                return ResultOf(errno);
            break;
        }
        std::vector<v4l2_frmsizeenum> sizeRecords;
        for (uint32_t s = 0; s < kEnumLimit; ++s) {
            v4l2_frmsizeenum size{};
            size.index = s;
            size.pixel_format = desc.pixelformat;
            if (Ioctl(VIDIOC_ENUM_FRAMESIZES, &size) != 0)
                break;
            sizeRecords.push_back(size);
            // A stepwise or continuous range is described completely by its first record; there is
            // no second one to ask for.
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
        }
        for (const CameraFrameSize& size : FrameSizesFromV4l2(sizeRecords)) {
            std::vector<v4l2_frmivalenum> intervalRecords;
            for (uint32_t i = 0; i < kEnumLimit; ++i) {
                v4l2_frmivalenum interval{};
                interval.index = i;
                interval.pixel_format = desc.pixelformat;
                interval.width = uint32_t(size.width);
                interval.height = uint32_t(size.height);
                if (Ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0)
                    break;
                intervalRecords.push_back(interval);
                if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE)
                    break;
            }
            const std::vector<CameraFrameInterval> intervals =
                FrameIntervalsFromV4l2(intervalRecords);
            if (intervals.empty()) {
                // A driver that names no rate still captures at this size, at its own pace.
                formats->push_back(
                    CameraFormat::Make(desc.pixelformat, size.width, size.height, 0, 0));
            }
            for (const CameraFrameInterval& i : intervals) {
                formats->push_back(
                    CameraFormat::Make(desc.pixelformat, size.width, size.height, i.num, i.den));
            }
        }
    }
    return kCameraOk;
}

// Sets the size and pixel format first and the rate second, because setting a format may reset the
// driver's frame interval.
int32_t V4l2Camera::SetFormat(const CameraFormat& format) {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = uint32_t(format.width);
    f.fmt.pix.height = uint32_t(format.height);
    f.fmt.pix.pixelformat = format.fourcc;
    f.fmt.pix.field = V4L2_FIELD_ANY;
    if (Ioctl(VIDIOC_S_FMT, &f) != 0)
        return ResultOf(errno);
    // Drivers adjust what they cannot do; an adjusted mode is not the one asked for.
    if (f.fmt.pix.pixelformat != format.fourcc || int(f.fmt.pix.width) != format.width ||
        int(f.fmt.pix.height) != format.height) {
        return kCameraFailed;
    }
    // Capabilities lists a size without known rates with the interval 0/0; such a mode leaves the
    // pace to the driver.
    if (format.intervalNum == 0 || format.intervalDen == 0)
        return kCameraOk;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(VIDIOC_G_PARM, &parm) != 0 ||
        !(parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
        return kCameraOk;  // the rate is not ours to choose
    }
    parm.parm.capture.timeperframe.numerator = format.intervalNum;
    parm.parm.capture.timeperframe.denominator = format.intervalDen;
    if (Ioctl(VIDIOC_S_PARM, &parm) != 0)
        return ResultOf(errno);
    return kCameraOk;
}

// The interval stays 0/0 when the driver does not report a settable one, which matches how
// Capabilities lists such modes.
int32_t V4l2Camera::CurrentFormat(CameraFormat* format) {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(VIDIOC_G_FMT, &f) != 0)
        return ResultOf(errno);
    uint32_t num = 0, den = 0;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(VIDIOC_G_PARM, &parm) == 0 &&
        (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
        num = parm.parm.capture.timeperframe.numerator;
        den = parm.parm.capture.timeperframe.denominator;
    }
    *format = CameraFormat::Make(f.fmt.pix.pixelformat, int(f.fmt.pix.width), int(f.fmt.pix.height),
                                 num, den);
    format->bytesPerLine = int(f.fmt.pix.bytesperline);
    return kCameraOk;
}

// The sink is kept by pointer and called from the streaming thread, so it must stay alive until
// StopStreaming returns. Each failure after the buffer request goes through the fail helper, which
// undoes the mappings made so far.
int32_t V4l2Camera::StartStreaming(CameraSampleSink& sink) {
    if (thread_.Started())
        return kCameraFailed;
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(VIDIOC_REQBUFS, &request) != 0)
        return ResultOf(errno);
    // The result is passed as an argument and so worked out from errno before ReleaseBuffers runs,
    // whose own calls may overwrite errno.
    auto fail = [this](int32_t result) {
        ReleaseBuffers();
        return result;
    };
    // The driver may grant a different count than requested. With a single buffer it would have
    // nothing to fill while the sink reads.
    if (request.count < 2)
        return fail(kCameraFailed);
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Ioctl(VIDIOC_QUERYBUF, &buffer) != 0)
            return fail(ResultOf(errno));
        void* start =
            mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
        if (start == MAP_FAILED)
            return fail(ResultOf(errno));
        // Recorded before queuing, so that a failed VIDIOC_QBUF still gets this mapping released.
        // The position in the list equals the driver's buffer index, which the streaming loop
        // relies on.
        buffers_.push_back({start, buffer.length});
        if (Ioctl(VIDIOC_QBUF, &buffer) != 0)
            return fail(ResultOf(errno));
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(VIDIOC_STREAMON, &type) != 0)
        return fail(ResultOf(errno));
    stop_ = Event::Create(Event::Reset::Manual);
    if (!stop_ || !thread_.Start([this, s = &sink] { RunStreaming(s); })) {
        Ioctl(VIDIOC_STREAMOFF, &type);
        return fail(kCameraFailed);
    }
    return kCameraOk;
}

// The sink hears of a lost stream on this thread, and only when the loop ended by itself; a
// requested stop stays silent.
void V4l2Camera::RunStreaming(CameraSampleSink* sink) {
    if (!StreamUntilStopped(sink))
        sink->OnStreamLost();
}

// False when the stream ended by itself: an unplugged device answers the poll with an error
// and its ioctls with ENODEV (EIO, EPIPE for a stream the driver gave up on); none of them
// recovers without opening the device afresh.
bool V4l2Camera::StreamUntilStopped(CameraSampleSink* sink) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_->Fd(), POLLIN, 0}};
    for (;;) {
        if (ppoll(fds, 2, nullptr, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // The stop event is checked before the camera, so a steady flow of pictures cannot put off
        // the end.
        if (fds[1].revents)
            return true;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
        if (!(fds[0].revents & POLLIN))
            continue;
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (Ioctl(VIDIOC_DQBUF, &buffer) != 0) {
            if (errno == EAGAIN)
                continue;
            return false;
        }
        // A buffer the driver marks as damaged is handed back unseen.
        if (!(buffer.flags & V4L2_BUF_FLAG_ERROR) && buffer.index < buffers_.size() &&
            buffer.bytesused > 0 && buffer.bytesused <= buffers_[buffer.index].length) {
            // The sink reads straight from the mapped memory. The data is valid only during this
            // call, as the driver may overwrite the buffer once it is queued again.
            sink->OnSample(static_cast<const uint8_t*>(buffers_[buffer.index].start),
                           buffer.bytesused);
        }
        // Skipped buffers are queued again too; otherwise each damaged one would shrink the
        // driver's supply until capture stalled.
        if (Ioctl(VIDIOC_QBUF, &buffer) != 0)
            return false;
    }
}

// Does nothing when no thread was started, so the destructor can call it regardless. The join
// comes before the unmapping and before the event is dropped, because until then the thread may be
// reading a buffer or polling the event.
void V4l2Camera::StopStreaming() {
    if (!thread_.Started())
        return;
    stop_->Set();
    thread_.Join();
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Ioctl(VIDIOC_STREAMOFF, &type);
    ReleaseBuffers();
    stop_.reset();
}

// Unmaps first, since a driver may refuse to free buffers that are still mapped; a request for
// zero buffers then frees them.
void V4l2Camera::ReleaseBuffers() {
    for (const MappedBuffer& b : buffers_)
        munmap(b.start, b.length);
    buffers_.clear();
    v4l2_requestbuffers request{};
    request.count = 0;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    Ioctl(VIDIOC_REQBUFS, &request);
}

// Walks the controls with V4L2_CTRL_FLAG_NEXT_CTRL, which asks for the next control above the
// given id, so gaps between ids need no probing.
std::vector<CameraControl> V4l2Camera::Controls() {
    std::vector<CameraControl> controls;
    v4l2_queryctrl query{};
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    for (uint32_t n = 0; n < kEnumLimit && Ioctl(VIDIOC_QUERYCTRL, &query) == 0; ++n) {
        std::optional<CameraControl> control = ControlFromV4l2(query);
        if (control) {
            if (control->type != CameraControl::Type::Button &&
                !(query.flags & V4L2_CTRL_FLAG_WRITE_ONLY)) {
                // A failed read leaves the value untouched, so the control then shows its default.
                GetControl(control->id, &control->value);
            }
            if (control->type == CameraControl::Type::Menu) {
                for (int32_t i = query.minimum;
                     i <= query.maximum && i - query.minimum < int32_t(kEnumLimit); ++i) {
                    v4l2_querymenu item{};
                    item.id = query.id;
                    item.index = uint32_t(i);
                    // Menus may have holes. With a range of 0 to 3 where the driver refuses 2, the
                    // entries are 0, 1 and 3, each keeping its own index as the value to set.
                    if (Ioctl(VIDIOC_QUERYMENU, &item) != 0)
                        continue;
                    std::string text;
                    if (query.type == V4L2_CTRL_TYPE_INTEGER_MENU) {
                        text = std::to_string(item.value);
                    } else {
                        const char* name = reinterpret_cast<const char*>(item.name);
                        text.assign(name, strnlen(name, sizeof item.name));
                    }
                    control->menu.push_back({i, std::move(text)});
                }
            }
            controls.push_back(std::move(*control));
        }
        // The driver has replaced the id with that of the control it found; without the flag the
        // next query would return the same control again.
        query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return controls;
}

bool V4l2Camera::SetControl(uint32_t id, int32_t value) {
    v4l2_control control{};
    control.id = id;
    control.value = value;
    return Ioctl(VIDIOC_S_CTRL, &control) == 0;
}

// Writes to value only on success; Controls depends on that to keep the default.
bool V4l2Camera::GetControl(uint32_t id, int32_t* value) {
    v4l2_control control{};
    control.id = id;
    if (Ioctl(VIDIOC_G_CTRL, &control) != 0)
        return false;
    *value = control.value;
    return true;
}

}  // namespace orvane
