// Lengths that headers claim are checked against the data, damaged streams are refused or
// decoded, on-demand pools stay within their budget, and whole decodes of one archive
// entry are made once and shared by every sampler that plays it.
#include "samplers/AudioFileHandle.h"
#include "samplers/DecodedSound.h"
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"
#include "samplers/SamplerRx3.h"
#include "samplers/VorbisStream.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/SampleTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sample_limits_test {

using sample_fixtures::path;
using namespace sample_signals;

struct LengthCase {
  const char* name;
  bool decodeNow;
  bool kept;   // the sample has data
  int frames;  // its frames when kept
};

// Header lengths of 0x7fff0000, 2^24 - 1 and one and a half times the data's FLAC frames
// and a last Ogg page at 2^31, each over a few thousand frames of data.
const LengthCase kLengthCases[] = {
    {"crafted_total_7fff0000.flac", true, false, 0},
    {"crafted_total_7fff0000.flac", false, false, 0},
    {"crafted_total_past_data.flac", true, true, kFlacFrames},
    {"crafted_total_past_data.flac", false, true, kFlacFrames},
    {"crafted_total_half_past.flac", true, true, kFlacFrames},
    {"crafted_total_half_past.flac", false, true, kFlacFrames},
    {"crafted_granule_2g.ogg", true, true, kOggFrames},
    {"crafted_granule_2g.ogg", false, true, kOggFrames},
};

std::unique_ptr<OnDemandSample> makeSample(const std::string& name, bool decodeNow) {
  if (name.find(".ogg") != std::string::npos)
    return std::make_unique<OggSample>(true, path(name), 0, 0, 127, decodeNow);
  return std::make_unique<FlacSample>(true, path(name), 0, 0, 127, decodeNow, 0.0f);
}

TEST(SampleLimits, ClaimedLengthsAreRefusedOrHeldAtWhatTheDataHolds) {
  for (const LengthCase& c : kLengthCases) {
    SCOPED_TRACE(std::string(c.name) + (c.decodeNow ? " whole" : " on demand"));
    const auto s = makeSample(c.name, c.decodeNow);
    ASSERT_EQ(s->hasData(), c.kept);
    if (!c.kept) continue;
    // Without its last page's length the Ogg stream keeps the last packet's padding.
    EXPECT_GE(s->getFrameCount(), c.frames);
    EXPECT_LE(s->getFrameCount(), c.frames + 1024);
    // Nothing sized by the claim: the buffers hold what decoded (and their spare room).
    const int held = s->isDecodedWhole() ? s->getWhole()->capacity : s->onDemandFrames();
    EXPECT_LE(held, c.frames + 8192);
  }
}

TEST(SampleLimits, AUsersOggFromDiskIsReadAtItsDecodedLength) {
  for (const char* name : {"crafted_granule_2g.ogg", "tone_st.ogg"}) {
    SCOPED_TRACE(name);
    AudioFileHandle h;
    ASSERT_TRUE(h.open(path(name), true));
    ASSERT_TRUE(h.checkFormat());
    std::unique_ptr<float[]> left, right;
    const int frames = h.readAll(left, right);
    EXPECT_GE(frames, kOggFrames);
    EXPECT_LE(frames, kOggFrames + 1024);
    EXPECT_NEAR(left[1000], tone(1000, 0), 0.02);
  }
}

