/*
 * Checks 16-bit dithering from the inside out: first the random sequence kept per thread, then the
 * processor fed one frame at a time, then the module wired between a feeder and a capture. The
 * module tests push blocks through the feeder's output and read what reaches the capture, while
 * the root's clock decides when a changed type takes effect. Noise depends on how many numbers the
 * calling thread has drawn, so tests that compare exact noise run their draws on a new thread.
 */
#include "engine/tests/ThreadHeapCalls.h"
#include "modules/CrtRand.h"
#include "modules/Dither.h"
#include "modules/tests/DynamicsTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace dither_test {

using namespace dyt;

// A power of two, so whole and half multiples of it, such as 2.5 steps, are exact in float and the
// tests can compare with plain equality.
constexpr float kStep = 1.0f / 32768.0f;

// Scaling by 32768 in double loses nothing, so one bit off the grid is noticed. NaN fails the test
// but infinity passes, which is why finiteness is checked separately where it matters.
bool onGrid(float x) {
  const double steps = double(x) * 32768.0;
  return steps == std::floor(steps);
}

// The root is declared first because the other members take its address as they are built, and it
// is destroyed last. Connections wait for the constructor body, when both ends exist.
struct Rig {
  Rig() : feeder(&root), capture(&root), module(13, "Dither", 44100.0f, &root) {
    feeder.outS->connect(module.getStereoInputs()[0]);
    module.getStereoOutputs()[0]->connect(capture.inS);
  }
  Root root;
  Feeder feeder;
  Capture capture;
  DitherModule module;
};

TEST(CrtRand, FollowsTheRuntimeSequenceFromStateOneInEachThread) {
  std::vector<int> values;
  // A new thread is needed because draws made earlier on the test's own thread would have moved
  // its sequence on.
  std::thread([&] {
    for (int i = 0; i < 4; ++i) values.push_back(crtRand());
  }).join();
  EXPECT_EQ(values, (std::vector<int>{41, 18467, 6334, 26500}));
}

#ifdef _WIN32
// Each of hundreds of threads made one after another by the system, as a host makes its
// audio thread, draws the sequence from state 1 without a heap call.
TEST(CrtRand, EverySystemThreadStartsAtStateOneWithoutAHeapCall) {
  for (int t = 0; t < 300; ++t) {
    int values[2] = {};
    // Starts at a value that cannot pass, so a callback that never ran is not taken for zero heap
    // calls.
    long heapCalls = -1;
    bool watched = false;
    // The scope opens before the first draw, so any set-up the thread needs for its state is
    // counted too. Results leave through locals and are asserted outside the counted stretch.
    auto draw = [&] {
      thread_heap_calls::Scope heap;
      watched = heap.watchesRuntime();
      for (int& v : values) v = crtRand();
      heapCalls = heap.stop();
    };
    ASSERT_TRUE(thread_heap_calls::runOnSystemThread(draw));
    ASSERT_TRUE(watched);
    ASSERT_EQ(heapCalls, 0) << "thread " << t;
    ASSERT_EQ(values[0], 41) << "thread " << t;
    ASSERT_EQ(values[1], 18467) << "thread " << t;
  }
}
#endif

TEST(Dither, OffPassesSamplesUnchanged) {
  Dither d(44100.0f, Dither::Off);
  // 1.5 and -3 lie beyond full scale and 1e-9 far below one step, so clipping or rounding would
  // show.
  for (float x : {0.1234567f, 1.5f, -3.0f, 1e-9f}) {
    float l = 0.0f, r = 0.0f;
    d.processFrame(x, -x, l, r);
    EXPECT_EQ(l, x);
    EXPECT_EQ(r, -x);
  }
}

TEST(Dither, QuantisesToTheGridWithHalvesAwayFromZero) {
  Dither d(44100.0f, Dither::Normal);
  struct Case {
    float steps;
    float expected;
  };
  const Case cases[] = {{2.5f, 3.0f},  {-2.5f, -3.0f}, {2.4f, 2.0f},     {2.6f, 3.0f},
                        {-2.4f, -2.0f}, {0.0f, 0.0f},   {32768.0f, 32768.0f}};
  for (const Case& c : cases) EXPECT_EQ(d.quantise(c.steps * kStep), c.expected * kStep) << c.steps;
}

TEST(Dither, NormalNoiseOnSilenceIsZeroOneOrTwoStepsNeverNegative) {
  Dither d(44100.0f, Dither::Normal);
  int seen[3] = {};
  for (int i = 0; i < 20000; ++i) {
    float l, r;
    d.processFrame(0.0f, 0.0f, l, r);
    for (float x : {l, r}) {
      const int steps = static_cast<int>(std::lround(x / kStep));
      ASSERT_TRUE(steps >= 0 && steps <= 2) << x;
      ASSERT_EQ(x, steps * kStep);
      ++seen[steps];
    }
  }
  for (int n : seen) EXPECT_GT(n, 1000);
}

