// crtRand: the C runtime's pseudo-random sequence (values 0..32767) that the modules
// draw from, never seeded. Windows' rand keeps its state per thread; native builds use
// the same generator with a per-thread state, since glibc's rand takes a lock.
#pragma once

#include <cstdint>
#include <cstdlib>

constexpr int kCrtRandMax = 32767;

#ifdef _WIN32
inline int crtRand() noexcept { return std::rand(); }
#else
inline int crtRand() noexcept {
  thread_local uint32_t state = 1;
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7fffu);
}
#endif
