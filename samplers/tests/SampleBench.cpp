// FLAC whole-decode speed, the worst single getFrames call on demand, and allocations
// on the on-demand path after warm-up (target 0); PackedFlac's block decode against
// libFLAC's frame decode.
#include "samplers/FlacDecoder.h"
#include "samplers/PackedFlac.h"
#include "samplers/Sample.h"
#include "samplers/tests/SampleTestKit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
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

// Every block of a stereo 16-bit drum-like stream, decoded by PackedFlac and by libFLAC
// (MyFlacDecoder::decodeFrame16, rewound each pass): frames per second.
void BM_PackedFlacDecode(benchmark::State& state) {
  const std::string bytes = sample_test_kit::readBytes(path("pk_drum_st16.flac"));
  const auto flac = PackedFlac::make(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  if (!flac || flac->channels() != 2 || flac->bits() != 16) {
    state.SkipWithError("sample_fixtures/pk_drum_st16.flac is not a 16-bit stereo stream PackedFlac reads");
    return;
  }
  PackedFlac::Scratch scratch = flac->makeScratch();
  std::vector<std::int16_t> left(static_cast<std::size_t>(flac->maxBlock())), right(left.size());
  long frames = 0;
  for (auto _ : state) {
    for (int block = 0; block < flac->blockCount(); ++block)
      frames += flac->decode(block, left.data(), right.data(), flac->maxBlock(), scratch);
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  if (frames != static_cast<long>(flac->frames()) * static_cast<long>(state.iterations())) {
    state.SkipWithError("a block did not decode");
    return;
  }
  state.SetItemsProcessed(frames);
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PackedFlacDecode)->Unit(benchmark::kMicrosecond);

void BM_LibFlacDecodeFrame16(benchmark::State& state) {
  const std::string bytes = sample_test_kit::readBytes(path("pk_drum_st16.flac"));
  MyFlacDecoder decoder(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  if (!decoder.prepare() || decoder.getChannelCount() != 2 || decoder.getBitsPerSample() != 16) {
    state.SkipWithError("sample_fixtures/pk_drum_st16.flac is not a 16-bit stereo stream libFLAC reads");
    return;
  }
  const int room = 65536;
  std::vector<std::int16_t> left(room), right(room);
  long frames = 0;
  for (auto _ : state) {
    for (int n; (n = decoder.decodeFrame16(left.data(), right.data(), room)) > 0;) frames += n;
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
    decoder.rewind();
  }
  if (frames != decoder.getTotalFrames() * static_cast<long>(state.iterations())) {
    state.SkipWithError("a frame did not decode");
    return;
  }
  state.SetItemsProcessed(frames);
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibFlacDecodeFrame16)->Unit(benchmark::kMicrosecond);

}  // namespace sample_bench
