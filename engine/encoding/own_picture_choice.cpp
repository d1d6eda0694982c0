#include "engine/encoding/own_picture_choice.h"

namespace orvane {

OwnPictureChoice::Coder OwnPictureChoice::Next(const ChangedBlocks* changed, bool fits) {
    if (restart_) {
        known_ = changed != nullptr;
        if (changed)
            since_ = *changed;
    } else if (!changed) {
        known_ = false;
    } else if (known_) {
        since_.Add(*changed);
    }
    const int64_t index = count_++;
    Coder coder = Coder::Encoder;
    if (index == 0 || (keyInterval_ > 0 && index % keyInterval_ == 0))
        coder = Coder::EncoderKey;
    // The picture after a key picture is the encoder's: it lifts the still parts of the screen
    // from the key picture's quality, which our skipped blocks would otherwise keep showing.
    else if (!afterKey_ && fits && known_ && mostBlocks_ >= 0 && since_.Count() <= mostBlocks_)
        coder = Coder::Own;
    afterKey_ = coder == Coder::EncoderKey;
    restart_ = coder != Coder::Own;
    return coder;
}

}  // namespace orvane
