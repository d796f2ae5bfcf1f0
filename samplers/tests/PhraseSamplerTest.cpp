// The phrase samplers through the root's MIDI dispatch: which phrase sounds for a note,
// channel and variation, fills, the ambience pre-delay, gains, mute, pan, releases and the
// load progress.
#include "samplers/DecodeBufferPool.h"
#include "samplers/DecodedSound.h"
#include "samplers/PhraseSampler.h"
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

namespace phrase_sampler_test {

template <class S>
struct Rig {
  Rig() {
    sampler = new S(S::kTypeId, "Phrases", 44100, &root);
    root.addModule(sampler);
    sampler->getOut()->connect(out.inS);
    tick();
  }
  ADspParam* param(const std::string& name) const { return sampler->findParam(name); }
  void set(const std::string& name, float value) { param(name)->setValue(value, 1); }
  void load(const std::string& label) {
    sampler->getChoice()->selectText(label);
    root.onTimer();
    tick();
  }
  void tick() { sampler->tick(128); }
  bool note(int status, int note, int velocity = 100, int offset = 0) {
    return !root.dispatchMidiEvent(status, note, velocity, offset, 0).empty();
  }
  // The left level at the end of one block played from a fresh start of the note.
  float levelOf(int status, int n) {
    sampler->reset();
    if (!note(status, n)) return 0.0f;
    out.blocks.clear();
    sampler->processBlock(128);
    return out.blocks.empty() || out.blocks.back().left.empty() ? 0.0f : out.blocks.back().left[127];
  }
  mtk::Capture out;
  CompoundModule root{CompoundModule::kTypeId, "root", 44100, nullptr};
  S* sampler = nullptr;
};

TEST(SamplerSaTest, NotesPickPhrasesByChannelAccentAndVariation) {
  Rig<SamplerSa> rig;
  EXPECT_FALSE(rig.note(0x90, 37));  // no style yet
  rig.load("Motown  Groove");
  // Phrase 3 has no ambience sample: the level of loop phrase n is n/16 times its gain.
  const float phrase3 = rig.levelOf(0x90, 38);
  ASSERT_GT(phrase3, 0.0f);
  struct Case { int status; int note; float ratio; };
  for (const Case& c : {Case{0x90, 36, 5.0f / 3},   // the accent entry wins over loop phrase 1
                        Case{0x90, 39, 0.0f},       // phrase 4 is missing: the loop list ends
                        Case{0x92, 36, 8.0f / 3},   // half-time phrase 1
                        Case{0x91, 36, 0.0f},       // fill 0 has no file
                        Case{0x93, 36, 0.0f}}) {    // channel 4 never plays
    EXPECT_NEAR(rig.levelOf(c.status, c.note) / phrase3, c.ratio, 1e-3) << c.status << " " << c.note;
  }
  EXPECT_GT(rig.levelOf(0x90, 37) / phrase3, 2.0f / 3 + 0.1f);  // phrase 2 and its ambience
  EXPECT_FALSE(rig.note(0x80, 37));
  EXPECT_FALSE(rig.note(0x90, 37, 0));
  EXPECT_EQ(rig.sampler->getLibrary(0, 0)->getName(), "SA 0 Normal");
  EXPECT_EQ(rig.sampler->getAccents()->getName(), "SA Accents");
}

// Every sample with frames of the accent libraries (accents) or of the style-phrase
// libraries of a sampler.
std::vector<Sample*> samplesOf(const SamplerSa& sampler, bool accents) {
  std::vector<Sample*> all;
  if (accents) {
    for (const auto& set : sampler.getAccents()->getSets()) set->collectSamples(all);
  } else {
    for (int kind = 0; kind < 3; ++kind)
      for (int k = 0; k < SamplerSa::kVariations; ++k)
        for (const auto& set : sampler.getLibrary(kind, k)->getSets()) set->collectSamples(all);
  }
  std::vector<Sample*> out;
  // Accent entries the archives lack hold no frames.
  for (Sample* s : all)
    if (s->getFrameCount() > 0) out.push_back(s);
  return out;
}

// Loops, fills and half-time loops play from the packed forms of their files, accents from
// decodes, each shared by every library and sampler that holds them: a second sampler
// loading the same style reads nothing again, the phrase libraries share one pool of
// windows and keep no decode buffers, and all of it goes with the last sampler that holds it.
TEST(SamplerSaTest, PhrasesShareOnePackedFormAFileAndGoWithTheStyle) {
  using SharedPacked = SharedByKey<PackedFlac>;
  const int decodesBefore = SharedDecodes::instance().liveCount();
  const int packedBefore = SharedPacked::instance().liveCount();
  Rig<SamplerSa> first;
  first.load("Motown  Groove");
  const std::vector<Sample*> phrases = samplesOf(*first.sampler, false);
  const std::vector<Sample*> accents = samplesOf(*first.sampler, true);
  ASSERT_GE(phrases.size(), 5u);
  ASSERT_GE(accents.size(), 1u);
  for (Sample* s : phrases) EXPECT_NE(dynamic_cast<PackedSample*>(s), nullptr) << s->getName();
  for (Sample* s : accents) {
    auto* d = dynamic_cast<OnDemandSample*>(s);
    ASSERT_NE(d, nullptr) << s->getName();
    EXPECT_NE(d->getWhole(), nullptr) << s->getName();
  }
  const FrameWindowPool* windows = first.sampler->getLibrary(0, 0)->getWindowPool();
  ASSERT_NE(windows, nullptr);
  EXPECT_GT(windows->getCount(), 0);
  for (int kind = 0; kind < 3; ++kind)
    for (int k = 0; k < SamplerSa::kVariations; ++k) {
      const SampleLibrary* library = first.sampler->getLibrary(kind, k);
      EXPECT_EQ(library->getBufferPool(), nullptr) << kind << " " << k;
      if (!library->getSets().empty()) {
        EXPECT_EQ(library->getWindowPool(), windows) << kind << " " << k;
      }
    }
  const int stores = SharedPacked::instance().getStores();
  const int decodeStores = SharedDecodes::instance().getStores();
  const int live = SharedPacked::instance().liveCount();
  EXPECT_GT(live, packedBefore);
  EXPECT_GT(SharedDecodes::instance().liveCount(), decodesBefore);
  {
    Rig<SamplerSa> second;
    second.load("Motown  Groove");
    EXPECT_EQ(SharedPacked::instance().getStores(), stores);  // nothing read again
    EXPECT_EQ(SharedDecodes::instance().getStores(), decodeStores);
    const std::vector<Sample*> again = samplesOf(*second.sampler, false);
    ASSERT_EQ(again.size(), phrases.size());
    for (size_t i = 0; i < again.size(); ++i)
      EXPECT_EQ(&static_cast<PackedSample*>(again[i])->getPacked(), &static_cast<PackedSample*>(phrases[i])->getPacked())
          << i;
    EXPECT_GT(second.levelOf(0x92, 36), 0.0f);  // a half-time phrase plays
  }
  EXPECT_EQ(SharedPacked::instance().liveCount(), live);  // the first sampler still holds them
  first.load("--");
  EXPECT_EQ(SharedPacked::instance().liveCount(), packedBefore);
  EXPECT_EQ(SharedDecodes::instance().liveCount(), decodesBefore);
}

TEST(SamplerSaTest, PreDelayKeepsTheAmbienceSilentWhileTheDryStartsAtTheBlock) {
  Rig<SamplerSa> rig;
  mtk::Capture amb;
  rig.sampler->getAmb()->connect(amb.inS);
  rig.load("Motown  Groove");
  rig.set("PreDelay", 10.0f);
  dynamic_cast<EnumParam*>(rig.param("Ambience Split"))->setSelectedIndex(1);
  rig.tick();
  ASSERT_TRUE(rig.note(0x90, 37, 100, 100));  // phrase 2 has an ambience sample
  std::vector<float> dry, wet;
  for (int b = 0; b < 4; ++b) {
    rig.out.blocks.clear();
    amb.blocks.clear();
    rig.sampler->processBlock(128);
    ASSERT_FALSE(amb.blocks.empty());
    dry.insert(dry.end(), rig.out.blocks.back().left.begin(), rig.out.blocks.back().left.end());
    wet.insert(wet.end(), amb.blocks.back().left.begin(), amb.blocks.back().left.end());
  }
  EXPECT_NE(dry[1], 0.0f);  // not from the note's frame offset of 100
  for (int i = 0; i < 441; ++i) ASSERT_EQ(wet[static_cast<size_t>(i)], 0.0f) << i;
  EXPECT_NE(wet[445], 0.0f);
}

TEST(SamplerSaTest, AVariationWaitsForTheFillToEnd) {
  Rig<SamplerSa> rig;
  rig.load("Motown  Groove");
  EXPECT_EQ(rig.sampler->getVariationIndex(), 0);
  rig.sampler->startFill(7);
  EXPECT_FLOAT_EQ(rig.param("FillVar")->getValue(), 7.0f);
  EXPECT_TRUE(rig.note(0x91, 36));  // fill 7 is 01_fill_dry_17
  rig.set("Variation", 3.0f);
  rig.tick();
  EXPECT_EQ(rig.sampler->getVariationIndex(), 0);
  rig.sampler->endFill();
  EXPECT_EQ(rig.sampler->getVariationIndex(), 7);
  EXPECT_FALSE(rig.note(0x90, 37));  // variation 7 holds one loop phrase only
  rig.sampler->reset();
  EXPECT_NEAR(rig.levelOf(0x92, 36), 0.0f, 0.0f);  // no half-time file for variation 7
}

TEST(SamplerSaTest, GainsFollowVolumeAndAmbience) {
  Rig<SamplerSa> rig;
  EXPECT_NEAR(rig.sampler->getAppliedDryGain(), 0.397f, 5e-4);
  EXPECT_NEAR(rig.sampler->getAppliedWetGain(), 0.397f, 5e-4);
  rig.set("Ambience", 0.0f);  // taken as 0.01
  rig.tick();
  EXPECT_NEAR(rig.sampler->getAppliedDryGain(), 0.5f * 0.794328235f, 1e-6);
  EXPECT_NEAR(rig.sampler->getAppliedWetGain(), 0.01f * 0.794328235f, 1e-6);
}

TEST(SamplerSaTest, ClearingNeedsAStyleAndReloadBringsItBack) {
  Rig<SamplerSa> rig;
  auto* clear = dynamic_cast<EnumParam*>(rig.param("Clear Samples"));
  clear->setSelectedIndex(1);
  rig.tick();
  rig.root.onTimer();
  EXPECT_EQ(clear->getSelectedIndex(), 1);  // "--": the button stays on
  rig.load("Motown  Groove");
  rig.root.onTimer();
  EXPECT_EQ(clear->getSelectedIndex(), 0);
  EXPECT_EQ(rig.sampler->getChoice()->getSelectedText(), "--");
  EXPECT_TRUE(rig.sampler->isSamplesCleared());
  EXPECT_FALSE(rig.note(0x90, 37));
  dynamic_cast<EnumParam*>(rig.param("Reload Samples"))->setSelectedIndex(1);
  rig.root.onTimer();
  rig.tick();
  EXPECT_EQ(rig.sampler->getChoice()->getSelectedText(), "Motown  Groove");
  EXPECT_TRUE(rig.note(0x90, 37));
}

TEST(SamplerPaTest, VariationsChooseTheLibraryAndZeroPlaysNothing) {
  Rig<SamplerPa> rig;
  rig.load("Shaker T");
  ASSERT_EQ(rig.sampler->getChoice()->getEntryList(), (std::vector<std::string>{"--", "", "Shaker T"}));
  EXPECT_FALSE(rig.note(0x90, 36));  // "Variation" 0
  rig.set("Variation", 1.0f);
  rig.tick();
  const float first = rig.levelOf(0x90, 36);
  ASSERT_GT(first, 0.0f);
  rig.set("Variation", 3.0f);
  rig.tick();
  EXPECT_EQ(rig.sampler->getVariationIndex(), 2);
  // Library 2 is 50_loop_dry_03 (4/16) with its ambience (0.25, doubled by the library)
  // mixed into the one output.
  EXPECT_NEAR(rig.levelOf(0x90, 36) / first, 4.0f + 8.0f, 1e-3);
  EXPECT_FALSE(rig.note(0x91, 36));                         // channel 2
  rig.sampler->setVariation(2);
  EXPECT_EQ(rig.sampler->getVariationIndex(), 1);
  EXPECT_FLOAT_EQ(rig.param("Variation")->getValue(), 2.0f);
}

TEST(SamplerPaTest, NoteSixTogglesMuteAndMutedStaysSilent) {
  Rig<SamplerPa> rig;
  rig.load("Shaker T");
  rig.set("Variation", 1.0f);
  rig.tick();
  auto* mute = dynamic_cast<EnumParam*>(rig.param("Mute"));
  EXPECT_TRUE(rig.note(0x93, 6));
  EXPECT_EQ(mute->getSelectedIndex(), 1);
  EXPECT_FALSE(rig.note(0x90, 36));
  rig.out.blocks.clear();
  rig.sampler->processBlock(128);
  EXPECT_TRUE(rig.out.blocks.empty());
  EXPECT_TRUE(rig.note(0x90, 6));
  EXPECT_EQ(mute->getSelectedIndex(), 0);
  EXPECT_TRUE(rig.note(0x90, 36));
}

// Silent blocks send nothing; a phrase sounds from the block after its note, also after
// the phrases before it were ended and the sampler had gone quiet again.
TEST(SamplerPaTest, APhraseSoundsInTheBlockAfterItsNoteAlsoAfterQuietBlocks) {
  Rig<SamplerPa> rig;
  rig.load("Shaker T");
  rig.set("Variation", 1.0f);
  rig.tick();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    rig.out.blocks.clear();
    for (int b = 0; b < 3; ++b) rig.sampler->processBlock(128);
    EXPECT_TRUE(rig.out.blocks.empty());
    ASSERT_TRUE(rig.note(0x90, 36));
    rig.sampler->processBlock(128);
    ASSERT_EQ(rig.out.blocks.size(), 1u);
    EXPECT_NE(rig.out.blocks[0].left[127], 0.0f);
    rig.note(0xB0, 123, 0);  // ends the phrase within a block
    for (int b = 0; b < 3; ++b) rig.sampler->processBlock(128);
    EXPECT_TRUE(rig.sampler->getVoices().empty());
  }
}

