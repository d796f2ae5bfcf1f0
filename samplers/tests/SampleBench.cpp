// FLAC whole-decode speed, the worst single getFrames call on demand, and allocations
// on the on-demand path after warm-up (target 0).
#include "samplers/Sample.h"
#include "samplers/tests/SampleTestKit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<long> allocations{0};

}  // namespace

// gcc pairs the inlined free with the library's operator new, not with this one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace sample_bench {

using sample_fixtures::path;

void BM_FlacWholeDecode(benchmark::State& state) {
  int frames = sample_signals::kFlacFrames;
  for (auto _ : state) {
    FlacSample s(true, path("f16_st.flac"), 0, 0, 127, true, 0);
    frames = std::min(frames, s.hasData() ? s.getFrameCount() : 0);
    benchmark::DoNotOptimize(s.getFrameCount());
  }
  if (frames != sample_signals::kFlacFrames) {
    state.SkipWithError(("sample_fixtures/f16_st.flac decoded to " + std::to_string(frames) + " frames").c_str());
    return;
  }
  state.SetItemsProcessed(state.iterations() * sample_signals::kFlacFrames);
}
BENCHMARK(BM_FlacWholeDecode)->Unit(benchmark::kMillisecond);

// One voice pitched up an octave (257 frames asked, 256 moved on a block).
template <class S>
void onDemand(benchmark::State& state, S& sample) {
  DecodeBufferPool pool;
  pool.reserve(1, sample.onDemandFrames());
  sample.setBufferPool(&pool);
  std::vector<double> passWorst;  // the worst call of each pass through the sample
  long allocs = 0;
  long fewestFrames = -1;  // frames handed out in the shortest pass
  for (auto _ : state) {
    double worst = 0;
    const long before = allocations.load();
    sample.addUser();
    SampleFrames f;
    long frames = 0;
    for (int position = 0;; position += 256) {
      const auto start = std::chrono::steady_clock::now();
      const int n = sample.getFrames(position, f, 257);
      const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
      if (took.count() > worst) worst = took.count();
      frames += n > 0 ? std::min(n, 256) : 0;
      if (n < 257) break;
    }
    fewestFrames = fewestFrames < 0 ? frames : std::min(fewestFrames, frames);
    sample.releaseUser();
    allocs = allocations.load() - before;
    passWorst.push_back(worst);
  }
  // A parked buffer (an Ogg stream rewinds at idle) goes back before the pool goes.
  sample.reclaimParked();
  sample.setBufferPool(nullptr);
  // The median pass's worst call: a loaded machine's preemptions stay out of it.
  if (fewestFrames < sample.getFrameCount() - 256 || sample.getFrameCount() <= 0) {
    state.SkipWithError(("a pass read " + std::to_string(fewestFrames) + " of " +
                         std::to_string(sample.getFrameCount()) + " frames").c_str());
    return;
  }
  std::sort(passWorst.begin(), passWorst.end());
  state.counters["worst_call_us"] = passWorst.empty() ? 0.0 : passWorst[passWorst.size() / 2];
  state.counters["worst_call_max_us"] = passWorst.empty() ? 0.0 : passWorst.back();
  state.counters["allocs_last_pass"] = static_cast<double>(allocs);
  state.counters["pool_misses"] = pool.getMisses();
}

void BM_FlacOnDemand(benchmark::State& state) {
  FlacSample s(true, path("f16_st.flac"), 0, 0, 127, false, 0);
  onDemand(state, s);
}
BENCHMARK(BM_FlacOnDemand)->Unit(benchmark::kMillisecond);

void BM_OggOnDemand(benchmark::State& state) {
  OggSample s(true, path("tone_st.ogg"), 0, 0, 127);
  onDemand(state, s);
}
BENCHMARK(BM_OggOnDemand)->Unit(benchmark::kMillisecond);

}  // namespace sample_bench
