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

// The most macroblocks a picture of our own codes. Ours code each changed block against x264's
// reference (zero motion, or intra where that is cheaper), about 10 µs of CPU a block, where
// x264 costs milliseconds for any picture; but each of ours codes everything that changed
// since x264's last picture, so the bytes grow with the threshold. On a 1080p pointer scene
// 16 cut the encoding CPU to about a third of x264's alone; 8 saved half as much, 32 and more
// added bytes faster than they saved CPU (bench/RESULTS_own_pictures.md).
inline constexpr int kMostOwnPictureBlocks = 16;
inline constexpr int kOwnPicturesOff = -1;
// How many periods in a row one of ours is written again before x264 codes it instead. A
// still period after ours cannot show x264's reference (ours is not referenced), so it repeats
// ours whole; x264 coding the picture once makes every period after it a skipped picture. A
// glyph typed every few periods keeps repeating ours (x264 for each would cost its CPU
// again); a pointer come to rest goes to x264.
inline constexpr int kMostOwnPictureRepeats = 4;

// Wraps `encoder`, whose stream `described` (with global headers) describes, so that its
// stream gets a picture every period of `described`'s frame rate; `described`'s headers are
// rewritten for it. When the stream cannot take fillers (headers in another form, pictures
// reordered), returns null, says why in `why` and leaves `encoder` and `described` as they were.
// Pictures of x264's whose change since x264's last spans at most `mostOwnBlocks` macroblocks
// are ours (negative: none are), where the encoder gives out each picture at once (x264 opened
// with EncoderDelay::None): ours follow x264's picture before them in the stream, and an
// x264 that holds a dozen pictures back would hold ours with them, for as long as the screen
// takes to change a dozen times more. When the screen stays still after one of ours for more
// than `mostOwnRepeats` periods, x264 codes that picture into the first of them; until then
// ours is written again in each.
std::unique_ptr<PictureEncoder> WithConstantFrameRate(std::unique_ptr<PictureEncoder>& encoder,
                                                      AVCodecContext* described, std::string* why,
                                                      int mostOwnBlocks = kOwnPicturesOff,
                                                      int mostOwnRepeats = kMostOwnPictureRepeats);

}  // namespace orvane
