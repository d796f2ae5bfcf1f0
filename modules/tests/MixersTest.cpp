// Mixers: the delay scheme, the counting scheme, zero-frame calls and input counting.
#include "modules/tests/GraphTestKit.h"
#include "modules/tests/KernelSetTest.h"

#include "modules/Mixers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mixers_test {

std::vector<float> filled(float x) { return std::vector<float>(128, x); }

// A two-input counting mixer between two drivers and a recorder, its graph loaded.
struct CountingRig {
  CountingRig() {
    driver.stereo[0]->connect(mixer.getStereoInputs()[0]);
    driver.stereo[1]->connect(mixer.getStereoInputs()[1]);
    mixer.getStereoOutputs()[0]->connect(rec.inS);
    mixer.onEffectLoaded();
  }
  Mixer2S mixer{41, "Mixer 2x", 44100.0, nullptr};
  gt::Driver driver{nullptr, 2};
  gt::Recorder rec;
};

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
  CountingRig rig;
  Mixer2S& mixer = rig.mixer;
  gt::Driver& driver = rig.driver;
  gt::Recorder& rec = rig.rec;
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

// The counting sum is (0 + a + k) + b + k frame by frame, k = 1e-20; a frame only one
// input reached is a + k, and a -0 input adds as +0.
// On each kernel set: the sums run eight frames at a pass on the SSE2 ones, whatever the
// lengths.
class CountingSums : public KernelSetTest {};

