/*
 * Checks a peak meter driven by hand. A tick scans the signal and either takes a new peak, which
 * restarts the hold, or adds its frames to the held count. A read, normalizedAt(), answers where
 * the level lies on the -60 to 0 dB scale and, on a linked meter past its hold, then moves the
 * level one decay step. Reads thus change state, so the order of block, tick, read and level check
 * matters in these tests.
 */
#include "modules/LevelMeter.h"

#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "modules/ModuleRegistry.h"
#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace level_meter_test {

class VuMeterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    meter = new VuMeter(97, "Meter", 44100.0f, &root);
    root.addModule(meter);
    level = meter->getLevelParam();
  }
  // One engine block: the source pushes, the next block's tick scans it.
  void block(float value, bool silent = false) {
    std::vector<float> x(128, value);
    feeder.out->send(silent ? nullptr : x.data(), 128, 0, silent);
    meter->tick(128);
  }
  void connect() { feeder.out->connect(level); }
  void direction(const char* text) {
    static_cast<EnumParam*>(meter->findParam("Direction"))->selectText(text);
  }

  CompoundModule root{20002, "", 44100, nullptr};
  rtk::Feeder feeder{nullptr};
  VuMeter* meter = nullptr;
  VuParam* level = nullptr;
};

TEST_F(VuMeterTest, PeaksReadOnTheDecibelScale) {
  connect();
  // Peaks go by magnitude: -0.1 is -20 dB, and (-20 + 60) / 60 = 2/3. 0.001 is -60 dB, the bottom
  // of the scale, so its position is 0.
  const std::pair<float, float> cases[] = {{1.0f, 1.0f}, {-0.1f, 2.0f / 3.0f}, {0.001f, 0.0f}};
  for (const auto& c : cases) {
    meter->reset();
    // An Up meter takes only peaks that reach its level; from a higher level, the weaker cases
    // would be held off and never show.
    level->setLevel(0.0f);
    block(c.first);
    EXPECT_NEAR(level->normalizedAt(0), c.second, 1e-5) << c.first;
  }
  std::string text;
  level->formatEffective(text, false);
  EXPECT_EQ(text, "-60 dB");
}

TEST_F(VuMeterTest, AnUnlinkedLevelAnswersItsPositionWithoutHoldOrDecay) {
  VuParam loose(nullptr, "Loose", -60.0f, 0.0f, 0.0f, false, false);
  // 2.0 lies about 6 dB above the scale: its position stops at 1 while getLevel() still gives the
  // 2.0 that was set.
  const std::pair<float, float> cases[] = {{1.0f, 1.0f}, {0.1f, 2.0f / 3.0f}, {0.001f, 0.0f}, {2.0f, 1.0f}};
  for (const auto& [value, position] : cases) {
    loose.setLevel(value);
    EXPECT_NEAR(loose.normalizedAt(0), position, 1e-5) << value;
    EXPECT_NEAR(loose.normalizedAt(0), position, 1e-5) << value;  // a read changes nothing
    EXPECT_EQ(loose.getLevel(), value);
  }
}

TEST_F(VuMeterTest, HoldLastsHoldTimesSampleRateFramesThenDecays) {
  connect();
  level->setLevel(0.0f);
  block(0.5f);  // peak: held frames 0
  int blocks = 0;
  // The hold is 0.5 s x 44100 = 22050 frames. The peak's own tick counts none of them, so 172
  // further blocks reach 172 x 128 = 22016, the last whole block within the hold.
  while (level->getHeldFrames() < 22016) {
    block(0.0f);
    ++blocks;
    ASSERT_FLOAT_EQ(level->getLevel(), 0.5f);
  }
  EXPECT_EQ(blocks, 172);
  level->normalizedAt(0);  // 22016 <= 22050: still holding
  EXPECT_FLOAT_EQ(level->getLevel(), 0.5f);
  block(0.0f);  // 22144
  level->normalizedAt(0);
  EXPECT_FLOAT_EQ(level->getLevel(), 0.25f);  // decay 0.5
  // Each read past the hold decays again with no tick between, so the speed of the fall depends on
  // how often the meter is read.
  level->normalizedAt(0);
  EXPECT_FLOAT_EQ(level->getLevel(), 0.125f);
}

