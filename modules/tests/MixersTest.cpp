// Mixers: the delay scheme, the counting scheme, zero-frame calls and input counting.
#include "modules/tests/GraphTestKit.h"

#include "modules/Mixers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mixers_test {

std::vector<float> filled(float x) { return std::vector<float>(128, x); }

TEST(Mixers, DelaySchemeSendsTheInputsOfBlockNMinus2) {
  Mixer2 mixer(4, "Mixer 2x", 44100.0, nullptr);
  gt::Driver driver(nullptr, 2);
  gt::Recorder rec;
  driver.mono[0]->connect(mixer.getMonoInputs()[0]);
  driver.mono[1]->connect(mixer.getMonoInputs()[1]);
  mixer.getMonoOutputs()[0]->connect(rec.in);
  for (int n = 0; n < 6; ++n) {
    const auto a = filled(0.25f * static_cast<float>(n + 1));
    const auto b = filled(0.5f * static_cast<float>(n + 1));
    driver.mono[0]->send(a.data(), 128, n, false);
    driver.mono[1]->send(b.data(), 128, n, false);
  }
  ASSERT_EQ(rec.blocks.size(), 6u);
  EXPECT_TRUE(rec.blocks[0].silent);
  EXPECT_FALSE(rec.blocks[1].silent);
  EXPECT_EQ(rec.blocks[1].left[0], 0.0f);
  for (int n = 2; n < 6; ++n) {
    ASSERT_FALSE(rec.blocks[static_cast<size_t>(n)].silent);
    EXPECT_FLOAT_EQ(rec.blocks[static_cast<size_t>(n)].left[17], 0.75f * static_cast<float>(n - 1)) << n;
    EXPECT_EQ(rec.blocks[static_cast<size_t>(n)].tag, n);
  }
}

TEST(Mixers, StereoDelaySchemeAppliesVolumesAndKeepsChannelsApart) {
  Mixer2SV mixer(76, "Mixer 2x", 44100.0, nullptr);
  gt::Driver driver(nullptr, 2);
  gt::Recorder rec;
  driver.stereo[0]->connect(mixer.getStereoInputs()[0]);
  driver.stereo[1]->connect(mixer.getStereoInputs()[1]);
  mixer.getStereoOutputs()[0]->connect(rec.inS);
  mixer.findParam("Vol 1")->setValue(-6.0f, 1);
  mixer.tick(128);
  EXPECT_FLOAT_EQ(mixer.getInputGain(0), 0.50118723f);
  for (int n = 0; n < 4; ++n) {
    const auto l = filled(1.0f), r = filled(-1.0f), l2 = filled(0.25f), r2 = filled(0.5f);
    driver.stereo[0]->send(l.data(), r.data(), 128, 0, false);
    driver.stereo[1]->send(l2.data(), r2.data(), 128, 0, false);
  }
  ASSERT_EQ(rec.blocks.size(), 4u);
  EXPECT_NEAR(rec.blocks[3].left[0], 0.50118723f + 0.25f, 1e-6f);
  EXPECT_NEAR(rec.blocks[3].right[0], -0.50118723f + 0.5f, 1e-6f);
}

TEST(Mixers, CountingSchemeSendsInTheSameBlock) {
  Mixer2S mixer(41, "Mixer 2x", 44100.0, nullptr);
  gt::Driver driver(nullptr, 2);
  gt::Recorder rec;
  driver.stereo[0]->connect(mixer.getStereoInputs()[0]);
  driver.stereo[1]->connect(mixer.getStereoInputs()[1]);
  mixer.getStereoOutputs()[0]->connect(rec.inS);
  mixer.onEffectLoaded();
  EXPECT_EQ(mixer.getExpectedCount(), 2);
  for (int n = 0; n < 3; ++n) {
    const auto l = filled(0.1f * static_cast<float>(n + 1)), r = filled(-0.2f);
    const auto l2 = filled(0.3f), r2 = filled(0.4f * static_cast<float>(n + 1));
    EXPECT_EQ(driver.stereo[0]->send(l.data(), r.data(), 128, 5, false), 5);
    EXPECT_EQ(rec.blocks.size(), static_cast<size_t>(n));  // the first call only adds
    driver.stereo[1]->send(l2.data(), r2.data(), 128, 5, false);
    ASSERT_EQ(rec.blocks.size(), static_cast<size_t>(n + 1));
    EXPECT_NEAR(rec.blocks.back().left[127], 0.1f * static_cast<float>(n + 1) + 0.3f, 1e-6f);
    EXPECT_NEAR(rec.blocks.back().right[0], -0.2f + 0.4f * static_cast<float>(n + 1), 1e-6f);
  }
}

