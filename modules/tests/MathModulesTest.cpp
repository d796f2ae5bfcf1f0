#include "modules/MathModules.h"

#include "engine/kernel/ParamKinds.h"
#include "modules/tests/GraphTestKit.h"
#include "modules/tests/UtilityTestKit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace math_modules_test {

struct OneOpCase {
  int operation;
  float val;
  float a;
  float expected;
};

TEST(MathModule1Test, OperationsTable) {
  const OneOpCase cases[] = {
      {0, 2.0f, 3.0f, 5.0f},  {1, 2.0f, 3.0f, 1.0f},  {2, 2.0f, 3.0f, -1.0f},
      {3, 2.0f, 3.0f, 6.0f},  {4, 2.0f, 3.0f, 1.5f},  {5, 2.0f, 4.0f, 0.5f},
      {4, -0.5f, 1.0f, -2.0f}, {5, 1.0f, 0.0f, INFINITY},
  };
  for (const OneOpCase& c : cases) {
    ut::Root root;
    MathModule1 m(70, "1-Op Math", 44100.0f, &root);
    ut::Feeder src(&root);
    ut::Capture cap(&root);
    src.out->connect(m.getMonoInputs()[0]);
    m.getMonoOutputs()[0]->connect(cap.in);
    static_cast<EnumParam*>(m.findParam("Operation"))->setSelectedIndex(c.operation);
    m.findParam("Val")->setValue(c.val, 1);
    m.tick(128);
    const float in[2] = {c.a, c.a};
    src.out->send(in, 2, 3, false);
    ASSERT_EQ(cap.blocks.size(), 1u);
    EXPECT_EQ(cap.blocks[0].tag, 3);
    EXPECT_FLOAT_EQ(cap.blocks[0].left[1], c.expected) << "operation " << c.operation;
  }
}

TEST(MathModule1Test, ZeroDivisorsFollowIeeeAndValStaysInItsBounds) {
  ut::Root root;
  MathModule1 m(70, "1-Op Math", 44100.0f, &root);
  ut::Feeder src(&root);
  ut::Capture cap(&root);
  src.out->connect(m.getMonoInputs()[0]);
  m.getMonoOutputs()[0]->connect(cap.in);
  m.findParam("Val")->setValue(1e30f, 1);
  EXPECT_EQ(m.findParam("Val")->getValue(), 10000.0f);
  m.findParam("Val")->setValue(0.0f, 1);
  static_cast<EnumParam*>(m.findParam("Operation"))->setSelectedIndex(4);  // A/Val
  m.tick(128);
  const float in[2] = {1.0f, 0.0f};
  src.out->send(in, 2, 0, false);
  EXPECT_TRUE(std::isinf(cap.blocks[0].left[0]));
  EXPECT_TRUE(std::isnan(cap.blocks[0].left[1]));
  src.out->send(nullptr, 17, 4, true);
  EXPECT_TRUE(cap.blocks[1].silent);
  EXPECT_EQ(cap.blocks[1].frames, 128);
  EXPECT_EQ(cap.blocks[1].tag, 0);
}

struct TwoOpCase {
  int operation;
  float a, b, expected;
};

class MathModule2Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    srcA.out->connect(m.getMonoInputs()[0]);
    srcB.out->connect(m.getMonoInputs()[1]);
    m.getMonoOutputs()[0]->connect(cap.in);
  }
  void select(int op) {
    static_cast<EnumParam*>(m.findParam("Operation"))->setSelectedIndex(op);
    m.tick(128);
  }
  void nextBlock() { root.engine().getHostTimeInfo().advance(); }
  ut::Root root;
  MathModule2 m{81, "2-Op Math", 44100.0f, &root};
  ut::Feeder srcA{&root}, srcB{&root};
  ut::Capture cap{&root};
};

