// An audio thread that automates before every block, through the real library, as hosts make
// it: another thread's writes and the plug-in's own timer turns never wait out its writes, and
// nothing kept grows with them; a write it makes before its program change stays on the
// program before, one after it on the program chosen.
#include "engine/tests/ThreadHeapCalls.h"
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <psapi.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace host_automation_dll_test {

constexpr int kRate = 44100;
constexpr int kBlock = 128;
constexpr double kBoundMs = 50.0;
constexpr double kSlackMs = 3 * 50.0;

class Instance : public KzoInstanceRig {
 public:
  Instance() : KzoInstanceRig(kRate, kBlock, 16 * kBlock) { EXPECT_TRUE(useDefaultContent()); }
};

double workingSetMb() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return static_cast<double>(counters.WorkingSetSize) / 1048576.0;
}

// A host's automation: each parameter moves a little around where it stood (a choice stays on
// its entry), so that the writes load nothing.
struct Lanes {
  std::vector<float> start;
  int next = 0;
  unsigned turn = 0;
  float value(int index) const {
    const float v = start[static_cast<size_t>(index)];
    return (turn & 1u) ? std::min(v + 0.001f, 1.0f) : v;
  }
  // The next `count` parameters, cycling over all of them.
  template <class Write>
  void write(int count, Write&& write) {
    for (int k = 0; k < count; ++k) {
      write(next, value(next));
      if (++next == static_cast<int>(start.size())) {
        next = 0;
        ++turn;
      }
    }
  }
};

