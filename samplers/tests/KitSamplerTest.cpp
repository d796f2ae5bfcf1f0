// The kit sampler end to end through the root's dispatch, with the fixture kits: the
// "Inst" lists, definitions with banks, layers and alternatives, the gain law, split
// outputs and idle flags, mute keys, chokes and retriggers, audition, the clear and reload
// buttons, and loads that stay off the audio thread.
#include "samplers/tests/SamplerTestKit.h"
#include "tools/content/SampleSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kit_sampler_test {

using stk::KitRig;

class KitContent : public ::testing::Environment {
 public:
  void SetUp() override { stk::useKitContent(); }
};
::testing::Environment* const kKitContent = ::testing::AddGlobalTestEnvironment(new KitContent);

// The fixture samples: k16 is the 16-bit stereo tone, k16_amb its mono twin.
float k16(int i, int c) { return static_cast<float>(sample_signals::flac16(i, c)) / 32768.0f; }
float k16amb(int i) { return k16(i, 0); }

float dbGain(float db) { return std::pow(10.0f, db / 20.0f); }
constexpr float kMinus4Db = 0.630957344f;

std::vector<std::string> entries(const KitRig& rig) { return rig.sampler->getInst()->getEntryList(); }

TEST(KitSampler, InstListsTheSlotsKitsInArchiveOrder) {
  struct Case {
    int slot;
    std::vector<std::string> list;
  };
  const Case cases[] = {
      {0, {"OFF", "Rock", "Deep", "Duo", "USER"}},
      {1, {"OFF", "Funk", "Brush", "USER"}},
      {2, {"OFF", "USER"}},
      {3, {"OFF", "Open", "USER"}},
  };
  for (const Case& c : cases) {
    KitRig rig(c.slot);
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(entries(rig), c.list);
    EXPECT_EQ(rig.sampler->getKitList().count("Rock"), c.slot == 0 ? 1u : 0u);
  }
}

TEST(KitSampler, OneLineDefinitionWithoutBankPlaysAtZeroAndMinus17Db) {
  KitRig rig(0);
  rig.load("Rock");
  SampleLibrary* library = rig.sampler->getLibrary();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->getName(), "RX3 Sample Library");
  LayeredSample* kick = library->lookup(10, 36);
  ASSERT_NE(kick, nullptr);
  ASSERT_EQ(kick->size(), 2);
  const Sample* dry = kick->getSample(0);
  const Sample* wet = kick->getSample(1);
  EXPECT_FLOAT_EQ(dry->getBaseGain(), 1.0f);
  EXPECT_NEAR(wet->getBaseGain(), dbGain(-17.0f), 1e-6);
  EXPECT_FALSE(dry->isAmbience());
  EXPECT_TRUE(wet->isAmbience());
  EXPECT_EQ(dry->getBalance(), 0.0f);
  EXPECT_EQ(dry->getLowVelocity(), 0);
  EXPECT_EQ(dry->getHighVelocity(), 127);
  EXPECT_EQ(rig.sampler->getNoteMap(36), 36);
  EXPECT_EQ(rig.sampler->getStatus()->getText(), "");

  ASSERT_TRUE(rig.note(0x99, 36, 127));
  rig.block();
  ASSERT_EQ(rig.out.blocks.size(), 1u);
  // Defaults: "Volume" 0 dB, "Ambience" 0.5: dry and wet both -4 dB, the wet one doubled.
  const float w = dry->velocityTable[127];
  const std::vector<float> left = rig.out.left(), right = rig.out.right();
  for (int i = 0; i < 128; ++i) {
    const float ambience = w * 2.0f * kMinus4Db * dbGain(-17.0f) * k16amb(i);
    ASSERT_NEAR(left[static_cast<size_t>(i)], w * kMinus4Db * k16(i, 0) + ambience, 1e-5) << i;
    ASSERT_NEAR(right[static_cast<size_t>(i)], w * kMinus4Db * k16(i, 1) + ambience, 1e-5) << i;
  }
  // A channel-10 note no kit mapped is not taken.
  EXPECT_FALSE(rig.note(0x99, 50, 100));
  EXPECT_EQ(rig.sampler->getNoteMap(50), 0);
}