TEST_F(VuMeterTest, ExactlyTheHoldLengthStillHolds) {
  connect();
  level->setLevel(0.0f);
  block(0.5f);
  for (int i = 0; i < 171; ++i) block(0.0f);
  feeder.out->send(std::vector<float>(128, 0.0f).data(), 128, 0, false);
  meter->tick(162);  // 171 x 128 + 162 = 22050 = 0.5 s x 44100
  ASSERT_EQ(level->getHeldFrames(), 22050u);
  level->normalizedAt(0);
  EXPECT_FLOAT_EQ(level->getLevel(), 0.5f);
  // One frame more makes 22051, and the hold ends: it lasts while the held count is at or below
  // its length.
  meter->tick(1);
  level->normalizedAt(0);
  EXPECT_FLOAT_EQ(level->getLevel(), 0.25f);
}

TEST_F(VuMeterTest, DecayZeroDropsUpToSilenceAndDownToFullScale) {
  connect();
  rtk::setParam(*meter, "Decay", 0.0f);
  rtk::setParam(*meter, "Hold", 0.0f);
  block(0.5f);
  block(0.0f);  // held 128 frames: past a hold of 0
  // This read answers the position it finds and only then decays, 0.5 x 0 = 0. The next read must
  // give the bottom of the scale, although the logarithm of 0 is not finite.
  level->normalizedAt(0);
  EXPECT_FLOAT_EQ(level->getLevel(), 0.0f);
  EXPECT_FLOAT_EQ(level->normalizedAt(0), 0.0f);

  direction("Down");
  EXPECT_TRUE(level->isDown());
  meter->reset();
  EXPECT_FLOAT_EQ(level->getLevel(), 0.0f);
  // After a reset a Down meter stands at 0, where no block can dip lower, so it is raised to full
  // scale first. The 0.5 block is then a dip, and the 1.0 block only adds 128 held frames, which
  // are past a hold of 0.
  level->setLevel(1.0f);
  block(0.5f);
  block(1.0f);
  level->normalizedAt(0);
  EXPECT_FLOAT_EQ(level->getLevel(), 1.0f);
  EXPECT_FLOAT_EQ(level->normalizedAt(0), 1.0f);
}

TEST_F(VuMeterTest, NewMeterReadsFullScaleThenHalvesPerRead) {
  EXPECT_FALSE(level->isDown());
  float expectedLevel = 1.0f;
  for (int i = 0; i < 4; ++i) {
    // The position belongs to the level before the read's own decay: 1.0, then 0.5 at about 0.9,
    // then 0.25 at about 0.8. Decay starts with the very first read, so a new meter has no hold to
    // wait for.
    const float expected = (20.0f * std::log10(expectedLevel) + 60.0f) / 60.0f;
    EXPECT_NEAR(level->normalizedAt(0), expected, 1e-5) << i;
    expectedLevel *= 0.5f;
    EXPECT_FLOAT_EQ(level->getLevel(), expectedLevel);
  }
}

TEST_F(VuMeterTest, DownFollowsADipFromFullScale) {
  connect();
  direction("Down");
  meter->reset();  // Down starts at 0: bring it to rest at full scale first
  level->setLevel(1.0f);
  block(1.0f);
  block(0.5f);
  const float r = level->normalizedAt(0);
  EXPECT_NEAR(r, (20.0f * std::log10(0.5f) + 60.0f) / 60.0f, 1e-5);
  EXPECT_NEAR(r, 0.9f, 0.001f);
}

TEST_F(VuMeterTest, SilentBlocksAndUnconnectedSignals) {
  // Unconnected, the signal holds 1.0: an Up meter stays at full scale.
  for (int i = 0; i < 5; ++i) {
    // A signal equal to the level counts as a hit and restarts the hold, so the read that follows
    // does not decay.
    meter->tick(128);
    level->normalizedAt(0);
  }
  meter->tick(128);
  EXPECT_FLOAT_EQ(level->getLevel(), 1.0f);

  connect();
  level->setLevel(0.25f);
  block(0.0f, true);  // silence is 0: no peak for Up above 0
  EXPECT_FLOAT_EQ(level->getLevel(), 0.25f);
  // Changing direction keeps the level at 0.25, so the silent block is a dip to 0.
  direction("Down");
  block(0.0f, true);
  EXPECT_FLOAT_EQ(level->getLevel(), 0.0f);
}

