/*
 * Decodes the same kind of packets with decoders other than libavcodec's, to see whether they
 * agree on the pictures, and saves a picture as PNG for viewing. openh264 runs inside the process,
 * packet by packet; GStreamer and ffmpeg run as child processes that exchange raw files with the
 * test. Failures to decode are told through `error`, which must not be null, while the pictures
 * obtained so far are returned.
 */
#include "tests/support/h264_other_decoders.h"

#include <wels/codec_api.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/support/child_process.h"

namespace orvane::test {

// Decoding goes on after a bad packet, and only the first bad state is kept. `error` must be empty
// on entry for that state to be recorded.
std::vector<TestPicture> DecodeWithOpenh264(const std::vector<std::vector<uint8_t>>& packets,
                                            std::string* error) {
    std::vector<TestPicture> out;
    ISVCDecoder* decoder = nullptr;
    if (WelsCreateDecoder(&decoder) != 0 || !decoder) {
        *error = "no openh264 decoder";
        return out;
    }
    SDecodingParam param{};
    param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
    param.eEcActiveIdc = ERROR_CON_DISABLE;  // a picture it cannot decode must show as one
    if (decoder->Initialize(&param) != 0) {
        *error = "openh264 refused its parameters";
        WelsDestroyDecoder(decoder);
        return out;
    }
    // openh264 holds pictures to put them in display order (picture order counts of type 0):
    // after the last packet, what it still holds is flushed out, one picture a call.
    int remaining = 0;
    // With 3 packets, calls 0 to 2 decode and later ones flush while `remaining` is above zero.
    for (size_t i = 0; i < packets.size() || remaining > 0; ++i) {
        unsigned char* planes[3] = {};
        SBufferInfo info{};
        DECODING_STATE state;
        if (i < packets.size()) {
            state = decoder->DecodeFrameNoDelay(packets[i].data(), int(packets[i].size()), planes,
                                                &info);
        } else {
            state = decoder->FlushFrame(planes, &info);
        }
        decoder->GetOption(DECODER_OPTION_NUM_OF_FRAMES_REMAINING_IN_BUFFER, &remaining);
        // Up to 16 flushed pictures are kept, as many as H.264 lets a decoder hold; the next flush
        // ends the loop.
        if (i >= packets.size() + 16)
            break;  // a decoder that never empties
        if (state != dsErrorFree && error->empty())
            *error = "packet " + std::to_string(i) + ": state " + std::to_string(int(state));
        // No picture came out of this call, which is normal while the decoder is reordering.
        if (info.iBufferStatus != 1)
            continue;
        // The planes are the decoder's own memory, which a later call may reuse, so the picture is
        // copied now. Both chroma planes share the second stride.
        const SSysMEMBuffer& b = info.UsrData.sSystemBuffer;
        TestPicture pic(b.iWidth, b.iHeight);
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < (p ? (b.iHeight + 1) / 2 : b.iHeight); ++y)
                std::copy_n(planes[p] + y * b.iStride[p ? 1 : 0], pic.Stride(p),
                            &pic.plane[p][size_t(y) * size_t(pic.Stride(p))]);
        out.push_back(std::move(pic));
    }
    decoder->Uninitialize();
    WelsDestroyDecoder(decoder);
    return out;
}

// `decoder` is passed as one argument, so it must be a bare element name without properties. Both
// files are left in `folder`.
std::vector<TestPicture> DecodeWithGStreamer(const std::vector<std::vector<uint8_t>>& packets,
                                             const std::string& decoder, int width, int height,
                                             const std::string& folder, std::string* error) {
    std::vector<TestPicture> out;
    const std::string in = folder + "/stream.h264", raw = folder + "/decoded.yuv";
    {
        // The inner scope closes the file, so all its bytes are written before the child process
        // reads it.
        std::ofstream f(in, std::ios::binary);
        for (const auto& p : packets)
            f.write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
    }
    ChildProcess gst({Which("gst-launch-1.0"), "-q", "filesrc", "location=" + in, "!", "h264parse",
                      "!", decoder, "!", "video/x-raw,format=I420", "!", "filesink",
                      "location=" + raw});
    const int rc = gst.Wait();
    if (rc != 0) {
        *error = "gst-launch-1.0 exited with " + std::to_string(rc) + ": " + gst.Stderr();
        return out;
    }
    std::ifstream f(raw, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(f), {}};
    TestPicture shape(width, height);
    // The raw file has no headers and is cut by size alone: 1920x1080 takes 2073600 + 2 * 518400 =
    // 3110400 bytes. The given size must therefore match the decoder's output, with no padding
    // between rows. An incomplete picture at the end is dropped.
    const size_t size = shape.plane[0].size() + shape.plane[1].size() * 2;
    for (size_t at = 0; at + size <= bytes.size(); at += size) {
        TestPicture pic(width, height);
        size_t from = at;
        for (auto& plane : pic.plane) {
            std::copy_n(&bytes[from], plane.size(), reinterpret_cast<char*>(plane.data()));
            from += plane.size();
        }
        out.push_back(std::move(pic));
    }
    return out;
}

// `scale` enlarges by whole pixels: nearest-neighbour scaling at 4 turns each pixel into a sharp
// 4x4 square. An existing file at `path` is overwritten.
bool SavePng(const TestPicture& picture, const std::string& path, int scale) {
    const std::string raw = path + ".yuv";
    {
        std::ofstream f(raw, std::ios::binary);
        for (const auto& plane : picture.plane)
            f.write(reinterpret_cast<const char*>(plane.data()), std::streamsize(plane.size()));
    }
    const std::string size = std::to_string(picture.width) + "x" + std::to_string(picture.height);
    ChildProcess ffmpeg(
        {Which("ffmpeg"), "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size,
         "-i", raw, "-vf",
         "scale=iw*" + std::to_string(scale) + ":ih*" + std::to_string(scale) + ":flags=neighbor",
         path});
    const bool ok = ffmpeg.Wait() == 0;
    // Removed only after the wait, since ffmpeg reads it while running, and removed on failure
    // too.
    std::remove(raw.c_str());
    return ok;
}

}  // namespace orvane::test