TEST(KitSampler, BankGivesLevelsAndPanAndMissingSamplesAreReportedOnce) {
  KitRig rig(0);
  rig.root.getMessages().takeCollected();
  rig.load("Deep");
  LayeredSample* kick = rig.sampler->getLibrary()->lookup(1, 36);
  ASSERT_NE(kick, nullptr);
  ASSERT_EQ(kick->size(), 2);  // the lines with note 200 and with an overlong word added nothing
  // Dry +4 dB, layer 0 -2 dB; ambience value 0 gives -20 dB (no -17); pan +1.
  EXPECT_NEAR(kick->getSample(0)->getBaseGain(), dbGain(2.0f), 1e-5);
  EXPECT_NEAR(kick->getSample(1)->getBaseGain(), dbGain(-22.0f), 1e-6);
  EXPECT_FLOAT_EQ(kick->getSample(0)->getBalance(), 1.0f);
  EXPECT_EQ(kick->getSample(1)->getBalance(), 0.0f);
  const std::vector<EngineMessage> messages = rig.root.getMessages().takeCollected();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "RX3 - Missing Sample");
  EXPECT_EQ(messages[0].text, "C:/RX3/Samples/missing_kick.flac");
  EXPECT_EQ(rig.sampler->getAuditionList(), (std::vector<int>{36, 35, 37}));
}

TEST(KitSampler, EntriesOfOneNoteMakeLayersAndGroupWordsAlternatives) {
  KitRig rig(1);
  rig.load("Funk");
  SampleLibrary* library = rig.sampler->getLibrary();
  LayeredSample* snare = library->lookup(1, 38);
  ASSERT_NE(snare, nullptr);
  ASSERT_EQ(snare->size(), 6);
  const int ranges[3][2] = {{0, 60}, {61, 100}, {101, 127}};
  const float layerDb[3] = {0.0f, 4.0f, 8.0f};  // bank values 0.5, 0.6, 0.7
  for (int layer = 0; layer < 3; ++layer) {
    const Sample* dry = snare->getSample(2 * layer);
    const Sample* wet = snare->getSample(2 * layer + 1);
    SCOPED_TRACE(layer);
    EXPECT_EQ(dry->getLowVelocity(), ranges[layer][0]);
    EXPECT_EQ(dry->getHighVelocity(), ranges[layer][1]);
    EXPECT_EQ(wet->getHighVelocity(), ranges[layer][1]);
    EXPECT_NEAR(dry->getBaseGain(), dbGain(layerDb[layer]), 1e-5);
    EXPECT_NEAR(wet->getBaseGain(), dbGain(layerDb[layer] - 17.0f), 1e-6);
    EXPECT_FLOAT_EQ(dry->getBalance(), -0.75f);  // pan -0.5, shaped
  }
  EXPECT_EQ(rig.sampler->getNoteMap(40), 38);
  EXPECT_NE(dynamic_cast<OggSample*>(library->lookup(1, 39)->getSample(0)), nullptr);
  EXPECT_EQ(library->getSets().size(), 1u);
  EXPECT_EQ(dynamic_cast<AlternatingSampleSet*>(library->findSet(1)), nullptr);

  rig.load("Brush");
  auto* set = dynamic_cast<AlternatingSampleSet*>(rig.sampler->getLibrary()->findSet(1));
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->getMapCount(), 2);
  EXPECT_EQ(set->lookup(38)->getSample(0)->getName(), "C:/RX3/Samples/k16.flac");  // map 0
  set->advance(38);
  EXPECT_EQ(set->lookup(38)->getSample(0)->getName(), "C:/RX3/Samples/s24.flac");  // map 1
  EXPECT_EQ(set->lookup(38)->getSample(0)->getHighVelocity(), 127);
}

std::vector<std::string> textsOf(const std::vector<EngineMessage>& messages, const std::string& caption) {
  std::vector<std::string> texts;
  for (const EngineMessage& m : messages)
    if (m.caption == caption) texts.push_back(m.text);
  return texts;
}