// A meter whose last scan hit keeps its state while nothing the scan reads changes; each
// of these changes makes the next tick scan again, as a fresh scan of the same signal does.
TEST_F(VuMeterTest, ASettledMeterScansAgainAfterEachChangeItReads) {
  std::vector<float> ramp(128);
  for (int i = 0; i < 128; ++i) ramp[static_cast<size_t>(i)] = 0.2f + 0.6f * static_cast<float>(i) / 127.0f;
  const float top = *std::max_element(ramp.begin(), ramp.end());
  const float bottom = *std::min_element(ramp.begin(), ramp.end());
  struct Case {
    const char* change;
    std::function<void()> make;
    int frames;  // of the tick after the change
    float level;
    unsigned held;
  };
  // Each case starts settled at the ramp's top, 0.8, with 0 held frames. The shorter tick sees
  // only the first 64 frames, which end near 0.2 + 0.6 x 63 / 127 = 0.5, so it finds no peak and
  // holds for 64. A disconnected level reads the resting signal of 1.0, which is a new peak.
  const Case cases[] = {
      {"nothing", [] {}, 128, top, 0u},
      {"a new block", [this] { feeder.out->send(std::vector<float>(128, 0.9f).data(), 128, 0, false); },
       128, 0.9f, 0u},
      {"a silent block", [this] { feeder.out->send(nullptr, 128, 0, true); }, 128, top, 128u},
      {"the level set", [this] { level->setLevel(0.1f); }, 128, top, 0u},
      {"the direction", [this] { direction("Down"); }, 128, bottom, 0u},
      {"a shorter tick", [] {}, 64, top, 64u},
      {"the signal gone", [this] { level->disconnect(); }, 128, 1.0f, 0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // The direction case leaves the meter on Down, so every pass has to set Up again.
    direction("Up");
    connect();
    level->setLevel(0.0f);
    feeder.out->send(ramp.data(), 128, 0, false);
    meter->tick(128);
    meter->tick(128);  // settled: the same scan again
    level->normalizedAt(0);  // holding: a read changes nothing
    ASSERT_EQ(level->getLevel(), top);
    ASSERT_EQ(level->getHeldFrames(), 0u);
    c.make();
    meter->tick(c.frames);
    EXPECT_EQ(level->getLevel(), c.level);
    EXPECT_EQ(level->getHeldFrames(), c.held);
    EXPECT_EQ(level->getValue(), c.level);
  }
}

TEST(VuMeterFactoryTest, IdBuildsAMeterWithItsParameters) {
  registerAllModules();
  CompoundModule root(20002, "", 44100, nullptr);
  // The test owns this meter and does not add it to the root. Declared after the root, it is
  // destroyed while the root still exists.
  std::unique_ptr<ADspModule> m(DspModuleFactory::instance().createModule(&root, 97, 44100));
  ASSERT_NE(dynamic_cast<VuMeter*>(m.get()), nullptr);
  EXPECT_EQ(m->getName(), "Meter");
  const char* names[] = {"Level", "Direction", "Decay", "Hold"};
  ASSERT_EQ(m->getParamList().size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m->getParamList()[i]->getName(), names[i]);
  EXPECT_FLOAT_EQ(m->findParam("Level")->getMin(), -60.0f);
  EXPECT_FLOAT_EQ(m->findParam("Level")->getMax(), 0.0f);
  // Building the meter must be enough to enter it in the parameter clock. The fixture's tests call
  // tick() themselves and would not notice if it were absent.
  EXPECT_TRUE(root.getParamClock()->contains(m.get()));
  EXPECT_NE(std::find(root.getParamClock()->getBlockList().begin(),
                      root.getParamClock()->getBlockList().end(), m.get()),
            root.getParamClock()->getBlockList().end());
}

}  // namespace level_meter_test
