#include "modules/Converters.h"

#include "modules/tests/GraphTestKit.h"
#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace converters_test {

using rtk::Capture;
using rtk::pushMono;
using rtk::pushStereo;

struct FoldCase {
  float left, right, mono;
};

TEST(StereoMonoTest, FoldsTheAverageOfBothSides) {
  const FoldCase cases[] = {{1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.25f, 0.375f},
                            {-0.75f, 0.25f, -0.25f}};
  for (const FoldCase& c : cases) {
    StereoMono m(47, "Converter", 44100.0, nullptr);
    Capture cap;
    rtk::capture(m, cap);
    const float l[3] = {c.left, c.left, c.left}, r[3] = {c.right, c.right, c.right};
    EXPECT_EQ(pushStereo(m, 0, l, r, 3, 77), 0);
    ASSERT_EQ(cap.blocks.size(), 1u);
    EXPECT_EQ(cap.blocks[0].tag, 77);
    EXPECT_EQ(cap.blocks[0].left, std::vector<float>(3, c.mono)) << c.left << " " << c.right;
  }
}

TEST(StereoMonoTest, SilenceBecomesAFullSilentBlockWithTagZero) {
  StereoMono m(47, "Converter", 44100.0, nullptr);
  Capture cap;
  rtk::capture(m, cap);
  pushStereo(m, 0, nullptr, nullptr, 64, 9, true);
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_TRUE(cap.blocks[0].silent);
  EXPECT_FALSE(cap.blocks[0].hadBuffer);
  EXPECT_EQ(cap.blocks[0].frames, 128);
  EXPECT_EQ(cap.blocks[0].tag, 0);
}

TEST(MonoStereoTest, SendsTheSameBufferOnBothSidesAndKeepsSilentFrameCounts) {
  MonoStereo m(48, "Converter", 44100.0, nullptr);
  Capture cap;
  rtk::capture(m, cap);
  const float x[2] = {0.25f, -0.5f};
  pushMono(m, 0, x, 2, 5);
  pushMono(m, 0, nullptr, 64, 6, true);
  ASSERT_EQ(cap.blocks.size(), 2u);
  EXPECT_EQ(cap.blocks[0].left, std::vector<float>(x, x + 2));
  EXPECT_EQ(cap.blocks[0].right, std::vector<float>(x, x + 2));
  EXPECT_TRUE(cap.blocks[1].silent);
  EXPECT_FALSE(cap.blocks[1].hadBuffer);
  EXPECT_EQ(cap.blocks[1].frames, 64);
  EXPECT_EQ(cap.blocks[1].tag, 6);
}

TEST(StereoSplitterTest, SplitsAndReturnsTheSmallerConnectedResult) {
  StereoSplitter m(31, "Converter", 44100.0, nullptr);
  const float l[2] = {0.1f, 0.2f}, r[2] = {-0.3f, -0.4f};
  EXPECT_EQ(pushStereo(m, 0, l, r, 2), -1);  // nothing connected

  Capture right(nullptr, 7);
  m.getMonoOutputs()[1]->connect(right.in);
  EXPECT_EQ(pushStereo(m, 0, l, r, 2), 7);  // "Out L" unconnected never wins
  EXPECT_EQ(right.blocks.back().left, std::vector<float>(r, r + 2));

  Capture left(nullptr, 3);
  m.getMonoOutputs()[0]->connect(left.in);
  EXPECT_EQ(pushStereo(m, 0, l, r, 2), 3);
  EXPECT_EQ(left.blocks.back().left, std::vector<float>(l, l + 2));
  left.answer = 9;
  EXPECT_EQ(pushStereo(m, 0, l, r, 2), 7);
}