// A stereo stream cut inside a page and spliced with a mono stream's first pages, and a
// chain whose second link claims no channels: refused or decoded, never a crash or a leak.
TEST(SampleLimits, DamagedOggStreamsAreRefusedOrDecoded) {
  for (const char* name : {"crafted_spliced.ogg", "crafted_chain_bad_link.ogg"}) {
    SCOPED_TRACE(name);
    for (bool decodeNow : {true, false}) {
      const auto s = makeSample(name, decodeNow);
      if (!s->hasData()) continue;
      EXPECT_LE(s->getFrameCount(), 2 * kOggFrames);
      DecodeBufferPool pool;
      pool.reserve(1, s->onDemandFrames());
      s->setBufferPool(&pool);
      s->addUser();
      SampleFrames f;
      int position = 0;
      for (int n; (n = s->getFrames(position, f, 512)) > 0;) {
        for (int i = 0; i < n; ++i)
          ASSERT_TRUE(f.leftAt(i) >= -1.0f && f.leftAt(i) <= 1.0f && f.rightAt(i) >= -1.0f && f.rightAt(i) <= 1.0f);
        position += std::min(n, 256);
      }
      s->releaseUser();
      s->reclaimParked();
      s->setBufferPool(nullptr);
    }
    AudioFileHandle h;
    if (h.open(path(name), true) && h.checkFormat()) {
      std::unique_ptr<float[]> left, right;
      EXPECT_LE(h.readAll(left, right), 2 * kOggFrames);
    }
  }
  // The chain's second link does not open, so neither does the stream.
  EXPECT_FALSE(makeSample("crafted_chain_bad_link.ogg", false)->hasData());
}

// 200 on-demand samples of a second each: buffers for at most sample_limits::kPoolFrames
// frames in all, not one for every sample that may sound.
TEST(SampleLimits, TheOnDemandPoolStaysWithinItsBudget) {
  SampleLibrary library("pool");
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(library.addSample(true, false, -1, 0, 1 + i / 100, i % 100, path("tone_st.ogg"), false, 0.0f, 0.0f,
                                  0, 127, false, 0.0f, false));
  library.prepareDecodeBuffers(SamplerRx3::kVoices);
  const DecodeBufferPool* pool = library.getBufferPool();
  ASSERT_NE(pool, nullptr);
  EXPECT_GE(pool->getFrames(), kOggFrames);
  EXPECT_GT(pool->getCount(), 0);
  EXPECT_LE(static_cast<std::int64_t>(pool->getCount()) * pool->getFrames(), sample_limits::kPoolFrames);
  EXPECT_LT(pool->getCount(), 200);
}

// A kit whose files are in the archives but cannot be held: each is refused with the
// missing-sample message, and the rest of the kit plays.
TEST(SampleLimits, AKitSampleThatCannotBeHeldIsReportedAsMissing) {
  stk::KitRig rig(4);
  rig.root.getMessages().takeCollected();
  rig.load("Refused");
  std::vector<std::string> texts;
  for (const EngineMessage& m : rig.root.getMessages().takeCollected())
    if (m.caption == "RX3 - Missing Sample") texts.push_back(m.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"C:/RX3/Samples/huge.flac", "C:/RX3/Samples/badchain.ogg.flac"}));
  ASSERT_NE(rig.sampler->getLibrary(), nullptr);
  LayeredSample* ride = rig.sampler->getLibrary()->lookup(1, 61);
  ASSERT_NE(ride, nullptr);
  EXPECT_EQ(ride->size(), 2);
  EXPECT_TRUE(rig.note(0x90, 61, 100));
}

// Every whole decode the kit sampler's library holds, by sample.
std::vector<const DecodedSound*> decodesOf(const SamplerRx3& sampler) {
  std::vector<Sample*> samples;
  for (const auto& set : sampler.getLibrary()->getSets()) set->collectSamples(samples);
  std::vector<const DecodedSound*> out;
  for (Sample* s : samples)
    if (auto* d = dynamic_cast<OnDemandSample*>(s); d && d->getWhole()) out.push_back(d->getWhole());
  return out;
}

