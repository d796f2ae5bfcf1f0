/*
 * Checks the Chaos module at two levels: the arithmetic of randomValue from a table, and the
 * trigger that randomises parameters when its input rises. The fixture puts a Chaos and a Target
 * in one root, and blocks of a constant level act as the trigger signal.
 */
#include "modules/Chaos.h"

#include "engine/graph/CompoundModule.h"
#include "modules/tests/UtilityTestKit.h"

#include <gtest/gtest.h>

namespace chaos_test {

struct WindowCase {
  float x;
  int curve;
  float amount;
  int r;
  float expected;
};

TEST(ChaosTest, RandomValueWindowTable) {
  // amount is the width of a window around x, shifted to stay within 0 to 1, and r from 0 to 32767
  // picks the place in it: 0.05 with 0.2 gives 0 to 0.2. With curve 1 the window lies on the cube
  // root: 0.125 becomes 0.5, the window 0.4 to 0.6, and cubing gives 0.064 to 0.216.
  const WindowCase cases[] = {
      {0.05f, 0, 0.2f, 0, 0.0f},       {0.05f, 0, 0.2f, 32767, 0.2f},
      {0.95f, 0, 0.2f, 0, 0.8f},       {0.95f, 0, 0.2f, 32767, 1.0f},
      {0.5f, 0, 0.2f, 16383, 0.49999f}, {0.3f, 0, 0.0f, 20000, 0.3f},
      {0.3f, 0, 1.0f, 0, 0.0f},        {0.3f, 0, 1.0f, 32767, 1.0f},
      {0.125f, 1, 0.2f, 0, 0.064f},    {0.125f, 1, 0.2f, 32767, 0.216f},
      {0.125f, 1, 0.0f, 5, 0.125f},    {0.729f, 2, 0.0f, 5, 0.729f},
  };
  for (const WindowCase& c : cases)
    EXPECT_NEAR(Chaos::randomValue(c.x, c.curve, c.amount, c.r), c.expected, 1e-4)
        << c.x << " curve " << c.curve << " amount " << c.amount << " r " << c.r;
}

class Target : public ADspModule {
 public:
  explicit Target(CompoundModule* owner) : ADspModule(2, "target", 44100, owner, false) {
    flagged = new ADspParam(this, "flagged", 0.0f, 100.0f, 5.0f, true, false);
    addParam(flagged);
    plain = new ADspParam(this, "plain", 0.0f, 1.0f, 0.25f, true, false);
    addParam(plain);
    plain->setChaosTarget(false);
  }
  ADspParam* flagged;
  ADspParam* plain;
};

class ChaosFixture : public ::testing::Test {
 protected:
  ChaosFixture() {
    chaos = new Chaos(144, "Chaos", 44100.0, &root);
    root.addModule(chaos);
    target = new Target(&root);
    root.addModule(target);
    // Chaos would otherwise be free to change its own Amount, and the window checked below would
    // shift.
    for (ADspParam* p : chaos->getParamList()) p->setChaosTarget(false);
    src.out->connect(chaos->getMonoInputs()[0]);
    chaos->findParam("Amount")->setValue(0.2f, 1);
    chaos->tick(128);
  }
  void send(float v) {
    std::vector<float> x(128, v);
    src.out->send(x.data(), 128, 0, false);
  }

  CompoundModule root{20002, "root", 44100, nullptr};
  Chaos* chaos;
  Target* target;
  ut::Feeder src{&root};
};

TEST_F(ChaosFixture, EachRisingEdgeRandomisesFlaggedParametersOnce) {
  send(1.0f);  // latched from construction: the input must fall first
  EXPECT_EQ(target->flagged->getValue(), 5.0f);
  send(0.0f);
  send(1.0f);
  const float first = target->flagged->getValue();
  EXPECT_GE(first, 0.0f);
  EXPECT_LE(first, 20.0f);  // window 0 .. 0.2 of the range
  EXPECT_EQ(target->plain->getValue(), 0.25f);
  EXPECT_EQ(chaos->findParam("Amount")->getValue(), 0.2f);

  target->flagged->setValue(5.0f, 1);
  for (int i = 0; i < 5; ++i) send(1.0f);  // held high: no further change
  EXPECT_EQ(target->flagged->getValue(), 5.0f);
  send(0.5f);  // at the level counts as fallen
  send(0.9f);
  EXPECT_LE(target->flagged->getValue(), 20.0f);
  EXPECT_EQ(src.out->send(nullptr, 128, 7, true), 7);
}

TEST_F(ChaosFixture, ResetNeedsTheInputToFallAgain) {
  send(0.0f);
  // The input is already low here, yet reset sets the latch again, so the following 1.0 does not
  // trigger.
  chaos->reset();
  EXPECT_TRUE(chaos->isTriggerLatched());
  send(1.0f);
  EXPECT_EQ(target->flagged->getValue(), 5.0f);
}

}  // namespace chaos_test