// The clock's tick is skipped while none of the sampler's values changed; a written value
// takes effect at the next one.
TEST(SamplerPaTest, ClockTicksAreSkippedUntilAValueOrALoadChanges) {
  Rig<SamplerPa> rig;
  rig.load("Shaker T");
  ParamClock& clock = *rig.root.getParamClock();
  const auto slowTick = [&clock] {
    for (int i = 0; i < 8; ++i) clock.tick(128);  // one slow tick every eight blocks
  };
  slowTick();
  slowTick();
  EXPECT_TRUE(rig.sampler->isSlowTickQuiet());
  EXPECT_FALSE(rig.note(0x90, 36));  // variation 0 plays nothing
  rig.set("Variation", 1.0f);
  slowTick();
  EXPECT_TRUE(rig.sampler->isSlowTickQuiet());
  EXPECT_TRUE(rig.note(0x90, 36));
}

TEST(SamplerPaTest, PanScalesTheMixedBlockOnce) {
  Rig<SamplerPa> rig;
  rig.load("Shaker T");
  rig.set("Variation", 1.0f);
  rig.tick();
  auto play = [&rig](float pan) {
    rig.set("Pan", pan);
    rig.tick();
    rig.sampler->reset();
    rig.note(0x90, 36);
    rig.note(0x90, 36);  // two voices: still one scaling
    rig.out.blocks.clear();
    rig.sampler->processBlock(128);
    return std::make_pair(rig.out.blocks.back().left[127], rig.out.blocks.back().right[127]);
  };
  const auto centre = play(0.0f);
  ASSERT_NE(centre.second, 0.0f);
  const auto half = play(0.5f);
  EXPECT_FLOAT_EQ(half.first, centre.first * 0.5f);
  EXPECT_FLOAT_EQ(half.second, centre.second);
  const auto left = play(-1.0f);
  EXPECT_FLOAT_EQ(left.first, centre.first);
  EXPECT_EQ(left.second, 0.0f);
}

