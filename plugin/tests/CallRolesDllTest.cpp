// A call's role is the call's, through the real library, as hosts make their threads: a host
// whose process-level answer is 2 while any process call runs (1 otherwise), its user-interface
// thread writing while an audio thread renders and saves after every block, always ends; a
// save right after a change on a thread the host calls an audio thread holds the change.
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
#include <vector>

namespace call_roles_dll_test {

constexpr int kRate = 44100;
constexpr int kBlock = 128;

class Instance : public KzoInstanceRig {
 public:
  Instance() : KzoInstanceRig(kRate, kBlock, 16 * kBlock) { EXPECT_TRUE(useDefaultContent()); }
  // Opened and switched on on the calling thread.
  bool begin() { return start(RX_RHYVEX_DLL); }
  void block() {
    std::vector<ChannelStats> stats;
    host_.process(kBlock, stats);
  }
  int program() { return static_cast<int>(host_.dispatch(kzo::op::GetProgram)); }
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
// block. Thirty rounds of 600 ms each end (a call that waits for ever ends the test program),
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
    constexpr int kRounds = 30;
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

}  // namespace call_roles_dll_test
