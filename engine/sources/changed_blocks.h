// Which 16 × 16 blocks of an encoder's picture changed since the picture it was last given.
// The screen source knows this exactly (the rectangles it converted); an encoder that takes
// the hint skips the analysis of every block it is told stayed the same.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/screen_rect.h"

namespace orvane {

class ChangedBlocks {
  public:
    static constexpr int kBlockSize = 16;

    // A picture of `width` × `height` pixels, wholly changed.
    void Reset(int width, int height) {
        columns_ = (width + kBlockSize - 1) / kBlockSize;
        rows_ = (height + kBlockSize - 1) / kBlockSize;
        changed_.assign(size_t(columns_) * rows_, 1);
        count_ = int(changed_.size());
    }
    void MarkAll() {
        std::fill(changed_.begin(), changed_.end(), 1);
        count_ = int(changed_.size());
    }
    // A rectangle of pixels changed. Its right and bottom edges are taken up to the next even
    // pixel: 4:2:0 chroma is written in pixel pairs.
    void Mark(const ScreenRect& r) {
        if (r.Empty() || changed_.empty())
            return;
        const int c0 = std::max(0, r.x / kBlockSize);
        const int r0 = std::max(0, r.y / kBlockSize);
        const int c1 = std::min(columns_ - 1, (((r.x + r.width + 1) & ~1) - 1) / kBlockSize);
        const int r1 = std::min(rows_ - 1, (((r.y + r.height + 1) & ~1) - 1) / kBlockSize);
        for (int row = r0; row <= r1; ++row) {
            for (int col = c0; col <= c1; ++col) {
                uint8_t& b = changed_[size_t(row) * columns_ + col];
                count_ += b == 0;
                b = 1;
            }
        }
    }
    // Everything `other` marks changed is changed here too: what changed since a picture
    // further back. A grid of another size says nothing, so all is marked.
    void Add(const ChangedBlocks& other) {
        if (other.columns_ != columns_ || other.rows_ != rows_) {
            MarkAll();
            return;
        }
        for (size_t i = 0; i < changed_.size(); ++i) {
            count_ += changed_[i] == 0 && other.changed_[i] != 0;
            changed_[i] |= other.changed_[i];
        }
    }
    // The picture went to the encoder: what changes next is measured against it.
    void Clear() {
        std::fill(changed_.begin(), changed_.end(), 0);
        count_ = 0;
    }

    // At most one block in eight changed: a pointer moving, a few keys typed. An encoder may
    // spend less effort on such a picture.
    bool Small() const { return count_ * 8 <= Total(); }

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    int Count() const { return count_; }
    int Total() const { return int(changed_.size()); }
    bool Changed(int column, int row) const {
        return changed_[size_t(row) * columns_ + column] != 0;
    }
    // The first changed block at or after block `index` (row by row), or Total() when none:
    // a coder of the changed blocks alone steps over the unchanged ones in whole runs.
    int NextChanged(int index) const {
        if (index >= Total())
            return Total();
        const void* at = std::memchr(changed_.data() + index, 1, changed_.size() - size_t(index));
        return at ? int(static_cast<const uint8_t*>(at) - changed_.data()) : Total();
    }

  private:
    int columns_ = 0, rows_ = 0, count_ = 0;
    std::vector<uint8_t> changed_;
};

}  // namespace orvane
