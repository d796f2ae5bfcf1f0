// The instrument's upper style as the player plays it (no transport of its own), through the
// player's manager and wrapper: RUN (a toggle button), STOP (pressed and let go) and programs loaded
// and saved while the style plays. The lamp ("Style Run" as the host reads it) and what is
// heard always agree, and a saved program reopens as it played.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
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
  // Blocks as the audio bridge runs them, with a timer turn after every ticksEvery-th (none
  // for 0); the largest sample of every output.
  float play(int frames, int ticksEvery = 0) {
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
      if (ticksEvery > 0 && (done / kBlock + 1) % ticksEvery == 0) {
        EXPECT_TRUE(timer_.run(1)) << "the plug-in's timer did not tick within 30 s";
      }
    }
    return peak;
  }
  // Blocks after a press, a timer turn after each, as the driver and the idle calls run
  // side by side: every output's samples taken together by the largest magnitude.
  std::vector<float> capture(int frames) {
    std::vector<float*> pointers;
    for (auto& b : buffers_) pointers.push_back(b.data());
    std::vector<float> silence(kBlock);
    std::vector<float*> inputs(static_cast<size_t>(std::max(plugin_->numInputs(), 1)), silence.data());
    std::vector<float> mixed;
    for (int done = 0; done < frames; done += kBlock) {
      KzoPluginManager::updateTimeInfo(position_, -1.0, -1.0, false, false);
      plugin_->renderBlock(inputs.data(), pointers.data(), kBlock);
      position_ += kBlock;
      std::vector<float> block(kBlock, 0.0f);
      for (auto& b : buffers_)
        for (int i = 0; i < kBlock; ++i) block[static_cast<size_t>(i)] = std::max(block[static_cast<size_t>(i)], std::fabs(b[static_cast<size_t>(i)]));
      mixed.insert(mixed.end(), block.begin(), block.end());
      EXPECT_TRUE(timer_.run(1)) << "the plug-in's timer did not tick within 30 s";
    }
    return mixed;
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

// RUN, then another style applied while the style plays (the STYLE knob, a program, Load
// Program), STOP, RUN: the first beat after RUN is measured. The style starts within one
// engine block (128 frames) of the press, and its downbeat sounds.
TEST_F(SondrelStyleProgram, RunAfterAStyleChangeAndStopPlaysItsFirstBeatAtOnce) {
  const float firstStyle = read(style_);
  const float otherStyle = firstStyle < 0.5f ? 0.75f : 0.25f;
  write(style_, otherStyle);
  settle();
  const Bytes otherStopped = saveProgram();
  write(style_, firstStyle);
  settle();
  const struct Case {
    const char* what;
    int change;  // 0 the knob, 1 a program, 2 Load Program
  } cases[] = {{"the STYLE knob", 0}, {"program 1", 1}, {"Load Program with another style", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    pressRun();
    ASSERT_GT(play(kRate), 0.05f) << "RUN started nothing";
    if (c.change == 0) write(style_, otherStyle);
    if (c.change == 1) plugin_->dispatch(kzo::op::SetProgram, 0, 1);
    if (c.change == 2) loadProgram(otherStopped);
    play(4 * kBlock);  // within the bar
    if (read(run_) >= 0.5f) pressStop();
    play(3 * kRate);  // the tails
    ASSERT_LT(play(kRate), kQuiet) << "STOP did not stop the style";
    pressRun();
    const std::vector<float> heard = capture(kRate / 2);
    int first = -1;
    for (size_t i = 0; i < heard.size() && first < 0; ++i)
      if (heard[i] > 0.01f) first = static_cast<int>(i);
    float downbeat = 0.0f;
    for (size_t i = std::max(first, 0); i < heard.size() && i < static_cast<size_t>(std::max(first, 0)) + 2205; ++i)
      downbeat = std::max(downbeat, heard[i]);
    EXPECT_GE(first, 0) << "RUN is silent for half a second";
    EXPECT_LT(first, 128) << "the first onset comes " << first << " frames after RUN";
    EXPECT_GT(downbeat, 0.3f) << "the downbeat after RUN peaks " << downbeat;
  }
}

// Load Program of a program saved stopped while the style plays another style, as the
// player does it: the driver renders a block every 11.6 ms (512 frames) on its own thread
// while the program is applied, so that its blocks land anywhere in the load. Ten loads in
// a row, with no timer turn from the load to the check and with one every eighth block
// (80 ms): each leaves the style stopped past the next bar line, its lamp dark.
TEST_F(SondrelStyleProgram, LoadProgramSavedStoppedStopsAnotherStyleEveryTime) {
  const float style[2] = {0.0625f, 0.1625f};
  Bytes programs[2];
  for (int p = 0; p < 2; ++p) {
    write(style_, style[p]);
    settle();
    programs[p] = saveProgram();
  }
  for (const int ticksEvery : {0, 8}) {
    SCOPED_TRACE(ticksEvery ? "a timer turn every eighth block" : "no timer turn");
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE("load " + std::to_string(round + 1));
      settle();
      write(run_, 1.0f);
      ASSERT_GT(play(kRate), 0.05f) << "RUN started nothing";
      std::atomic<bool> loaded{false};
      std::thread driver([&] {
        while (!loaded.load()) {
          play(kBlock);
          Sleep(11);
        }
      });
      loadProgram(programs[round % 2]);
      loaded = true;
      driver.join();
      play(kRate, ticksEvery);  // the tails
      const float heard = play(2 * kRate, ticksEvery);  // past the next bar line (2 s at 120 BPM)
      EXPECT_LT(heard, 0.05f) << "the style plays again";
      EXPECT_EQ(plugin_->getRecord()->getParameterEntry(plugin_->getRecord(), run_), 0.0f) << "RUN is lit";
    }
  }
}

}  // namespace sondrel_style_program_tests