TEST(SamplerPaTest, AVelocityZeroNoteOnFadesTheNoteAndANoteOffDoesNot) {
  Rig<SamplerPa> rig;
  rig.load("Shaker T");
  rig.set("Variation", 1.0f);
  rig.tick();
  ASSERT_TRUE(rig.note(0x90, 36));
  rig.sampler->processBlock(128);
  const PlayingNote* voice = rig.sampler->getVoices()[0];
  EXPECT_FALSE(rig.note(0x80, 36));
  EXPECT_EQ(voice->getState(), PlayingNote::kPlaying);
  EXPECT_FALSE(rig.note(0x90, 36, 0));
  EXPECT_EQ(voice->getReleaseDelay(), 10);
  EXPECT_EQ(voice->getFadeFrames(), 10 * voice->getFramesPerMs());
}

// Controllers 120 and 123 end the phrases of their channel within one block, for both
// phrase samplers; other channels ring on.
TEST(PhraseSamplerTest, AllSoundOffAndAllNotesOffEndTheChannelsPhrasesWithinABlock) {
  for (int controller : {120, 123}) {
    SCOPED_TRACE(controller);
    Rig<SamplerPa> pa;
    pa.load("Shaker T");
    pa.set("Variation", 1.0f);
    pa.tick();
    Rig<SamplerSa> sa;
    sa.load("Motown  Groove");
    for (PhraseSampler* sampler : {static_cast<PhraseSampler*>(pa.sampler), static_cast<PhraseSampler*>(sa.sampler)}) {
      CompoundModule& root = sampler == pa.sampler ? pa.root : sa.root;
      ASSERT_FALSE(root.dispatchMidiEvent(0x90, 36, 100, 0, 0).empty());
      sampler->processBlock(128);
      root.dispatchMidiEvent(0xB1, controller, 0, 0, 0);  // channel 2: nothing of ours
      sampler->processBlock(128);
      EXPECT_EQ(sampler->getVoices()[0]->getState(), PlayingNote::kPlaying);
      root.dispatchMidiEvent(0xB0, controller, 0, 0, 0);
      sampler->processBlock(128);
      EXPECT_EQ(sampler->getVoices()[0]->getState(), PlayingNote::kFinished);
    }
  }
}

// Records every text the "Status" parameter shows.
struct StatusLog : Observer {
  explicit StatusLog(StringParam* p) : param(p) { p->addObserver(this); }
  ~StatusLog() override { param->removeObserver(this); }
  void update(Observable*, int) override {
    if (texts.empty() || texts.back() != param->getText()) texts.push_back(param->getText());
  }
  StringParam* param;
  std::vector<std::string> texts;
};

TEST(SamplerPaTest, ALoadShowsItsProgress) {
  Rig<SamplerPa> rig;
  StatusLog log(rig.sampler->getStatus());
  rig.load("Shaker T");
  EXPECT_EQ(log.texts, (std::vector<std::string>{"Load 20%", "Load 40%", "Load 60%", "Load 80%", "Load 100%", ""}));
}

}  // namespace phrase_sampler_test
