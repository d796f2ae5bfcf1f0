#include "engine/kernel/WideKernels.h"

namespace {

bool detect() noexcept {
#ifdef RX_WIDE_KERNELS
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

// Set when the program loads: the audio thread reads it without a first-use guard.
const bool kSupported = detect();

}  // namespace

namespace wide_kernels {

bool detail::gEnabled = kSupported;

bool supported() noexcept { return kSupported; }

bool setEnabled(bool on) noexcept {
  detail::gEnabled = on && kSupported;
  return detail::gEnabled;
}

}  // namespace wide_kernels