// Encoder into decoder: mid + side and mid - side give back the pair.
TEST(MSCodingTest, EncodeThenDecodeGivesBackLeftAndRight) {
  MSEncoder enc(98, "M-S Encoder", 44100.0, nullptr);
  MSDecoder dec(99, "M-S Decoder", 44100.0, nullptr);
  enc.getMonoOutputs()[0]->connect(dec.getMonoInputs()[0]);
  enc.getMonoOutputs()[1]->connect(dec.getMonoInputs()[1]);
  Capture mid, side, out;
  enc.getMonoOutputs()[0]->connect(mid.in);
  enc.getMonoOutputs()[1]->connect(side.in);
  rtk::capture(dec, out);

  const std::vector<float> l = {1.0f, 0.5f, -0.25f, 0.0f, 0.8f, -1.0f};
  const std::vector<float> r = {0.0f, 0.5f, 0.75f, -0.6f, 0.1f, 1.0f};
  pushStereo(enc, 0, l.data(), r.data(), 6, 12);
  ASSERT_EQ(out.blocks.size(), 1u);
  EXPECT_EQ(out.blocks[0].tag, 12);
  EXPECT_FALSE(out.blocks[0].silent);
  for (size_t i = 0; i < l.size(); ++i) {
    EXPECT_FLOAT_EQ(mid.blocks[0].left[i], 0.5f * (l[i] + r[i])) << i;
    EXPECT_FLOAT_EQ(side.blocks[0].left[i], 0.5f * (l[i] - r[i])) << i;
    EXPECT_NEAR(out.blocks[0].left[i], l[i], 1e-6f) << i;
    EXPECT_NEAR(out.blocks[0].right[i], r[i], 1e-6f) << i;
  }
}

TEST(MSEncoderTest, SilenceGoesOutOnBothWithTheCallsFrameCount) {
  MSEncoder enc(98, "M-S Encoder", 44100.0, nullptr);
  Capture mid(nullptr, 4), side(nullptr, 2);
  enc.getMonoOutputs()[0]->connect(mid.in);
  enc.getMonoOutputs()[1]->connect(side.in);
  EXPECT_EQ(pushStereo(enc, 0, nullptr, nullptr, 32, 8, true), 2);  // the "Side" result
  ASSERT_EQ(mid.blocks.size(), 1u);
  EXPECT_TRUE(mid.blocks[0].silent);
  EXPECT_EQ(mid.blocks[0].frames, 32);
  EXPECT_EQ(side.blocks[0].tag, 0);
}

// The two-input pairers share their behaviour; a side without sound counts as zeros.
template <class T>
class PairerTest : public ::testing::Test {
 protected:
  // Drives the inputs given, as connected sources do (the module counts what is connected).
  void connect(std::initializer_list<int> inputs) {
    for (int k : inputs) driver.mono[static_cast<size_t>(k)]->connect(m.getMonoInputs()[static_cast<size_t>(k)]);
  }
  T m{32, "Converter", 44100.0, nullptr};
  gt::Driver driver{nullptr, 2};
};
using Pairers = ::testing::Types<MonoCombiner, MSDecoder>;
TYPED_TEST_SUITE(PairerTest, Pairers);

// Combiner: In L alone is (x, 0), In R alone (0, x). Decoder: mid alone is (x, x), side
// alone (x, -x). Each call is answered with its tag.
TYPED_TEST(PairerTest, OneConnectedInputSendsEachBlockWithTheOtherAsZeros) {
  const bool decoder = std::is_same_v<TypeParam, MSDecoder>;
  for (int input : {0, 1}) {
    SCOPED_TRACE(input);
    TypeParam one(32, "Converter", 44100.0, nullptr);
    gt::Driver source(nullptr, 2);
    source.mono[static_cast<size_t>(input)]->connect(one.getMonoInputs()[static_cast<size_t>(input)]);
    Capture cap;
    rtk::capture(one, cap);
    const std::vector<float> x = {1, 2, -3, 4}, minus = {-1, -2, 3, -4}, zeros(4, 0.0f);
    for (int block = 0; block < 3; ++block) {
      EXPECT_EQ(pushMono(one, input, x.data(), 4, 40 + block), 40 + block);
      ASSERT_EQ(cap.blocks.size(), static_cast<size_t>(block + 1));
      const rtk::Block& b = cap.blocks.back();
      EXPECT_EQ(b.tag, 40 + block);
      EXPECT_FALSE(b.silent);
      if (decoder) {
        EXPECT_EQ(b.left, x);
        EXPECT_EQ(b.right, input == 0 ? x : minus);
      } else {
        EXPECT_EQ(b.left, input == 0 ? x : zeros);
        EXPECT_EQ(b.right, input == 1 ? x : zeros);
      }
    }
  }
}

