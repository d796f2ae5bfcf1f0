/*
 * Keeps a voice pool's decode windows together with the one work room their decoding shares,
 * reserved as a pair or not at all.
 */
#include "samplers/FrameWindows.h"

FrameWindowPool::FrameWindowPool() = default;
FrameWindowPool::~FrameWindowPool() = default;

bool FrameWindowPool::reserve(int count, int frames, int maxBlock) noexcept {
  work_ = PackedFlac::Scratch::of(maxBlock);
  const bool fits = work_.a && work_.b && windows_.reserve(count, frames);
  if (!fits) {
    windows_.reserve(0, 0);
    work_ = PackedFlac::Scratch{};
  }
  return fits;
}

FrameWindow* FrameWindowPool::take() noexcept {
  FrameWindow* w = windows_.take();
  // A reused window still carries its last voice's counts; its old samples stay but no longer
  // count as held.
  if (w) w->start = w->held = w->nextBlock = 0;
  return w;
}

std::size_t FrameWindowPool::heldBytes() const noexcept {
  return windows_.heldBytes() + 2 * static_cast<std::size_t>(work_.frames) * sizeof(std::int32_t);
}
