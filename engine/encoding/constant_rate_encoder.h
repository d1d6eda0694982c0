// A constant frame rate that costs no encoding: the screen's encoder still gets only the
// pictures that changed, each stamped on the frame-rate grid, and every period between them
// is filled with a picture written here whose macroblocks are all skipped. A decoder shows the
// picture before it again; the file has a picture every period, as video editors expect.
//
// The fillers are non-reference pictures, so the encoder's own reference pictures and
// frame numbers stay exactly what it believes. To allow several non-reference pictures in a
// row, the stream's sequence parameter set is given explicit picture order counts (type 0)
// and every slice of the encoder its count; the fillers use a CAVLC picture parameter set of
// their own beside the encoder's.
//
// In an x264 stream, a picture where little changed since x264's last picture is not given to
// x264 at all: it is one of ours too, coding just the changed blocks (OwnPictureChoice).
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/encoding/picture_encoder.h"

namespace orvane {

// The most macroblocks a picture of our own codes. Ours are intra-coded (about 50 bytes a
// block at the recording's quality, 10 µs of CPU each) where x264 codes a moved block as a
// few bytes of motion, and each of ours codes everything that changed since x264's reference,
// again in every still period after it. On a 1080p pointer scene 16 cut the encoding CPU to a
// fifth of x264's alone for 1.6 × the bytes; 8 saved less CPU (a third left), 32 and more
// added bytes faster than they saved CPU (bench/RESULTS_own_pictures.md).
inline constexpr int kMostOwnPictureBlocks = 16;
// Recordings do not use pictures of our own yet. Ours wait for the x264 picture after them,
// which x264 gives out only when it has been given about 13 more; with few pictures going to
// x264 that is tens of seconds that a killed recording would lose (30 s on the typing
// scene, against 2.5 s with x264 alone). They come on once x264's delay is bounded while
// ours are in use.
inline constexpr int kOwnPicturesOff = -1;

// Wraps `encoder`, whose stream `described` (with global headers) describes, so that its
// stream gets a picture every period of `described`'s frame rate; `described`'s headers are
// rewritten for it. When the stream cannot take fillers (headers in another form, pictures
// reordered), returns null, says why in `why` and leaves `encoder` and `described` as they were.
// Pictures of x264's whose change spans at most `mostOwnBlocks` macroblocks are ours
// (negative: none are).
std::unique_ptr<PictureEncoder> WithConstantFrameRate(std::unique_ptr<PictureEncoder>& encoder,
                                                      AVCodecContext* described, std::string* why,
                                                      int mostOwnBlocks = kOwnPicturesOff);

}  // namespace orvane
