// FLAC whole-decode speed, the worst single getFrames call on demand, and allocations
// on the on-demand path after warm-up (target 0); PackedFlac's block decode against
// libFLAC's frame decode, and against libFLAC fed from a frame's byte offset as voices
// would play one stream or sixteen sounds through it, with what each needs per sound.
#include "samplers/DecodedSound.h"
#include "samplers/FlacDecoder.h"
#include "samplers/PackedFlac.h"
#include "samplers/Sample.h"
#include "samplers/tests/SampleTestKit.h"

#include <FLAC/stream_decoder.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::atomic<long> allocations{0};
std::atomic<long> heapCalls{0};  // malloc, calloc, realloc and free, libFLAC's among them
std::atomic<long> heapBytes{0};  // held by what those gave out

}  // namespace

#if defined(__GLIBC__)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept {
  heapCalls.fetch_add(1, std::memory_order_relaxed);
  void* p = __libc_malloc(size);
  if (p) heapBytes.fetch_add(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  heapCalls.fetch_add(1, std::memory_order_relaxed);
  void* p = __libc_calloc(count, size);
  if (p) heapBytes.fetch_add(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}
void* realloc(void* old, std::size_t size) noexcept {
  heapCalls.fetch_add(1, std::memory_order_relaxed);
  const long before = old ? static_cast<long>(malloc_usable_size(old)) : 0;
  void* p = __libc_realloc(old, size);
  if (p || size == 0)
    heapBytes.fetch_add((p ? static_cast<long>(malloc_usable_size(p)) : 0) - before,
                        std::memory_order_relaxed);
  return p;
}
void free(void* p) noexcept {
  if (!p) return;
  heapCalls.fetch_add(1, std::memory_order_relaxed);
  heapBytes.fetch_sub(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
  __libc_free(p);
}
}
#endif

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

// libFLAC at a frame's byte offset: a stream decoder that has read a stream's metadata is
// flushed and fed the bytes of one frame through its read callback, and writes that
// frame's values into a voice's arrays, as a voice would play a packed stream through it.
class FlacAtOffset {
 public:
  FlacAtOffset() : decoder_(FLAC__stream_decoder_new()) {}
  ~FlacAtOffset() {
    if (decoder_) FLAC__stream_decoder_delete(decoder_);
  }
  FlacAtOffset(const FlacAtOffset&) = delete;
  FlacAtOffset& operator=(const FlacAtOffset&) = delete;

  // Loading: the decoder over data (size bytes the caller holds), its metadata read; with
  // places, the stream is decoded once to check every frame and find where each starts,
  // and where the last ends. False when the stream does not read or a frame fails.
  bool open(const unsigned char* data, std::size_t size, std::vector<std::size_t>* places) {
    if (!decoder_) return false;
    data_ = data;
    position_ = 0;
    end_ = size;
    left_ = right_ = nullptr;
    room_ = 0;
    failed_ = false;
    const bool ready = initialised_ ? FLAC__stream_decoder_reset(decoder_) != 0
                                    : FLAC__stream_decoder_init_stream(
                                          decoder_, &FlacAtOffset::read, nullptr, &FlacAtOffset::tell,
                                          nullptr, nullptr, &FlacAtOffset::write, nullptr,
                                          &FlacAtOffset::error, this) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    initialised_ = initialised_ || ready;
    position_ = 0;
    if (!ready || !FLAC__stream_decoder_process_until_end_of_metadata(decoder_) || failed_) return false;
    const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_);
    if (state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC) return false;
    if (!places) return true;
    places->clear();
    FLAC__uint64 at = 0;
    if (!FLAC__stream_decoder_get_decode_position(decoder_, &at)) return false;
    places->push_back(static_cast<std::size_t>(at));
    while (FLAC__stream_decoder_process_single(decoder_) &&
           FLAC__stream_decoder_get_state(decoder_) != FLAC__STREAM_DECODER_END_OF_STREAM) {
      if (failed_ || !FLAC__stream_decoder_get_decode_position(decoder_, &at)) return false;
      places->push_back(static_cast<std::size_t>(at));
    }
    return !failed_ && places->size() > 1 && places->back() == size;
  }

  // Audio: the decoder reset and fed head (size bytes: "fLaC" and a STREAMINFO block marked
  // last) as a voice of another sound would point it at its own; false when that fails.
  bool repoint(const unsigned char* head, std::size_t size) noexcept {
    if (!FLAC__stream_decoder_reset(decoder_)) return false;
    data_ = head;
    position_ = 0;
    end_ = size;
    left_ = nullptr;
    failed_ = false;
    return FLAC__stream_decoder_process_until_end_of_metadata(decoder_) && !failed_ &&
           FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC;
  }

  // Audio: the frame of the bytes begin..end of data into left/right (room frames); frames
  // written, 0 when it does not decode.
  int decode(const unsigned char* data, std::size_t begin, std::size_t end, std::int16_t* left, std::int16_t* right,
             int room) noexcept {
    if (!FLAC__stream_decoder_flush(decoder_)) return 0;
    data_ = data;
    position_ = begin;
    end_ = end;
    left_ = left;
    right_ = right;
    room_ = room;
    written_ = -1;
    failed_ = false;
    if (!FLAC__stream_decoder_process_single(decoder_) || failed_) return 0;
    return std::max(written_, 0);
  }

 private:
  static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                            std::size_t* bytes, void* self) {
    auto& me = *static_cast<FlacAtOffset*>(self);
    const std::size_t n = std::min(*bytes, me.end_ - me.position_);
    *bytes = n;
    if (n == 0) return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    std::memcpy(buffer, me.data_ + me.position_, n);
    me.position_ += n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }
  static FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self) {
    *offset = static_cast<const FlacAtOffset*>(self)->position_;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }
  static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                              const FLAC__int32* const buffer[], void* self) {
    auto& me = *static_cast<FlacAtOffset*>(self);
    if (!me.left_) return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    const int n = static_cast<int>(frame->header.blocksize);
    if (n > me.room_) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    const int up = 16 - static_cast<int>(frame->header.bits_per_sample);
    const FLAC__int32* first = buffer[0];
    const FLAC__int32* second = frame->header.channels > 1 ? buffer[1] : buffer[0];
    for (int i = 0; i < n; ++i)
      me.left_[i] = static_cast<std::int16_t>(static_cast<std::uint32_t>(first[i]) << up);
    for (int i = 0; i < n; ++i)
      me.right_[i] = static_cast<std::int16_t>(static_cast<std::uint32_t>(second[i]) << up);
    me.written_ = n;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self) {
    static_cast<FlacAtOffset*>(self)->failed_ = true;
  }

  FLAC__StreamDecoder* decoder_;
  bool initialised_ = false;
  const unsigned char* data_ = nullptr;
  std::size_t position_ = 0;
  std::size_t end_ = 0;  // the read callback's data ends here
  std::int16_t* left_ = nullptr;
  std::int16_t* right_ = nullptr;
  int room_ = 0;
  int written_ = -1;
  bool failed_ = false;
};

