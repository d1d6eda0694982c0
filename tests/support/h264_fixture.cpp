/*
 * Makes synthetic pictures, encodes them with x264, turns the key picture into the start of a
 * stream that more pictures can be appended to, decodes packets back and scores the result. The
 * usual path is Desktop, EncodeWithX264, StartOwnStream on the first packet, then
 * DecodeWithLibavcodec and SamePicture or LumaPsnr. Pictures are tightly packed 4:2:0 planes,
 * while libavcodec's frames may pad their rows, so copies between the two go row by row.
 */
#include "tests/support/h264_fixture.h"

#include <algorithm>
#include <cmath>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace orvane::test {

TestPicture::TestPicture(int w, int h) : width(w), height(h) {
    // Starts black: luma 0 with neutral chroma 128. Chroma sizes round up, so a 5x3 picture has
    // 3x2 chroma samples.
    plane[0].assign(size_t(w) * size_t(h), 0);
    const size_t chroma = size_t((w + 1) / 2) * size_t((h + 1) / 2);
    plane[1].assign(chroma, 128);
    plane[2].assign(chroma, 128);
}

// The view only borrows the planes; the picture must outlive it and keep its vectors unresized.
h264::Yuv420View TestPicture::View() const {
    h264::Yuv420View v;
    for (int p = 0; p < 3; ++p) {
        v.plane[p] = plane[p].data();
        v.stride[p] = Stride(p);
    }
    v.width = width;
    v.height = height;
    return v;
}

bool SamePicture(const TestPicture& a, const TestPicture& b) {
    return a.width == b.width && a.height == b.height && a.plane[0] == b.plane[0] &&
           a.plane[1] == b.plane[1] && a.plane[2] == b.plane[2];
}

TestPicture Desktop(int width, int height) {
    TestPicture pic(width, height);
    // Luma rises from 60 at the top-left to at most 159 at the bottom-right, as the fraction stays
    // below 100.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pic.At(0, x, y) = uint8_t(60 + (x * 3 + y * 2) * 100 / (width * 3 + height * 2));
    for (int y = 0; y < (height + 1) / 2; ++y)
        for (int x = 0; x < (width + 1) / 2; ++x) {
            pic.At(1, x, y) = uint8_t(110 + x % 40);
            pic.At(2, x, y) = uint8_t(140 - y % 30);
        }
    // A white window with rows of dark strokes, one or two pixels wide, as text has.
    const int wx = width / 8, wy = height / 6, ww = width * 5 / 8, wh = height * 2 / 3;
    for (int y = wy; y < wy + wh; ++y)
        for (int x = wx; x < wx + ww; ++x) {
            // Glyph cells are 7 by 12 pixels counted from the window's corner, while the
            // variations below use picture coordinates, so neighbouring glyphs differ.
            const int gx = (x - wx) % 7, gy = (y - wy) % 12;
            const bool stroke =
                gy >= 3 && gy < 10 &&
                ((gx == 1) || (gy == 3 && gx < 5) || (gy == 9 && (x / 7) % 3 == 0) ||
                 (gx == 4 && (x / 7 + y / 12) % 2 == 0));
            pic.At(0, x, y) = stroke ? 30 : 235;
            // Neutral chroma replaces the tinted background, leaving the window grey.
            pic.At(1, x / 2, y / 2) = 128;
            pic.At(2, x / 2, y / 2) = 128;
        }
    return pic;
}

// Returns no packets when libx264 is missing, the list is empty or the encoder does not open. All
// pictures must have the size of the first.
std::vector<std::vector<uint8_t>> EncodeWithX264(const std::vector<TestPicture>& pictures, int qp,
                                                 const std::string& params) {
    std::vector<std::vector<uint8_t>> packets;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!c || pictures.empty())
        return packets;
    c->width = pictures[0].width;
    c->height = pictures[0].height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = {1, 30};
    c->framerate = {30, 1};
    // Without B-frames packets leave in picture order, so packet i belongs to picture i.
    c->max_b_frames = 0;
    c->thread_count = 1;
    c->gop_size = 250;
    // Private options take effect only when set before avcodec_open2.
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    av_opt_set(c->priv_data, "profile", "high", 0);
    av_opt_set_int(c->priv_data, "qp", qp, 0);
    if (!params.empty())
        av_opt_set(c->priv_data, "x264-params", params.c_str(), 0);
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    if (avcodec_open2(c, codec, nullptr) == 0) {
        f->format = AV_PIX_FMT_YUV420P;
        f->width = c->width;
        f->height = c->height;
        av_frame_get_buffer(f, 0);
        auto drain = [&] {
            while (avcodec_receive_packet(c, p) == 0) {
                packets.emplace_back(p->data, p->data + p->size);
                av_packet_unref(p);
            }
        };
        for (size_t i = 0; i < pictures.size(); ++i) {
            // The encoder may still hold a reference to the last picture's buffer; writing into it
            // without this call could change a picture not yet encoded.
            av_frame_make_writable(f);
            for (int pl = 0; pl < 3; ++pl)
                for (int y = 0; y < (pl ? (c->height + 1) / 2 : c->height); ++y)
                    std::copy_n(&pictures[i].plane[pl][size_t(y) * size_t(pictures[i].Stride(pl))],
                                pictures[i].Stride(pl), f->data[pl] + y * f->linesize[pl]);
            // Counted in time_base units of 1/30 s, so picture 30 is at one second.
            f->pts = int64_t(i);
            avcodec_send_frame(c, f);
            drain();
        }
        // A null frame ends the input and makes the encoder hand out the pictures it still holds
        // for lookahead.
        avcodec_send_frame(c, nullptr);
        drain();
    }
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return packets;
}