TEST(SharedDecodes, TwinSamplersAndLayersShareOneDecodeOfEachEntryUntilTheLastGoes) {
  const int before = SharedDecodes::instance().liveCount();
  const int storesBefore = SharedDecodes::instance().getStores();
  {
    stk::KitRig first(1), twin(1);
    first.load("Funk");
    twin.load("Funk");
    const std::vector<const DecodedSound*> a = decodesOf(*first.sampler), b = decodesOf(*twin.sampler);
    // Funk: k16 (two layers, one pan), s24 and the ambience k16_amb under all four
    // layers; the Ogg rim shot decodes on demand.
    ASSERT_EQ(a.size(), 7u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::set<const DecodedSound*>(a.begin(), a.end()).size(), 3u);
    EXPECT_EQ(SharedDecodes::instance().liveCount(), before + 3);
    EXPECT_EQ(SharedDecodes::instance().getStores(), storesBefore + 3);

    // Brush plays k16 and s24 without pan and the same ambience: the ambience decode
    // outlives the switch from Funk, only the two unpanned ones are decoded.
    const int stores = SharedDecodes::instance().getStores();
    twin.load("Brush");
    EXPECT_EQ(SharedDecodes::instance().getStores(), stores + 2);
    EXPECT_EQ(SharedDecodes::instance().liveCount(), before + 5);
  }
  EXPECT_EQ(SharedDecodes::instance().liveCount(), before);
}

// A kit change lets the old kit's decodes go before the new kit's are made, keeping those
// the two share, so the two kits are never held together; the bytes released leave the
// count at once.
TEST(SharedDecodes, AKitChangeReleasesTheOldDecodesBeforeMakingTheNewOnes) {
  const std::int64_t before = frame_memory::held();
  {
    stk::KitRig rig(1);
    rig.load("Funk");
    const std::int64_t funk = frame_memory::held() - before;
    ASSERT_EQ(decodesOf(*rig.sampler).size(), 7u);
    frame_memory::resetPeak();
    const int stores = SharedDecodes::instance().getStores();
    rig.load("Brush");
    const std::int64_t brush = frame_memory::held() - before;
    // Brush's two unpanned decodes are new, the ambience is Funk's.
    EXPECT_EQ(SharedDecodes::instance().getStores(), stores + 2);
    EXPECT_GT(brush, 0);
    EXPECT_LE(frame_memory::peak() - before, std::max(funk, brush));
    rig.load("Funk");
    EXPECT_EQ(frame_memory::held() - before, funk);
  }
  EXPECT_EQ(frame_memory::held(), before);
}

// A kit's frames are cut from a few shared chunks of pages, and a kit change cuts the new
// kit's from the chunks the old kit gave back instead of taking pages anew.
TEST(SharedDecodes, AKitChangeCutsTheNewFramesFromThePagesTheOldKitGaveBack) {
  const std::int64_t regionsBefore = frame_memory::regions();
  {
    stk::KitRig rig(1);
    rig.load("Funk");
    std::size_t large = 0;  // arrays of 64 KB and more: paged ones
    for (const DecodedSound* d : decodesOf(*rig.sampler))
      large += d->heldBytes() / 2 >= 64 * 1024 ? 1 : 0;
    ASSERT_GT(large, 1u);
    EXPECT_EQ(frame_memory::regions() - regionsBefore, 1);
    const std::int64_t taken = frame_memory::regionsTaken();
    rig.load("Brush");
    rig.load("Funk");
    EXPECT_EQ(frame_memory::regionsTaken(), taken);
  }
  EXPECT_EQ(frame_memory::regions(), regionsBefore);
}

// The pages the old kit gave back and the new kit did not use are not given back in the
// idle call that loads it, which a program change waits for, but in the next one; a kit
// loaded before that cuts from them.
TEST(SharedDecodes, PagesAKitChangeDidNotUseGoInTheNextIdleCall) {
  const std::int64_t regionsBefore = frame_memory::regions();
  {
    stk::KitRig rig(1);
    rig.load("Funk");
    ASSERT_EQ(frame_memory::regions() - regionsBefore, 1);
    const std::int64_t taken = frame_memory::regionsTaken();
    rig.load("OFF");
    EXPECT_EQ(frame_memory::regions() - regionsBefore, 1);
    rig.load("Funk");
    EXPECT_EQ(frame_memory::regionsTaken(), taken);
    rig.load("OFF");
    rig.idle();
    EXPECT_EQ(frame_memory::regions(), regionsBefore);
  }
  EXPECT_EQ(frame_memory::regions(), regionsBefore);
}

}  // namespace sample_limits_test

