// The instrument's editor in the player's window, clicked as a user clicks (Wine, on a display
// the test has to itself): RUN and STOP on the STYLE page a driver block or two apart, with
// the driver's blocks and the plug-in's timer turns run by the test between the clicks. What
// is heard is measured by the driver block in which the style's first beat sounds.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/views/Controller.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "player/KzoPlugEditorWind.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/tests/PluginHostTestSupport.h"
#include "plugin/RegistrySettings.h"

namespace sondrel_editor_run_tests {

constexpr int kRate = 44100;
constexpr int kBlock = 441;  // 10 ms, a driver's block
constexpr int kWindow = 63;  // a seventh of a block: where in it a beat comes
constexpr int kWindowsPerBlock = kBlock / kWindow;
constexpr int kTimerBlocks = 8;  // the plug-in's timer ticks every 80 ms
constexpr float kQuiet = 1e-3f;

// Where the panel puts them: the page tabs, 104 x 30 from (340, 18), 110 apart; on the STYLE
// page (the third) the Classic switches, 40 x 20 from (44, 216), 60 apart: RUN first, STOP
// the eighth.
constexpr int kStyleTabX = 340 + 2 * 110 + 52, kStyleTabY = 18 + 15;
constexpr int kRunX = 44 + 20, kStopX = 44 + 7 * 60 + 20, kSwitchY = 216 + 10;

// The plug-in's own window in the editor's child (class "Plugin<module>"), or null.
HWND pluginWindowIn(HWND child) {
  for (HWND w = GetWindow(child, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    if (std::string(name).rfind("Plugin", 0) == 0) return w;
  }
  return nullptr;
}

class EditorRunStop : public ::testing::Test {
 protected:
  void SetUp() override {
    UController::setApplicationName("RxPlayerEditorRunTests");
    window_test_support::deletePlacement();
    controller_.reset(new UController(UController::kSingleFrame, nullptr));
    registerPluginWindowClass();
    ASSERT_TRUE(
        RegistrySettings(kRhyvexSettingsKey, false).writeString("InstallDir", windowsPath(RX_CONTENT_DIR)));
    plugin_host_support::locateBeside(RX_RHYVEX_DLL);
    manager_.reset(new KzoPluginManager(nullptr, true));
    plugin_ = manager_->loadPlugin(0);
    ASSERT_NE(plugin_, nullptr);
    plugin_->setSampleRate(float(kRate));
    plugin_->setBlockSize(kBlock);
    KzoPluginManager::setTempoAndSignature(kRate, 120.0, 4, 4);
    plugin_->switchOn();
    ASSERT_TRUE(timer_.find()) << "the plug-in's timer did not tick within 30 s";
    buffers_.assign(size_t(plugin_->numOutputs()), std::vector<float>(kBlock));
    ASSERT_TRUE(openPluginEditor(manager_.get(), plugin_));
    HWND document = plugin_->getEditorWindow()->getNativeWindow();
    SetForegroundWindow(document);
    window_ = pluginWindowIn(plugin_->getEditorChild());
    ASSERT_NE(window_, nullptr) << "no plug-in window in the editor";
    // The kits and the style load in the idle calls.
    advance(40 * kTimerBlocks);
    click(kStyleTabX, kStyleTabY);
    advance(4 * kTimerBlocks);
  }
  void TearDown() override {
    timer_.forget();
    manager_.reset();
    KzoPluginManager::setProgramLocation(nullptr, nullptr);
    controller_.reset();
    window_test_support::deletePlacement();
  }

  // The window's messages as the player's loop takes them, all but the timers', which the
  // test turns itself; then the editor's idle call.
  void pumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, WM_TIMER - 1, PM_NOREMOVE) ||
           PeekMessageA(&msg, nullptr, WM_TIMER + 1, 0xFFFFFFFF, PM_NOREMOVE))
      controller_->processNextMessage();
    controller_->idleTick();
  }
  // One driver block, then the messages that came meanwhile; the plug-in's timer turns after
  // every kTimerBlocks-th block, counted from `timerPhase_`.
  void advance(int blocks) {
    std::vector<float*> outputs;
    for (auto& b : buffers_) outputs.push_back(b.data());
    std::vector<float> silence(kBlock);
    std::vector<float*> inputs(size_t(std::max(plugin_->numInputs(), 1)), silence.data());
    for (int i = 0; i < blocks; ++i) {
      KzoPluginManager::updateTimeInfo(double(rendered_) * kBlock, -1.0, -1.0, false, false);
      plugin_->renderBlock(inputs.data(), outputs.data(), kBlock);
      for (int w = 0; w < kWindowsPerBlock; ++w) {
        float peak = 0.0f;
        for (auto& b : buffers_)
          for (int f = w * kWindow; f < (w + 1) * kWindow; ++f)
            peak = std::max(peak, std::fabs(b[size_t(f)]));
        windows_.push_back(peak);
      }
      ++rendered_;
      pumpMessages();
      if ((rendered_ + timerPhase_) % kTimerBlocks == 0) {
        ASSERT_TRUE(timer_.run(1)) << "the plug-in's timer did not tick within 30 s";
      }
    }
  }
  // A left click at the plug-in window's point, by the system's input: the cursor moves there,
  // the button goes down and up; the loop then takes what the click sent.
  void click(int x, int y) {
    POINT at{x, y};
    ClientToScreen(window_, &at);
    SetCursorPos(at.x, at.y);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(2, input, sizeof(INPUT)), 2u);
    pumpMessages();
  }
  // The driver block (counted from `from`) that holds the first beat from block `from` on:
  // the first window above 0.3 and half again the loudest of the block before `from`, so
  // that the tails of a stopped style are not taken for it; -1 when none.
  int firstBeatBlock(int from) const {
    float tails = 0.0f;
    for (size_t w = size_t(from - 1) * kWindowsPerBlock; w < size_t(from) * kWindowsPerBlock; ++w)
      tails = std::max(tails, windows_[w]);
    const float level = std::max(0.3f, 1.5f * tails);
    for (size_t w = size_t(from) * kWindowsPerBlock; w < windows_.size(); ++w)
      if (windows_[w] > level) return int(w / kWindowsPerBlock) - from;
    return -1;
  }
  float peakFrom(int block) const {
    float peak = 0.0f;
    for (size_t w = size_t(block) * kWindowsPerBlock; w < windows_.size(); ++w)
      peak = std::max(peak, windows_[w]);
    return peak;
  }

  std::unique_ptr<UController> controller_;
  std::unique_ptr<KzoPluginManager> manager_;
  KzoPlugin* plugin_ = nullptr;
  InstanceTimer timer_;
  HWND window_ = nullptr;
  std::vector<std::vector<float>> buffers_;
  std::vector<float> windows_;  // the largest magnitude of every output, window by window
  int rendered_ = 0;
  int timerPhase_ = 0;
};

