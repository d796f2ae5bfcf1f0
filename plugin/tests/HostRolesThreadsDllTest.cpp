// Roles by what a thread does now, through the real library, as hosts make their threads:
// render threads of a pool of any size, threads the system gives the ids of ended ones, an
// export beside threads that save and read all along, a new audio thread's first write, an
// instance made on a thread that runs no messages, and a loader's chunk read beside a held call.
#include "engine/tests/ThreadHeapCalls.h"
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace host_roles_threads_dll_test {

using thread_heap_calls::Scope;
using thread_heap_calls::SystemThread;

constexpr int kRate = 44100;
constexpr int kBlock = 128;
constexpr int kTimerPeriodMs = 80;
// The memory notes (channel 16) of programs 0 to 9.
constexpr unsigned char kMemoryNotes[] = {73, 75, 78, 80, 82, 85, 87, 90, 92, 94};

class Instance : public KzoInstanceRig {
 public:
  explicit Instance(int block = kBlock) : KzoInstanceRig(kRate, block, 16 * block) { EXPECT_TRUE(useDefaultContent()); }
  // Opened and switched on on the calling thread, whose timer the test never runs.
  bool beginElsewhere() { return open(RX_RHYVEX_DLL) && host_.dispatch(kzo::op::Switch, 0, 1) >= 0; }
};

HMODULE library() {
  const std::string path = RX_RHYVEX_DLL;
  return GetModuleHandleA(path.substr(path.find_last_of("/\\") + 1).c_str());
}

// Most calls: a busy machine may hold any thread a few milliseconds at times.
double ninetiethPercentile(std::vector<double> ms) {
  if (ms.empty()) return 0.0;
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() * 9 / 10];
}