namespace sample_limits_test {

// Decodes made ahead on worker threads are the ones samples made afterwards adopt; an
// entry decoded already is not decoded again.
TEST(SharedDecodes, DecodesMadeAheadAreAdoptedBySamplesMadeAfter) {
  const std::vector<std::pair<std::string, float>> entries = {
      {"C:/RX3/Samples/k16.flac", 0.5f}, {"C:/RX3/Samples/s24.flac", -0.5f}, {"C:/RX3/Samples/k16_amb.flac", 0.0f}};
  const int stores = SharedDecodes::instance().getStores();
  const auto held = OnDemandSample::decodeAhead(entries);
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(SharedDecodes::instance().getStores(), stores + 3);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    FlacSample later(false, entries[i].first, 0, 0, 127, true, entries[i].second);
    ASSERT_TRUE(later.isDecodedWhole());
    EXPECT_EQ(later.getWhole(), static_cast<const OnDemandSample&>(*held[i]).getWhole());
  }
  EXPECT_TRUE(OnDemandSample::decodeAhead(entries).empty());
  EXPECT_EQ(SharedDecodes::instance().getStores(), stores + 3);
}

TEST(SharedDecodes, AnEntryListedTwiceAheadIsDecodedOnce) {
  const std::vector<std::pair<std::string, float>> entries = {{"C:/RX3/Samples/k16.flac", 0.5f},
                                                              {"C:/RX3/Samples/s24.flac", 0.0f},
                                                              {"C:/RX3/Samples/k16.flac", 0.5f}};
  const int stores = SharedDecodes::instance().getStores();
  const auto held = OnDemandSample::decodeAhead(entries);
  EXPECT_EQ(held.size(), 2u);
  EXPECT_EQ(SharedDecodes::instance().getStores(), stores + 2);
}

// The first frames of an Ogg sample, decoded on demand.
std::vector<float> firstFrames(OnDemandSample& s, int count) {
  DecodeBufferPool pool;
  pool.reserve(1, s.onDemandFrames());
  s.setBufferPool(&pool);
  s.addUser();
  std::vector<float> out;
  SampleFrames f;
  for (int n; static_cast<int>(out.size()) < count &&
              (n = s.getFrames(static_cast<int>(out.size()), f, count - static_cast<int>(out.size()))) > 0;)
    for (int i = 0; i < n; ++i) out.push_back(f.leftAt(i));
  s.releaseUser();
  s.reclaimParked();
  s.setBufferPool(nullptr);
  return out;
}

TEST(SharedDecodes, OggEntriesOpenedAheadAreTakenOnceEachBySamplesMadeAfter) {
  const std::string ogg = "C:/RX3/Samples/tone.ogg.flac";  // an Ogg stream, as kit lines name it
  OggSample fresh(false, ogg, 0, 0, 127);
  ASSERT_TRUE(fresh.hasData());
  const std::vector<float> expected = firstFrames(fresh, 512);
  ASSERT_EQ(expected.size(), 512u);
  const auto held = OnDemandSample::decodeAhead({{ogg, 0.0f}, {ogg, 0.0f}});
  ASSERT_EQ(held.size(), 2u);
  OggSample a(false, ogg, 0, 0, 127), b(false, ogg, 0, 0, 127);
  // Both opened streams are taken; the next sample opens its own.
  for (const auto& h : held) EXPECT_FALSE(h->hasData());
  OggSample c(false, ogg, 0, 0, 127);
  for (OggSample* s : {&a, &b, &c}) {
    ASSERT_TRUE(s->hasData());
    EXPECT_EQ(s->getFrameCount(), fresh.getFrameCount());
    EXPECT_EQ(firstFrames(*s, 512), expected);
  }
}

