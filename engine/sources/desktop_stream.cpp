#include "engine/sources/desktop_stream.h"

#include <cerrno>
#include <cstdlib>

#include "engine/capture.h"
#include "engine/encoding/constant_rate_encoder.h"
#include "platform/log.h"

namespace orvane {

int DesktopFrameRate(const char* text) {
    if (!text || !*text)
        return 24;
    // strtol leaves errno alone on success, so an old error would turn a good value into 24.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The number must reach the end of the text: "30fps" stops at 'f' and gives 24.
    if (errno || *end != '\0' || value < 1 || value > 60)
        return 24;
    return int(value);
}

namespace {

// Fillers need a stream whose headers we can follow; another encoder's stream keeps the
// variable rate, and the log says so. In x264's stream, small changes are pictures of our own.
void UseConstantFrameRate(PictureEncoderSet& encoder) {
    std::string why;
    if (std::unique_ptr<PictureEncoder> wrapped = WithConstantFrameRate(
            encoder.encoder, encoder.context.get(), &why, kMostOwnPictureBlocks)) {
        encoder.encoder = std::move(wrapped);
        Log(LogLevel::Info, "screen: constant frame rate, unchanged periods filled");
        return;
    }
    Log(LogLevel::Warning, "screen: %s encoder, variable frame rate: %s",
        encoder.context->codec ? encoder.context->codec->name : "this", why.c_str());
}

}  // namespace

bool AddDesktopVideoStream(CCapture& job, const DesktopVideoOptions& options, std::string* error,
                           CDisplay** displayOut) {
    auto fail = [&](std::string message) {
        Log(LogLevel::Error, "screen: %s", message.c_str());
        if (error)
            *error = std::move(message);
        return false;
    };
    auto display = std::make_unique<CDisplay>();
    std::string why;
    display->SetMonitor(options.monitor, options.followMonitor);
    display->SetRegionStored(options.regionStored);
    if (!display->Init(options.recordMouse, options.region, options.method, &why))
        return fail(why);

    // Pictures of our own, which come with the constant frame rate, follow x264's pictures in
    // the stream: x264 gives each out at once, so that ours are not held back with its.
    PictureEncoderSet encoder = OpenPictureEncoder(
        job.FormatContext()->oformat, options.qp, &options.bitrates, options.fps, display->Width(),
        display->Height(), &why,
        options.constantFrameRate ? EncoderDelay::None : EncoderDelay::Pipelined);
    if (!encoder)
        return fail(why);
    if (options.constantFrameRate)
        UseConstantFrameRate(encoder);
    if (!display->PrepareEncoder(encoder.context.get(), std::move(encoder.encoder)))
        return fail("out of memory for the encoder's pictures");

    CDisplay* raw = display.get();
    if (!job.AddStream(std::move(encoder.context), std::move(display), kVideoTimeBase)) {
        return fail(job.LastError());
    }
    if (displayOut)
        *displayOut = raw;
    return true;
}

}  // namespace orvane
