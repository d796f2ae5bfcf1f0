// Starting notes, choking, retriggering, rendering and the clock tick of a kit sampler
// allocate nothing, also once every pooled voice is in use; nor does a style player's
// playing, with its fills, accents, variation changes and host copies, nor the phrases a
// phrase sampler holds packed, nor the decode of a packed FLAC block.
#include "engine/tests/CountingNew.h"
#include "samplers/PackedFlac.h"
#include "samplers/PhraseSampler.h"
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"
#include "samplers/tests/PlayerTestKit.h"
#include "samplers/tests/SampleFixtures.h"
#include "samplers/tests/SampleTestKit.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer calls these on every allocation of the process, the C libraries'
// (the Ogg decoder's) included.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif

namespace sampler_alloc_check {

// Counts every heap allocation, C's too, while a scope runs (in a sanitized build; the
// global new's count otherwise).
class HeapScope {
 public:
  HeapScope() {
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
    (void)installed;
    mallocs() = 0;
    counting() = true;
#endif
  }
  ~HeapScope() { stop(); }
  int stop() {
    const int allocations = news_.stop();
#if defined(__SANITIZE_ADDRESS__)
    counting() = false;
    return std::max(allocations, mallocs().load());
#else
    return allocations;
#endif
  }

 private:
#if defined(__SANITIZE_ADDRESS__)
  static std::atomic<int>& mallocs() {
    static std::atomic<int> count{0};
    return count;
  }
  static std::atomic<bool>& counting() {
    static std::atomic<bool> on{false};
    return on;
  }
  static void onMalloc(const volatile void*, std::size_t) {
    if (counting()) ++mallocs();
  }
  static void onFree(const volatile void*) {}
#endif
  counting_new::Scope news_;
};

TEST(SamplerAllocation, NotesChokesAndBlocksAllocateNothing) {
  stk::useKitContent();
  for (const char* kit : {"Open", "Funk"}) {
    stk::KitRig rig(kit[0] == 'O' ? 3 : 1);
    rig.load(kit);
    rig.out.inS->disconnect();  // the captures keep copies
    rig.amb.inS->disconnect();
    rig.setEnum("Ambience Split", 1);
    counting_new::Scope scope;
    for (int round = 0; round < 120; ++round) {
      for (int note : {46, 42, 44, 35, 38, 39, 40}) rig.note(0x90 | (round % 3), note, 40 + round % 80, round % 128);
      rig.note(0x80, 39, 0);
      rig.note(0x80, 38, 0);
      rig.tick();
      rig.block();
    }
    const int held = kit[0] == 'O' ? 46 : 38;
    for (int i = 0; i < SamplerRx3::kVoices + 50; ++i) rig.note(0x91, held, 100, i % 128);
    rig.block();
    const int voices = rig.voiceCount();
    const int allocations = scope.stop();
    SCOPED_TRACE(kit);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(voices, SamplerRx3::kVoices);  // every voice in use, the oldest taken over
  }
}

TEST(SamplerAllocation, AStylePlayerAllocatesNothingWhilePlaying) {
  stk::useKitContent();
  plk::PlayerRig rig(MidiFilePlayer::kClassicTypeId, "Classic.mid");
  rig.select("MIDI Output", 1);
  rig.select("AutoFill", 2);
  rig.select("Random", 1);
  rig.set("Humanise", 0.5f);
  rig.select("Run", 1);
  rig.playTo(1.0);  // the first block's work is done, the recorder has room
  rig.recorder.notes.clear();
  rig.recorder.notes.reserve(100000);
  counting_new::Scope scope;
  for (int bar = 1; bar < 12; ++bar) {
    rig.player->receiveMidi(0x90, static_cast<uint8_t>(72 + bar % 3), 100, 0, false);
    rig.player->receiveMidi(0x90, 70, 90, 0, false);
    rig.playTo(4.0 * bar + 1.0);
    rig.player->receiveMidi(0x90, 70, 0, 0, false);
    rig.playTo(4.0 * bar + 3.0);
    rig.root.clearMidiOutEvents();  // the plug-in sent them
  }
  const int allocations = scope.stop();
  EXPECT_EQ(allocations, 0);
  EXPECT_FALSE(rig.recorder.notes.empty());
}

// Phrases held packed: voices that start (more than the sampler has, so that the newest
// take the oldest over), overlap, play through their phrases and end decode into their
// windows without allocating, and every phrase started finds a window.
TEST(SamplerAllocation, PackedPhrasesDecodeWithoutAllocating) {
  stk::useKitContent();
  CompoundModule root{CompoundModule::kTypeId, "root", 44100, nullptr};
  auto* sampler = new SamplerSa(SamplerSa::kTypeId, "Phrases", 44100, &root);
  root.addModule(sampler);
  sampler->tick(128);
  sampler->getChoice()->selectText("Motown  Groove");
  root.onTimer();
  sampler->tick(128);
  const FrameWindowPool* windows = sampler->getLibrary(0, 0)->getWindowPool();
  ASSERT_NE(windows, nullptr);
  std::vector<Sample*> samples;
  for (const auto& set : sampler->getLibrary(0, 0)->getSets()) set->collectSamples(samples);
  ASSERT_FALSE(samples.empty());
  ASSERT_NE(dynamic_cast<PackedSample*>(samples.front()), nullptr);
  int fullVoices = 0;
  HeapScope scope;
  for (int round = 0; round < 400; ++round) {
    if (round % 3 == 0) root.dispatchMidiEvent(0x90, 36 + (round / 3) % 3, 100, 0, 0);
    if (round % 50 == 0)
      for (int i = 0; i < 2 * SamplerSa::kVoices; ++i) root.dispatchMidiEvent(0x90, 37 + i % 2, 90, 0, 0);
    sampler->tick(128);
    sampler->processBlock(128);
    if (round % 50 == 0) fullVoices += sampler->getVoices().size() == SamplerSa::kVoices ? 1 : 0;
  }
  const int allocations = scope.stop();
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(fullVoices, 8);
  EXPECT_EQ(windows->getMisses(), 0u);
}

// An on-demand Ogg sample: its first voice, a voice that takes the parked buffer over and
// one after the idle call has rewound the stream (opened its decoder again) decode
// without allocating, the decoder's own allocations counted too, and no voice rewinds
// (the buffer stays parked for the idle call).
TEST(SamplerAllocation, OggVoicesDecodeWithoutAllocating) {
  OggSample sample(true, sample_fixtures::path("tone_st.ogg"), 0, 0, 127);
  ASSERT_TRUE(sample.hasData());
  DecodeBufferPool pool;
  pool.reserve(1, sample.onDemandFrames());
  sample.setBufferPool(&pool);
  auto play = [&sample] {
    sample.addUser();
    SampleFrames f;
    int frames = 0;
    for (int n; (n = sample.getFrames(frames, f, 130)) > 0;) frames += std::min(n, 128);
    sample.releaseUser();
    return frames;
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    HeapScope scope;
    const int frames = play();
    const int allocations = scope.stop();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frames, sample.getFrameCount());
    EXPECT_TRUE(sample.isParked());
    if (round == 1) sample.reclaimParked();  // the idle call
  }
  sample.reclaimParked();
  EXPECT_EQ(pool.getAvailable(), 1);
}

// Every block of packed FLAC streams (stereo with each stereo coding and residual coding,
// and mono) decodes without allocating, the C library's allocations counted too.
TEST(SamplerAllocation, PackedFlacBlocksDecodeWithoutAllocating) {
  for (const char* name : {"pk_crafted_st16.flac", "pk_sections_st16.flac", "pk_drum_mo12.flac"}) {
    SCOPED_TRACE(name);
    const std::string bytes = sample_test_kit::readBytes(sample_fixtures::path(name));
    const auto flac = PackedFlac::make(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    ASSERT_TRUE(flac);
    PackedFlac::Scratch scratch = flac->makeScratch();
    std::vector<std::int16_t> left(static_cast<std::size_t>(flac->maxBlock())), right(left.size());
    HeapScope scope;
    int frames = 0;
    for (int block = 0; block < flac->blockCount(); ++block)
      frames += flac->decode(block, left.data(), right.data(), flac->maxBlock(), scratch);
    const int allocations = scope.stop();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frames, flac->frames());
  }
}

}  // namespace sampler_alloc_check
