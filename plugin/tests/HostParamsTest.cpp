// Param's texts and host values, and values the engine changes itself travelling back to
// the host, on an instance made in process from generated content.
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Observable.h"
#include "engine/kernel/Param.h"
#include "engine/Platform.h"
#include "plugin/HostParam.h"
#include "plugin/Rhyvex.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace host_params_test {

// A host parameter without an engine behind it.
class PlainParam : public Param {
 public:
  PlainParam(float min, float max, bool isSwitch) {
    min_ = min;
    max_ = max;
    switch_ = isSwitch;
  }
  void pushToEngine() override { ++pushes; }
  void refreshFromEngine() override {}
  int pushes = 0;
};

TEST(HostParam, DisplayTextFollowsTheEngineValuesMagnitude) {
  struct Case {
    float min, max, value;
    const char* text;
  } cases[] = {{20, 20000, 0.5f, "10010"}, {0, 1, 0.25f, "0.25"}, {0, 100, 0.5f, "50.0"},
               {-96, 6, 0.5f, "-45.00"}, {0, 100, 0.0999f, "9.99"}};
  for (const Case& c : cases) {
    PlainParam p(c.min, c.max, false);
    p.setNormalized(c.value, false);
    std::string text;
    p.getDisplayText(text);
    EXPECT_EQ(text, c.text) << c.min << ".." << c.max << " at " << c.value;
  }
}

// A switch holds the state a two-entry choice selects: its second entry from 0.5 on. Only a
// change reaches the engine, the first write as any other: the value held, written back,
// moves nothing.
TEST(HostParam, SwitchReportsTwoStatesAndOnlyChangesReachTheEngine) {
  PlainParam p(0, 1, true);
  p.setNormalized(0.4999f, false);
  EXPECT_EQ(p.getHostValue(), 0.0f);
  p.setNormalized(0.5f, false);
  EXPECT_EQ(p.getHostValue(), 1.0f);
  EXPECT_EQ(p.getValue(), 1.0f);

  p.setNormalized(0.51f, true);  // the same state, the first write
  EXPECT_EQ(p.pushes, 0);
  p.setNormalized(0.75f, true);
  EXPECT_EQ(p.pushes, 0);
  p.setNormalized(0.2f, true);
  EXPECT_EQ(p.getValue(), 0.0f);
  EXPECT_EQ(p.pushes, 1);
  p.setNormalized(7.0f, true);  // clamped to 1
  EXPECT_EQ(p.getValue(), 1.0f);
  EXPECT_EQ(p.pushes, 2);
}

struct HostRequest {
  int32_t opcode, index;
  float opt;
};
std::vector<HostRequest> gRequests;

intptr_t KZO_CALL recordingHost(KzoEffectRecord*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
  if (opcode == kzo::host::Automate || opcode == kzo::host::BeginEdit || opcode == kzo::host::EndEdit)
    gRequests.push_back({opcode, index, opt});
  return 0;
}

std::string gLastBox;

class EngineChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(storeInstallDir(windowsPath(RX_PARAMS_CONTENT_DIR)));
    previousHook_ = platform::setMessageBoxHook([](const char* text, const char*, unsigned) {
      gLastBox = text;
      return 1;
    });
    plugin_ = std::make_unique<RhyvexEdit>(recordingHost);
    ASSERT_NE(plugin_->getEngine(), nullptr) << gLastBox;
    for (const auto& entry : plugin_->getParamMap())
      if (entry.second->getName() == "Master Volume") index_ = entry.first;
    ASSERT_GE(index_, 0);
    host_ = dynamic_cast<VtlParam*>(plugin_->getParam(index_));
    ASSERT_NE(host_, nullptr);
    gRequests.clear();
  }
  void TearDown() override {
    plugin_.reset();
    platform::setMessageBoxHook(previousHook_);
  }
  platform::MessageBoxHook previousHook_ = nullptr;
  std::unique_ptr<RhyvexEdit> plugin_;
  int32_t index_ = -1;
  VtlParam* host_ = nullptr;
};

TEST_F(EngineChangeTest, TheHostIndexIsStoredInTheEngineParameter) {
  EXPECT_EQ(host_->getEngineParam()->getHostIndex(), index_);
  EXPECT_EQ(host_->getHostIndex(), index_);
}

TEST_F(EngineChangeTest, AValueTheEngineChangesItselfIsReportedToTheHost) {
  ADspParam* engineParam = host_->getEngineParam();
  engineParam->addObserver(plugin_.get());  // as for a parameter the front panel reports
  engineParam->setValue(-10.0f, NotifyCode::EngineChange);
  engineParam->removeObserver(plugin_.get());

  const float expected = (-10.0f + 96.0f) / 102.0f;
  ASSERT_EQ(gRequests.size(), 1u);
  EXPECT_EQ(gRequests[0].opcode, kzo::host::Automate);
  EXPECT_EQ(gRequests[0].index, index_);
  EXPECT_FLOAT_EQ(gRequests[0].opt, expected);
  EXPECT_FLOAT_EQ(plugin_->getParameterValue(index_), expected);
  EXPECT_FLOAT_EQ(plugin_->getProgram(0)->values[index_], expected);

  // A plain value change (code 1) is the host's own and is not echoed.
  engineParam->addObserver(plugin_.get());
  engineParam->setValue(-20.0f, NotifyCode::ValueChanged);
  engineParam->removeObserver(plugin_.get());
  EXPECT_EQ(gRequests.size(), 1u);
}

TEST_F(EngineChangeTest, TheHostsValueReachesTheEngineDirectly) {
  plugin_->setParameterValue(index_, 1.0f);
  EXPECT_FLOAT_EQ(host_->getEngineParam()->valueAt(0), 6.0f);
  plugin_->setParameterValue(index_, 0.0f);
  EXPECT_FLOAT_EQ(host_->getEngineParam()->valueAt(0), -96.0f);
}


}  // namespace host_params_test