// An Ogg entry listed twice in a batch is decoded through once: the second stream opens
// over the same bytes taking the first one's length, and plays the same frames.
TEST(SharedDecodes, AnOggEntryListedTwiceAheadIsDecodedThroughOnce) {
  const std::string ogg = "C:/RX3/Samples/tone.ogg.flac";
  OggSample fresh(false, ogg, 0, 0, 127);
  ASSERT_TRUE(fresh.hasData());
  const std::vector<float> expected = firstFrames(fresh, 512);
  const std::int64_t before = VorbisStream::getFramesDecodedInProcess();
  const auto held = OnDemandSample::decodeAhead({{ogg, 0.0f}, {ogg, 0.0f}});
  const std::int64_t decoded = VorbisStream::getFramesDecodedInProcess() - before;
  ASSERT_EQ(held.size(), 2u);
  // Once through, and the first packets of the opens that follow.
  EXPECT_GE(decoded, fresh.getFrameCount());
  EXPECT_LT(decoded, fresh.getFrameCount() + fresh.getFrameCount() / 2);
  OggSample a(false, ogg, 0, 0, 127), b(false, ogg, 0, 0, 127);
  for (OggSample* s : {&a, &b}) {
    ASSERT_TRUE(s->hasData());
    EXPECT_EQ(s->getFrameCount(), fresh.getFrameCount());
    EXPECT_EQ(firstFrames(*s, 512), expected);
  }
}

// A kit load after a batch lists its Ogg entries again: the streams the batch opened
// are not opened a second time, only what the batch did not open.
TEST(SharedDecodes, OggEntriesWaitingFromAnEarlierBatchAreNotOpenedAgain) {
  const std::string ogg = "C:/RX3/Samples/tone.ogg.flac";
  const auto batch = OnDemandSample::decodeAhead({{ogg, 0.0f}, {ogg, 0.0f}});
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_TRUE(OnDemandSample::decodeAhead({{ogg, 0.0f}, {ogg, 0.0f}}).empty());
  const auto third = OnDemandSample::decodeAhead({{ogg, 0.0f}, {ogg, 0.0f}, {ogg, 0.0f}});
  ASSERT_EQ(third.size(), 1u);
  EXPECT_TRUE(third[0]->hasData());
  OggSample a(false, ogg, 0, 0, 127), b(false, ogg, 0, 0, 127), c(false, ogg, 0, 0, 127);
  for (const auto* held : {&batch[0], &batch[1], &third[0]}) EXPECT_FALSE((*held)->hasData());
  for (OggSample* s : {&a, &b, &c}) EXPECT_TRUE(s->hasData());
}

// Every kit sampler of an instrument with a kit waiting loads it in the idle call of the
// first of them, from one batch of decodes.
TEST(SharedDecodes, OneIdleCallLoadsTheKitsOfEveryWaitingSampler) {
  stk::KitRig rig(1);
  auto* second = new SamplerRx3(SamplerRx3::kTypeId, "Sampler 2", 44100, &rig.root);
  rig.root.addModule(second);
  second->findParam("ID")->setValue(1.0f, 1);
  rig.idle();
  const int firstLoads = rig.sampler->getLoadCount(), secondLoads = second->getLoadCount();
  const int stores = SharedDecodes::instance().getStores();
  rig.sampler->getInst()->selectText("Funk");
  second->getInst()->selectText("Brush");
  rig.sampler->onTimer();
  EXPECT_EQ(rig.sampler->getLoadCount(), firstLoads + 1);
  EXPECT_EQ(second->getLoadCount(), secondLoads + 1);
  ASSERT_NE(second->getLibrary(), nullptr);
  EXPECT_EQ(second->getRequestedKit(), "Brush");
  EXPECT_FALSE(second->isLoadPending());
  // Funk's three decodes and Brush's two unpanned ones, each once.
  EXPECT_EQ(SharedDecodes::instance().getStores(), stores + 5);
  second->onTimer();
  EXPECT_EQ(second->getLoadCount(), secondLoads + 1);
}

}  // namespace sample_limits_test