// The audio thread renders 128-frame blocks at real-time pace and writes `perBlock` parameters
// before each (8: a few lanes; 208: every parameter 100 times a second); a worker writes one
// parameter after another: another host thread at process level 1, or the thread that made the
// instance between its messages. Every write and every message (the plug-in's timer turns
// among them) returns within 50 ms, and the process's working set grows by less than 8 MB.
TEST(HostAutomationDll, AWorkersCallsAndTimerTurnsNeverWaitOutTheAudioThreadsAutomation) {
  struct Case {
    int perBlock;
    bool makerWrites;
  };
  for (const Case c : {Case{8, false}, Case{208, false}, Case{8, true}, Case{208, true}}) {
    SCOPED_TRACE(::testing::Message() << c.perBlock << " writes a block, "
                                      << (c.makerWrites ? "the maker writing" : "another thread writing"));
    Instance plugin;
    ASSERT_TRUE(plugin.begin());
    KzoHost& h = plugin.host();
    Lanes audioLanes;
    audioLanes.start = plugin.dump();
    Lanes workerLanes = audioLanes;
    workerLanes.next = 300;
    ASSERT_GT(audioLanes.start.size(), 700u);
    // The first second warms what the writes and builds keep (their room, the chunks).
    const auto warm = std::chrono::milliseconds(1000), run = std::chrono::milliseconds(4000);
    std::atomic<bool> stop{false}, measuring{false};
    std::atomic<long> audioWrites{0};
    thread_heap_calls::SystemThread audio([&] {
      h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
      auto due = std::chrono::steady_clock::now();
      const auto period = std::chrono::microseconds(1000000 * kBlock / kRate);
      while (!stop.load()) {
        audioLanes.write(c.perBlock, [&](int index, float value) { h.setParameter(index, value); });
        audioWrites += c.perBlock;
        plugin.block();
        due += period;
        std::this_thread::sleep_until(due);
      }
      h.clearThreadProcessLevel();
    });
    ASSERT_TRUE(audio.started());
    double worstWrite = 0.0, worstMessage = 0.0;
    long workerWrites = 0, slowWrites = 0, slowMessages = 0;
    auto timedWrite = [&] {
      workerLanes.write(1, [&](int index, float value) {
        const auto at = Clock::now();
        h.setParameter(index, value);
        if (measuring.load()) {
          const double ms = msSince(at);
          worstWrite = std::max(worstWrite, ms);
          slowWrites += ms >= kBoundMs;
        }
      });
      ++workerWrites;
    };
    std::thread writer;
    if (!c.makerWrites)
      writer = std::thread([&] {
        h.setThreadProcessLevel(kzo::kProcessLevelUser);
        while (!stop.load()) {
          timedWrite();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        h.clearThreadProcessLevel();
      });
    double before = 0.0;
    const auto start = Clock::now();
    while (Clock::now() - start < warm + run) {
      if (!measuring.load() && Clock::now() - start >= warm) {
        before = workingSetMb();
        measuring = true;
      }
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        const auto at = Clock::now();
        DispatchMessageA(&msg);
        if (measuring.load()) {
          const double ms = msSince(at);
          worstMessage = std::max(worstMessage, ms);
          slowMessages += ms >= kBoundMs;
        }
      }
      if (c.makerWrites)
        timedWrite();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    const double grown = workingSetMb() - before;
    stop = true;
    if (writer.joinable()) writer.join();
    audio.join();
    std::printf("%d a block, %s: %ld writes, worst %.1f ms, %ld past the bound; worst message %.1f ms, %ld past\n",
                c.perBlock, c.makerWrites ? "maker" : "other", workerWrites, worstWrite, slowWrites, worstMessage,
                slowMessages);
    EXPECT_GT(audioWrites.load(), 3 * c.perBlock * kRate / kBlock) << "the audio thread fell behind real time";
    EXPECT_GT(workerWrites, 100) << "the worker's writes were held up";
    // 50 ms, with room for a busy machine's scheduling (a thread may wait out a few time slices
    // now and then): none past three times that, and few past 50 ms. A worker that waited for
    // the audio thread to fall quiet passed it in half its writes.
    EXPECT_LT(worstWrite, kSlackMs) << "a worker's write waited";
    EXPECT_LE(slowWrites, 2 + workerWrites / 20) << "a worker's writes waited";
    EXPECT_LT(worstMessage, kSlackMs) << "a message (a timer turn) on the maker waited";
    EXPECT_LE(slowMessages, 2 + workerWrites / 20) << "messages (timer turns) on the maker waited";
    EXPECT_LT(grown, 8.0) << "the working set grew with the writes";
  }
}

// The audio thread renders at real-time pace while the maker runs its messages; between two
// blocks it writes "Kick Pitch" and then chooses a program (or the program, then the write).
// Before the change the write stays on the program before: the program chosen plays its own
// value, and so does the bank saved then, read into a scratch instance, where the program before
// holds the write. After the change the program chosen holds the write. Also with a thread
// saving the bank in a loop beside it.
TEST(HostAutomationDll, AnAudioThreadsWriteAndProgramChangeKeepTheirOrder) {
  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  const int kick = plugin.find("Kick Pitch");
  std::vector<float> own;  // every program's own "Kick Pitch"
  for (int p = 0; p < 20; ++p) {
    h.dispatch(kzo::op::SetProgram, 0, p);
    own.push_back(h.getParameter(kick));
  }
  h.dispatch(kzo::op::SetProgram, 0, 0);
  ASSERT_TRUE(plugin.settleRounds());
  struct Case {
    bool writeFirst;
    bool saving;
  };
  for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(::testing::Message() << (c.writeFirst ? "the write, then the program" : "the program, then the write")
                                      << (c.saving ? ", a thread saving beside it" : ""));
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0}, done{0};
    struct Round {
      int from, to;
      float value;
    };
    std::vector<Round> rounds;
    for (int r = 0; r < 6; ++r) {
      const int from = r % 2 == 0 ? 0 : 3, to = r % 2 == 0 ? 3 : 5;
      const float value = own[static_cast<size_t>(to)] < 0.5f ? 0.9f : 0.1f;
      rounds.push_back({from, to, value});
    }
    thread_heap_calls::SystemThread audio([&] {
      h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
      auto due = std::chrono::steady_clock::now();
      const auto period = std::chrono::microseconds(1000000 * kBlock / kRate);
      int served = 0;
      while (!stop.load()) {
        if (asked.load() > served) {
          const Round& r = rounds[static_cast<size_t>(served)];
          if (c.writeFirst) {
            h.setParameter(kick, r.value);
            h.dispatch(kzo::op::SetProgram, 0, r.to);
          } else {
            h.dispatch(kzo::op::SetProgram, 0, r.to);
            h.setParameter(kick, r.value);
          }
          done = ++served;
        }
        plugin.block();
        due += period;
        std::this_thread::sleep_until(due);
      }
      h.clearThreadProcessLevel();
    });
    ASSERT_TRUE(audio.started());
    std::thread saver;
    if (c.saving)
      saver = std::thread([&] {
        while (!stop.load()) {
          Instance::Bytes bytes;
          h.readChunk(false, bytes);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      });
    for (size_t n = 0; n < rounds.size(); ++n) {
      const Round& r = rounds[n];
      SCOPED_TRACE(::testing::Message() << "round " << n << ": program " << r.from << " to " << r.to);
      h.dispatch(kzo::op::SetProgram, 0, r.from);
      h.setParameter(kick, own[static_cast<size_t>(r.from)]);
      pumpFor(100);
      asked = static_cast<int>(n) + 1;
      ASSERT_TRUE(pumpUntil([&] { return done.load() > static_cast<int>(n); }));
      pumpFor(400);
      EXPECT_EQ(plugin.program(), r.to);
      const float chosen = c.writeFirst ? own[static_cast<size_t>(r.to)] : r.value;
      EXPECT_NEAR(h.getParameter(kick), chosen, 1e-6f) << "what plays";
      Instance scratch;
      ASSERT_TRUE(scratch.begin());
      ASSERT_EQ(scratch.restore(false, plugin.chunk(false)), 1);
      ASSERT_TRUE(scratch.settleRounds());
      EXPECT_EQ(scratch.program(), r.to);
      EXPECT_NEAR(scratch.host().getParameter(kick), chosen, 1e-6f) << "the saved bank's program chosen";
      scratch.host().dispatch(kzo::op::SetProgram, 0, r.from);
      EXPECT_NEAR(scratch.host().getParameter(kick), c.writeFirst ? r.value : own[static_cast<size_t>(r.from)], 1e-6f)
          << "the saved bank's program before";
      // Each program back to its own value for the next round.
      h.dispatch(kzo::op::SetProgram, 0, r.to);
      h.setParameter(kick, own[static_cast<size_t>(r.to)]);
      h.dispatch(kzo::op::SetProgram, 0, r.from);
      h.setParameter(kick, own[static_cast<size_t>(r.from)]);
    }
    stop = true;
    if (saver.joinable()) saver.join();
    audio.join();
  }
}

}  // namespace host_automation_dll_test
