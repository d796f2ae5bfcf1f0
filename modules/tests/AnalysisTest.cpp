/*
 * Checks that FFTModule gathers samples into frames and hands back the input it was given, and
 * that its stereo form and the scopes forward blocks. In the fixture a feeder pushes into the
 * module and a capture records what it sends. A typical test sets the frame length, feeds a known
 * sine and compares the captured blocks with what went in.
 */
#include "modules/Analysis.h"

#include "engine/kernel/ParamKinds.h"
#include "modules/tests/UtilityTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace analysis_test {

class FftModuleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    src.out->connect(fft.getMonoInputs()[0]);
    fft.getMonoOutputs()[0]->connect(cap.in);
  }
  void setLength(float n) {
    fft.findParam("Samples")->setValue(n, 1);
    // The tick lets the module pick up the new value before samples follow.
    fft.tick(128);
  }
  std::vector<float> feed(int blocks) {
    std::vector<float> all;
    for (int b = 0; b < blocks; ++b) {
      std::vector<float> x(128);
      // The phase restarts with each call, so feed(1) twice sends the same 128 samples. The -0.1
      // offset puts a constant part in the signal as well.
      for (int i = 0; i < 128; ++i) x[i] = std::sin(0.05f * (b * 128 + i)) * 0.8f - 0.1f;
      src.out->send(x.data(), 128, 6, false);
      all.insert(all.end(), x.begin(), x.end());
    }
    return all;
  }

  ut::Root root;
  FFTModule fft{158, "FFT module", 44100.0, false, &root};
  ut::Feeder src{&root};
  ut::Capture cap{&root};
};

TEST_F(FftModuleFixture, LengthsArePowersOfTwoFrom32To8192) {
  EXPECT_EQ(fft.getLength(), 32);
  // Lengths round down to a power of two and clamp at both ends: 100 gives 64, 1000 gives 512, 1
  // gives 32 and 9000 gives 8192.
  const float cases[][2] = {{1, 32}, {32, 32}, {100, 64}, {128, 128}, {1000, 512}, {8192, 8192}, {9000, 8192}};
  for (const auto& c : cases) EXPECT_EQ(FFTModule::lengthFor(c[0]), c[1]) << c[0];
  setLength(300.0f);
  EXPECT_EQ(fft.getLength(), 256);
}

TEST_F(FftModuleFixture, FramesOf128ComeBackAtOnceAndEqualTheInput) {
  setLength(128);
  const std::vector<float> in = feed(3);
  ASSERT_EQ(cap.blocks.size(), 3u);
  EXPECT_EQ(cap.blocks[0].tag, 6);
  const std::vector<float> out = cap.samples();
  ASSERT_EQ(out.size(), in.size());
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 1e-5) << i;
}

TEST_F(FftModuleFixture, ShortFramesCompleteSeveralTimesPerBlockAndKeepTheRest) {
  setLength(32);
  const std::vector<float> in = feed(2);
  ASSERT_EQ(cap.blocks.size(), 8u);
  for (const ut::Block& b : cap.blocks) EXPECT_EQ(b.frames, 32);
  const std::vector<float> out = cap.samples();
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 1e-5) << i;
  EXPECT_EQ(fft.getFill(), 0);
}

TEST_F(FftModuleFixture, LongFramesGoOutInPiecesOfAtMost128) {
  setLength(8192);
  const std::vector<float> in = feed(64);
  ASSERT_EQ(cap.blocks.size(), 64u);  // all sent after the 64th block
  for (const ut::Block& b : cap.blocks) EXPECT_EQ(b.frames, 128);
  // The frame's last samples are divided by window values near 0, which magnifies the
  // rounding of the long stages' twiddle recurrence.
  const std::vector<float> out = cap.samples();
  for (size_t i = 0; i < in.size(); ++i) {
    const bool edge = i < 64 || i >= in.size() - 64;
    ASSERT_NEAR(out[i], in[i], edge ? 2e-2 : 1e-4) << i;
  }
}

