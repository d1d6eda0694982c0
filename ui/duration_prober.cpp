#include "ui/duration_prober.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
}

namespace orvane {

int64_t ProbeDurationUs(const QString& path) {
    // The header alone: reading packets to find the streams would cost far more and add
    // nothing to the duration an MP4 or M4A states.
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return -1;
    const int64_t duration = context->duration;
    avformat_close_input(&context);
    return duration == AV_NOPTS_VALUE || duration < 0 ? -1 : duration;
}

DurationProber::DurationProber(Done done) : done_(std::move(done)) {
    thread_ = std::thread([this] { Run(); });
}

DurationProber::~DurationProber() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        queue_.clear();
        queued_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void DurationProber::Request(const QString& path) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!queued_.insert(path).second)
            return;
        queue_.push_back(path);
    }
    wake_.notify_one();
}

void DurationProber::Forget() {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.clear();
    queued_.clear();
}

void DurationProber::Run() {
    for (;;) {
        QString path;
        {
            std::unique_lock<std::mutex> hold(lock_);
            wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            path = queue_.front();
            queue_.pop_front();
            // A change that comes while this file is being read asks for it again.
            queued_.erase(path);
        }
        const int64_t duration = ProbeDurationUs(path);
        done_(path, duration);
    }
}

}  // namespace orvane
