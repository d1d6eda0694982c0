// Which pictures of a constant-rate stream we code ourselves and which go to the encoder.
// A picture whose change since the encoder's last picture is small (a pointer, a few glyphs)
// is ours: a non-reference picture that codes just those blocks, the rest skipped to show the
// encoder's reference. Ours are never referenced, so every one codes all that changed since
// that reference, and the encoder's next picture is told the same union as its hints.
#pragma once

#include <cstdint>

#include "engine/sources/changed_blocks.h"

namespace orvane {

class OwnPictureChoice {
  public:
    enum class Coder { Encoder, EncoderKey, Own };

    // A key picture every `keyInterval` pictures, ours counted (0: only the first); ours
    // while at most `mostBlocks` blocks changed since the encoder's last picture (negative:
    // never ours).
    OwnPictureChoice(int keyInterval, int mostBlocks)
        : keyInterval_(keyInterval), mostBlocks_(mostBlocks) {}

    // The next picture, whose blocks that changed since the picture before are `changed`
    // (null: not known), `fits` when it is of the stream's size and format.
    Coder Next(const ChangedBlocks* changed, bool fits);

    // The encoder was given the last picture, one of ours, once more: the changes of the next
    // picture count from it. (It is not counted towards the key picture interval.)
    void EncoderTookLast() { restart_ = true; }

    // What changed since the encoder's last picture, this one included: the hints for a
    // picture the encoder gets, the blocks our picture codes. Null when not known.
    const ChangedBlocks* SinceEncoder() const { return known_ ? &since_ : nullptr; }

  private:
    const int keyInterval_, mostBlocks_;
    int64_t count_ = 0;
    bool restart_ = true;  // the encoder got the last picture: the union starts again
    bool afterKey_ = false;
    bool known_ = false;
    ChangedBlocks since_;
};

}  // namespace orvane