TEST(Mixers, MuteFlagsSetTheExpectedCountAndTheOutputFlag) {
  Mixer2S mixer(41, "Mixer 2x", 44100.0, nullptr);
  gt::Driver driver(nullptr, 2);
  gt::Recorder rec;
  driver.stereo[0]->connect(mixer.getStereoInputs()[0]);
  driver.stereo[1]->connect(mixer.getStereoInputs()[1]);
  mixer.getStereoOutputs()[0]->connect(rec.inS);
  mixer.onEffectLoaded();
  mixer.propagateFlag(mixer.getStereoInputs()[0], true);
  EXPECT_FALSE(rec.inS->isMuted());
  mixer.propagateFlag(mixer.getStereoInputs()[1], true);
  EXPECT_EQ(mixer.getExpectedCount(), 0);
  EXPECT_TRUE(rec.inS->isMuted());
  mixer.propagateFlag(mixer.getStereoInputs()[1], false);
  EXPECT_EQ(mixer.getExpectedCount(), 1);
  EXPECT_FALSE(rec.inS->isMuted());
}

TEST(Mixers, ParameterConnectionsDoNotChangeTheInputCount) {
  Mixer2SV mixer(76, "Mixer 2x", 44100.0, nullptr);
  gt::Driver driver(nullptr, 2);
  driver.stereo[0]->connect(mixer.getStereoInputs()[0]);
  driver.stereo[1]->connect(mixer.getStereoInputs()[1]);
  mixer.onEffectLoaded();
  ASSERT_EQ(mixer.getExpectedCount(), 2);
  driver.mono[0]->connectParam(mixer.findParam("Vol 1"));
  mixer.findParam("Vol 1")->disconnect();
  EXPECT_EQ(mixer.getExpectedCount(), 2);
  mixer.propagateFlag(mixer.getStereoInputs()[0], true);
  EXPECT_EQ(mixer.getExpectedCount(), 1);
}

TEST(Mixers, ZeroFrameCallPassesOnceWithTheBlockDelayAdded) {
  Mixer3 mixer(14, "Mixer 3x", 44100.0, nullptr);
  gt::Driver driver;
  gt::Recorder rec;
  driver.mono[0]->connect(mixer.getMonoInputs()[0]);
  mixer.getMonoOutputs()[0]->connect(rec.in);
  EXPECT_EQ(driver.mono[0]->send(nullptr, 0, 0, false), 128);
  ASSERT_EQ(rec.blocks.size(), 1u);
  EXPECT_EQ(rec.blocks[0].tag, 128);
  EXPECT_EQ(rec.blocks[0].frames, 0);
  EXPECT_EQ(driver.mono[0]->send(nullptr, 0, 0, false), -1);
  mixer.rearm();
  EXPECT_EQ(driver.mono[0]->send(nullptr, 0, 7, false), 135);
}

TEST(Mixers, Mixer12SVInputs9To12HaveTheirOwnSlots) {
  Mixer12SV mixer(188, "Mixer 12x", 44100.0, nullptr);
  EXPECT_EQ(mixer.getStereoInputs().size(), 12u);
  EXPECT_EQ(mixer.getParamList().size(), 8u);
  gt::Driver driver(nullptr, 12);
  gt::Recorder rec;
  for (int k = 0; k < 12; ++k) driver.stereo[static_cast<size_t>(k)]->connect(mixer.getStereoInputs()[static_cast<size_t>(k)]);
  mixer.getStereoOutputs()[0]->connect(rec.inS);
  mixer.onEffectLoaded();
  EXPECT_EQ(mixer.getExpectedCount(), 12);
  // Input 10 alone closes each block when it arrives again, like any other input.
  for (int n = 0; n < 4; ++n) {
    const auto l = filled(0.5f), r = filled(0.25f);
    driver.stereo[9]->send(l.data(), r.data(), 128, 0, false);
  }
  ASSERT_EQ(rec.blocks.size(), 4u);
  EXPECT_FLOAT_EQ(rec.blocks[3].left[0], 0.5f);
  EXPECT_FLOAT_EQ(rec.blocks[3].right[0], 0.25f);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(mixer.getInputGain(k), 1.0f);
  // Its zero-frame call passes once, as for inputs 1 to 8.
  EXPECT_EQ(driver.stereo[11]->send(nullptr, nullptr, 0, 0, false), 128);
  EXPECT_EQ(driver.stereo[11]->send(nullptr, nullptr, 0, 0, false), -1);
}

TEST(Mixers, AllSilentInputsGiveOneSilentBlockPerBlock) {
  Mixer4 mixer(15, "Mixer 4x", 44100.0, nullptr);
  gt::Driver driver(nullptr, 4);
  gt::Recorder rec;
  driver.mono[1]->connect(mixer.getMonoInputs()[1]);
  mixer.getMonoOutputs()[0]->connect(rec.in);
  for (int n = 0; n < 3; ++n) driver.mono[1]->send(nullptr, 128, 0, true);
  ASSERT_EQ(rec.blocks.size(), 3u);
  for (const auto& b : rec.blocks) EXPECT_TRUE(b.silent);
}

}  // namespace mixers_test
