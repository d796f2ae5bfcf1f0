/*
 * Plays small synthetic samples through a mono and a stereo player and compares the output frame
 * by frame. A fake file reader fills the samples with ramps whose values equal their frame
 * numbers, so a captured value shows which frame was played. The fixture installs that reader,
 * wires the trigger input and the outputs, and offers loadFile(), which runs the load through both
 * the audio and the idle step. Parameters are then set and processBlock() is called directly, so
 * each test decides how far the playhead moves. The last test builds both ids through the factory
 * instead.
 */
#include "modules/SamplePlayer.h"

#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/kernel/ParamKinds.h"
#include "modules/ModuleRegistry.h"
#include "modules/tests/UtilityTestKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sample_player_test {

// Test files by name: "ramp8" left 0..7 and right 100..107, "mono5" one channel 0..4 as
// both, "long" 70000 frames, "ramp3" 0..2; anything else is refused.
bool fakeReader(const std::string& path, SamplePlayer::Sample& out) {
  // Left holds the frame index and right the same plus rightBase, so a swapped or copied channel
  // shows up at once. With a base of 0 both channels are equal, which stands for a mono file.
  auto ramp = [&](int n, float rightBase) {
    for (int i = 0; i < n; ++i) {
      out.left.push_back(static_cast<float>(i));
      out.right.push_back(rightBase + static_cast<float>(i));
    }
  };
  if (path == "ramp8") ramp(8, 100.0f);
  else if (path == "ramp3") ramp(3, 100.0f);
  else if (path == "mono5") ramp(5, 0.0f);
  else if (path == "long") ramp(70000, 0.0f);
  else return false;
  return true;
}

// The reader is a static setting shared by all players, so TearDown() takes it out again and no
// later test inherits it. root is declared first because the other members take its address, and
// it is destroyed last.
class SamplePlayerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SamplePlayer::setFileReader(&fakeReader);
    trig.out->connect(mono.getMonoInputs()[0]);
    mono.getMonoOutputs()[0]->connect(cap.in);
    stereo.getStereoOutputs()[0]->connect(capS.inS);
  }
  void TearDown() override { SamplePlayer::setFileReader(nullptr); }
  static void set(SamplePlayer& p, const char* name, float v) { p.findParam(name)->setValue(v, 1); }
  // The 128-frame block also plays if the player is running, which moves the playhead and sends a
  // block. Tests that compare output from the start therefore load while stopped, or clear the
  // capture afterwards.
  static void loadFile(SamplePlayer& p, const char* name) {
    static_cast<FilenameParam*>(p.findParam("Load File"))->setFileName(name);
    p.processBlock(128);  // the audio thread takes the new sample
    p.onTimer();          // and the idle call frees the one it replaced
  }
  void play(int blocks, int frames) {
    for (int b = 0; b < blocks; ++b) mono.processBlock(frames);
  }
  void sendTrig(std::vector<float> x) { trig.out->send(x.data(), static_cast<int>(x.size()), 0, false); }

  ut::Root root;
  SamplePlayer mono{63, "Sample player", 44100.0, false, &root};
  SamplePlayer stereo{64, "Sample player", 44100.0, true, &root};
  ut::Feeder trig{&root};
  ut::Capture cap{&root};
  ut::Capture capS{&root};
};

TEST_F(SamplePlayerFixture, DirectionsWalkTheSampleAtPitchZero) {
  struct Case {
    int direction;
    std::vector<float> expected;
  };
  // Index 1 loops forwards and index 2 backwards. The backward walk still starts at frame 0 and
  // then wraps to 7, so ten frames of an 8-frame sample cross the end in both directions.
  const Case cases[] = {
      {1, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1}},
      {2, {0, 7, 6, 5, 4, 3, 2, 1, 0, 7}},
  };
  for (const Case& c : cases) {
    set(mono, "Play", 0);
    loadFile(mono, "ramp8");
    cap.blocks.clear();
    static_cast<EnumParam*>(mono.findParam("Direction"))->setSelectedIndex(c.direction);
    set(mono, "Play", 1);
    play(1, 10);
    EXPECT_EQ(cap.samples(), c.expected) << c.direction;
  }
}

TEST_F(SamplePlayerFixture, OneShotEndsInsideABlockThenStaysSilent) {
  loadFile(mono, "ramp8");
  EXPECT_TRUE(cap.blocks.empty());  // stopped: nothing is sent
  set(mono, "Play", 1);
  play(1, 5);
  play(1, 5);
  // The second block starts at frame 5 and reaches the end after 5, 6, 7. Its last two frames wrap
  // to 0 and 1, and "Play" is back at 0 once the block is done.
  EXPECT_EQ(cap.samples(), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));
  EXPECT_EQ(mono.findParam("Play")->getValue(), 0.0f);
  EXPECT_FALSE(mono.isPlaying());
  play(2, 5);
  // A stopped player sends no block at all, not even a silent one, so the count stays at the two
  // played blocks.
  EXPECT_EQ(cap.blocks.size(), 2u);
}