TEST_F(FftModuleFixture, LoweringTheLengthWithMoreGatheredCompletesFramesWithoutOverflow) {
  setLength(8192);
  // 63 x 128 = 8064 falls 128 short of a frame, so nothing has gone out yet.
  const std::vector<float> first = feed(63);  // 8064 gathered
  EXPECT_TRUE(cap.blocks.empty());
  setLength(256);
  // With the last 128 samples there are 8192, which is 32 x 256; comparing them in order shows
  // that none were lost or swapped when the length dropped.
  const std::vector<float> second = feed(1);
  std::vector<float> in = first;
  in.insert(in.end(), second.begin(), second.end());
  const std::vector<float> out = cap.samples();
  ASSERT_EQ(out.size(), 8192u);  // 32 frames of 256
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], in[i], 1e-5) << i;
  EXPECT_EQ(fft.getFill(), 0);
}

TEST_F(FftModuleFixture, SilenceGoesOutAtOnceAndGatheredSamplesWait) {
  setLength(256);
  const std::vector<float> a = feed(1);
  // Half a frame is waiting at this point. The silent block overtakes it, with its tag 3 replaced
  // by 0, and the 128 gathered samples stay.
  src.out->send(nullptr, 128, 3, true);
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_TRUE(cap.blocks[0].silent);
  EXPECT_EQ(cap.blocks[0].frames, 128);
  EXPECT_EQ(cap.blocks[0].tag, 0);
  EXPECT_EQ(fft.getFill(), 128);
  const std::vector<float> b = feed(1);
  // The frame of 256 is now full and leaves as two blocks of 128, behind the silent one.
  ASSERT_EQ(cap.blocks.size(), 3u);
  EXPECT_NEAR(cap.blocks[1].left[5], a[5], 1e-5);
  EXPECT_NEAR(cap.blocks[2].left[5], b[5], 1e-5);
}

TEST_F(FftModuleFixture, WindowChoiceDoesNotChangeTheOutput) {
  setLength(128);
  static_cast<EnumParam*>(fft.findParam("Window"))->setSelectedIndex(0);
  const std::vector<float> in = feed(1);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(cap.samples()[i], in[i], 1e-5);
}

TEST(AnalysisPassThroughTest, StereoFftAndScopesForwardBlocks) {
  ut::Root root;
  FFTModule fft(159, "FFT module", 44100.0, true, &root);
  OscilloscopeModule scopeS(161, "Scope module", 44100.0, true, &root, 0.005f, 200);
  OscilloscopeModule scopeM(160, "Scope module", 44100.0, false, &root, 0.005f, 200);
  ut::Feeder src(&root);
  ut::Capture cap(&root), capM(&root);
  src.outS->connect(fft.getStereoInputs()[0]);
  fft.getStereoOutputs()[0]->connect(scopeS.getStereoInputs()[0]);
  scopeS.getStereoOutputs()[0]->connect(cap.inS);
  src.out->connect(scopeM.getMonoInputs()[0]);
  scopeM.getMonoOutputs()[0]->connect(capM.in);

  const float l[3] = {1, 2, 3}, r[3] = {-1, -2, -3};
  // Three frames are far fewer than the shortest transform length, yet they come out at once and
  // unaltered: the stereo module does not gather.
  src.outS->send(l, r, 3, 4, false);
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_EQ(cap.blocks[0].left, std::vector<float>(l, l + 3));
  EXPECT_EQ(cap.blocks[0].right, std::vector<float>(r, r + 3));
  EXPECT_EQ(cap.blocks[0].tag, 4);
  src.outS->send(nullptr, nullptr, 128, 4, true);
  EXPECT_TRUE(cap.blocks[1].silent);
  EXPECT_EQ(cap.blocks[1].tag, 0);

  src.out->send(l, 3, 2, false);
  EXPECT_EQ(capM.blocks[0].left, std::vector<float>(l, l + 3));
  src.out->send(nullptr, 64, 2, true);
  // A silent block of 64 frames is passed on as 128 with tag 0.
  EXPECT_EQ(capM.blocks[1].frames, 128);
  EXPECT_EQ(capM.blocks[1].tag, 0);
}

}  // namespace analysis_test