// Velocities outside 0..127 are clamped (once they wrote before the velocity table, and a
// bound of INT_MAX overflowed the next line's low velocity); a line left with an empty
// range is skipped and reported.
TEST(KitSampler, VelocitiesOutsideTheRangeAreClampedAndEmptyLinesReported) {
  KitRig rig(4);
  rig.root.getMessages().takeCollected();
  rig.load("Wild");
  SampleLibrary* library = rig.sampler->getLibrary();
  struct Case {
    int note;
    std::vector<std::pair<int, int>> ranges;  // low and high of each dry sample
  };
  const Case cases[] = {{60, {{0, 0}, {1, 50}}}, {61, {{0, 127}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    LayeredSample* layered = library->lookup(1, c.note);
    ASSERT_NE(layered, nullptr);
    ASSERT_EQ(layered->size(), static_cast<int>(2 * c.ranges.size()));
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      const Sample* dry = layered->getSample(static_cast<int>(2 * i));
      EXPECT_EQ(dry->getLowVelocity(), c.ranges[i].first);
      EXPECT_EQ(dry->getHighVelocity(), c.ranges[i].second);
      for (int v = 0; v < 128; ++v)
        EXPECT_EQ(dry->velocityTable[static_cast<size_t>(v)] > 0.0f, v >= c.ranges[i].first && v <= c.ranges[i].second) << v;
    }
  }
  EXPECT_EQ(textsOf(rig.root.getMessages().takeCollected(), "RX3 - Kit Line Skipped"),
            (std::vector<std::string>{"C:/RX3/Instruments/01R Wild.txt: 60 0 0 0 -10 k16 k16_amb",
                                      "C:/RX3/Instruments/01R Wild.txt: 61 0 0 0 127 s24 k16_amb"}));
  for (int velocity : {1, 50, 127}) EXPECT_TRUE(rig.note(0x99, 60, velocity)) << velocity;
}

// Round robins move once per voice started: not on hasSample, note-offs or other notes.
TEST(KitSampler, RoundRobinsTurnOverNoteOnsOnly) {
  struct Case {
    const char* kit;
    int slot;
    int note;
    std::vector<std::string> dry;  // the dry sample of successive note-ons
  };
  const std::string k16 = "C:/RX3/Samples/k16.flac", s24 = "C:/RX3/Samples/s24.flac";
  const Case cases[] = {
      {"Brush", 1, 38, {k16, s24, k16, s24, k16}},
      {"Turns", 5, 64, {k16, s24, k16, s24}},
      // A line without a group word after grouped ones is no alternative: every note sounds it.
      {"Turns", 5, 65, {k16, k16, k16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kit + std::string(" ") + std::to_string(c.note));
    KitRig rig(c.slot);
    rig.load(c.kit);
    for (size_t i = 0; i < c.dry.size(); ++i) {
      ASSERT_TRUE(rig.note(0x99, c.note, 100)) << i;
      PlayingNote* v = rig.voice(rig.voiceCount() - 1);
      ASSERT_GT(v->getLayerCount(), 0);
      EXPECT_EQ(v->getLayer(0)->getName(), c.dry[i]) << i;
      if (i % 2) rig.note(0x89, c.note, 0);  // note-offs change nothing
      rig.block();
    }
  }
  // A reset (a switch off and on) leaves the round robin where it was: the note-on after it
  // sounds the next alternative, as it would without the reset; the Brush snare alternates
  // two that sound different.
  KitRig rig(1);
  rig.load("Brush");
  std::vector<std::vector<float>> heard;
  for (int i = 0; i < 3; ++i) {
    if (i == 1) rig.sampler->reset();
    rig.sampler->endAllNotes(-1);
    for (int b = 0; b < 100 && rig.voiceCount() > 0; ++b) rig.block();
    ASSERT_EQ(rig.voiceCount(), 0);
    rig.out.blocks.clear();
    ASSERT_TRUE(rig.note(0x99, 38, 100));
    rig.block();
    heard.push_back(rig.out.left());
  }
  EXPECT_NE(heard[1], heard[0]) << "the reset brought the round robin back to its first alternative";
  EXPECT_EQ(heard[2], heard[0]);
}

// A sample the archives lack is reported by name and its note stays free.
TEST(KitSampler, MissingSamplesLeaveTheirNoteFree) {
  KitRig rig(5);
  rig.root.getMessages().takeCollected();
  rig.load("Turns");
  EXPECT_EQ(rig.sampler->getLibrary()->lookup(1, 66), nullptr);
  EXPECT_EQ(textsOf(rig.root.getMessages().takeCollected(), "RX3 - Missing Sample"),
            (std::vector<std::string>{"C:/RX3/Samples/missing_dry.flac", "C:/RX3/Samples/missing_wet.flac"}));
  EXPECT_FALSE(rig.note(0x99, 66, 100));
  EXPECT_EQ(rig.voiceCount(), 0);
}

// Controllers 120 (all sound off) and 123 (all notes off) end the voices of their channel
// within one block.
TEST(KitSampler, AllSoundOffAndAllNotesOffEndTheChannelsVoicesWithinABlock) {
  for (int controller : {120, 123}) {
    SCOPED_TRACE(controller);
    KitRig rig(0);
    rig.load("Rock");
    ASSERT_TRUE(rig.note(0x99, 36, 100));
    ASSERT_TRUE(rig.note(0x90, 36, 100));  // channel 1 rings on
    rig.block();
    rig.root.dispatchMidiEvent(0xB9, controller, 0, 0, 0);
    rig.block();
    ASSERT_EQ(rig.voiceCount(), 2);
    EXPECT_EQ(rig.voice(0)->getState(), PlayingNote::kFinished);
    EXPECT_EQ(rig.voice(1)->getState(), PlayingNote::kPlaying);
    rig.root.dispatchMidiEvent(0xB0, controller, 0, 0, 0);
    rig.out.blocks.clear();
    rig.block();
    ASSERT_EQ(rig.out.blocks.size(), 1u);
    const std::vector<float> left = rig.out.left();
    EXPECT_NE(left[0], 0.0f);  // a fade of one millisecond, not a click
    for (size_t i = 44; i < left.size(); ++i) ASSERT_EQ(left[i], 0.0f) << i;
    for (int b = 0; b < 2; ++b) rig.block();
    EXPECT_EQ(rig.voiceCount(), 0);
    EXPECT_TRUE(rig.sampler->getOutIdle());
  }
}

TEST(KitSampler, GainLawOfVolumeAndAmbience) {
  struct Case {
    float volumeDb, ambience, dry, wet;
  };
  const Case cases[] = {
      {12.0f, 0.5f, 2.512f, 2.512f},
      {0.0f, 0.0f, 0.630957f, 0.0126191f},  // 0 counts as 0.01
      {0.0f, 1.0f, 0.0f, 2.523829f},
      {0.0f, 0.25f, 0.630957f, 0.315479f},
      {-12.0f, 0.75f, 0.079433f, 0.396266f},
  };
  KitRig rig(0);
  rig.load("Rock");
  const Sample* dry = rig.sampler->getLibrary()->lookup(1, 36)->getSample(0);
  const Sample* wet = rig.sampler->getLibrary()->lookup(1, 36)->getSample(1);
  for (const Case& c : cases) {
    rig.param("Volume")->setValue(c.volumeDb, 1);
    rig.param("Ambience")->setValue(c.ambience, 1);
    rig.tick();
    SCOPED_TRACE(c.ambience);
    EXPECT_NEAR(rig.sampler->getAppliedDryGain(), c.dry, 2e-4);
    EXPECT_NEAR(rig.sampler->getAppliedWetGain(), c.wet, 2e-4);
    EXPECT_NEAR(dry->getGain(), c.dry, 2e-4);
    EXPECT_NEAR(wet->getGain(), 2.0f * c.wet * wet->getBaseGain(), 2e-4);
  }
}

// A kit that loads at idle plays at the set level from its first note, before the next
// clock tick: a note in the very first block after the load is not louder than later.
TEST(KitSampler, ALoadedKitTakesTheLevelsAtOnce) {
  KitRig rig(0);
  rig.param("Volume")->setValue(-6.0f, 1);
  rig.param("Ambience")->setValue(0.25f, 1);
  rig.tick();
  rig.sampler->getInst()->selectText("Rock");
  rig.idle();  // no tick after the load
  const Sample* dry = rig.sampler->getLibrary()->lookup(1, 36)->getSample(0);
  const Sample* wet = rig.sampler->getLibrary()->lookup(1, 36)->getSample(1);
  const float g = std::pow(10.0f, 0.05f * -6.0f) * 0.630957344f;
  EXPECT_NEAR(dry->getGain(), g, 2e-4);
  EXPECT_NEAR(wet->getGain(), 2.0f * (2.0f * 0.25f * g) * wet->getBaseGain(), 2e-4);
}

// However the voices went, the sampler goes idle once they have, and the next note sounds
// from the very next block.
TEST(KitSampler, ANoteAfterTheVoicesWentSoundsInTheNextBlock) {
  struct Case {
    const char* how;
    void (*end)(KitRig&);
  };
  const Case cases[] = {
      {"all notes off", [](KitRig& rig) { rig.root.dispatchMidiEvent(0xB0, 123, 0, 0, 0); }},
      {"a kit load", [](KitRig& rig) {
         rig.load("Duo");
         rig.load("Rock");
       }},
      {"the sample's end", [](KitRig& rig) {
         for (int b = 0; b < 2000 && rig.voiceCount() > 0; ++b) rig.block();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    KitRig rig(0);
    rig.load("Rock");
    for (int round = 0; round < 2; ++round) {
      rig.out.blocks.clear();
      ASSERT_TRUE(rig.note(0x90, 36, 100, 5));
      rig.block();
      EXPECT_FALSE(rig.sampler->getOutIdle());
      ASSERT_EQ(rig.out.blocks.size(), 1u);
      const std::vector<float>& left = rig.out.blocks[0].left;
      EXPECT_EQ(left[4], 0.0f);
      EXPECT_NE(left[6], 0.0f);  // the tone starts at 0 in frame 5
      c.end(rig);
      for (int b = 0; b < 3; ++b) rig.block();
      EXPECT_EQ(rig.voiceCount(), 0);
      EXPECT_TRUE(rig.sampler->getOutIdle());
      rig.out.blocks.clear();
      rig.block();
      EXPECT_TRUE(rig.out.blocks.empty());
    }
  }
}

// A kit changed while another played sounds in the first block after the change at the
// note's frame, frame for frame as the same kit loaded into a sampler that never held
// another: the old kit's decodes went first, the shared ambience was kept.
TEST(KitSampler, ANoteInTheFirstBlockAfterAKitChangeSoundsAtItsFrameAsAFreshLoad) {
  KitRig fresh(1), changed(1);
  fresh.load("Brush");
  changed.load("Funk");
  ASSERT_TRUE(changed.note(0x90, 38, 100, 0));
  for (int b = 0; b < 4; ++b) changed.block();
  changed.load("Brush");
  for (KitRig* rig : {&fresh, &changed}) {
    rig->out.blocks.clear();
    rig->amb.blocks.clear();
    ASSERT_TRUE(rig->note(0x90, 38, 110, 7));
    rig->block();
    ASSERT_EQ(rig->out.blocks.size(), 1u);
    const std::vector<float>& left = rig->out.blocks[0].left;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(left[static_cast<size_t>(i)], 0.0f) << "frame " << i;
    EXPECT_NE(left[8], 0.0f);
  }
  EXPECT_EQ(changed.out.blocks[0].left, fresh.out.blocks[0].left);
  EXPECT_EQ(changed.out.blocks[0].right, fresh.out.blocks[0].right);
}

TEST(KitSampler, SplitSendsAmbienceApartAndIdleFlagsFollowTheVoices) {
  KitRig rig(0);
  rig.load("Rock");
  rig.block();
  EXPECT_TRUE(rig.sampler->getOutIdle());
  EXPECT_TRUE(rig.sampler->getAmbIdle());
  EXPECT_TRUE(rig.out.blocks.empty());

  ASSERT_TRUE(rig.note(0x90, 36, 127));
  rig.block();
  EXPECT_FALSE(rig.sampler->getOutIdle());
  EXPECT_TRUE(rig.sampler->getAmbIdle());  // split off: "Amb" stays silent
  EXPECT_EQ(rig.out.blocks.size(), 1u);
  EXPECT_TRUE(rig.amb.blocks.empty());

  rig.setEnum("Ambience Split", 1);
  rig.tick();
  rig.out.blocks.clear();
  rig.block();
  EXPECT_FALSE(rig.sampler->getAmbIdle());
  ASSERT_EQ(rig.out.blocks.size(), 1u);
  ASSERT_EQ(rig.amb.blocks.size(), 1u);
  const float w = rig.sampler->getLibrary()->lookup(1, 36)->getSample(0)->velocityTable[127];
  const float wetGain = w * 2.0f * kMinus4Db * dbGain(-17.0f);
  for (int i = 0; i < 128; ++i) {
    ASSERT_NEAR(rig.out.blocks[0].left[static_cast<size_t>(i)], w * kMinus4Db * k16(128 + i, 0), 1e-5);
    ASSERT_NEAR(rig.amb.blocks[0].right[static_cast<size_t>(i)], wetGain * k16amb(128 + i), 1e-5);
  }
}

TEST(KitSampler, MuteKeyModes) {
  struct Step {
    int status, velocity;
    bool muteAfter;
  };
  struct Case {
    int mode;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {0, {{0x9F, 100, true}, {0x8F, 0, true}, {0x9F, 1, false}, {0x9F, 0, false}}},
      {1, {{0x9F, 65, true}, {0x9F, 64, false}, {0x9F, 127, true}, {0x8F, 0, true}}},
      {2, {{0x9F, 10, true}, {0x9F, 0, false}, {0x9F, 90, true}, {0x8F, 0, false}}},
  };
  for (const Case& c : cases) {
    KitRig rig(3);
    rig.load("Open");
    rig.setEnum("MuteKeyMode", c.mode);
    rig.tick();
    SCOPED_TRACE(c.mode);
    for (const Step& s : c.steps) {
      EXPECT_TRUE(rig.note(s.status, 77, s.velocity));  // the key is always taken
      EXPECT_EQ(rig.sampler->isMuted(), s.muteAfter) << s.velocity;
      rig.tick();
    }
  }
  // Another slot's key on channel 16 is an ordinary note.
  KitRig rig(3);
  rig.load("Open");
  EXPECT_FALSE(rig.note(0x9F, 72, 100));
  EXPECT_TRUE(rig.note(0x9F, 42, 100));
  EXPECT_FALSE(rig.sampler->isMuted());
}

TEST(KitSampler, MutedSamplerTakesNotesSilentlyAndUnmutingDropsVoices) {
  KitRig rig(3);
  rig.load("Open");
  ASSERT_TRUE(rig.note(0x90, 46, 100));
  rig.sampler->setMuted(true);
  rig.tick();
  EXPECT_EQ(rig.voiceCount(), 1);  // kept, not rendered
  EXPECT_TRUE(rig.note(0x90, 42, 100));
  EXPECT_EQ(rig.voiceCount(), 1);
  rig.block();
  EXPECT_TRUE(rig.out.blocks.empty());
  rig.sampler->setMuted(false);
  rig.tick();
  EXPECT_EQ(rig.voiceCount(), 0);
}

// The clock's tick is skipped while none of the sampler's values changed; a value, or a
// kit loaded at idle, has it run again: "Mute" set before any kit mutes the kit that loads.
TEST(KitSampler, ClockTicksAreSkippedUntilAValueOrAKitChanges) {
  KitRig rig(0);
  ParamClock& clock = *rig.root.getParamClock();
  const auto slowTick = [&clock] {
    for (int i = 0; i < 8; ++i) clock.tick(128);  // one slow tick every eight blocks
  };
  slowTick();
  slowTick();
  EXPECT_TRUE(rig.sampler->isSlowTickQuiet());
  rig.setEnum("Mute", 1);
  rig.sampler->getInst()->selectText("Rock");
  slowTick();  // runs: no kit yet to mute
  EXPECT_TRUE(rig.sampler->isSlowTickQuiet());
  rig.idle();  // the kit loads: no value written since the tick
  slowTick();  // runs after the load
  EXPECT_TRUE(rig.note(0x90, 36, 100));
  EXPECT_EQ(rig.voiceCount(), 0);  // taken, but nothing sounds
  rig.block();
  EXPECT_TRUE(rig.out.blocks.empty());
}

TEST(KitSampler, ChokesAndRetriggers) {
  struct Voice {
    int channel, note, velocity;
  };
  struct Case {
    const char* kit;
    int slot;
    std::vector<Voice> ringing;
    int status, note, velocity;
    std::vector<int> released;  // release length per ringing voice, 0 for none
  };
  const Case cases[] = {
      {"Open", 3, {{1, 46, 100}, {2, 46, 100}, {1, 44, 100}}, 0x90, 42, 100, {10, 0, 0}},
      {"Open", 3, {{1, 35, 100}, {1, 42, 100}, {1, 46, 100}}, 0x90, 44, 100, {10, 10, 10}},
      {"Open", 3, {{1, 35, 100}, {1, 42, 100}, {1, 46, 100}}, 0x90, 35, 100, {10, 0, 10}},
      {"Funk", 1, {{1, 38, 100}}, 0x80, 38, 0, {0}},
      {"Funk", 1, {{1, 39, 100}, {2, 39, 100}}, 0x80, 39, 0, {200, 200}},
      {"Funk", 1, {{1, 38, 60}, {2, 38, 60}}, 0x90, 38, 90, {200, 0}},
      {"Funk", 1, {{1, 38, 90}}, 0x90, 38, 90, {0}},
      {"Funk", 1, {{1, 38, 100}}, 0x90, 38, 50, {0}},
  };
  for (const Case& c : cases) {
    KitRig rig(c.slot);
    rig.load(c.kit);
    for (const Voice& v : c.ringing)
      ASSERT_TRUE(rig.note(0x90 | (v.channel - 1), v.note, v.velocity));
    rig.block();
    rig.note(c.status, c.note, c.velocity);
    SCOPED_TRACE(std::string(c.kit) + " " + std::to_string(c.note));
    for (size_t i = 0; i < c.released.size(); ++i) {
      PlayingNote* v = rig.voice(static_cast<int>(i));
      const int n = c.released[i];
      EXPECT_EQ(v->getState(), n ? PlayingNote::kReleasing : PlayingNote::kPlaying) << i;
      if (n) {
        EXPECT_EQ(v->getReleaseDelay(), n) << i;
        EXPECT_EQ(v->getFadeFrames(), n * 44) << i;
      }
    }
  }
}

TEST(KitSampler, SecondKickAtTheSameFrameIsNotTaken) {
  KitRig rig(0);
  rig.load("Rock");
  EXPECT_TRUE(rig.note(0x90, 36, 100, 5));
  EXPECT_FALSE(rig.note(0x90, 36, 100, 5));
  EXPECT_TRUE(rig.note(0x90, 36, 100, 9));
  EXPECT_TRUE(rig.note(0x91, 36, 100, 5));  // another channel
  EXPECT_EQ(rig.voiceCount(), 3);
}

TEST(KitSampler, NoteWithoutSampleLeavesAuditionAndItsNoteOffClearsIt) {
  KitRig rig(0);
  rig.load("Rock");
  ASSERT_TRUE(rig.note(0x90, 36, 100));
  EXPECT_EQ(rig.enumParam("Audition")->getSelectedIndex(), 1);
  EXPECT_FALSE(rig.note(0x90, 50, 100));
  EXPECT_EQ(rig.enumParam("Audition")->getSelectedIndex(), 1);
  EXPECT_FALSE(rig.note(0x80, 50, 0));
  EXPECT_EQ(rig.enumParam("Audition")->getSelectedIndex(), 0);
}

TEST(KitSampler, AuditionPlaysTheListFromItsSecondNote) {
  KitRig rig(0);
  rig.load("Duo");
  ASSERT_EQ(rig.sampler->getAuditionList(), (std::vector<int>{36, 38}));
  std::vector<int> played;
  for (int press = 0; press < 3; ++press) {
    rig.setEnum("Audition", 1);
    rig.tick();
    ASSERT_EQ(rig.voiceCount(), press + 1);
    played.push_back(rig.voice(press)->getNote());
    rig.setEnum("Audition", 0);
    rig.tick();
    EXPECT_EQ(rig.enumParam("Audition")->getSelectedIndex(), 0);
  }
  EXPECT_EQ(played, (std::vector<int>{38, 36, 38}));
}

TEST(KitSampler, ClearTwiceThenReloadBringsTheKitBack) {
  KitRig rig(0);
  rig.load("Deep");
  rig.setEnum("Clear Samples", 1);
  rig.tick();
  EXPECT_NE(rig.sampler->getLibrary(), nullptr);  // the tick only records the press
  rig.idle();
  EXPECT_EQ(rig.sampler->getLibrary(), nullptr);
  EXPECT_EQ(rig.sampler->getInst()->getSelectedText(), "OFF");
  EXPECT_EQ(rig.enumParam("Clear Samples")->getSelectedIndex(), 0);
  EXPECT_FALSE(rig.note(0x90, 36, 100));

  rig.setEnum("Clear Samples", 1);
  rig.tick();
  rig.idle();
  EXPECT_TRUE(rig.sampler->isSamplesCleared());

  rig.setEnum("Reload Samples", 1);
  rig.idle();
  EXPECT_EQ(rig.sampler->getInst()->getSelectedText(), "Deep");
  EXPECT_EQ(rig.enumParam("Reload Samples")->getSelectedIndex(), 0);
  ASSERT_NE(rig.sampler->getLibrary(), nullptr);
  EXPECT_FALSE(rig.sampler->isSamplesCleared());
  rig.tick();
  EXPECT_TRUE(rig.note(0x90, 36, 100));
}

TEST(KitSampler, ClearSamplesRamActsOnlyWithRamSave) {
  KitRig rig(0, true);
  rig.user->getSlotParam(1, 0)->setText("kick.wav");
  rig.load("Rock");
  rig.setEnum("Clear Samples RAM", 1);
  rig.tick();
  rig.idle();
  EXPECT_EQ(rig.sampler->getInst()->getSelectedText(), "Rock");
  EXPECT_EQ(rig.enumParam("Clear Samples RAM")->getSelectedIndex(), 0);

  rig.sampler->setRamSave(true);
  rig.setEnum("Clear Samples RAM", 1);
  rig.tick();
  rig.idle();
  EXPECT_EQ(rig.sampler->getInst()->getSelectedText(), "OFF");
  EXPECT_EQ(rig.sampler->getLibrary(), nullptr);
  EXPECT_EQ(rig.user->getSlotParam(1, 0)->getText(), "");  // set aside

  rig.setEnum("Reload Samples", 1);
  rig.idle();
  EXPECT_EQ(rig.sampler->getInst()->getSelectedText(), "Rock");
  EXPECT_EQ(rig.user->getSlotParam(1, 0)->getText(), "kick.wav");
}

// A kit asked for is a load that waits (what an offline block waits for) until the idle call.
TEST(KitSampler, ChangesOnlyRecordRequestsUntilTheIdleCall) {
  KitRig rig(0);
  EXPECT_FALSE(rig.root.hasPendingLoad());
  rig.sampler->getInst()->selectText("Rock");
  EXPECT_EQ(rig.sampler->getLibrary(), nullptr);
  EXPECT_FALSE(rig.sampler->isLoadPending());
  EXPECT_TRUE(rig.root.hasPendingLoad());
  rig.idle();
  EXPECT_FALSE(rig.root.hasPendingLoad());
  EXPECT_NE(rig.sampler->getLibrary(), nullptr);
  // "OFF" unloads: no notes are taken.
  rig.sampler->getInst()->selectText("OFF");
  rig.idle();
  EXPECT_EQ(rig.sampler->getLibrary(), nullptr);
  EXPECT_FALSE(rig.note(0x90, 36, 100));
}

// A receiver ahead of the sampler that runs the sampler's idle call while the sampler's
// own clock tick is dispatching its audition note: the load must wait.
class IdleInsideTheTick : public MidiReceiver {
 public:
  bool acceptsNotes() const override { return true; }
  bool listensOnChannel(int8_t) const override { return true; }
  bool acceptsControllers() const override { return false; }
  bool receiveMidi(uint8_t, uint8_t, uint8_t velocity, int32_t, bool) override {
    if (velocity > 0 && sampler) {
      sampler->onTimer();
      pendingSeen = sampler->isLoadPending();
    }
    return false;
  }
  SamplerRx3* sampler = nullptr;
  bool pendingSeen = false;
};

TEST(KitSampler, LoadWaitsWhileTheAudioThreadIsInsideTheSampler) {
  IdleInsideTheTick probe;
  KitRig rig(0);
  rig.load("Duo");
  const int loads = rig.sampler->getLoadCount();
  rig.root.removeMidiReceiver(rig.sampler);
  rig.root.addMidiReceiver(&probe);
  rig.root.addMidiReceiver(rig.sampler);
  probe.sampler = rig.sampler;

  rig.sampler->getInst()->selectText("Rock");
  rig.setEnum("Audition", 1);
  rig.tick();  // audition note -> probe -> idle call inside the tick
  EXPECT_TRUE(probe.pendingSeen);
  EXPECT_EQ(rig.sampler->getLoadCount(), loads);  // nothing loaded while the tick ran
  EXPECT_EQ(rig.voiceCount(), 0);             // the sampler refused its own note
  rig.block();
  EXPECT_TRUE(rig.sampler->getOutIdle());
  rig.idle();
  EXPECT_FALSE(rig.sampler->isLoadPending());
  EXPECT_EQ(rig.sampler->getLoadCount(), loads + 1);
  EXPECT_EQ(rig.sampler->getRequestedKit(), "Rock");
  EXPECT_EQ(rig.sampler->getAuditionList(), (std::vector<int>{36}));
  rig.root.removeMidiReceiver(&probe);
}

TEST(KitSampler, SuspendedSamplerRefusesNotesAndStaysSilent) {
  KitRig rig(0);
  rig.load("Rock");
  ASSERT_TRUE(rig.note(0x90, 36, 100));
  rig.sampler->setSuspended(true);
  EXPECT_FALSE(rig.note(0x90, 36, 100, 7));
  rig.block();
  EXPECT_TRUE(rig.out.blocks.empty());
  rig.sampler->setSuspended(false);
  rig.block();
  EXPECT_EQ(rig.out.blocks.size(), 1u);
}

TEST(KitSampler, OggAndFlacVoicesDecodeOnDemandFromTheLibraryPool) {
  KitRig rig(1);
  rig.load("Funk");
  const DecodeBufferPool* pool = rig.sampler->getLibrary()->getBufferPool();
  ASSERT_NE(pool, nullptr);
  EXPECT_GE(pool->getCount(), 1);
  ASSERT_TRUE(rig.note(0x90, 39, 100));
  for (int i = 0; i < 8; ++i) rig.block();
  EXPECT_EQ(rig.out.blocks.size(), 8u);
  float peak = 0.0f;
  for (float x : rig.out.samples()) peak = std::max(peak, std::fabs(x));
  EXPECT_GT(peak, 0.1f);
  EXPECT_EQ(pool->getMisses(), 0u);
}

TEST(KitSampler, PercentSettersAndPitch) {
  KitRig rig(0);
  rig.sampler->setPitchPercent(0);
  EXPECT_FLOAT_EQ(rig.param("Pitch")->getValue(), -12.0f);
  rig.sampler->setPitchPercent(100);
  EXPECT_FLOAT_EQ(rig.param("Pitch")->getValue(), 12.0f);
  rig.sampler->setPitchPercent(50);
  EXPECT_FLOAT_EQ(rig.param("Pitch")->getValue(), 0.0f);
  rig.sampler->setVolumePercent(75);
  EXPECT_FLOAT_EQ(rig.param("Volume")->getValue(), 6.0f);
  rig.sampler->setInstrumentIndex(1);
  EXPECT_EQ(rig.sampler->getInst()->getSelectedText(), "Rock");
}

// A graph being read chooses kits before the first idle call has listed the slot's kits:
// the choice waits for the list instead of picking from an empty one.
TEST(KitSampler, AKitIndexChosenBeforeTheKitListWaitsForIt) {
  CompoundModule root(CompoundModule::kTypeId, "root", 44100, nullptr);
  auto* sampler = new SamplerRx3(SamplerRx3::kTypeId, "Sampler", 44100, &root);
  root.addModule(sampler);
  sampler->setInstrumentIndex(1);
  root.onTimer();
  EXPECT_EQ(sampler->getInst()->getSelectedText(), "Rock");
  EXPECT_EQ(sampler->getRequestedKit(), "Rock");
}

}  // namespace kit_sampler_test
