/*
 * Tests two helper modules: one hands global settings to samplers, the other shows the host's
 * tempo and position as text. Rx3Global looks among the direct children of its compound for
 * receivers and passes on the RAM save switch and the ambience amount, at once through its setter
 * or on a tick after a parameter change. LCDHostInfo picks up the host's time on the audio
 * thread's tick and leaves texts to be collected; the GUI timer then puts them into the displays.
 * Fake samplers log what they are handed, so the tests can count deliveries as well as check
 * values.
 */
#include "modules/Globals.h"

#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/ParamKinds.h"
#include "modules/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace globals_test {

// Stands in for a sampler: records what the globals module hands it.
class FakeSampler : public ADspModule, public GlobalsReceiver {
 public:
  explicit FakeSampler(CompoundModule* owner) : ADspModule(164, "RX3 Sampler", 44100, owner, true) {}
  void setRamSave(bool on) override { ramSave.push_back(on); }
  void setAmbienceAmount(float amount) override { ambience.push_back(amount); }
  // Logs of calls in order, not just the latest value, so a repeated delivery shows up as an extra
  // entry.
  std::vector<bool> ramSave;
  std::vector<float> ambience;
};

// Sits among the samplers without being a GlobalsReceiver, so the globals module has to pass over
// it.
class PlainModule : public ADspModule {
 public:
  explicit PlainModule(CompoundModule* owner) : ADspModule(2, "Vol Mono", 44100, owner, true) {}
};

class Rx3GlobalTest : public ::testing::Test {
 protected:
  // One sampler is added before the globals module and one after it, so delivery cannot depend on
  // order. The inner one belongs to a nested compound and is not a direct child of root.
  void SetUp() override {
    first = add(new FakeSampler(&root));
    add(new PlainModule(&root));
    global = add(new Rx3Global(191, "RX3 Globals", 44100.0, &root));
    second = add(new FakeSampler(&root));
    nested = add(new CompoundModule(20002, "Compound module", 44100, &root));
    inner = new FakeSampler(nested);
    nested->addModule(inner);
    ramSaveParam = static_cast<EnumParam*>(global->findParam("RAM Save"));
  }
  template <class M>
  M* add(M* m) {
    root.addModule(m);
    return m;
  }

  CompoundModule root{20002, "", 44100, nullptr};
  FakeSampler* first = nullptr;
  FakeSampler* second = nullptr;
  FakeSampler* inner = nullptr;
  CompoundModule* nested = nullptr;
  Rx3Global* global = nullptr;
  EnumParam* ramSaveParam = nullptr;
};

TEST_F(Rx3GlobalTest, StartsOffAndHandsNothingUntilTheSwitchChanges) {
  EXPECT_EQ(ramSaveParam->getSelectedText(), "OFF");
  EXPECT_FALSE(global->getRamSave());
  global->tick(128);
  EXPECT_TRUE(first->ramSave.empty());
  EXPECT_TRUE(first->ambience.empty());  // ambience 0 equals the last one handed over
}

TEST_F(Rx3GlobalTest, SetRamSaveReachesDirectChildSamplersAndShowsAtOnce) {
  // Hands the value over without waiting for a tick and moves the switch along with it. The tick
  // below then finds both in step.
  global->setRamSave(true);
  EXPECT_EQ(first->ramSave, std::vector<bool>{true});
  EXPECT_EQ(second->ramSave, std::vector<bool>{true});
  EXPECT_TRUE(inner->ramSave.empty());  // nested compounds keep their own
  EXPECT_EQ(ramSaveParam->getSelectedText(), "ON");
  global->tick(128);  // in step: nothing more
  EXPECT_EQ(first->ramSave.size(), 1u);
}

TEST_F(Rx3GlobalTest, SelectingOffClearsTheSamplersOnTheNextTick) {
  global->setRamSave(true);
  // Changes only the parameter. The samplers still have one entry until the tick notices the
  // difference.
  ramSaveParam->selectText("OFF");
  EXPECT_EQ(first->ramSave.size(), 1u);
  global->tick(128);
  EXPECT_EQ(first->ramSave, (std::vector<bool>{true, false}));
  EXPECT_EQ(second->ramSave, (std::vector<bool>{true, false}));
  EXPECT_FALSE(global->getRamSave());
}

TEST_F(Rx3GlobalTest, AmbienceReachesTheSamplersOnceWhenItChanges) {
  global->findParam("Ambience")->setValue(-0.4f, 1);
  global->tick(128);
  // The second tick finds the ambience equal to the last one handed over, so each sampler logs a
  // single value.
  global->tick(128);
  EXPECT_EQ(first->ambience, std::vector<float>{-0.4f});
  EXPECT_EQ(second->ambience, std::vector<float>{-0.4f});
  EXPECT_TRUE(inner->ambience.empty());
  EXPECT_FLOAT_EQ(global->getLastAmbience(), -0.4f);
}

TEST_F(Rx3GlobalTest, TheLastGlobalAppliedWinsInEachSampler) {
  auto* other = add(new Rx3Global(191, "RX3 Globals", 44100.0, &root));
  global->setRamSave(true);
  // This module's switch was OFF already, yet the call must still reach the samplers. Skipping it
  // as no change would leave them at the first module's true.
  other->setRamSave(false);
  EXPECT_EQ(first->ramSave.back(), false);
  EXPECT_EQ(second->ramSave.back(), false);
  EXPECT_EQ(ramSaveParam->getSelectedText(), "ON");  // each shows its own switch
}

