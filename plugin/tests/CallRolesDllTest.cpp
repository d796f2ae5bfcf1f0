// A call's role is the call's, through the real library, as hosts make their threads: a host
// whose process-level answer is 2 while any process call runs (1 otherwise), its user-interface
// thread writing while an audio thread renders and saves after every block, always ends; a
// save right after a change on a thread the host calls an audio thread holds the change; the
// editor's input there is a worker's turn.
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace call_roles_dll_test {

constexpr int kRate = 44100;
constexpr int kBlock = 128;

class Instance : public KzoInstanceRig {
 public:
  Instance() : KzoInstanceRig(kRate, kBlock, 16 * kBlock) { EXPECT_TRUE(useDefaultContent()); }
};

// Ends the test program, with a line saying why and how far it came, unless disarmed within ms
// milliseconds: a call that never returns makes the test red, never a run that hangs.
class Watchdog {
 public:
  Watchdog(DWORD ms, const char* what, const std::atomic<int>& rounds)
      : armed_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this, ms, what, &rounds] {
      if (WaitForSingleObject(armed_, ms) == WAIT_OBJECT_0) return;
      std::printf("%s: no end within %lu ms, %d rounds done\n", what, static_cast<unsigned long>(ms), rounds.load());
      std::fflush(stdout);
      TerminateProcess(GetCurrentProcess(), 3);
    });
  }
  ~Watchdog() {
    SetEvent(armed_);
    thread_.join();
    CloseHandle(armed_);
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  HANDLE armed_;
  std::thread thread_;
};

// Where the instance is made: on the user-interface thread that then writes, or on a loader
// thread that has ended (the user-interface thread made none).
enum class Maker { TheWriter, AnEndedLoader };

// A host that answers the process level 2 while any process call runs and 1 otherwise. Its
// user-interface thread writes "Kick Pitch" every 150 to 250 ms and runs its messages between;
// an audio thread renders 128-frame blocks at real-time pace and saves the bank after each
// block. Forty rounds of 600 ms each end (a call that waits for ever ends the test program),
// and after the last the host's last write stands and a save holds it.
TEST(CallRolesDll, AHostThatAnswersAudioWhileAnyBlockRunsNeverHangs) {
  for (const Maker maker : {Maker::TheWriter, Maker::AnEndedLoader}) {
    SCOPED_TRACE(maker == Maker::TheWriter ? "made on the writing thread" : "made on an ended loader");
    Instance plugin;
    if (maker == Maker::TheWriter) {
      ASSERT_TRUE(plugin.begin());
    } else {
      std::thread([&] {
        if (plugin.open(RX_RHYVEX_DLL)) plugin.host().dispatch(kzo::op::Switch, 0, 1);
      }).join();
      ASSERT_TRUE(plugin.loaded());
    }
    KzoHost& h = plugin.host();
    const int kick = plugin.find("Kick Pitch");
    ASSERT_GE(kick, 0);
    h.setProcessLevel(kzo::kProcessLevelUser);
    h.setPlaying(true);
    constexpr int kRounds = 40;
    constexpr double kRoundMs = 600.0;
    std::mt19937 random(11);
    float last = h.getParameter(kick);
    std::atomic<long> blocks{0}, saves{0};
    std::atomic<int> done{0};
    {
      const Watchdog watchdog(120000, "a host answering 2 while any block runs", done);
      for (int round = 0; round < kRounds; ++round, ++done) {
        std::atomic<bool> stop{false};
        std::thread audio([&] {
          const auto start = Clock::now();
          for (long b = 0; !stop.load(); ++b) {
            // Real-time pace: the block's frames take their time before the next one.
            const double due = 1000.0 * static_cast<double>(b * kBlock) / kRate;
            while (msSince(start) < due) Sleep(1);
            h.setProcessLevel(kzo::kProcessLevelRealTime);
            plugin.block();
            h.setProcessLevel(kzo::kProcessLevelUser);
            ++blocks;
            if (!plugin.chunk(false).empty()) ++saves;
          }
        });
        const auto begun = Clock::now();
        while (msSince(begun) < kRoundMs) {
          last = 0.05f + 0.9f * static_cast<float>(random() % 1000) / 1000.0f;
          h.setParameter(kick, last);
          const auto wrote = Clock::now();
          const double pause = 150.0 + static_cast<double>(random() % 101);
          pumpUntil([&] { return msSince(wrote) >= pause; });
        }
        stop = true;
        audio.join();
      }
    }
    EXPECT_GT(blocks.load(), kRounds * 100L);
    EXPECT_GT(saves.load(), kRounds * 10L);
    h.setProcessLevel(kzo::kProcessLevelUnknown);
    const auto settle = Clock::now();
    pumpUntil([&] { return msSince(settle) >= 300.0; });
    EXPECT_NEAR(h.getParameter(kick), last, 1e-6f) << "the host's last write did not stand";
    Instance fresh;
    ASSERT_TRUE(fresh.begin());
    ASSERT_EQ(fresh.restore(false, plugin.chunk(false)), 1);
    EXPECT_NEAR(fresh.host().getParameter(fresh.find("Kick Pitch")), last, 1e-6f) << "a save lacks the last write";
  }
}

