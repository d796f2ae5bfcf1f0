// A delay whose bounds grow while it plays: the block that takes the new line over
// allocates and frees nothing; the old line is freed at the next idle call.
#include "engine/tests/CountingNew.h"
#include "modules/Delays.h"
#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace delay_line_alloc_check {

TEST(DelayLineAllocation, TakingOverALineAllocatesAndFreesNothingOnTheAudioThread) {
  ModDelayS m(85, "Delay", 44100.0, 1, nullptr);  // no output connected: nothing is kept
  ADspParam* samples = m.getParamList()[0];
  samples->setMax(200);
  m.onEffectLoaded();
  m.reset();
  ASSERT_EQ(m.getMaxLength(), 201u);
  const std::vector<float> x(128, 0.5f);
  rtk::pushStereo(m, 0, x.data(), x.data(), 128);

  samples->setMax(5000);
  m.onTimer();  // idle: makes the longer line
  int allocations;
  {
    counting_new::Scope scope;
    rtk::pushStereo(m, 0, x.data(), x.data(), 128);
    rtk::pushStereo(m, 0, x.data(), x.data(), 128);
    allocations = scope.stop();
  }
  EXPECT_EQ(m.getMaxLength(), 5001u);
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(counting_new::releases.load(), 0);

  counting_new::Scope idle;
  m.onTimer();
  EXPECT_EQ(idle.stop(), 0);  // the bounds did not change again
  EXPECT_EQ(counting_new::releases.load(), 1);  // the old line
}

}  // namespace delay_line_alloc_check