// The middle call: a bound on it holds beside the few calls a busy machine held up.
double median(std::vector<double> ms) {
  if (ms.empty()) return 0.0;
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// Runs body on a new system thread that was given the id `id`, making threads that end at once
// until one is; false when none was among `tries`.
template <class Body>
bool onThreadWithId(DWORD id, Body body, int tries = 30000) {
  for (int n = 0; n < tries; ++n) {
    bool ran = false;
    SystemThread thread([&] {
      if (GetCurrentThreadId() != id) return;
      ran = true;
      body();
    });
    thread.join();
    if (!thread.started()) return false;
    if (ran) return true;
  }
  return false;
}

// A call timed and its heap calls counted on the calling thread.
struct Calls {
  std::vector<double> ms;
  long heapCalls = 0;
  bool watched = true;
  template <class Call>
  void make(HMODULE module, Call call) {
    Scope heap(module);
    watched = watched && heap.watchesRuntime();
    const auto start = Clock::now();
    call();
    ms.push_back(msSince(start));
    heapCalls += heap.stop();
  }
};

// A host that gives one instance's blocks to the threads of its pool in turn (1, 8, 9 and 16
// of them), each writing its automation before its block, while the user-interface thread
// saves the bank and reads all along: from a thread's second block on, its writes and process
// calls return within a millisecond and make no heap call. Bound by each thread's median and
// the pool's ninetieth percentile: a busy machine holds a ready thread up now and then.
TEST(HostRolesThreadsDll, RenderThreadsOfAPoolOfAnySizeNeitherWaitNorAllocate) {
  for (int threads : {1, 8, 9, 16}) {
    SCOPED_TRACE(::testing::Message() << threads << " render threads");
    Instance plugin;
    ASSERT_TRUE(plugin.begin());
    const HMODULE module = library();
    ASSERT_NE(module, nullptr);
    KzoHost& h = plugin.host();
    const int kick = plugin.find("Kick Pitch"), style = plugin.find("Style");
    const float styleValue = h.getParameter(style);
    h.setPlaying(true);
    constexpr int kTurns = 13;  // blocks a thread renders
    std::vector<Calls> calls(static_cast<size_t>(threads));
    std::vector<HANDLE> turns;
    for (int k = 0; k < threads; ++k) turns.push_back(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    std::atomic<int> finished{0};
    std::vector<std::unique_ptr<SystemThread>> pool;
    for (int k = 0; k < threads; ++k)
      pool.push_back(std::make_unique<SystemThread>([&, k] {
        Calls& mine = calls[static_cast<size_t>(k)];
        for (int turn = 0; turn < kTurns; ++turn) {
          WaitForSingleObject(turns[static_cast<size_t>(k)], INFINITE);
          const float pitch = 0.2f + 0.05f * static_cast<float>((turn + k) % 10);
          if (turn == 0) {
            // Its first block makes it a real-time renderer (the host says nothing of its threads).
            h.setParameter(kick, pitch);
            h.setParameter(style, styleValue);
            plugin.block();
          } else {
            mine.make(module, [&] { h.setParameter(kick, pitch); });
            mine.make(module, [&] { h.setParameter(style, styleValue); });
            mine.make(module, [&] { plugin.block(); });
          }
          SetEvent(turns[static_cast<size_t>((k + 1) % threads)]);
        }
        ++finished;
      }));
    SetEvent(turns[0]);
    const bool ended = pumpUntil([&] {
      plugin.chunk(false);
      h.getParameter(kick);
      h.dispatch(kzo::op::GetProgram);
      return finished.load() == threads;
    });
    for (auto& thread : pool) thread->join();
    for (HANDLE turn : turns) CloseHandle(turn);
    ASSERT_TRUE(ended);
    std::vector<double> all;
    for (int k = 0; k < threads; ++k) {
      const Calls& mine = calls[static_cast<size_t>(k)];
      EXPECT_TRUE(mine.watched);
      EXPECT_LT(median(mine.ms), 1.0) << "render thread " << k;
      EXPECT_EQ(mine.heapCalls, 0) << "render thread " << k;
      all.insert(all.end(), mine.ms.begin(), mine.ms.end());
    }
    EXPECT_LT(ninetiethPercentile(all), 1.0) << "the pool's calls";
  }
}

// The thread that made the instance has ended, and a new thread is given its id: it renders in
// real time and changes programs and writes "Style" between its blocks, each call returning at
// once with no heap call; the plug-in's own idle thread makes the changes (the thread that
// made the instance runs no messages any more).
TEST(HostRolesThreadsDll, ANewAudioThreadWithTheEndedMakersIdNeverWaits) {
  Instance plugin;
  DWORD maker = 0;
  std::thread([&] {
    maker = GetCurrentThreadId();
    plugin.beginElsewhere();
  }).join();
  ASSERT_TRUE(plugin.loaded());
  const HMODULE module = library();
  ASSERT_NE(module, nullptr);
  KzoHost& h = plugin.host();
  const int style = plugin.find("Style");
  Calls calls;
  const bool given = onThreadWithId(maker, [&] {
    for (int b = 0; b < 4; ++b) plugin.block();
    for (int round = 0; round < 12; ++round) {
      calls.make(module, [&] { h.dispatch(kzo::op::SetProgram, 0, 1 + round % 3); });
      calls.make(module, [&] { h.setParameter(style, 0.05f + 0.08f * static_cast<float>(round % 5)); });
      for (int b = 0; b < 2; ++b) plugin.block();
    }
  });
  ASSERT_TRUE(given) << "no new thread was given the ended thread's id";
  EXPECT_TRUE(calls.watched);
  EXPECT_LT(ninetiethPercentile(calls.ms), 1.0);
  EXPECT_EQ(calls.heapCalls, 0);
}

// An audio thread renders and ends; the user-interface thread chooses program 5 and writes
// "Kick Pitch" 0.9; a save worker the system gives the ended thread's id saves the bank: it
// is the bank the user-interface thread saves next, and a program chunk it reads then is
// applied when the read returns.
TEST(HostRolesThreadsDll, ASaveWorkerWithTheEndedAudioThreadsIdSavesAndLoadsInItsCalls) {
  Instance source;
  ASSERT_TRUE(source.begin());
  source.host().dispatch(kzo::op::SetProgram, 0, 3);
  source.host().setParameter(source.find("Kick Pitch"), 0.3f);
  const Instance::Bytes other = source.chunk(true);
  const float otherStyle = source.host().getParameter(source.find("Style"));
  source.close();

  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  const int kick = plugin.find("Kick Pitch"), style = plugin.find("Style");
  DWORD audio = 0;
  std::thread([&] {
    audio = GetCurrentThreadId();
    for (int b = 0; b < 4; ++b) plugin.block();
  }).join();
  h.dispatch(kzo::op::SetProgram, 0, 5);
  h.setParameter(kick, 0.9f);
  ASSERT_TRUE(plugin.tick(2));

  Instance::Bytes saved;
  intptr_t answer = 0;
  float readKick = -1.0f, readStyle = -1.0f;
  std::atomic<int> phase{0};
  bool given = false;
  std::thread spawner([&] {
    given = onThreadWithId(audio, [&] {
      saved = plugin.chunk(false);
      phase = 1;
      while (phase.load() != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Instance::Bytes bytes = other;
      answer = h.restoreChunk(true, bytes);
      readKick = h.getParameter(kick);
      readStyle = h.getParameter(style);
    });
    phase = 3;
  });
  Instance::Bytes expected;
  const bool ended = pumpUntil([&] {
    if (phase.load() == 1) {
      expected = plugin.chunk(false);
      phase = 2;
    }
    return phase.load() == 3;
  });
  spawner.join();
  ASSERT_TRUE(ended);
  ASSERT_TRUE(given) << "no new thread was given the ended thread's id";
  EXPECT_GT(expected.size(), 1000u);
  EXPECT_TRUE(saved == expected) << firstDifference(saved, expected);
  EXPECT_EQ(answer, 1);
  EXPECT_NEAR(readKick, 0.3f, 1e-6f) << "the program chunk read was not applied in its call";
  EXPECT_EQ(readStyle, otherStyle);
}

enum class Beside {
  Nothing,
  BusyThreads,     // one thread saves the bank and another reads a parameter all along
  ASaveAtEachNote  // another thread saves in each call with a memory note, after its events
};

// What an export of eight bars in 512-frame calls plays, with memory notes for programs 5, 3
// and 1 on bars 2, 4 and 6, on a thread the host says renders offline, while the
// user-interface thread runs its loop (and the other threads `beside` do their work); twice in
// a row, program 0 chosen between.
std::vector<Instance::Audio> exportTwice(Beside beside) {
  constexpr int kCall = 512;
  constexpr int kBar = 2 * kRate;  // at 120 beats a minute in 4/4
  constexpr std::pair<int, int> kNotes[] = {{2, 5}, {4, 3}, {6, 1}};  // bar, program
  Instance plugin(kCall);
  std::vector<Instance::Audio> audio;
  if (!plugin.begin()) return audio;
  KzoHost& h = plugin.host();
  const int kick = plugin.find("Kick Pitch");
  std::atomic<bool> done{false};
  std::vector<std::thread> others;
  std::atomic<DWORD> renderThread{0};
  int saves = 0;
  double savedAt = -1.0;
  if (beside == Beside::ASaveAtEachNote)
    // The call's process-level request comes between its events and its render.
    h.setRequestHook([&](int32_t opcode) {
      if (opcode != kzo::host::ProcessLevel || GetCurrentThreadId() != renderThread.load()) return;
      const double at = h.position();
      for (const auto& note : kNotes) {
        const double frame = note.first * kBar + 100;
        if (frame < at || frame >= at + kCall || at == savedAt) continue;
        savedAt = at;
        std::thread([&] { plugin.chunk(false); }).join();
        ++saves;
      }
    });
  if (beside == Beside::BusyThreads) {
    others.emplace_back([&] {
      while (!done.load()) plugin.chunk(false);
    });
    others.emplace_back([&] {
      while (!done.load()) h.getParameter(kick);
    });
  }
  std::thread render([&] {
    renderThread = GetCurrentThreadId();
    h.setThreadProcessLevel(kzo::kProcessLevelOffline);
    for (int run = 0; run < 2; ++run) {
      h.dispatch(kzo::op::SetProgram, 0, 0);
      h.setPosition(0);
      h.setPlaying(true);
      for (const auto& [bar, program] : kNotes) {
        h.queueMidi(bar * kBar + 100, 0x9F, kMemoryNotes[program], 100);
        h.queueMidi(bar * kBar + 300, 0x8F, kMemoryNotes[program], 0);
      }
      audio.push_back(plugin.capture(8 * kBar));
      h.setPlaying(false);
    }
    h.clearThreadProcessLevel();
    done = true;
  });
  const bool ended = pumpUntil([&] { return done.load(); });
  render.join();
  for (std::thread& t : others) t.join();
  h.setRequestHook(nullptr);
  EXPECT_TRUE(ended);
  if (beside == Beside::ASaveAtEachNote) {
    EXPECT_EQ(saves, 6);
  }
  return audio;
}

// An export beside a thread that saves and one that reads in a loop plays, bit for bit, what
// the export alone plays, twice in a row with no real-time block between; and so does one
// whose host saves on another thread between a memory note's events and their call's render
// (where a busy machine may hold the render thread): the note's program still comes at its
// frame, not at the save.
TEST(HostRolesThreadsDll, AnExportBesideBusyThreadsPlaysWhatItPlaysAlone) {
  const std::vector<Instance::Audio> alone = exportTwice(Beside::Nothing);
  ASSERT_EQ(alone.size(), 2u);
  for (const Beside beside : {Beside::BusyThreads, Beside::ASaveAtEachNote}) {
    SCOPED_TRACE(::testing::Message() << (beside == Beside::BusyThreads ? "busy threads" : "a save at each note"));
    const std::vector<Instance::Audio> other = exportTwice(beside);
    ASSERT_EQ(other.size(), 2u);
    for (size_t run = 0; run < 2; ++run) {
      SCOPED_TRACE(::testing::Message() << "export " << run + 1);
      EXPECT_GT(peak(alone[run]), 0.05f) << "the export is silent";
      EXPECT_EQ(difference(alone[run], other[run]), 0.0f);
    }
  }
}

// New audio threads (the host says so) write "Style" before their first block: no load in the
// call (it returns at once with no heap call); the user-interface thread's next turns load it.
// Timed by the wall clock (Wine counts a thread's own time in 10 ms steps), so half the writes
// are bound: a busy machine keeps a ready thread waiting a millisecond or more now and then.
TEST(HostRolesThreadsDll, ANewAudioThreadsFirstStyleWriteLoadsNothingInTheCall) {
  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  const HMODULE module = library();
  ASSERT_NE(module, nullptr);
  KzoHost& h = plugin.host();
  const int style = plugin.find("Style");
  const float was = h.getParameter(style);
  Calls calls;
  float written = was;
  for (int k = 0; k < 24; ++k) {
    // Four styles in turn, in the half of the range `was` is not in (eight styles, an eighth
    // each): each write another style than the one before.
    written = (was < 0.5f ? 0.5625f : 0.0625f) + 0.125f * static_cast<float>(k % 4);
    ASSERT_TRUE(thread_heap_calls::runOnSystemThread([&] {
      h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
      calls.make(module, [&] { h.setParameter(style, written); });
      for (int b = 0; b < 2; ++b) plugin.block();
      h.clearThreadProcessLevel();
    }));
  }
  EXPECT_TRUE(calls.watched);
  EXPECT_LT(median(calls.ms), 1.0);
  EXPECT_EQ(calls.heapCalls, 0);
  ASSERT_TRUE(plugin.settleRounds());
  EXPECT_NE(h.getParameter(style), was) << "the writes were lost";
}

// An instance made on a pool thread that then waits without running messages: an audio
// thread's program change is made by the plug-in within a timer period (and the time the
// change itself takes), as the audio thread's read shows; the plug-in's own thread calls the
// host for nothing, and the host hears of the change at the next call on another thread.
TEST(HostRolesThreadsDll, AnInstanceMadeOnAThreadWithNoMessageLoopMakesAnAudioThreadsProgramChange) {
  // What the change itself takes, on a worker of another instance, and what it leaves.
  Instance twin;
  ASSERT_TRUE(twin.begin());
  const float style0 = twin.host().getParameter(twin.find("Style"));
  const auto applying = Clock::now();
  twin.host().dispatch(kzo::op::SetProgram, 0, 5);
  const double applyMs = msSince(applying);
  const float style5 = twin.host().getParameter(twin.find("Style"));
  twin.close();
  ASSERT_NE(style0, style5);

  Instance plugin;
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> made{false};
  std::thread maker([&] {
    plugin.beginElsewhere();
    made = true;
    WaitForSingleObject(release, INFINITE);  // no message loop
  });
  // The maker waits until the test ends, however it ends.
  struct Release {
    HANDLE event;
    std::thread& maker;
    ~Release() {
      SetEvent(event);
      maker.join();
      CloseHandle(event);
    }
  } releaseAtEnd{release, maker};
  while (!made.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(plugin.loaded());
  KzoHost& h = plugin.host();
  const int style = plugin.find("Style");
  const DWORD tester = GetCurrentThreadId();
  std::atomic<int> toldElsewhere{0};
  float styleTold = -1.0f;
  h.setEditHook([&](int32_t opcode, int32_t index, float value) {
    if (GetCurrentThreadId() != tester) {
      ++toldElsewhere;
    } else if (opcode == kzo::host::Automate && index == style) {
      styleTold = value;
    }
  });
  Clock::time_point askedAt, madeAt;
  bool made5 = false;
  std::thread audio([&] {
    for (int b = 0; b < 40; ++b) plugin.block();
    askedAt = Clock::now();
    h.dispatch(kzo::op::SetProgram, 0, 5);
    while (msSince(askedAt) < 5000.0) {
      plugin.block();
      if (h.getParameter(style) != style5) continue;
      madeAt = Clock::now();
      made5 = true;
      break;
    }
  });
  audio.join();
  ASSERT_TRUE(made5) << "no program change within 5 s";
  const double tookMs = std::chrono::duration<double, std::milli>(madeAt - askedAt).count();
  EXPECT_LT(tookMs, 2 * kTimerPeriodMs + 2 * applyMs + 250.0) << "the change itself took " << applyMs << " ms on a worker";
  EXPECT_EQ(toldElsewhere.load(), 0) << "the plug-in's own thread called the host";
  EXPECT_EQ(plugin.program(), 5);
  EXPECT_EQ(styleTold, style5) << "the next call did not tell the host of the change";
  h.setEditHook({});
}

// The user-interface thread's call is held inside the plug-in (the host holds its answer to a
// request the call makes) while a loader thread reads a chunk whose "Style" differs: the read
// waits for that call and is applied in its own. When it returns, an audio thread (whose read
// takes no one's calls) reads the chunk's "Style" already.
TEST(HostRolesThreadsDll, ALoadersChunkReadBesideAHeldCallIsAppliedWhenItReturns) {
  struct Case {
    bool programOnly;
    intptr_t loaderLevel;
  };
  for (const Case c : {Case{true, kzo::kProcessLevelUnknown}, Case{false, kzo::kProcessLevelPrefetch}}) {
    SCOPED_TRACE(::testing::Message() << (c.programOnly ? "program" : "bank") << " chunk, loader at level "
                                      << c.loaderLevel);
    Instance plugin;
    ASSERT_TRUE(plugin.begin());
    KzoHost& h = plugin.host();
    const int style = plugin.find("Style");
    ASSERT_GE(style, 0);
    h.setParameter(style, 0.6875f);
    const float chunkStyle = h.getParameter(style);
    const Instance::Bytes chunk = plugin.chunk(c.programOnly);
    ASSERT_FALSE(chunk.empty());
    h.setParameter(style, 0.0625f);
    ASSERT_NE(h.getParameter(style), chunkStyle);
    h.dispatch(kzo::op::Switch, 0, 0);

    const DWORD userInterface = GetCurrentThreadId();
    ASSERT_TRUE(h.setThreadProcessLevel(kzo::kProcessLevelUser));
    const HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const HANDLE readBack = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> held{false}, loaderInCall{false}, released{false}, releasedFirst{false};
    std::atomic<DWORD> loaderId{0};
    h.setRequestHook([&](int32_t opcode) {
      const DWORD me = GetCurrentThreadId();
      if (opcode == kzo::host::WantEvents && me == userInterface && !held.load()) {
        held = true;
        WaitForSingleObject(release, 20000);
      } else if (me == loaderId.load()) {
        loaderInCall = true;  // the read asks the host before it takes its turn
      }
    });
    float audioStyle = -1.0f;
    std::thread audio([&] {
      const bool levelled = h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
      WaitForSingleObject(readBack, 30000);
      if (levelled) audioStyle = h.getParameter(style);
      h.clearThreadProcessLevel();
    });
    intptr_t read = 0;
    std::thread loader([&] {
      if (c.loaderLevel != kzo::kProcessLevelUnknown) h.setThreadProcessLevel(c.loaderLevel);
      const auto start = Clock::now();
      while (!held.load() && msSince(start) < 10000.0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      loaderId = GetCurrentThreadId();
      Instance::Bytes bytes = chunk;
      read = h.restoreChunk(c.programOnly, bytes);
      releasedFirst = released.load();
      SetEvent(readBack);  // at once: no worker's turn between the return and the audio thread's read
      h.clearThreadProcessLevel();
    });
    std::thread releaser([&] {
      const auto start = Clock::now();
      while (!loaderInCall.load() && msSince(start) < 10000.0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the loader waits at the lock by now
      released = true;
      SetEvent(release);
    });
    h.dispatch(kzo::op::Switch, 0, 1);  // a switch on asks the host for events
    SetEvent(release);
    releaser.join();
    loader.join();
    audio.join();
    h.setRequestHook(nullptr);
    h.clearThreadProcessLevel();
    CloseHandle(release);
    CloseHandle(readBack);
    ASSERT_TRUE(held.load()) << "the switch on asked the host for nothing";
    ASSERT_TRUE(loaderInCall.load()) << "the loader's read asked the host for nothing";
    EXPECT_EQ(read, 1);
    EXPECT_TRUE(releasedFirst.load()) << "the loader's read returned while the user-interface thread's call was held";
    EXPECT_EQ(audioStyle, chunkStyle) << "the loader's read returned before its \"Style\" stood";
    EXPECT_EQ(h.getParameter(style), chunkStyle);
  }
}

// The thread that made the instance has ended, so the plug-in's own idle thread makes the
// program changes an audio thread asks for, telling the host of none (a host that takes its
// time over an edit holds no turn of it). The host closes the instance while those turns go
// on: the close returns, and the host heard nothing from the idle thread.
TEST(HostRolesThreadsDll, ACloseWhileTheIdleThreadMakesAnAudioThreadsChangesReturns) {
  Instance plugin;
  std::thread([&] { plugin.beginElsewhere(); }).join();
  ASSERT_TRUE(plugin.loaded());
  KzoHost& h = plugin.host();
  const int style = plugin.find("Style");
  const float before = h.getParameter(style);
  const DWORD tester = GetCurrentThreadId();
  std::atomic<DWORD> closer{0};
  std::atomic<int> told{0};
  h.setEditHook([&](int32_t, int32_t, float) {
    // The close is the next call: it tells the host what the idle thread's turns left.
    if (GetCurrentThreadId() == tester || GetCurrentThreadId() == closer.load()) return;
    if (++told == 1) Sleep(300);  // the host would close the instance meanwhile
  });
  bool changed = false;
  std::thread audio([&] {
    for (int round = 0; round < 12; ++round) {
      plugin.block();
      h.dispatch(kzo::op::SetProgram, 0, 1 + round % 3);
    }
    // The idle thread's turns have begun to make them.
    const auto start = Clock::now();
    while (!changed && msSince(start) < 5000.0) {
      plugin.block();
      changed = h.getParameter(style) != before;
    }
  });
  audio.join();
  ASSERT_TRUE(changed) << "the idle thread made no change";
  HANDLE closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(closed, nullptr);
  std::thread([&] {
    closer = GetCurrentThreadId();
    plugin.close();
    SetEvent(closed);
  }).detach();
  const bool returned = WaitForSingleObject(closed, 30000) == WAIT_OBJECT_0;
  if (!returned) {
    ADD_FAILURE() << "the close did not return within 30 s beside the idle thread's turn";
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);  // the close's thread never ends
  }
  CloseHandle(closed);
  EXPECT_EQ(told.load(), 0) << "the idle thread told the host of edits";
}

}  // namespace host_roles_threads_dll_test
