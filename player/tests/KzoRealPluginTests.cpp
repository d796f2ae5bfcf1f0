// The tree's instrument library through the player's manager and wrapper, on the generated
// lite content: its record, audio, output names, and its programs and banks as chunk files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/tests/PluginHostTestSupport.h"
#include "plugin/RegistrySettings.h"

namespace kzo_real_plugin_tests {

using Bytes = std::vector<unsigned char>;

class RealPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegistrySettings(kRhyvexSettingsKey, false).writeString("InstallDir", windowsPath(RX_CONTENT_DIR)));
    plugin_host_support::locateBeside(RX_RHYVEX_DLL);
    manager_.reset(new KzoPluginManager(nullptr, true));
    plugin_ = manager_->loadPlugin(0);
    ASSERT_NE(plugin_, nullptr);
  }
  void TearDown() override {
    manager_.reset();
    KzoPluginManager::setProgramLocation(nullptr, nullptr);
  }
  // Written, read back into the plug-in, written again.
  void roundTrip(bool bank, Bytes& first, Bytes& second) {
    FMemoryStream out;
    bank ? plugin_->writeBank(out) : plugin_->writeProgram(out);
    first = plugin_host_support::bytesOf(out);
    FMemoryStream in(first.data(), int32_t(first.size()));
    EXPECT_EQ(bank ? plugin_->readBank(in) : plugin_->readProgram(in), 1);
    EXPECT_EQ(in.tell(), int64_t(first.size()));
    FMemoryStream again;
    bank ? plugin_->writeBank(again) : plugin_->writeProgram(again);
    second = plugin_host_support::bytesOf(again);
  }

  std::unique_ptr<KzoPluginManager> manager_;
  KzoPlugin* plugin_ = nullptr;
};

TEST_F(RealPlugin, TheRecordIsTheInstruments) {
  KzoEffectRecord* record = plugin_->getRecord();
  EXPECT_EQ(record->pluginId, kzo::fourCC("QRX3"));
  EXPECT_GT(plugin_->numParameters(), 0);
  EXPECT_EQ(plugin_->numPrograms(), 20);
  EXPECT_TRUE(plugin_->hasChunks());
  EXPECT_EQ(manager_->getParameterCount(0), plugin_->numParameters());
  EXPECT_EQ(manager_->getOutputCount(0), plugin_->numOutputs());
  EXPECT_STREQ(plugin_->getName(), "Rhyvex3");
}

TEST_F(RealPlugin, ANoteSoundsThroughTheRecord) {
  plugin_->setSampleRate(48000.0f);
  plugin_->setBlockSize(512);
  plugin_->switchOn();
  KzoPluginManager::setTempoAndSignature(48000.0, 120.0, 4, 4);
  const int outputs = plugin_->numOutputs();
  ASSERT_GT(outputs, 0);
  std::vector<std::vector<float>> buffers(size_t(outputs), std::vector<float>(512));
  std::vector<float*> pointers;
  for (auto& b : buffers) pointers.push_back(b.data());
  std::vector<float> silence(512);
  std::vector<float*> inputs(size_t(plugin_->numInputs() > 0 ? plugin_->numInputs() : 1), silence.data());
  KzoMidiEvent note{};
  note.eventKind = kzo::kMidiEventKind;
  note.eventSize = kzo::kMidiEventSize;
  note.midiBytes[0] = 0x90;
  note.midiBytes[1] = 36;
  note.midiBytes[2] = 120;
  KzoEventListN<1> list;
  list.eventCount = 1;
  list.events[0] = &note;
  float peak = 0.0f;
  for (int block = 0; block < 40; ++block) {
    KzoPluginManager::updateTimeInfo(block * 512.0, -1.0, -1.0, false);
    if (block == 1) plugin_->dispatch(kzo::op::ProcessEvents, 0, 0, list.list());
    plugin_->renderBlock(inputs.data(), pointers.data(), 512);
    for (auto& b : buffers)
      for (float s : b) peak = std::max(peak, std::fabs(s));
  }
  plugin_->switchOff();
  EXPECT_GT(peak, 0.001f);
  EXPECT_LE(peak, 4.0f);
}

TEST_F(RealPlugin, OutputNamesComeFromTheLibrary) {
  for (int i = 0; i < plugin_->numOutputs(); ++i) {
    char name[64];
    ASSERT_TRUE(plugin_->getOutputName(name, sizeof(name), i));
    KzoPinInfo info{};
    const bool described = plugin_->dispatch(kzo::op::GetOutputPinInfo, i, 0, &info) != 0 && info.label[0];
    if (described) EXPECT_STREQ(name, info.label) << i;
    else EXPECT_EQ(std::string(name), "Out " + std::to_string(i));
    EXPECT_GE(plugin_->getOutputWidth(i), 1);
  }
  char first[64];
  plugin_->getOutputName(first, sizeof(first), 0);
  EXPECT_STRNE(first, "Out 0") << "the library describes its first output";
}

TEST_F(RealPlugin, ProgramsAndBanksRoundTripAsChunks) {
  for (bool bank : {false, true}) {
    SCOPED_TRACE(bank ? "bank" : "program");
    Bytes first, second;
    roundTrip(bank, first, second);
    ASSERT_GT(first.size(), 160u);
    EXPECT_EQ(std::string(first.begin() + 8, first.begin() + 12), bank ? "FBCh" : "FPCh");
    EXPECT_TRUE(first == second) << "sizes " << first.size() << " and " << second.size();
  }
}

}  // namespace kzo_real_plugin_tests
