// ScopedFlushToZero: flush-to-zero and denormals-are-zero for the life of the object, the
// caller's mode restored afterwards. SSE only; elsewhere it does nothing.
#pragma once

#if defined(__SSE__) || defined(_M_X64) || defined(__x86_64__)
#include <xmmintrin.h>
#define RX_HAS_MXCSR 1
#endif

class ScopedFlushToZero {
 public:
  ScopedFlushToZero() noexcept {
#ifdef RX_HAS_MXCSR
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
#endif
  }
  ~ScopedFlushToZero() {
#ifdef RX_HAS_MXCSR
    _mm_setcsr(saved_);
#endif
  }
  ScopedFlushToZero(const ScopedFlushToZero&) = delete;
  ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

 private:
#ifdef RX_HAS_MXCSR
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned saved_ = 0;
#endif
};