// STOP then RUN, 20 ms (two driver blocks) apart, while the style plays and while it is
// stopped, with the timer's turn before, between and after the clicks: the style starts again
// from its first beat within two driver blocks of RUN, as RUN alone on a silent player does.
TEST_F(EditorRunStop, RunClickedJustAfterStopPlaysTheFirstBeatAtOnce) {
  const struct Case {
    const char* what;
    bool playing;  // the style plays when STOP is clicked
    bool stop;     // STOP two driver blocks before RUN
    int timerAt;   // the timer turns after the block that ends this many blocks after STOP
  } cases[] = {
      {"RUN alone", false, false, 3},
      {"playing, the timer's turn before STOP", true, true, 0},
      {"playing, the timer's turn between STOP and RUN", true, true, 1},
      {"playing, the timer's turn right before RUN", true, true, 2},
      {"playing, the timer's turn after RUN's first block", true, true, 3},
      {"playing, the timer's turn later", true, true, 6},
      {"stopped", false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int stopAt = rendered_ + (c.playing ? 150 : 0);
    timerPhase_ = (kTimerBlocks - (stopAt + c.timerAt) % kTimerBlocks) % kTimerBlocks;
    if (c.playing) {
      click(kRunX, kSwitchY);
      advance(150);
    }
    if (c.stop) {
      click(kStopX, kSwitchY);
      advance(2);
    }
    const int runAt = rendered_;
    click(kRunX, kSwitchY);
    advance(30);
    const int first = firstBeatBlock(runAt);
    EXPECT_GE(first, 0) << "RUN started nothing within 300 ms";
    EXPECT_LT(first, 2) << "the first beat sounds " << first << " driver blocks after RUN";
    click(kStopX, kSwitchY);
    advance(300);  // the tails
    ASSERT_LT(peakFrom(rendered_ - 50), kQuiet) << "STOP did not stop the style";
  }
}

// RUN then STOP before one block, and STOP then RUN: the last click is what plays.
TEST_F(EditorRunStop, TwoClicksBeforeOneBlockPlayTheLast) {
  click(kRunX, kSwitchY);
  click(kStopX, kSwitchY);
  const int stoppedAt = rendered_;
  advance(100);
  EXPECT_LT(peakFrom(stoppedAt), kQuiet) << "RUN then STOP played";
  click(kStopX, kSwitchY);
  click(kRunX, kSwitchY);
  const int runAt = rendered_;
  advance(30);
  EXPECT_EQ(firstBeatBlock(runAt), 0) << "STOP then RUN did not play at once";
}

}  // namespace sondrel_editor_run_tests