TEST_P(CountingSums, FrameByFrameWhateverTheBlockLengths) {
  constexpr float k = 1e-20f;
  struct Arrival {
    int frames;
    float left, right;
    bool silent;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<Arrival, Arrival>> blocks;  // the two inputs' arrivals of each block
    // The last block sent: frames, then left and right before `split` and from there on.
    int frames;
    float left0, leftLast, right0, rightLast;
    int split;
  };
  const float ab = ((0.0f + 0.5f) + k + 0.25f) + k;
  const std::vector<Case> cases{
      {"both whole", {{{128, 0.5f, -0.5f, false}, {128, 0.25f, 0.75f, false}}}, 128, ab, ab,
       ((0.0f - 0.5f) + k + 0.75f) + k, ((0.0f - 0.5f) + k + 0.75f) + k, 128},
      {"negative zeros", {{{128, -0.0f, -0.0f, false}, {128, -0.0f, 0.0f, false}}}, 128, k + k, k + k,
       k + k, k + k, 128},
      {"first silent", {{{128, 9.0f, 9.0f, true}, {128, 0.5f, -0.0f, false}}}, 128, 0.5f + k, 0.5f + k,
       k, k, 128},
      {"second shorter", {{{128, 0.5f, 1.0f, false}, {64, 0.25f, 2.0f, false}}}, 64, ab, ab,
       (1.0f + k + 2.0f) + k, (1.0f + k + 2.0f) + k, 64},
      {"first shorter", {{{64, 0.5f, 1.0f, false}, {128, 0.25f, 2.0f, false}}}, 128, ab, 0.25f + k,
       (1.0f + k + 2.0f) + k, 2.0f + k, 64},
      {"uneven lengths", {{{37, 0.5f, 1.0f, false}, {101, 0.25f, 2.0f, false}}}, 101, ab, 0.25f + k,
       (1.0f + k + 2.0f) + k, 2.0f + k, 37},
      // The frames past a short block's stay in the sum for the next block.
      {"tail carried over",
       {{{128, 0.5f, 1.0f, false}, {64, 0.25f, 2.0f, false}},
        {{64, 4.0f, 8.0f, false}, {128, 16.0f, 32.0f, false}}},
       128, (4.0f + k + 16.0f) + k, ((0.5f + k) + 16.0f) + k, (8.0f + k + 32.0f) + k,
       ((1.0f + k) + 32.0f) + k, 64},
      {"uneven tail carried over",
       {{{101, 0.5f, 1.0f, false}, {37, 0.25f, 2.0f, false}},
        {{37, 4.0f, 8.0f, false}, {101, 16.0f, 32.0f, false}}},
       101, (4.0f + k + 16.0f) + k, ((0.5f + k) + 16.0f) + k, (8.0f + k + 32.0f) + k,
       ((1.0f + k) + 32.0f) + k, 37},
      {"silent block between",
       {{{128, 0.5f, 1.0f, false}, {128, 0.25f, 2.0f, false}},
        {{128, 0.0f, 0.0f, true}, {128, 0.0f, 0.0f, true}},
        {{96, 3.0f, 5.0f, false}, {96, 0.0f, 0.0f, true}}},
       96, 3.0f + k, 3.0f + k, 5.0f + k, 5.0f + k, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingRig rig;
    gt::Driver& driver = rig.driver;
    gt::Recorder& rec = rig.rec;
    for (const auto& block : c.blocks) {
      for (int input = 0; input < 2; ++input) {
        const Arrival& a = input == 0 ? block.first : block.second;
        const auto l = filled(a.left), r = filled(a.right);
        driver.stereo[static_cast<size_t>(input)]->send(l.data(), r.data(), a.frames, 0, a.silent);
      }
    }
    ASSERT_EQ(rec.blocks.size(), c.blocks.size());
    const gt::Block& last = rec.blocks.back();
    ASSERT_FALSE(last.silent);
    ASSERT_EQ(last.frames, c.frames);
    const auto bits = [](float x) {
      uint32_t u;
      std::memcpy(&u, &x, sizeof u);
      return u;
    };
    for (size_t i = 0; i < static_cast<size_t>(c.frames); ++i) {
      const bool before = i < static_cast<size_t>(c.split);
      ASSERT_EQ(bits(last.left[i]), bits(before ? c.left0 : c.leftLast)) << "frame " << i;
      ASSERT_EQ(bits(last.right[i]), bits(before ? c.right0 : c.rightLast)) << "frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KernelSets, CountingSums, ::testing::Bool(), kernelSetName);

// A two-input mixer fed by a driver into a recorder: kind 0 mono (delay scheme), 1 stereo
// with volumes (delay scheme), 2 stereo (counting scheme).
struct TwoInputRig {
  explicit TwoInputRig(int kind) {
    if (kind == 0)
      mixer = std::make_unique<Mixer2>(4, "Mixer 2x", 44100.0, nullptr);
    else if (kind == 1)
      mixer = std::make_unique<Mixer2SV>(76, "Mixer 2x", 44100.0, nullptr);
    else
      mixer = std::make_unique<Mixer2S>(41, "Mixer 2x", 44100.0, nullptr);
    stereo = kind != 0;
    for (size_t k = 0; k < 2; ++k) {
      if (stereo)
        driver.stereo[k]->connect(mixer->getStereoInputs()[k]);
      else
        driver.mono[k]->connect(mixer->getMonoInputs()[k]);
    }
    if (stereo)
      mixer->getStereoOutputs()[0]->connect(rec.inS);
    else
      mixer->getMonoOutputs()[0]->connect(rec.in);
    mixer->onEffectLoaded();
  }
  // The mono kind takes the left side.
  void send(int input, const float* left, const float* right, int frames, int32_t tag) {
    if (stereo)
      driver.stereo[static_cast<size_t>(input)]->send(left, right, frames, tag, false);
    else
      driver.mono[static_cast<size_t>(input)]->send(left, frames, tag, false);
  }
  void send(int input, float left, float right, int32_t tag) {
    const auto l = filled(left), r = filled(right);
    send(input, l.data(), r.data(), 128, tag);
  }
  std::unique_ptr<ADspModule> mixer;
  bool stereo = false;
  gt::Driver driver{nullptr, 2};
  gt::Recorder rec;
};

// Blocks of 96 frames wrap round the 256-frame ring; every frame still comes out, in order.
TEST(Mixers, DelaySchemeBlocksThatWrapTheRingComeOutWhole) {
  for (const bool stereo : {false, true}) {
    SCOPED_TRACE(stereo ? "stereo" : "mono");
    TwoInputRig rig(stereo ? 1 : 0);
    constexpr int kBlocks = 12;
    for (int n = 0; n < kBlocks; ++n) {
      std::vector<float> a(96), b(96);
      for (int i = 0; i < 96; ++i) {
        a[static_cast<size_t>(i)] = static_cast<float>(n * 96 + i);
        b[static_cast<size_t>(i)] = 0.5f;
      }
      rig.send(0, a.data(), a.data(), 96, n);
      rig.send(1, b.data(), b.data(), 96, n);
    }
    ASSERT_EQ(rig.rec.blocks.size(), static_cast<size_t>(kBlocks));
    // The ring starts a block ahead (128 frames) of where it is read.
    // The first block goes out silent; after it the sum comes out 128 frames late.
    EXPECT_TRUE(rig.rec.blocks[0].silent);
    const std::vector<float> left = rig.rec.samples();
    const std::vector<float> right = stereo ? rig.rec.rightSamples() : left;
    ASSERT_EQ(left.size(), static_cast<size_t>((kBlocks - 1) * 96));
    ASSERT_EQ(right.size(), left.size());
    for (size_t i = 0; i < left.size(); ++i) {
      const float expected = i < 128 ? 0.0f : (static_cast<float>(i - 128) + 1e-20f + 0.5f) + 1e-20f;
      ASSERT_EQ(left[i], expected) << "frame " << i;
      ASSERT_EQ(right[i], expected) << "frame " << i;
    }
  }
}

// A block of which one input had arrived when the mixer was reset (or its path fell
// silent): the blocks after it come out as a new mixer's for the same inputs.
TEST(Mixers, AResetDropsAHalfArrivedBlock) {
  const char* const kinds[] = {"mono, delay scheme", "stereo, delay scheme", "stereo, counting scheme"};
  for (int kind = 0; kind < 3; ++kind) {
    for (bool viaSilence : {false, true}) {
      SCOPED_TRACE(std::string(kinds[kind]) + (viaSilence ? ", silenced" : ", reset"));
      TwoInputRig played(kind), fresh(kind);
      for (int n = 0; n < 2; ++n) {
        played.send(0, 2.0f, -2.0f, n);
        played.send(1, 1.0f, 3.0f, n);
      }
      played.send(0, 4.0f, 8.0f, 2);  // the second input never comes
      if (viaSilence)
        played.mixer->silenced();
      else
        played.mixer->reset();
      const size_t before = played.rec.blocks.size();
      for (TwoInputRig* rig : {&played, &fresh}) {
        for (int n = 0; n < 4; ++n) {
          rig->send(0, 0.5f * static_cast<float>(n + 1), -0.125f, 10 + n);
          rig->send(1, 0.25f, 0.0625f * static_cast<float>(n + 1), 10 + n);
        }
      }
      ASSERT_EQ(played.rec.blocks.size() - before, fresh.rec.blocks.size());
      bool sounds = false;
      for (size_t i = 0; i < fresh.rec.blocks.size(); ++i) {
        const gt::Block& a = played.rec.blocks[before + i];
        const gt::Block& b = fresh.rec.blocks[i];
        sounds = sounds || (!b.silent && !b.left.empty() && b.left[0] != 0.0f);
        EXPECT_EQ(a.silent, b.silent) << "block " << i;
        EXPECT_EQ(a.frames, b.frames) << "block " << i;
        EXPECT_EQ(a.tag, b.tag) << "block " << i;
        EXPECT_EQ(a.left, b.left) << "block " << i;
        EXPECT_EQ(a.right, b.right) << "block " << i;
      }
      EXPECT_TRUE(sounds) << "the new mixer sent nothing to compare";
    }
  }
}

TEST(Mixers, MuteFlagsSetTheExpectedCountAndTheOutputFlag) {
  CountingRig rig;
  Mixer2S& mixer = rig.mixer;
  gt::Recorder& rec = rig.rec;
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

bool closeTo(const std::vector<float>& got, const std::vector<float>& want) {
  if (got.size() != want.size()) return false;
  for (size_t f = 0; f < got.size(); ++f)
    if (std::fabs(got[f] - want[f]) > 1e-4f) return false;
  return true;
}

// What a delay-scheme mixer sends in each block: in block n, what its inputs pushed with sound
// in block n - 2 (each push times its input's gain); zeros when only block n - 1 had sound,
// nothing when neither had or when no input pushed in block n.
std::vector<gt::BlockRounds::Sent> delayedTwoBlocks(const gt::BlockRounds& rig,
                                                    const std::vector<std::vector<gt::BlockRounds::Event>>& blocks,
                                                    std::array<float, 2> gain) {
  using B = gt::BlockRounds;
  const auto sounds = [&](size_t b) {
    for (const B::Event& e : blocks[b])
      if (e.kind == B::Push) return true;
    return false;
  };
  const auto pushes = [&](size_t b) {
    for (const B::Event& e : blocks[b])
      if (e.kind == B::Push || e.kind == B::Silent) return true;
    return false;
  };
  std::vector<B::Sent> out(blocks.size());
  for (size_t n = 0; n < blocks.size(); ++n) {
    B::Sent& s = out[n];
    if (!pushes(n)) continue;
    if (n >= 2 && sounds(n - 2)) {
      float left = 0.0f, right = 0.0f;
      for (const B::Event& e : blocks[n - 2]) {
        if (e.kind != B::Push) continue;
        const B::Pair v = B::pushed(e.input, n - 2);
        left += gain[static_cast<size_t>(e.input)] * v[0];
        right += gain[static_cast<size_t>(e.input)] * v[1];
      }
      s.left.assign(128, left);
      if (!rig.monoOut) s.right.assign(128, right);
    } else if (n >= 1 && sounds(n - 1)) {
      s.left.assign(128, 0.0f);
      if (!rig.monoOut) s.right.assign(128, 0.0f);
    }
  }
  return out;
}

// Every input of a delay-scheme mixer comes out 256 frames after its push, whatever it did
// before: quiet (muted, pushing nothing) or pushing silence for one, two or three blocks,
// woken or muted inside a block before or after the other input pushed, or pushing twice in a
// block; a block without pushes drops what fell due in it. Mono and stereo, with and without volumes (Vol 2 at -6 dB), and the 8-input kind of
// the reverb send with two inputs connected.
TEST(Mixers, DelaySchemeDelaysEveryInputTheSameWhateverItDidBefore) {
  using B = gt::BlockRounds;
  const B::Event a{0, B::Push}, b{1, B::Push}, wake{1, B::Unmute}, quiet{1, B::Mute};
  const B::Event wakeA{0, B::Unmute}, quietA{0, B::Mute}, silentB{1, B::Silent};
  const B::Event missA{0, B::Miss}, missB{1, B::Miss};
  const std::vector<gt::BlockRoundCase> cases{
      {"In 2 woken inside block 1, after In 1 pushed", {{a}, {a, wake, b}, {a, b}, {a, b}, {a, b}, {b, a}}},
      {"In 2 woken inside block 1, before In 1 pushed", {{a}, {wake, b, a}, {b, a}, {a, b}, {b, a}, {a, b}}},
      {"In 2 quiet for one block, muted inside a block after its push",
       {{a}, {wake, b, a}, {a, b, quiet}, {a}, {a, wake, b}, {a, b}, {a, b}, {b, a}}},
      {"In 2 quiet for two blocks, muted before its push",
       {{a}, {wake, a, b}, {quiet, a}, {a}, {wake, b, a}, {a, b}, {a, b}, {a, b}}},
      {"In 2 quiet for three blocks", {{a}, {wake, a, b}, {a, quiet}, {a}, {a}, {a, wake, b}, {a, b}, {b, a}, {a, b}}},
      {"In 2 silent for one block, then for three",
       {{a}, {wake, a, b}, {a, silentB}, {a, b}, {silentB, a}, {a, silentB}, {silentB, a}, {a, b}, {b, a}, {a, b}}},
      {"In 1 quiet for one block while In 2 plays", {{a}, {wake, a, b}, {quietA, b}, {b, wakeA, a}, {a, b}, {a, b}, {a, b}}},
      {"In 1 quiet for three blocks", {{a}, {wake, a, b}, {b, quietA}, {b}, {b}, {wakeA, b, a}, {a, b}, {b, a}, {a, b}}},
      {"In 2 pushing twice in a block, as a source passing a late push on",
       {{a}, {wake, a, b}, {a, b, b}, {b, a, b}, {a, b}, {a, b}, {a, b}}},
      // What fell due in it is not sent a block late.
      {"a block in which no input pushed", {{a}, {wake, a, b}, {a, b}, {missA, missB}, {a, b}, {b, a}, {a, b}}},
  };
  struct Kind {
    int typeId;
    const char* name;
    bool volumes;
  };
  const Kind kinds[] = {{4, "Mixer2", false}, {71, "Mixer2V", true}, {76, "Mixer2SV", true}, {80, "Mixer8SV", true}};
  const auto minus6 = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
  for (const Kind& kind : kinds) {
    for (const gt::BlockRoundCase& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
      B rig(kind.typeId);
      if (kind.volumes) {
        rig.module->findParam("Vol 2")->setValue(-6.0f, 1);
        rig.module->tick(128);
      }
      const std::vector<B::Sent> got = rig.run(c.blocks);
      const std::vector<B::Sent> want = delayedTwoBlocks(rig, c.blocks, {1.0f, kind.volumes ? minus6 : 1.0f});
      ASSERT_EQ(got.size(), want.size());
      for (size_t n = 0; n < got.size(); ++n) {
        EXPECT_TRUE(closeTo(got[n].left, want[n].left) && closeTo(got[n].right, want[n].right))
            << "block " << n << ": " << testing::PrintToString(got[n]) << ", not "
            << testing::PrintToString(want[n]);
        EXPECT_LE(rig.sends[n], 1) << "block " << n;
      }
    }
  }
}

// Each engine block's output holds that block's inputs, whatever pins mute or unmute in it
// (a kit woken by a note while the others have pushed), and nothing waits for a later block.
TEST(Mixers, APinMutedOrUnmutedWithinABlockDelaysNothing) {
  for (const gt::BlockRoundCase& c : gt::blockRoundCases()) {
    SCOPED_TRACE(c.what);
    gt::BlockRounds rig(41);  // Mixer2S
    EXPECT_EQ(rig.run(c.blocks), rig.expected(c.blocks, gt::BlockRounds::summed()));
  }
}

}  // namespace mixers_test