// A voice-path fixture: a stream packed, its bytes for libFLAC, "fLaC" and its STREAMINFO
// marked the last metadata block, the byte place of every frame as libFLAC finds it, and
// every block as PackedFlac decodes it.
struct VoiceStream {
  static constexpr std::size_t kHeadBytes = 4 + 4 + 34;

  std::string bytes;
  std::shared_ptr<const PackedFlac> flac;
  unsigned char head[kHeadBytes] = {};
  std::vector<std::size_t> places;
  std::vector<std::vector<std::int16_t>> left, right;

  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes.data()); }

  // An empty answer, or what is wrong.
  std::string load(const std::string& name = "pk_drum_st16.flac", bool stereo16 = true) {
    bytes = sample_test_kit::readBytes(path(name));
    flac = PackedFlac::make(data(), bytes.size());
    if (!flac || (stereo16 && (flac->channels() != 2 || flac->bits() != 16)))
      return "sample_fixtures/" + name + " is not a" + (stereo16 ? " 16-bit stereo" : "") + " stream PackedFlac reads";
    if (bytes.size() < kHeadBytes || (bytes[4] & 0x7f) != 0 || bytes[5] != 0 || bytes[6] != 0 || bytes[7] != 34)
      return "sample_fixtures/" + name + " has no STREAMINFO";
    std::memcpy(head, bytes.data(), kHeadBytes);
    head[4] |= 0x80;
    FlacAtOffset indexer;
    if (!indexer.open(data(), bytes.size(), &places) ||
        places.size() != static_cast<std::size_t>(flac->blockCount()) + 1)
      return "libFLAC does not find PackedFlac's blocks in sample_fixtures/" + name;
    PackedFlac::Scratch scratch = flac->makeScratch();
    for (int block = 0; block < flac->blockCount(); ++block) {
      const auto n = static_cast<std::size_t>(flac->blockFrames(block));
      left.emplace_back(n);
      right.emplace_back(n);
      if (flac->decode(block, left.back().data(), right.back().data(), static_cast<int>(n), scratch) !=
          static_cast<int>(n))
        return "a block did not decode";
    }
    return {};
  }

  // Whether left/right hold block as PackedFlac decodes it.
  bool holds(int block, const std::int16_t* l, const std::int16_t* r) const {
    const auto b = static_cast<std::size_t>(block);
    return std::equal(left[b].begin(), left[b].end(), l) && std::equal(right[b].begin(), right[b].end(), r);
  }
};

