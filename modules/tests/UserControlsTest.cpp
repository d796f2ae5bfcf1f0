/*
 * Checks the modules that turn one parameter into a constant output block. The first test builds
 * them by type id through the factory, which must be filled by the registration call beforehand,
 * and the others construct them directly. In each sending test a capture is attached, the value is
 * set or driven, and a single tick delivers the block.
 */
#include "modules/UserControls.h"

#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "modules/ModuleRegistry.h"
#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <memory>

namespace user_controls_test {

// When setValue is false the parameter keeps its default and value is ignored. The sent field is
// the expected output after the limits are applied.
struct ControlCase {
  int typeId;
  const char* displayName;
  const char* paramName;
  bool setValue;
  float value;
  float sent;
};

TEST(UserControlsTest, EachControlSendsItsValueForOneBlock) {
  registerAllModules();
  CompoundModule root(20002, "", 44100, nullptr);
  // Values beyond a limit are held at it: -1500 becomes -1000, 25000 becomes 20000 and -45 becomes
  // -30.
  const ControlCase cases[] = {
      {10002, "Control", "Val", false, 0.0f, 2.0f},
      {10002, "Control", "Val", true, -1500.0f, -1000.0f},
      {10004, "Real Number", "Value", true, 25000.0f, 20000.0f},
      {10004, "Real Number", "Value", true, 123.5f, 123.5f},
      {10005, "Integer Number", "Value", false, 0.0f, 0.0f},
      {10006, "Decibel Number", "Value", false, 0.0f, 1.0f},  // one decibel, not a gain
      {10006, "Decibel Number", "Value", true, -45.0f, -30.0f},
  };
  for (const ControlCase& c : cases) {
    std::unique_ptr<ADspModule> m(DspModuleFactory::instance().createModule(&root, c.typeId, 44100));
    ASSERT_TRUE(m) << c.typeId;
    EXPECT_EQ(m->getName(), c.displayName);
    ASSERT_NE(m->findParam(c.paramName), nullptr);
    EXPECT_TRUE(m->wantsBlockProcessing());
    rtk::Capture capture;
    rtk::capture(*m, capture);
    if (c.setValue) rtk::setParam(*m, c.paramName, c.value);
    m->tick(128);
    ASSERT_EQ(capture.blocks.size(), 1u);
    EXPECT_EQ(capture.blocks[0].frames, 128);
    EXPECT_EQ(capture.blocks[0].tag, 0);
    EXPECT_FALSE(capture.blocks[0].silent);
    for (float v : capture.blocks[0].left) ASSERT_FLOAT_EQ(v, c.sent) << c.typeId << " " << c.value;
    // Destroys the module before the capture it is connected to; left to scope exit, the capture
    // would go first because it is declared later.
    m.reset();
  }
}

TEST(UserControlsTest, IntegerControlTruncatesDrivenValuesTowardZero) {
  UserControlInt control(10005, "Integer Number", 44100.0, nullptr);
  rtk::Capture capture;
  rtk::capture(control, capture);
  rtk::Feeder feeder(nullptr);
  feeder.out->connect(control.getValueParam());  // a signal is not truncated by the parameter
  // -2.7 gives -2, where rounding down would give -3, and -0.5 gives 0.
  const float cases[][2] = {{-2.7f, -2.0f}, {3.9f, 3.0f}, {-0.5f, 0.0f}, {7.0f, 7.0f}};
  for (const auto& c : cases) {
    float block[128];
    std::fill(block, block + 128, c[0]);
    feeder.out->send(block, 128, 0, false);
    capture.blocks.clear();
    control.tick(128);
    ASSERT_EQ(capture.blocks.size(), 1u);
    // The first and last frames are both checked, since the whole block has to carry the truncated
    // value.
    EXPECT_EQ(capture.blocks[0].left[0], c[1]) << c[0];
    EXPECT_EQ(capture.blocks[0].left[127], c[1]);
  }
}

TEST(UserControlsTest, ParametersKeepTheirLimitsAndHelpTexts) {
  UserControlFloat f(10004, "Real Number", 44100.0, nullptr);
  EXPECT_EQ(f.getHelpText(), "UserControlFloat");
  EXPECT_EQ(f.getValueParam()->getHelpText(), "UserControlFloatA");
  EXPECT_FLOAT_EQ(f.getValueParam()->getMin(), 0.0f);
  EXPECT_FLOAT_EQ(f.getValueParam()->getMax(), 20000.0f);
  UserControlInt i(10005, "Integer Number", 44100.0, nullptr);
  EXPECT_FLOAT_EQ(i.getValueParam()->getMin(), -2147483648.0f);
  // A float cannot hold 2147483647, the largest 32-bit integer; the nearest float is 2147483648.
  EXPECT_FLOAT_EQ(i.getValueParam()->getMax(), 2147483648.0f);
  EXPECT_EQ(i.getMonoOutputs()[0]->getName(), "Out");
}

}  // namespace user_controls_test
