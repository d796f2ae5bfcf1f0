// The instrument's upper style as the player plays it (no transport of its own), through the
// player's manager and wrapper: RUN (a toggle button), STOP (pressed and let go) and programs loaded
// and saved while the style plays. The lamp ("Style Run" as the host reads it) and what is
// heard always agree, and a saved program reopens as it played.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/tests/PluginHostTestSupport.h"
#include "plugin/RegistrySettings.h"

namespace sondrel_style_program_tests {

using Bytes = std::vector<unsigned char>;
constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr float kQuiet = 1e-4f;  // below any drum of a style; above a reverb's last tail

class SondrelStyleProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegistrySettings(kRhyvexSettingsKey, false).writeString("InstallDir", windowsPath(RX_CONTENT_DIR)));
    plugin_host_support::locateBeside(RX_RHYVEX_DLL);
    open();
  }
  void TearDown() override {
    timer_.forget();
    manager_.reset();
    KzoPluginManager::setProgramLocation(nullptr, nullptr);
  }
  // A fresh instance on program 0, switched on, its kits and styles loaded.
  void open() {
    timer_.forget();
    manager_.reset();
    manager_.reset(new KzoPluginManager(nullptr, true));
    plugin_ = manager_->loadPlugin(0);
    ASSERT_NE(plugin_, nullptr);
    plugin_->setSampleRate(static_cast<float>(kRate));
    plugin_->setBlockSize(kBlock);
    KzoPluginManager::setTempoAndSignature(kRate, 120.0, 4, 4);
    plugin_->switchOn();
    ASSERT_TRUE(timer_.find()) << "the plug-in's timer did not tick within 30 s";
    buffers_.assign(static_cast<size_t>(plugin_->numOutputs()), std::vector<float>(kBlock));
    settle();
    run_ = find("Style Run");
    stop_ = find("Style Stop");
    style_ = find("Style");
  }
  int find(const std::string& name) {
    for (int i = 0; i < plugin_->numParameters(); ++i) {
      char text[kzo::kParamTextSize] = {};
      plugin_->dispatch(kzo::op::GetParamTitle, i, 0, text);
      if (name == text) return i;
    }
    ADD_FAILURE() << "no parameter " << name;
    return 0;
  }
  // Blocks as the audio bridge runs them; the largest sample of every output.
  float play(int frames) {
    std::vector<float*> pointers;
    for (auto& b : buffers_) pointers.push_back(b.data());
    std::vector<float> silence(kBlock);
    std::vector<float*> inputs(static_cast<size_t>(std::max(plugin_->numInputs(), 1)), silence.data());
    float peak = 0.0f;
    for (int done = 0; done < frames; done += kBlock) {
      KzoPluginManager::updateTimeInfo(position_, -1.0, -1.0, false, false);
      plugin_->renderBlock(inputs.data(), pointers.data(), kBlock);
      position_ += kBlock;
      for (auto& b : buffers_)
        for (float s : b) peak = std::max(peak, std::fabs(s));
    }
    return peak;
  }
  // Blocks and timer ticks: what the engine wrote reaches what the host reads, and the idle
  // calls load what was chosen.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      play(4 * kBlock);
      ASSERT_TRUE(timer_.run(2)) << "the plug-in's timer did not tick twice within 30 s";
    }
  }
  float read(int index) {
    settle();
    return plugin_->getRecord()->getParameterEntry(plugin_->getRecord(), index);
  }
  void write(int index, float value) { plugin_->getRecord()->setParameterEntry(plugin_->getRecord(), index, value); }
  // RUN writes the opposite of what its lamp shows; STOP is pressed and let go within a block.
  void pressRun() { write(run_, read(run_) >= 0.5f ? 0.0f : 1.0f); }
  void pressStop() {
    write(stop_, 1.0f);
    play(kBlock);
    write(stop_, 0.0f);
  }
  Bytes saveProgram() {
    FMemoryStream out;
    plugin_->writeProgram(out);
    return plugin_host_support::bytesOf(out);
  }
  void loadProgram(Bytes program) {
    FMemoryStream in(program.data(), static_cast<int32_t>(program.size()));
    ASSERT_EQ(plugin_->readProgram(in), 1);
  }
  // The lamp and two seconds heard after the tails of what went before agree; true while the
  // style plays.
  bool lampAndSoundAgree(const char* when) {
    SCOPED_TRACE(when);
    settle();
    play(2 * kRate);  // the tails
    const float heard = play(2 * kRate);
    const bool lit = read(run_) == 1.0f;
    EXPECT_EQ(lit, heard > 0.05f) << "the lamp reads " << lit << ", the style peaks " << heard;
    if (!lit) {
      EXPECT_LT(heard, kQuiet);
    }
    return lit;
  }

  std::unique_ptr<KzoPluginManager> manager_;
  KzoPlugin* plugin_ = nullptr;
  InstanceTimer timer_;
  std::vector<std::vector<float>> buffers_;
  double position_ = 0.0;
  int run_ = 0, stop_ = 0, style_ = 0;
};

// RUN plays; RUN again leaves it playing with its lamp lit; STOP stops it; RUN plays again.
TEST_F(SondrelStyleProgram, RunStartsTheStyleAndStopStopsIt) {
  EXPECT_FALSE(lampAndSoundAgree("opened"));
  pressRun();
  EXPECT_TRUE(lampAndSoundAgree("RUN"));
  pressRun();
  EXPECT_TRUE(lampAndSoundAgree("RUN again"));
  pressStop();
  EXPECT_FALSE(lampAndSoundAgree("STOP"));
  pressRun();
  EXPECT_TRUE(lampAndSoundAgree("RUN after STOP"));
}

// While the style plays, a program saved stopped (the same style and another) stops it; a
// program saved while it played plays, and reopens playing in a new instance.
TEST_F(SondrelStyleProgram, ALoadedProgramPlaysWhatItsValuesSayAndASavedOneReopensAsItPlayed) {
  const Bytes sameStopped = saveProgram();
  const float firstStyle = read(style_);
  write(style_, firstStyle < 0.5f ? 0.75f : 0.25f);
  settle();
  const Bytes otherStopped = saveProgram();
  loadProgram(sameStopped);
  ASSERT_EQ(read(style_), firstStyle);

  for (const Bytes* stopped : {&sameStopped, &otherStopped}) {
    SCOPED_TRACE(stopped == &sameStopped ? "the same style" : "another style");
    pressRun();
    ASSERT_TRUE(lampAndSoundAgree("RUN"));
    loadProgram(*stopped);
    EXPECT_FALSE(lampAndSoundAgree("a program saved stopped"));
  }

  pressRun();
  ASSERT_TRUE(lampAndSoundAgree("RUN"));
  const Bytes playing = saveProgram();
  pressStop();
  ASSERT_FALSE(lampAndSoundAgree("STOP"));
  loadProgram(playing);
  EXPECT_TRUE(lampAndSoundAgree("the program saved while the style played"));

  open();
  EXPECT_FALSE(lampAndSoundAgree("a new instance"));
  loadProgram(playing);
  EXPECT_TRUE(lampAndSoundAgree("the saved program in a new instance"));
}

}  // namespace sondrel_style_program_tests