// Voice v plays sounds[v], from its block v on, each voice decoding its next block into its
// own arrays in turn, as the voices of one thread do in a block: decodeBlock(voice, block,
// left, right, room) answers the frames. Before the timing, every voice decodes every block
// of its sound once (the warm-up), checked equal to PackedFlac's decode; after it, each
// voice's arrays must hold its last block. Counters: heap calls while timed (target 0) and
// the time of 128 frames.
template <class DecodeBlock>
void voicePath(benchmark::State& state, const std::vector<const VoiceStream*>& sounds, DecodeBlock decodeBlock) {
  int room = 0, steps = 0;
  for (const VoiceStream* sound : sounds) {
    room = std::max(room, sound->flac->maxBlock());
    steps = std::max(steps, sound->flac->blockCount());
  }
  struct Voice {
    std::vector<std::int16_t> left, right;
    int last = -1;  // the block decoded last
  };
  const int voices = static_cast<int>(sounds.size());
  std::vector<Voice> playing(sounds.size());
  for (int v = 0; v < voices; ++v) {
    Voice& voice = playing[static_cast<std::size_t>(v)];
    const VoiceStream& sound = *sounds[static_cast<std::size_t>(v)];
    voice.left.resize(static_cast<std::size_t>(room));
    voice.right.resize(voice.left.size());
    for (int block = 0; block < sound.flac->blockCount(); ++block)
      if (decodeBlock(v, block, voice.left.data(), voice.right.data(), room) != sound.flac->blockFrames(block) ||
          !sound.holds(block, voice.left.data(), voice.right.data())) {
        const std::string wrong = "voice " + std::to_string(v) + ", block " + std::to_string(block) +
                                  " does not decode as PackedFlac decodes it";
        state.SkipWithError(wrong.c_str());
        return;
      }
  }
  long frames = 0, asked = 0;
  const long callsBefore = heapCalls.load();
  for (auto _ : state) {
    for (int step = 0; step < steps; ++step)
      for (int v = 0; v < voices; ++v) {
        Voice& voice = playing[static_cast<std::size_t>(v)];
        const PackedFlac& flac = *sounds[static_cast<std::size_t>(v)]->flac;
        voice.last = (v + step) % flac.blockCount();
        asked += flac.blockFrames(voice.last);
        frames += decodeBlock(v, voice.last, voice.left.data(), voice.right.data(), room);
      }
    benchmark::ClobberMemory();
  }
  const long calls = heapCalls.load() - callsBefore;
  if (frames != asked) {
    state.SkipWithError("a block did not decode");
    return;
  }
  for (int v = 0; v < voices; ++v) {
    const Voice& voice = playing[static_cast<std::size_t>(v)];
    if (voice.last >= 0 && !sounds[static_cast<std::size_t>(v)]->holds(voice.last, voice.left.data(), voice.right.data())) {
      state.SkipWithError("a voice does not hold the block it decoded last");
      return;
    }
  }
  state.SetItemsProcessed(frames);
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["s_per_128_frames"] = benchmark::Counter(
      static_cast<double>(frames) / 128.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["heap_calls"] = static_cast<double>(calls);
}

// voices voices of one stream.
std::vector<const VoiceStream*> voicesOf(const VoiceStream& stream, long voices) {
  return std::vector<const VoiceStream*>(static_cast<std::size_t>(voices), &stream);
}

// PackedFlac on the voice path: the voices share one scratch. Argument: voices.
void BM_PackedFlacVoices(benchmark::State& state) {
  VoiceStream stream;
  if (const std::string wrong = stream.load(); !wrong.empty()) {
    state.SkipWithError(wrong.c_str());
    return;
  }
  PackedFlac::Scratch scratch = stream.flac->makeScratch();
  voicePath(state, voicesOf(stream, state.range(0)),
            [&](int, int block, std::int16_t* left, std::int16_t* right, int room) noexcept {
              return stream.flac->decode(block, left, right, room, scratch);
            });
  state.counters["decoder_bytes"] = static_cast<double>(sizeof(std::int32_t) * 2 * (scratch.frames + 1));
}
BENCHMARK(BM_PackedFlacVoices)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

// libFLAC at a frame's byte offset on the voice path: voice v decodes through decoder
// v % decoders of a pool, each opened on the stream at load. Arguments: voices, decoders.
// decoder_bytes: the heap one warmed decoder holds.
void BM_LibFlacAtOffsetVoices(benchmark::State& state) {
  VoiceStream stream;
  if (const std::string wrong = stream.load(); !wrong.empty()) {
    state.SkipWithError(wrong.c_str());
    return;
  }
  const unsigned char* data = stream.data();
  const long bytesBefore = heapBytes.load();
  std::vector<std::unique_ptr<FlacAtOffset>> pool;
  for (long d = 0; d < state.range(1); ++d) {
    pool.push_back(std::make_unique<FlacAtOffset>());
    if (!pool.back()->open(data, stream.bytes.size(), nullptr)) {
      state.SkipWithError("libFLAC does not open sample_fixtures/pk_drum_st16.flac");
      return;
    }
  }
  const std::vector<std::size_t>& places = stream.places;
  voicePath(state, voicesOf(stream, state.range(0)),
            [&](int voice, int block, std::int16_t* left, std::int16_t* right, int room) noexcept {
              const auto b = static_cast<std::size_t>(block);
              return pool[static_cast<std::size_t>(voice) % pool.size()]->decode(data, places[b], places[b + 1],
                                                                                 left, right, room);
            });
  state.counters["decoder_bytes"] =
      static_cast<double>(heapBytes.load() - bytesBefore) / static_cast<double>(pool.size());
}
BENCHMARK(BM_LibFlacAtOffsetVoices)
    ->Args({1, 1})
    ->Args({16, 1})
    ->Args({16, 16})
    ->Unit(benchmark::kMicrosecond);

// Sixteen voices of sixteen sounds, as the phrases of a style sound together: fifteen
// stereo 16-bit drum streams made as the content's phrases are, and a 10-bit mono stream
// whose frames leave their bit depth to STREAMINFO.
struct MixedSounds {
  std::vector<VoiceStream> streams;
  std::vector<const VoiceStream*> voices;  // voice v plays streams[v]

  // An empty answer, or what is wrong.
  std::string load() {
    streams.resize(16);
    char name[32];
    for (std::size_t v = 0; v + 1 < streams.size(); ++v) {
      std::snprintf(name, sizeof name, "pk_voice_%02d_st16.flac", static_cast<int>(v) + 1);
      if (std::string wrong = streams[v].load(name); !wrong.empty()) return wrong;
    }
    if (std::string wrong = streams.back().load("pk_sines_mo10.flac", false); !wrong.empty()) return wrong;
    for (const VoiceStream& stream : streams) voices.push_back(&stream);
    return {};
  }
};

// PackedFlac: the voices share one scratch, and a sound needs nothing more than its bytes.
void BM_PackedFlacMixedVoices(benchmark::State& state) {
  MixedSounds sounds;
  if (const std::string wrong = sounds.load(); !wrong.empty()) {
    state.SkipWithError(wrong.c_str());
    return;
  }
  int maxBlock = 0;
  for (const VoiceStream& stream : sounds.streams) maxBlock = std::max(maxBlock, stream.flac->maxBlock());
  PackedFlac::Scratch scratch = PackedFlac::Scratch::of(maxBlock);
  voicePath(state, sounds.voices, [&](int voice, int block, std::int16_t* left, std::int16_t* right, int room) noexcept {
    return sounds.voices[static_cast<std::size_t>(voice)]->flac->decode(block, left, right, room, scratch);
  });
  state.counters["decoder_bytes"] = static_cast<double>(sizeof(std::int32_t) * 2 * (scratch.frames + 1));
}
BENCHMARK(BM_PackedFlacMixedVoices)->Unit(benchmark::kMicrosecond);

// libFLAC at an offset with a decoder for each sound, opened on it at load and flushed for
// each frame. decoder_bytes: the heap one warmed decoder holds (a sound held needs one).
void BM_LibFlacPerSoundMixedVoices(benchmark::State& state) {
  MixedSounds sounds;
  if (const std::string wrong = sounds.load(); !wrong.empty()) {
    state.SkipWithError(wrong.c_str());
    return;
  }
  const long bytesBefore = heapBytes.load();
  std::vector<std::unique_ptr<FlacAtOffset>> pool;
  for (const VoiceStream& stream : sounds.streams) {
    pool.push_back(std::make_unique<FlacAtOffset>());
    if (!pool.back()->open(stream.data(), stream.bytes.size(), nullptr)) {
      state.SkipWithError("libFLAC does not open a mixed sound");
      return;
    }
  }
  voicePath(state, sounds.voices, [&](int voice, int block, std::int16_t* left, std::int16_t* right, int room) noexcept {
    const auto v = static_cast<std::size_t>(voice);
    const auto b = static_cast<std::size_t>(block);
    const VoiceStream& stream = *sounds.voices[v];
    return pool[v]->decode(stream.data(), stream.places[b], stream.places[b + 1], left, right, room);
  });
  state.counters["decoder_bytes"] =
      static_cast<double>(heapBytes.load() - bytesBefore) / static_cast<double>(pool.size());
}
BENCHMARK(BM_LibFlacPerSoundMixedVoices)->Unit(benchmark::kMicrosecond);

// The streams of sounds whose blocks do not all decode as PackedFlac's through one libFLAC
// decoder opened on the first stream and only flushed before each frame (never re-pointed).
int flushedOnlyWrong(const MixedSounds& sounds) {
  FlacAtOffset decoder;
  const VoiceStream& first = sounds.streams.front();
  if (!decoder.open(first.data(), first.bytes.size(), nullptr)) return -1;
  int wrong = 0;
  for (const VoiceStream& stream : sounds.streams) {
    std::vector<std::int16_t> left(65536), right(65536);
    for (int block = 0; block < stream.flac->blockCount(); ++block) {
      const auto b = static_cast<std::size_t>(block);
      if (decoder.decode(stream.data(), stream.places[b], stream.places[b + 1], left.data(), right.data(), 65536) !=
              stream.flac->blockFrames(block) ||
          !stream.holds(block, left.data(), right.data())) {
        ++wrong;
        break;
      }
    }
  }
  return wrong;
}

// libFLAC at an offset with one decoder for the thread, re-pointed at the voice's sound
// before each frame: reset and fed that sound's STREAMINFO through the read callback.
// libFLAC sizes its arrays to the frame it decodes and makes them again for a frame of
// more channels or frames; with the argument 1 the decoder first decodes a stereo frame of
// 65535 frames (pk_drum_st16_long's first), so that no sound's frame is larger.
// flushed_only_wrong: how many of the sounds the same decoder, only flushed, gets wrong.
void BM_LibFlacRepointMixedVoices(benchmark::State& state) {
  MixedSounds sounds;
  if (const std::string wrong = sounds.load(); !wrong.empty()) {
    state.SkipWithError(wrong.c_str());
    return;
  }
  VoiceStream largest;
  if (state.range(0) != 0) {
    if (const std::string wrong = largest.load("pk_drum_st16_long.flac"); !wrong.empty()) {
      state.SkipWithError(wrong.c_str());
      return;
    }
  }
  std::vector<std::int16_t> left(65536), right(65536);
  const long bytesBefore = heapBytes.load();
  FlacAtOffset decoder;
  const VoiceStream& first = state.range(0) != 0 ? largest : sounds.streams.front();
  if (!decoder.open(first.data(), first.bytes.size(), nullptr) ||
      (state.range(0) != 0 &&
       decoder.decode(first.data(), first.places[0], first.places[1], left.data(), right.data(), 65536) != 65535)) {
    state.SkipWithError("libFLAC does not open a mixed sound");
    return;
  }
  voicePath(state, sounds.voices, [&](int voice, int block, std::int16_t* left, std::int16_t* right, int room) noexcept {
    const auto b = static_cast<std::size_t>(block);
    const VoiceStream& stream = *sounds.voices[static_cast<std::size_t>(voice)];
    if (!decoder.repoint(stream.head, VoiceStream::kHeadBytes)) return 0;
    return decoder.decode(stream.data(), stream.places[b], stream.places[b + 1], left, right, room);
  });
  state.counters["decoder_bytes"] = static_cast<double>(heapBytes.load() - bytesBefore);
  state.counters["flushed_only_wrong"] = flushedOnlyWrong(sounds);
}
BENCHMARK(BM_LibFlacRepointMixedVoices)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The re-point alone: one warmed decoder reset and fed each sound's STREAMINFO in turn.
void BM_LibFlacRepoint(benchmark::State& state) {
  MixedSounds sounds;
  if (const std::string wrong = sounds.load(); !wrong.empty()) {
    state.SkipWithError(wrong.c_str());
    return;
  }
  FlacAtOffset decoder;
  const VoiceStream& first = sounds.streams.front();
  bool pointed = decoder.open(first.data(), first.bytes.size(), nullptr);
  for (const VoiceStream* stream : sounds.voices) pointed = pointed && decoder.repoint(stream->head, VoiceStream::kHeadBytes);
  long repoints = 0;
  const long callsBefore = heapCalls.load();
  for (auto _ : state) {
    for (const VoiceStream* stream : sounds.voices) pointed = decoder.repoint(stream->head, VoiceStream::kHeadBytes) && pointed;
    repoints += static_cast<long>(sounds.voices.size());
  }
  const long calls = heapCalls.load() - callsBefore;
  if (!pointed) {
    state.SkipWithError("a re-point failed");
    return;
  }
  state.SetItemsProcessed(repoints);
  state.counters["s_per_repoint"] = benchmark::Counter(static_cast<double>(repoints),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["heap_calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_LibFlacRepoint)->Unit(benchmark::kMicrosecond);

// What a sound needs before a voice plays it, per sound: PackedFlac::make (the bytes copied,
// every frame indexed and decoded once to check it), or for libFLAC at an offset the bytes
// copied and one decoder of the pool opened on them, decoding every frame once to check it
// and find its byte place. held_bytes: what the sound keeps.
// PackedFlac's loads run as a style's phrases load, one after another in one FrameBatch:
// Arg 0 a batch that maps chunks of its own (an instrument's first load), Arg 1 one that
// takes released chunks over (a style that replaces another), Arg 2 no batch, where the
// bytes take pages of their own (no load of the product does this). page_regions: regions
// of pages taken from the system for each load.
void BM_PackedFlacLoad(benchmark::State& state) {
  VoiceStream stream;
  if (const std::string wrong = stream.load(); !wrong.empty()) {
    state.SkipWithError(wrong.c_str());
    return;
  }
  const std::string& bytes = stream.bytes;
  FrameBatch batch;
  if (state.range(0) == 1 && !batch.takeReleasedChunks()) {
    state.SkipWithError("another batch takes released chunks over");
    return;
  }
  const FrameBatch::Use use(state.range(0) == 2 ? nullptr : &batch);
  const auto make = [&] {
    return PackedFlac::make(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  };
  if (state.range(0) == 1) {
    // Loads untimed until the batch cuts from a chunk a load gave back (its first two
    // chunks are new), as a style that replaces another cuts from the pages it leaves.
    for (std::size_t cut = 0; cut < 3 * FrameBatch::kChunkBytes; cut += bytes.size())
      if (!make()) break;
  }
  std::size_t held = 0;
  int blocks = -1;
  long calls = 0;
  const std::int64_t regionsBefore = frame_memory::regionsTaken();
  for (auto _ : state) {
    const long before = heapCalls.load();
    const auto flac = make();
    calls = heapCalls.load() - before;
    blocks = flac ? flac->blockCount() : 0;
    held = flac ? flac->heldBytes() : 0;
    if (!flac) break;
  }
  const std::int64_t regions = frame_memory::regionsTaken() - regionsBefore;
  if (blocks + 1 != static_cast<int>(stream.places.size())) {
    state.SkipWithError("PackedFlac did not find the frames of sample_fixtures/pk_drum_st16.flac");
    return;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["held_bytes"] = static_cast<double>(held);
  state.counters["heap_calls"] = static_cast<double>(calls);
  state.counters["page_regions"] =
      static_cast<double>(regions) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_PackedFlacLoad)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_LibFlacAtOffsetLoad(benchmark::State& state) {
  VoiceStream stream;
  if (const std::string wrong = stream.load(); !wrong.empty()) {
    state.SkipWithError(wrong.c_str());
    return;
  }
  const std::string& bytes = stream.bytes;
  FlacAtOffset decoder;
  std::vector<std::size_t> places;
  std::size_t held = 0;
  long calls = 0;
  bool opened = true;
  for (auto _ : state) {
    const long before = heapCalls.load();
    std::vector<unsigned char> copy(bytes.begin(), bytes.end());
    std::vector<std::uint32_t> index;
    opened = decoder.open(copy.data(), copy.size(), &places);
    index.assign(places.begin(), places.end());
    calls = heapCalls.load() - before;
    held = copy.size() + sizeof(std::uint32_t) * index.size();
    benchmark::DoNotOptimize(index.data());
    if (!opened) break;
  }
  if (!opened || places != stream.places) {
    state.SkipWithError("libFLAC did not find the frames of sample_fixtures/pk_drum_st16.flac");
    return;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["held_bytes"] = static_cast<double>(held);
  state.counters["heap_calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_LibFlacAtOffsetLoad)->Unit(benchmark::kMicrosecond);

}  // namespace sample_bench
