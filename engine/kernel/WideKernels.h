// Whether the kernels built for AVX2 with FMA run, where the processor has them. The choice
// holds for the whole process, so that every path of a filter rounds the same way; it is
// made when the program loads.
#pragma once

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define RX_WIDE_KERNELS 1
// On a function that uses the wide kernels' instructions.
#define RX_WIDE_TARGET __attribute__((target("avx2,fma")))
// On a function that must round as the baseline build does, in wider vectors: AVX2
// without fused multiply-adds.
#define RX_WIDE_TARGET_EXACT __attribute__((target("avx2")))
#endif

namespace wide_kernels {

namespace detail {
// Set when the program loads (and by setEnabled); read inline on every block.
extern bool gEnabled;
}  // namespace detail

// True when the wide kernels run: the processor has AVX2 and FMA, and no test turned them off.
inline bool enabled() noexcept { return detail::gEnabled; }
// Whether this processor can run them.
bool supported() noexcept;
// Tests only, at idle: on (when supported) or off. Returns what is now in effect.
bool setEnabled(bool on) noexcept;

// The kernel sets, as tags that pick a kernel's overload. Each set derives from the one
// below it, so a kernel without its own wide or SSE2 overload runs the one below.
struct Scalar {};
struct Sse2 : Scalar {};
struct Wide : Sse2 {};

// The one dispatch of the kernel files: run(set) with the set in effect, Wide where the wide
// kernels run, else Sse2 where the build has SSE2, else Scalar. A plain read per call.
template <class Run>
[[gnu::always_inline]] inline decltype(auto) dispatch(Run run) noexcept {
#ifdef RX_WIDE_KERNELS
  if (enabled()) return run(Wide{});
#endif
#if defined(__SSE2__)
  return run(Sse2{});
#else
  return run(Scalar{});
#endif
}

// Tests and benchmarks: a setting for the life of the object, then the one before it.
class ScopedSetting {
 public:
  explicit ScopedSetting(bool on) noexcept : before_(enabled()) { setEnabled(on); }
  ~ScopedSetting() { setEnabled(before_); }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  bool before_;
};

}  // namespace wide_kernels
