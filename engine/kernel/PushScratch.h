// PushScratch: stereo blocks an engine lends to its modules for the output of one push.
#pragma once

#include <functional>

// A module whose output is worked out afresh in every push (a scaled copy of its input)
// can write it here instead of into a block of its own: the engine's few blocks stay in
// the cache where each module's own would have to be fetched again every block.
//
// A lease holds its pair while its push runs; a push inside it (a receiver pushing on)
// takes the next pair, so a pair is not written again before the push that wrote it
// returns. Receivers read what they are pushed before they return and keep no pointer to
// it (see OutputPinS::send), so the pair is free again when the lease ends.
//
// One engine runs on one thread at a time; the scratch is not shared between engines.
class PushScratch {
 public:
  static constexpr int kFrames = 128;
  // Pushes nested deeper than this write into their module's own blocks.
  static constexpr int kPairs = 16;

  PushScratch() = default;
  PushScratch(const PushScratch&) = delete;
  PushScratch& operator=(const PushScratch&) = delete;

  // The pairs lent right now.
  int getLent() const noexcept { return lent_; }
  // Whether `p` points into one of the pairs.
  bool holds(const float* p) const noexcept {
    const float* first = &blocks_[0][0][0];
    const std::less<const float*> before;  // a total order, also for pointers elsewhere
    return !before(p, first) && before(p, first + kPairs * 2 * kFrames);
  }

  // One pair of kFrames for the life of the lease, or none (null pointers) without a
  // scratch or with every pair lent.
  class Lease {
   public:
    explicit Lease(PushScratch* scratch) noexcept {
      if (!scratch || scratch->lent_ >= kPairs) return;
      scratch_ = scratch;
      const int pair = scratch->lent_++;
      left_ = scratch->blocks_[pair][0];
      right_ = scratch->blocks_[pair][1];
    }
    ~Lease() {
      if (scratch_) --scratch_->lent_;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    explicit operator bool() const noexcept { return scratch_ != nullptr; }
    float* left() const noexcept { return left_; }
    float* right() const noexcept { return right_; }

   private:
    PushScratch* scratch_ = nullptr;
    float* left_ = nullptr;
    float* right_ = nullptr;
  };

 private:
  int lent_ = 0;
  alignas(64) float blocks_[kPairs][2][kFrames] = {};
};