// Each side carries old samples from a first block, so a silent side must not reuse them.
TYPED_TEST(PairerTest, ASilentSideIsSentAsZerosWhicheverArrivesLast) {
  this->connect({0, 1});
  TypeParam& m = this->m;
  Capture cap;
  rtk::capture(m, cap);
  const float x[3] = {0.5f, -0.25f, 1.0f}, y[3] = {0.75f, 0.125f, -1.0f};
  const std::vector<float> xs(x, x + 3), zeros(3, 0.0f);
  const bool decoder = std::is_same_v<TypeParam, MSDecoder>;
  pushMono(m, 0, y, 3);
  pushMono(m, 1, y, 3);
  // Second side silent, arriving last and then first.
  pushMono(m, 0, x, 3, 1);
  pushMono(m, 1, nullptr, 3, 1, true);
  pushMono(m, 1, nullptr, 3, 2, true);
  EXPECT_EQ(pushMono(m, 0, x, 3, 2), 2);
  // First side silent.
  pushMono(m, 0, y, 3);
  pushMono(m, 1, y, 3);
  pushMono(m, 0, nullptr, 3, 3, true);
  pushMono(m, 1, x, 3, 3);
  ASSERT_EQ(cap.blocks.size(), 5u);
  for (size_t i : {1u, 2u}) {
    const rtk::Block& b = cap.blocks[i];
    EXPECT_FALSE(b.silent);
    // Combiner: left = x, right = 0. Decoder with side 0: left = right = mid.
    EXPECT_EQ(b.left, xs) << i;
    EXPECT_EQ(b.right, decoder ? xs : zeros) << i;
  }
  const rtk::Block& b = cap.blocks[4];
  EXPECT_EQ(b.tag, 3);
  EXPECT_FALSE(b.silent);
  // Combiner: left 0, right x. Decoder with mid 0: left = side, right = -side.
  EXPECT_EQ(b.left, decoder ? xs : zeros);
  EXPECT_EQ(b.right, decoder ? (std::vector<float>{-0.5f, 0.25f, -1.0f}) : xs);
}

TYPED_TEST(PairerTest, TwoSilentSidesSendOneSilentPair) {
  this->connect({0, 1});
  Capture cap;
  rtk::capture(this->m, cap);
  pushMono(this->m, 1, nullptr, 100, 3, true);
  EXPECT_EQ(pushMono(this->m, 0, nullptr, 100, 3, true), 3);
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_TRUE(cap.blocks[0].silent);
  EXPECT_EQ(cap.blocks[0].frames, 100);
}

// A 0-frame call carries the path's delay on at once and counts in no round.
TYPED_TEST(PairerTest, AZeroFrameCallPassesOnAtOnce) {
  this->connect({0, 1});
  Capture cap(nullptr, 7);
  rtk::capture(this->m, cap);
  EXPECT_EQ(pushMono(this->m, 0, nullptr, 0, 12), 7);
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_EQ(cap.blocks[0].frames, 0);
  EXPECT_EQ(cap.blocks[0].tag, 12);
  const float x[2] = {1, 2};
  pushMono(this->m, 1, x, 2);
  EXPECT_EQ(cap.blocks.size(), 1u);  // still waits for In 1
}

TEST(MonoCombinerTest, JoinsTheTwoBlocksAsLeftAndRight) {
  MonoCombiner m(32, "Converter", 44100.0, nullptr);
  gt::Driver driver(nullptr, 2);
  driver.mono[0]->connect(m.getMonoInputs()[0]);
  driver.mono[1]->connect(m.getMonoInputs()[1]);
  Capture cap;
  rtk::capture(m, cap);
  const float l[2] = {0.1f, 0.2f}, r[2] = {-0.7f, 0.9f};
  pushMono(m, 1, r, 2);
  EXPECT_TRUE(cap.blocks.empty());
  pushMono(m, 0, l, 2);
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_EQ(cap.blocks[0].left, std::vector<float>(l, l + 2));
  EXPECT_EQ(cap.blocks[0].right, std::vector<float>(r, r + 2));
}

// In a root graph fed block by block: each block's output is what that block's pushes give,
// whatever pins are quiet, mute or unmute in it. Combiner: (In L, In R); decoder: (mid + side,
// mid - side).
TEST(Pairers, APinQuietMutedOrUnmutedWithinABlockDelaysNothing) {
  using B = gt::BlockRounds;
  const struct {
    int typeId;
    B::Mix mix;
  } kinds[] = {{32, B::weighted({B::Pair{1.0f, 0.0f}, {0.0f, 1.0f}})},
               {99, B::weighted({B::Pair{1.0f, 1.0f}, {1.0f, -1.0f}})}};
  for (const auto& kind : kinds) {
    for (const gt::BlockRoundCase& c : gt::blockRoundCases()) {
      SCOPED_TRACE(std::string(kind.typeId == 32 ? "MonoCombiner: " : "MSDecoder: ") + c.what);
      B rig(kind.typeId);
      EXPECT_EQ(rig.run(c.blocks), rig.expected(c.blocks, kind.mix));
    }
  }
}