// Expects a single key picture with its parameter sets ahead of the slices: the PPS and slice
// cases use what earlier units left in `original` and `pps`.
OwnStream StartOwnStream(const std::vector<uint8_t>& keyPicture) {
    using namespace h264;
    OwnStream s;
    std::optional<Sps> original;
    std::optional<Pps> pps;
    for (std::span<const uint8_t> nal : SplitAnnexB(keyPicture)) {
        switch (NalTypeOf(nal)) {
            case kNalSps: {
                original = ParseSps(nal);
                const std::vector<uint8_t> rewritten = WithPicOrderLsbs(nal, *original, 16);
                // Parsed back from the rewritten bytes, so that `sps` describes the set that is in
                // the stream.
                s.sps = *ParseSps(rewritten);
                AppendAnnexB(s.bytes, rewritten);
                break;
            }
            case kNalPps:
                pps = ParsePps(nal);
                // The next id keeps both picture parameter sets usable side by side: if x264's is
                // 0, ours is 1. Both refer to the same sequence set.
                s.ownPpsId = pps->id + 1;
                AppendAnnexB(s.bytes, nal);
                AppendAnnexB(s.bytes, FillerPps(s.ownPpsId, pps->spsId));
                break;
            case kNalIdrSlice: {
                // The slice was written under the original sequence set and must be parsed with
                // it; only then can its header be written anew for `s.sps`, with picture order
                // count 0.
                const std::optional<SliceHeader> h = ParseSliceHeader(nal, *original, *pps);
                AppendAnnexB(s.bytes, SliceWithPicOrderLsb(nal, *h, s.sps, *pps, 0));
                break;
            }
            default:
                AppendAnnexB(s.bytes, nal);
        }
    }
    return s;
}

std::vector<TestPicture> DecodeWithLibavcodec(const std::vector<std::vector<uint8_t>>& packets) {
    std::vector<TestPicture> out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->thread_count = 1;
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return out;
    }
    AVPacket* p = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    auto receive = [&] {
        while (avcodec_receive_frame(c, f) == 0) {
            TestPicture pic(f->width, f->height);
            for (int pl = 0; pl < 3; ++pl)
                for (int y = 0; y < (pl ? (f->height + 1) / 2 : f->height); ++y)
                    std::copy_n(f->data[pl] + y * f->linesize[pl], pic.Stride(pl),
                                &pic.plane[pl][size_t(y) * size_t(pic.Stride(pl))]);
            out.push_back(std::move(pic));
            av_frame_unref(f);
        }
    };
    for (const std::vector<uint8_t>& data : packets) {
        // av_new_packet adds the zeroed padding that libavcodec's parsers may read past the end of
        // the data; the vector has none.
        av_new_packet(p, int(data.size()));
        std::copy(data.begin(), data.end(), p->data);
        avcodec_send_packet(c, p);
        av_packet_unref(p);
        receive();
    }
    // Flushes pictures held back for display order; without it the last ones could be missing.
    avcodec_send_packet(c, nullptr);
    receive();
    av_frame_free(&f);
    av_packet_free(&p);
    avcodec_free_context(&c);
    return out;
}

// Returns decibels, where higher is closer: a difference of 5 in every counted sample gives
// 10*log10(65025/25), about 34.2. Both pictures must have the same size, and `mask` needs an entry
// for each macroblock, partial ones at the edges included.
double LumaPsnr(const TestPicture& a, const TestPicture& b, const std::vector<bool>& mask) {
    const int columns = (a.width + 15) / 16;
    double sum = 0;
    int64_t count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            // In a picture 1920 wide there are 120 columns, so pixel (17, 20) looks up entry 121.
            if (!mask[size_t((y / 16) * columns + x / 16)])
                continue;
            const double d = double(a.At(0, x, y)) - double(b.At(0, x, y));
            sum += d * d;
            ++count;
        }
    // An identical area would divide by zero, so it scores the cap of 99; so does a mask that
    // selects nothing.
    if (count == 0 || sum == 0)
        return 99;
    return std::min(99.0, 10 * std::log10(255.0 * 255.0 * double(count) / sum));
}

}  // namespace orvane::test
