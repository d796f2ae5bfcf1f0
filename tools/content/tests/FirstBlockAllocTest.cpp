// The instrument's graph opened as the plug-in opens it (the idle call loads the kits, the
// rate, the block size and the outputs are set and it is switched on): its very first
// block allocates nothing, with the host's transport stopped or playing and with a note.
#include "engine/tests/CountingNew.h"

#include "engine/Platform.h"
#include "engine/content/ContentFolder.h"
#include "engine/content/DiskImage.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/HostTimeInfo.h"
#include "modules/ModuleRegistry.h"
#include "samplers/SamplerRegistry.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace first_block_alloc_test {

struct Case {
  const char* name;
  bool playing;
  bool note;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FirstBlock : public ::testing::TestWithParam<Case> {};

TEST_P(FirstBlock, AllocatesNothing) {
  const Case c = GetParam();
  platform::writeRegistryString(kRhyvexRegistryKey, "InstallDir", RX_CONTENT_DIR);
  DiskImageStore::setVirtualRoot("C:/RX3/");
  registerAllModules();
  registerSamplerModules();
  constexpr int kFrames = 512;
  constexpr int kOutputs = 4;
  CompoundModule root(CompoundModule::kTypeId, "", 44100, nullptr);
  std::string error;
  ASSERT_TRUE(root.openEffect("CommonFiles/Rhyvex3.enc", error)) << error;
  HostTimeInfo* time = root.getHostTimeInfo();
  time->setMaxBlockSize(kFrames);
  time->setOutputCount(kOutputs);
  root.onTimer();
  time->setSampleRate(44100.0f);
  root.setSampleRate(44100);
  root.reset();
  root.setActive(true);
  time->setTempo(120.0);
  time->setPlaying(c.playing);
  time->setPpqPosition(c.playing ? 0.0 : -1.0);

  std::vector<float> in(kFrames, 0.0f);
  std::vector<std::vector<float>> channels(kOutputs, std::vector<float>(kFrames, 0.0f));
  float* outputs[kOutputs];
  for (int i = 0; i < kOutputs; ++i) outputs[i] = channels[static_cast<size_t>(i)].data();
  counting_new::Scope scope;
  if (c.note) root.dispatchMidiEvent(0x90, 38, 100, 0, 0);
  root.process(in.data(), in.data(), outputs, kFrames, false);
  EXPECT_EQ(scope.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(AfterOpen, FirstBlock,
                         ::testing::Values(Case{"Stopped", false, false}, Case{"Playing", true, false},
                                           Case{"WithANote", false, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace first_block_alloc_test