TEST_F(MathModule2Fixture, OperationsTable) {
  const TwoOpCase cases[] = {{0, 3, 2, 5}, {1, 3, 2, 1},     {2, 3, 2, -1},
                             {3, 3, 2, 6}, {4, 3, 2, 1.5f}, {5, 2, 3, 1.5f}};
  for (const TwoOpCase& c : cases) {
    select(c.operation);
    cap.blocks.clear();
    EXPECT_EQ(srcA.out->send(&c.a, 1, 0, false), 0);
    EXPECT_TRUE(cap.blocks.empty());
    EXPECT_EQ(srcB.out->send(&c.b, 1, 0, false), 0);
    ASSERT_EQ(cap.blocks.size(), 1u);
    EXPECT_FLOAT_EQ(cap.blocks[0].left[0], c.expected) << "operation " << c.operation;
    nextBlock();
  }
}

// A silent input is zeros in a sum or a difference, whichever input it is and whichever
// pushes last; a product or a quotient with it is silent. A = 6, B = 4.
TEST_F(MathModule2Fixture, ASilentInputIsZerosInASumAndSilencesAProduct) {
  struct Case {
    int operation;
    bool silentA;
    float expected;  // NAN: a silent block
  };
  const Case cases[] = {{0, true, 4},   {0, false, 6},  {1, true, -4},  {1, false, 6},
                        {2, true, 4},   {2, false, -6}, {3, true, NAN}, {3, false, NAN},
                        {4, true, NAN}, {4, false, NAN}, {5, true, NAN}, {5, false, NAN}};
  const float a[2] = {6, 6}, b[2] = {4, 4};
  for (const Case& c : cases) {
    for (bool silentFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << "operation " << c.operation << (c.silentA ? ", A" : ", B")
                                      << " silent" << (silentFirst ? " first" : " last"));
      select(c.operation);
      cap.blocks.clear();
      ut::Feeder& silent = c.silentA ? srcA : srcB;
      ut::Feeder& sounding = c.silentA ? srcB : srcA;
      const float* x = c.silentA ? b : a;
      if (silentFirst) silent.out->send(nullptr, 2, 5, true);
      EXPECT_EQ(sounding.out->send(x, 2, 5, false), 0);
      if (!silentFirst) {
        EXPECT_EQ(silent.out->send(nullptr, 2, 5, true), 0);
      }
      ASSERT_EQ(cap.blocks.size(), 1u);
      EXPECT_EQ(cap.blocks[0].tag, 5);
      if (std::isnan(c.expected)) {
        EXPECT_TRUE(cap.blocks[0].silent);
      } else {
        EXPECT_FALSE(cap.blocks[0].silent);
        EXPECT_EQ(cap.blocks[0].left, (std::vector<float>{c.expected, c.expected}));
      }
      nextBlock();
    }
  }
}

// A block whose partner never came in its engine block is dropped when the next starts: the
// next pair is of that block's A and B. A reset forgets a waiting block as well.
TEST_F(MathModule2Fixture, ARoundLeftOpenIsDroppedAndAResetForgetsAWaitingBlock) {
  select(1);  // A-B
  const float a1[2] = {10, 20}, a2[2] = {30, 40}, b2[2] = {1, 2}, b3[2] = {5, 5};
  srcA.out->send(a1, 2, 0, false);
  nextBlock();
  srcB.out->send(b2, 2, 0, false);
  EXPECT_TRUE(cap.blocks.empty());
  srcA.out->send(a2, 2, 0, false);
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_EQ(cap.blocks[0].left, (std::vector<float>{29, 38}));

  nextBlock();
  srcA.out->send(a1, 2, 0, false);
  m.reset();
  srcB.out->send(b3, 2, 0, false);
  EXPECT_EQ(cap.blocks.size(), 1u);
  srcA.out->send(a2, 2, 0, false);
  ASSERT_EQ(cap.blocks.size(), 2u);
  EXPECT_EQ(cap.blocks[1].left, (std::vector<float>{25, 35}));
}