TEST_F(SamplePlayerFixture, PitchInterpolatesAndShortSamplesStayInside) {
  loadFile(mono, "ramp3");
  static_cast<EnumParam*>(mono.findParam("Direction"))->setSelectedIndex(1);
  set(mono, "Pitch", 12.0f);  // ratio about 2
  set(mono, "Play", 1);
  play(1, 4);
  const std::vector<float> out = cap.samples();
  ASSERT_EQ(out.size(), 4u);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_NEAR(out[1], 2.0f, 1e-3);
  set(mono, "Pitch", 24.0f);  // a step above the sample's length
  // With a step of about 4 on a 3-frame sample, subtracting the length once is not enough: 2 + 4 =
  // 6, less 3 is 3, still outside. The position must be wrapped fully to stay in [0, 3).
  for (int b = 0; b < 20; ++b) {
    play(1, 128);
    EXPECT_GE(mono.getPosition(), 0.0);
    EXPECT_LT(mono.getPosition(), 3.0);
  }
}

TEST_F(SamplePlayerFixture, TriggerRewindsOncePerRisingEdge) {
  loadFile(mono, "ramp8");
  static_cast<EnumParam*>(mono.findParam("Direction"))->setSelectedIndex(1);
  set(mono, "Play", 1);
  play(1, 3);
  // Two high values in a row make one trigger. The level of the last value carries over into the
  // next call, which is why the following all-high block doesn't rewind.
  sendTrig({0.0f, 0.9f, 0.9f});
  play(1, 2);
  sendTrig({0.9f, 0.9f});  // still high: no new trigger
  play(1, 2);
  sendTrig({0.5f, 0.8f});  // falls to the level, rises again
  play(1, 2);
  EXPECT_EQ(cap.samples(), (std::vector<float>{0, 1, 2, 0, 1, 2, 3, 0, 1}));
  sendTrig({});  // an empty call answers its argument
  EXPECT_EQ(trig.out->send(nullptr, 0, 7, false), 7);
}

TEST_F(SamplePlayerFixture, PositionMovesAStoppedPlayerOnly) {
  loadFile(mono, "long");
  set(mono, "Position", 1.5f);
  mono.processBlock(128);
  EXPECT_EQ(mono.getPosition(), 66150.0);
  set(mono, "Play", 1);
  mono.processBlock(128);
  EXPECT_EQ(cap.samples().front(), 66150.0f);
  set(mono, "Position", 0.25f);  // stored only while playing
  mono.processBlock(128);
  // The first playing block covers frames 66150 to 66277, so the second goes on at 66278 and the
  // new "Position" value hasn't moved it.
  EXPECT_EQ(cap.samples()[128], 66278.0f);
  // The parameter follows the playhead while playing: after 256 frames it reads 66406 / 44100, and
  // the 0.25 has been overwritten.
  EXPECT_NEAR(mono.findParam("Position")->getValue(), 66406.0 / 44100.0, 1e-5);
  set(mono, "Play", 0);
  loadFile(mono, "ramp8");
  set(mono, "Position", 1.0f);  // beyond a shorter file: wrapped into it
  // One second is frame 44100, far past the 8 frames loaded, so it has to be brought into range
  // before anything is read there.
  mono.processBlock(128);
  EXPECT_LT(mono.getPosition(), 8.0);
}

TEST_F(SamplePlayerFixture, StereoPlaysBothChannelsAndAMonoFileAlike) {
  static_cast<EnumParam*>(stereo.findParam("Direction"))->setSelectedIndex(1);
  loadFile(stereo, "mono5");
  set(stereo, "Play", 1);
  stereo.processBlock(5);
  EXPECT_EQ(capS.samples(), capS.rightSamples());
  loadFile(stereo, "ramp8");
  capS.blocks.clear();
  // loadFile() has just played 128 frames, exactly 16 passes over the 8-frame sample, so this
  // block begins at frame 0 again.
  stereo.processBlock(3);
  EXPECT_EQ(capS.samples(), (std::vector<float>{0, 1, 2}));
  EXPECT_EQ(capS.rightSamples(), (std::vector<float>{100, 101, 102}));
}

TEST_F(SamplePlayerFixture, ARefusedFileKeepsTheLoadedSample) {
  loadFile(mono, "ramp8");
  loadFile(mono, "missing");
  EXPECT_EQ(mono.getLength(), 8u);
  // Without a reader a load fails like a refused file: the length stays 8 instead of becoming 3.
  SamplePlayer::setFileReader(nullptr);
  loadFile(mono, "ramp3");
  EXPECT_EQ(mono.getLength(), 8u);
}

TEST(SamplePlayerFactory, BothIdsMakeThePlayerWithTheirOutput) {
  registerAllModules();
  CompoundModule root{CompoundModule::kTypeId, "", 44100, nullptr};
  for (int id : {63, 64}) {
    std::unique_ptr<ADspModule> m(DspModuleFactory::instance().createModule(&root, id, 44100));
    ASSERT_NE(m, nullptr) << id;
    EXPECT_EQ(m->getMonoOutputs().size(), id == 63 ? 1u : 0u);
    EXPECT_EQ(m->getStereoOutputs().size(), id == 64 ? 1u : 0u);
    EXPECT_EQ(m->getParamList().size(), 6u);
  }
}

}  // namespace sample_player_test