TEST(Dither, NormalAndShapedLandOnThe16BitGridAndClipToFullScale) {
  for (int mode : {Dither::Normal, Dither::Shaped}) {
    Dither d(44100.0f, mode);
    const std::vector<float> l = sine(997, 44100, 4096, 0.8), r = sine(3001, 44100, 4096, 0.3);
    double worst = 0.0;
    for (size_t i = 0; i < l.size(); ++i) {
      float ol, orr;
      d.processFrame(l[i], r[i], ol, orr);
      ASSERT_TRUE(onGrid(ol) && onGrid(orr)) << ol << " " << orr;
      worst = std::max(worst, std::fabs(double(ol) - l[i]));
    }
    // Shaped mode gets the wider bound: 40 steps is about 0.0012, against about 0.00008 for 2.6.
    EXPECT_LT(worst, mode == Dither::Normal ? 2.6 * kStep : 40 * kStep);
    float ol, orr;
    d.processFrame(1.5f, -1.5f, ol, orr);
    EXPECT_EQ(ol, 1.0f);  // exactly 32768 steps: the grid includes +1.0
    EXPECT_EQ(orr, -1.0f);
  }
}

TEST(Dither, ShapedNoiseStaysFiniteWhereTheShapersCornerPassesNyquist) {
  Dither d(32000.0f, Dither::Shaped);  // 19500 Hz lies beyond 16 kHz
  for (int i = 0; i < 8192; ++i) {
    float l, r;
    d.processFrame(0.25f, -0.25f, l, r);
    ASSERT_TRUE(std::isfinite(l) && onGrid(l) && std::fabs(l - 0.25f) < 0.01f) << l;
    ASSERT_TRUE(std::isfinite(r) && onGrid(r)) << r;
  }
}

TEST(DitherModule, TypeChangeAppliesAtTheNextSlowTick) {
  Rig rig;
  EXPECT_EQ(rig.module.getHelpText(), "DitherModule");
  EXPECT_EQ(rig.module.getParamList()[0]->getHelpText(), "DitherModuleA");
  rig.root.clockBlock();
  selectEntry(rig.module, "Type", 2);
  const std::vector<float> l(128, 0.3f), r(128, -0.2f);
  pushStereo(rig.feeder.outS, l, r);
  EXPECT_EQ(rig.capture.samples(), l);  // still "OFF"
  for (int i = 0; i < 8; ++i) rig.root.clockBlock();
  EXPECT_EQ(rig.module.getDither().getMode(), Dither::Shaped);
  // Drops the block captured while the type was still off, whose samples are not on the grid.
  rig.capture.blocks.clear();
  pushStereo(rig.feeder.outS, l, r);
  for (float x : rig.capture.samples()) EXPECT_TRUE(onGrid(x));
  for (float x : rig.capture.rightSamples()) EXPECT_TRUE(onGrid(x));
}

// Shaped dither after its shapers have filtered loud noise, reset (or its path fell
// silent): the same input from the same point of the noise sequence (a new thread starts
// it again) gives what a new module gives.
TEST(DitherModule, AResetClearsTheShapers) {
  const std::vector<float> l = sine(440.0, 44100.0, 1024, 0.3), r = sine(550.0, 44100.0, 1024, -0.2);
  const auto shaped = [](Rig& rig) {
    selectEntry(rig.module, "Type", Dither::Shaped);
    // Here the type is chosen before the rig's first clock block; the test above clocks once
    // beforehand and then allows eight more.
    rig.root.clockBlock();
  };
  const auto heard = [&](Rig& rig) {
    rig.capture.blocks.clear();
    std::thread([&] { pushStereo(rig.feeder.outS, l, r); }).join();
    return std::make_pair(rig.capture.samples(), rig.capture.rightSamples());
  };
  Rig fresh;
  shaped(fresh);
  const auto expected = heard(fresh);
  ASSERT_EQ(expected.first.size(), l.size());
  for (bool viaSilence : {false, true}) {
    SCOPED_TRACE(viaSilence ? "silenced" : "reset");
    Rig played;
    shaped(played);
    const std::vector<float> loud = sine(3000.0, 44100.0, 1024, 0.9);
    // Runs on the test's own thread, so it fills the shapers without using up numbers from the
    // sequence that the later comparison hears.
    pushStereo(played.feeder.outS, loud, loud);
    if (viaSilence)
      played.module.silenced();
    else
      played.module.reset();
    const auto after = heard(played);
    EXPECT_EQ(after.first, expected.first);
    EXPECT_EQ(after.second, expected.second);
  }
}

TEST(DitherModule, SilenceAndLatencyQueriesPassThrough) {
  Rig rig;
  // Silence sent as 17 frames with tag 4 arrives as a full block of 128 with tag 0.
  rig.feeder.outS->send(nullptr, nullptr, 17, 4, true);
  ASSERT_EQ(rig.capture.blocks.size(), 1u);
  EXPECT_TRUE(rig.capture.blocks[0].silent);
  EXPECT_EQ(rig.capture.blocks[0].frames, 128);
  EXPECT_EQ(rig.capture.blocks[0].tag, 0);
  // Zero frames make this a latency query: the tag 8 comes back unchanged, so the module adds no
  // delay of its own.
  EXPECT_EQ(rig.feeder.outS->send(nullptr, nullptr, 0, 8, false), 8);
}

}  // namespace dither_test