// A source passing a late push on pushes twice in one block: the sends of the block add up to
// the operation on the sum of its pushes, a product or quotient too (a quotient does not split
// over its divisor). A = 3, B = 5 then 7 (or A = 3 then 2, B = 5); the input pushing twice
// pushes after the other, or is woken after the other's round went out.
TEST_F(MathModule2Fixture, AnInputPushedTwiceInABlockGivesTheResultOfItsSum) {
  struct Case {
    int operation;
    bool twiceA;
    float expected;
  };
  const Case cases[] = {{0, false, 15}, {1, false, -9}, {2, false, 9}, {3, false, 36},
                        {4, false, 0.25f}, {5, false, 4}, {0, true, 10}, {1, true, 0},
                        {3, true, 25}, {4, true, 1}, {5, true, 1}};
  for (const Case& c : cases) {
    for (bool woken : {false, true}) {
      SCOPED_TRACE(testing::Message() << "operation " << c.operation << (c.twiceA ? ", A" : ", B")
                                      << " twice" << (woken ? ", woken late" : ""));
      select(c.operation);
      cap.blocks.clear();
      const float first = c.twiceA ? 3.0f : 5.0f, second = c.twiceA ? 2.0f : 7.0f;
      const float other = c.twiceA ? 5.0f : 3.0f;
      ut::Feeder& twice = c.twiceA ? srcA : srcB;
      ut::Feeder& once = c.twiceA ? srcB : srcA;
      if (woken) twice.out->propagateFlag(true);
      once.out->send(&other, 1, 0, false);
      if (woken) twice.out->propagateFlag(false);
      twice.out->send(&first, 1, 0, false);
      twice.out->send(&second, 1, 0, false);
      float sum = 0.0f;
      for (const ut::Block& sent : cap.blocks)
        if (!sent.silent) sum += sent.left[0];
      EXPECT_NEAR(sum, c.expected, 1e-6f);
      nextBlock();
    }
  }
}

// Every operation in the block-rounds rig: a quiet input is zeros in a sum or a difference and
// makes a product or a quotient silent; each block's output is of that block's pushes.
TEST(MathModule2, APinQuietMutedOrUnmutedWithinABlockDelaysNothing) {
  using B = gt::BlockRounds;
  const auto both = [](auto op) -> B::Mix {
    return [op](const std::array<std::optional<B::Pair>, 2>& in) -> std::optional<B::Pair> {
      if (!in[0] || !in[1]) return std::nullopt;
      const float v = op((*in[0])[0], (*in[1])[0]);
      return B::Pair{v, v};
    };
  };
  const B::Mix mixes[] = {
      B::weighted({B::Pair{1.0f, 1.0f}, {1.0f, 1.0f}}),
      B::weighted({B::Pair{1.0f, -1.0f}, {1.0f, -1.0f}}),
      B::weighted({B::Pair{-1.0f, 1.0f}, {-1.0f, 1.0f}}),
      both([](float a, float b) { return a * b; }),
      both([](float a, float b) { return a / b; }),
      both([](float a, float b) { return b / a; }),
  };
  for (int op = 0; op < 6; ++op) {
    for (const gt::BlockRoundCase& c : gt::blockRoundCases()) {
      SCOPED_TRACE(testing::Message() << "operation " << op << ": " << c.what);
      B rig(81);
      static_cast<EnumParam*>(rig.module->findParam("Operation"))->setSelectedIndex(op);
      rig.module->tick(128);
      EXPECT_EQ(rig.run(c.blocks), rig.expected(c.blocks, mixes[op]));
    }
  }
}

// Downstream, the module is quiet only while both inputs are.
TEST(MathModule2, TheOutputIsMutedOnlyWhileBothInputsAre) {
  gt::BlockRounds rig(81);
  EXPECT_EQ(rig.outputFlags(), (std::vector<bool>{false, true, false, true, false}));
}

}  // namespace math_modules_test