TEST(LCDHostInfoTest, TicksHandTheTextsToTheTimer) {
  CompoundModule root(20002, "", 44100, nullptr);
  auto* info = new LCDHostInfo(190, "Host Info", 44100.0, &root);
  root.addModule(info);
  EXPECT_EQ(info->getTempoDisplay()->getSelectedText(), "---");
  EXPECT_EQ(info->getPositionDisplay()->getSelectedText(), "---");

  root.getHostTimeInfo()->setTempo(128.9);
  // The tick only leaves the texts to be collected; the display changes when onTimer runs on the
  // GUI side.
  info->tick(128);
  EXPECT_EQ(info->getTempoDisplay()->getSelectedText(), "---");  // not yet on the GUI side
  root.onTimer();
  // The fraction is cut off, not rounded: 128.9 shows as 128.
  EXPECT_EQ(info->getTempoDisplay()->getSelectedText(), "128");
  EXPECT_EQ(info->getPositionDisplay()->getSelectedText(), "1 : 1");
  // A new text replaces the entry. Adding one for each change would make the list grow without
  // end.
  EXPECT_EQ(info->getTempoDisplay()->getEntryCount(), 1);

  info->tick(128);  // nothing changed
  // Returns whether there was a new text to show, so false means the tick left nothing.
  EXPECT_FALSE(info->applyPendingTexts());
  root.getHostTimeInfo()->setTempo(120.0);
  info->tick(128);
  EXPECT_TRUE(info->applyPendingTexts());
  EXPECT_EQ(info->getTempoDisplay()->getSelectedText(), "120");
}

TEST(LCDHostInfoTest, EditorCallsFillTheDisplaysDirectly) {
  LCDHostInfo info(190, "Host Info", 44100.0, nullptr);
  info.setTempo(99.99f);
  info.setPosition("12 : 3");
  EXPECT_EQ(info.getTempoDisplay()->getSelectedText(), "99");
  EXPECT_EQ(info.getPositionDisplay()->getSelectedText(), "12 : 3");
  // Cutting goes towards zero, so -3.7 gives -3, not -4. A tempo too large for an int is held at
  // 2147483647, as converting it directly would be undefined.
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0"}, {-3.7f, "-3"}, {250.0f, "250"}, {1e12f, "2147483647"}};
  for (const auto& c : cases) EXPECT_STREQ(LCDHostInfo::formatTempo(c.first).c_str(), c.second);
}

TEST(LCDHostInfoTest, AudioTicksAndGuiReadsRunSideBySide) {
  CompoundModule root(20002, "", 44100, nullptr);
  auto* info = new LCDHostInfo(190, "Host Info", 44100.0, &root);
  root.addModule(info);
  HostTimeInfo& time = *root.getHostTimeInfo();
  // Set only after the last tick, so once the reader sees it no further text can arrive.
  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (int i = 0; i < 20000; ++i) {
      time.setTempo(60.0 + i % 190);
      time.setPpqPosition(i * 0.25);
      info->tick(128);
    }
    done = true;
  });
  int reads = 0;
  bool wellFormed = true;
  // The second half runs only after the audio thread is done. It then applies what is still
  // waiting and goes on until nothing is left, so the final tempo is sure to be on display for the
  // last check.
  while (!done || info->applyPendingTexts()) {
    info->onTimer();
    const std::string tempo = info->getTempoDisplay()->getSelectedText();
    const std::string position = info->getPositionDisplay()->getSelectedText();
    // A text read while half written could be empty or garbled, and this catches it. The cast is
    // needed because isdigit is undefined for negative char values.
    wellFormed = wellFormed && !tempo.empty() && (tempo == "---" || std::isdigit(static_cast<unsigned char>(tempo[0])));
    wellFormed = wellFormed && (position == "---" || position.find(" : ") != std::string::npos);
    ++reads;
  }
  audio.join();
  EXPECT_TRUE(wellFormed);
  EXPECT_GT(reads, 0);
  // 19999 % 190 is 49, so the last tempo is 109.
  EXPECT_EQ(info->getTempoDisplay()->getSelectedText(), std::to_string(60 + 19999 % 190));
}

TEST(GlobalsFactoryTest, IdsBuildTheGlobalsAndHostInfo) {
  registerAllModules();
  CompoundModule root(20002, "", 44100, nullptr);
  std::unique_ptr<ADspModule> g(DspModuleFactory::instance().createModule(&root, 191, 44100));
  ASSERT_NE(dynamic_cast<Rx3Global*>(g.get()), nullptr);
  EXPECT_EQ(g->getName(), "RX3 Globals");
  std::unique_ptr<ADspModule> h(DspModuleFactory::instance().createModule(&root, 190, 44100));
  ASSERT_NE(dynamic_cast<LCDHostInfo*>(h.get()), nullptr);
  EXPECT_EQ(h->getName(), "Host Info");
  // The host info only displays, so it has no mono outputs.
  EXPECT_TRUE(h->getMonoOutputs().empty());
}

}  // namespace globals_test
