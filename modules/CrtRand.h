// crtRand: the C runtime's pseudo-random sequence (values 0..32767) that the modules
// draw from, never seeded: each thread has its own state, 1 at its first draw, as the
// runtime's rand keeps it. The modules keep it themselves: Windows' runtime keeps it in
// data it makes on the heap for each thread, and glibc's rand takes a lock.
#pragma once

#include <cstdint>

constexpr int kCrtRandMax = 32767;

namespace crt_rand {

inline std::uint32_t next(std::uint32_t& state) noexcept {
  state = state * 214013u + 2531011u;
  return (state >> 16) & 0x7fffu;
}

// Threads that draw at once with a state of their own; the others share one state.
constexpr int kOwnStates = 256;

}  // namespace crt_rand

int crtRand() noexcept;