// Downstream, a pairer is quiet only while both inputs are.
TEST(Pairers, TheOutputIsMutedOnlyWhileBothInputsAre) {
  for (int typeId : {32, 99}) {
    SCOPED_TRACE(typeId);
    gt::BlockRounds rig(typeId);
    EXPECT_EQ(rig.outputFlags(), (std::vector<bool>{false, true, false, true, false}));
  }
}

// Through the engine's block loop, from mono sources split off stereo ones: "Side" (or
// "In R") quiet for four blocks, then woken after "Mid" has pushed; every host block holds
// what that block's sources give, none empty, doubled or late.
TEST(Pairers, InARootGraphAQuietOrWakingInputLosesNoBlock) {
  for (int typeId : {32, 99}) {
    SCOPED_TRACE(typeId);
    gt::RootGraph g(1, 2, 128, -1);  // the pass-through router
    auto* one = new gt::ConstSource(g.root.get(), 0.5f, 9.0f);
    auto* two = new gt::WakingSource(g.root.get(), 0.25f, 9.0f, 4);
    g.root->addModule(one);
    g.root->addModule(two);
    ADspModule* splitOne = g.root->addModuleOfType(31);
    ADspModule* splitTwo = g.root->addModuleOfType(31);
    ADspModule* pairer = g.root->addModuleOfType(typeId);
    ASSERT_NE(pairer, nullptr);
    one->out->connect(splitOne->getStereoInputs()[0]);
    two->out->connect(splitTwo->getStereoInputs()[0]);
    splitOne->getMonoOutputs()[0]->connect(pairer->getMonoInputs()[0]);
    splitTwo->getMonoOutputs()[0]->connect(pairer->getMonoInputs()[1]);
    pairer->getStereoOutputs()[0]->connect(g.router->getStereoInputs()[0]);
    g.start();
    two->out->propagateFlag(true);
    const std::vector<float> zero(128, 0.0f);
    for (int block = 0; block < 8; ++block) {
      SCOPED_TRACE(block);
      const auto out = g.run(zero, zero, 2);
      const float second = block < 4 ? 0.0f : 0.25f;
      const float left = typeId == 32 ? 0.5f : 0.5f + second;
      const float right = typeId == 32 ? second : 0.5f - second;
      EXPECT_EQ(out[0], std::vector<float>(128, left));
      EXPECT_EQ(out[1], std::vector<float>(128, right));
    }
  }
}

struct InvertCase {
  float invert;
  float left, right;  // expected signs
};

TEST(InvertPhaseTest, StereoInvertsTheSelectedSidesFromTheNextTick) {
  const InvertCase cases[] = {{0.0f, -1, 1}, {0.5f, 1, -1}, {0.9f, -1, -1}, {1.0f, -1, -1}};
  for (const InvertCase& c : cases) {
    rtk::Root root;
    InvertPhase m(50, "Phase Invert", 44100.0, true, &root);
    Capture cap;
    rtk::capture(m, cap);
    const float l[1] = {0.5f}, r[1] = {0.25f};
    rtk::setParam(m, "Invert", c.invert);
    pushStereo(m, 0, l, r, 1);  // before the tick: "Left"
    root.engine().getParamClock().tick(128);
    pushStereo(m, 0, l, r, 1);
    ASSERT_EQ(cap.blocks.size(), 2u);
    EXPECT_EQ(cap.blocks[0].left[0], -0.5f);
    EXPECT_EQ(cap.blocks[0].right[0], 0.25f);
    EXPECT_EQ(cap.blocks[1].left[0], c.left * 0.5f) << c.invert;
    EXPECT_EQ(cap.blocks[1].right[0], c.right * 0.25f) << c.invert;
  }
}

TEST(InvertPhaseTest, MonoNegatesAndSilenceStaysSilent) {
  InvertPhase m(49, "Phase Invert", 44100.0, false, nullptr);
  EXPECT_TRUE(m.getParamList().empty());
  Capture cap;
  rtk::capture(m, cap);
  const float x[3] = {0.5f, -0.25f, 0.0f};
  pushMono(m, 0, x, 3, 4);
  pushMono(m, 0, nullptr, 3, 4, true);
  EXPECT_EQ(cap.blocks[0].left, (std::vector<float>{-0.5f, 0.25f, 0.0f}));
  EXPECT_TRUE(cap.blocks[1].silent);
  EXPECT_EQ(cap.blocks[1].frames, 128);
  EXPECT_EQ(cap.blocks[1].tag, 0);
}

}  // namespace converters_test