// A host that says its user-interface thread (which made the instance) is an audio thread, or
// every thread from the start. That thread renders a few blocks, a render thread plays 200 and
// stops; then the user-interface thread chooses program 5 and writes "Kick Pitch" 0.9, and
// saves the bank and the program at once; then the same with program 3 and 0.4. Each save,
// read into a fresh instance, holds the program and the value.
TEST(CallRolesDll, ASaveRightAfterAChangeOnAThreadTheHostCallsAudioHoldsIt) {
  const std::vector<float> styles = programStyles();
  ASSERT_EQ(styles.size(), 20u);
  ASSERT_NE(styles[5], styles[0]);
  ASSERT_NE(styles[3], styles[5]);
  for (const bool everywhere : {false, true}) {
    SCOPED_TRACE(everywhere ? "2 everywhere" : "2 on the user-interface thread");
    struct Saved {
      int program;
      float kick;
      Instance::Bytes bank, current;
    };
    std::vector<Saved> saves;
    {
      Instance plugin;
      KzoHost& h = plugin.host();
      if (everywhere) h.setProcessLevel(kzo::kProcessLevelRealTime);
      ASSERT_TRUE(plugin.begin());
      if (!everywhere) {
        ASSERT_TRUE(h.setThreadProcessLevel(kzo::kProcessLevelRealTime));
      }
      const int kick = plugin.find("Kick Pitch");
      h.setPlaying(true);
      for (int b = 0; b < 4; ++b) plugin.block();
      std::thread([&] {
        if (!everywhere) h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
        for (int b = 0; b < 200; ++b) plugin.block();
        h.clearThreadProcessLevel();
      }).join();
      for (const auto& [program, value] : {std::pair<int, float>{5, 0.9f}, {3, 0.4f}}) {
        h.dispatch(kzo::op::SetProgram, 0, program);
        h.setParameter(kick, value);
        saves.push_back({program, value, plugin.chunk(false), plugin.chunk(true)});
      }
      h.clearThreadProcessLevel();
      h.setProcessLevel(kzo::kProcessLevelUnknown);
    }
    for (const Saved& saved : saves) {
      SCOPED_TRACE(::testing::Message() << "program " << saved.program);
      for (const bool bank : {true, false}) {
        SCOPED_TRACE(bank ? "the bank" : "the program");
        Instance fresh;
        ASSERT_TRUE(fresh.begin());
        KzoHost& h = fresh.host();
        ASSERT_EQ(fresh.restore(!bank, bank ? saved.bank : saved.current), 1);
        if (bank) {
          EXPECT_EQ(fresh.program(), saved.program);
        }
        EXPECT_EQ(h.getParameter(fresh.find("Style")), styles[static_cast<size_t>(saved.program)]);
        EXPECT_NEAR(h.getParameter(fresh.find("Kick Pitch")), saved.kick, 1e-6f);
      }
    }
  }
}

// "Snare Pitch" on the editor's first page (Kit): a 40 x 40 knob at (164, 188) of its window.
constexpr int kSnareKnobX = 184, kSnareKnobY = 208;

// A host whose user-interface thread did not make the instance (a loader did) and which says
// that thread is an audio thread: the user drags "Snare Pitch" in the editor open there (a last
// step after a pause), and that thread saves the bank at once. The drag is a worker's turn
// (the editor's input, whatever the host says): the save holds its last value, which the
// instance reads back; a fresh instance takes the bank with it.
TEST(CallRolesDll, AnEditorsInputOnAThreadTheHostCallsAudioIsAWorkersTurn) {
  Instance plugin;
  ASSERT_TRUE(plugin.begin());  // on this thread, the loader
  KzoHost& h = plugin.host();
  const int snare = plugin.find("Snare Pitch");
  ASSERT_GE(snare, 0);
  const float before = h.getParameter(snare);
  Instance::Bytes saved;
  std::thread ui([&] {
    ASSERT_TRUE(h.setThreadProcessLevel(kzo::kProcessLevelRealTime));
    int32_t width = 0, height = 0;
    ASSERT_TRUE(h.openEditor(width, height));
    h.idleEditor(100);
    const HWND child = static_cast<HWND>(h.editorChild());
    ASSERT_NE(child, nullptr);
    auto at = [](int x, int y) { return static_cast<LPARAM>(MAKELONG(x, y)); };
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, at(kSnareKnobX, kSnareKnobY));
    for (int dy = 1; dy <= 8; ++dy)
      SendMessageA(child, WM_MOUSEMOVE, MK_LBUTTON, at(kSnareKnobX, kSnareKnobY - dy));
    Sleep(50);
    SendMessageA(child, WM_MOUSEMOVE, MK_LBUTTON, at(kSnareKnobX, kSnareKnobY - 12));
    SendMessageA(child, WM_LBUTTONUP, 0, at(kSnareKnobX, kSnareKnobY - 12));
    saved = plugin.chunk(false);
    h.closeEditor();
    h.destroyEditorWindow();
    h.clearThreadProcessLevel();
  });
  ui.join();
  const float dragged = h.getParameter(snare);
  ASSERT_GT(dragged, before + 0.01f) << "the drag did not reach the knob";
  ASSERT_FALSE(saved.empty());
  Instance fresh;
  ASSERT_TRUE(fresh.begin());
  ASSERT_EQ(fresh.restore(false, saved), 1);
  EXPECT_NEAR(fresh.host().getParameter(fresh.find("Snare Pitch")), dragged, 1e-6f)
      << "the save lacks the drag";
}

}  // namespace call_roles_dll_test
