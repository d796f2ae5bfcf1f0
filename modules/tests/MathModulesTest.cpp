#include "modules/MathModules.h"

#include "engine/kernel/ParamKinds.h"
#include "modules/tests/UtilityTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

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
  }
}

TEST_F(MathModule2Fixture, PairsBlocksByArrivalAcrossPeriods) {
  select(1);  // A-B
  const float a1[2] = {10, 20}, b2[2] = {1, 2}, b3[2] = {5, 5};
  srcA.out->send(a1, 2, 0, false);
  srcB.out->send(nullptr, 128, 0, true);  // silence passes at once, pairing untouched
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_TRUE(cap.blocks[0].silent);
  srcB.out->send(b2, 2, 0, false);
  ASSERT_EQ(cap.blocks.size(), 2u);
  EXPECT_EQ(cap.blocks[1].left, (std::vector<float>{9, 18}));

  srcA.out->send(a1, 2, 0, false);
  m.reset();  // the waiting A block is forgotten
  srcB.out->send(b3, 2, 0, false);
  EXPECT_EQ(cap.blocks.size(), 2u);
}

}  // namespace math_modules_test
