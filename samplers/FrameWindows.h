// FrameWindow, FrameWindowPool: the frames a voice of a packed sample has decoded as it
// plays, and the pool its windows come from, taken and given back on the audio thread.
#pragma once

#include "samplers/PackedFlac.h"
#include "samplers/StereoBufferPool.h"

#include <cstdint>

struct FrameWindow {
  std::int16_t* left = nullptr;
  std::int16_t* right = nullptr;
  int capacity = 0;   // frames
  int start = 0;      // the sample frame held at left[0]
  int held = 0;       // frames held from start
  int nextBlock = 0;  // the block of the stream decoded next
};

class FrameWindowPool {
 public:
  FrameWindowPool();
  ~FrameWindowPool();
  FrameWindowPool(const FrameWindowPool&) = delete;
  FrameWindowPool& operator=(const FrameWindowPool&) = delete;

  // Loading thread, while no window is taken: count windows of frames frames each, and room
  // to decode blocks of up to maxBlock frames. False (and no window) when memory runs out.
  bool reserve(int count, int frames, int maxBlock) noexcept;

  // A free window, emptied, or none (the miss counter goes up); never allocates, never waits.
  FrameWindow* take() noexcept;
  void give(FrameWindow* window) noexcept { windows_.give(window); }

  // The decoders' work room: the audio thread that renders the pool's voices only.
  PackedFlac::Scratch& work() noexcept { return work_; }

  int getCount() const { return windows_.getCount(); }
  int getFrames() const { return windows_.getFrames(); }
  int getAvailable() const noexcept { return windows_.getAvailable(); }
  std::uint32_t getMisses() const noexcept { return windows_.getMisses(); }
  std::size_t heldBytes() const noexcept;

 private:
  StereoBufferPool<std::int16_t, FrameWindow> windows_;
  PackedFlac::Scratch work_;
};
