// The plug-in's own turns through the real library, as hosts make their threads: the timer
// does its work whatever the host says of its thread, the idle thread calls the host for
// nothing (a close beside its turns returns at once), the library stays mapped while that
// thread runs (an unload without a close), opens and closes leave no thread behind and are
// workers' turns whatever the host says, a worker's real-time call takes what waits, and the
// host reads in each edit of the idle thread's changes the program it was made on.
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace own_turns_dll_test {

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr float kKick = 0.9f;

class Instance : public KzoInstanceRig {
 public:
  Instance() : KzoInstanceRig(kRate, kBlock, 16 * kBlock) { EXPECT_TRUE(useDefaultContent()); }
};

// The threads of this process.
int processThreads() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

std::string libraryName() {
  const std::string path = RX_RHYVEX_DLL;
  return path.substr(path.find_last_of("/\\") + 1);
}

// How a host says its threads are audio threads: on the thread that made the instance (and its
// render threads), or on every thread it has from the start.
enum class Level { OnTheMaker, Everywhere };
const char* name(Level level) { return level == Level::OnTheMaker ? "2 on the maker" : "2 everywhere"; }

// The calling thread is an audio thread for the host from now on (the whole host with
// Everywhere); false when the host has no room for it.
bool answerAudio(KzoHost& h, Level level) {
  if (level == Level::Everywhere) {
    h.setProcessLevel(kzo::kProcessLevelRealTime);
    return true;
  }
  return h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
}

// The instance made on the user-interface thread, which then renders a few warm-up blocks, a
// render thread plays 200 blocks and stops, and the user-interface thread chooses program 5,
// writes "Kick Pitch" 0.9 and runs its messages for 300 ms, all on threads the host says are
// audio threads: the change and the write are made (read back there), and a save on that
// thread and on another one, read into a fresh instance, holds them.
TEST(OwnTurnsDll, TheUserInterfaceThreadsChangeAndWriteAreMadeAndSavedWhateverTheHostSaysOfIt) {
  const std::vector<float> styles = programStyles();
  ASSERT_EQ(styles.size(), 20u);
  ASSERT_NE(styles[5], styles[0]);
  for (const Level level : {Level::OnTheMaker, Level::Everywhere}) {
    SCOPED_TRACE(name(level));
    std::vector<Instance::Bytes> saves;
    {
      Instance plugin;
      // A host that answers 2 everywhere does so from the start, the open included.
      if (level == Level::Everywhere) answerAudio(plugin.host(), level);
      ASSERT_TRUE(plugin.begin());
      KzoHost& h = plugin.host();
      const int kick = plugin.find("Kick Pitch"), style = plugin.find("Style");
      if (level == Level::OnTheMaker) {
        ASSERT_TRUE(answerAudio(h, level));
      }
      h.setPlaying(true);
      for (int b = 0; b < 4; ++b) plugin.block();
      std::thread render([&] {
        if (level == Level::OnTheMaker) h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
        for (int b = 0; b < 200; ++b) plugin.block();
        h.clearThreadProcessLevel();
      });
      render.join();
      h.dispatch(kzo::op::SetProgram, 0, 5);
      h.setParameter(kick, kKick);
      pumpFor(300.0);
      EXPECT_EQ(plugin.program(), 5);
      EXPECT_EQ(h.getParameter(style), styles[5]) << "program 5 was not made";
      EXPECT_NEAR(h.getParameter(kick), kKick, 1e-6f);
      saves.push_back(plugin.chunk(false));
      std::thread([&] {
        if (level == Level::OnTheMaker) h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
        saves.push_back(plugin.chunk(false));
        h.clearThreadProcessLevel();
      }).join();
      h.clearThreadProcessLevel();
      h.setProcessLevel(kzo::kProcessLevelUnknown);
    }
    for (size_t s = 0; s < saves.size(); ++s) {
      SCOPED_TRACE(s == 0 ? "saved on the user-interface thread" : "saved on another thread");
      Instance fresh;
      ASSERT_TRUE(fresh.begin());
      ASSERT_GT(saves[s].size(), 1000u);
      EXPECT_EQ(fresh.restore(false, saves[s]), 1);
      KzoHost& h = fresh.host();
      EXPECT_EQ(fresh.program(), 5);
      EXPECT_EQ(h.getParameter(fresh.find("Style")), styles[5]);
      EXPECT_NEAR(h.getParameter(fresh.find("Kick Pitch")), kKick, 1e-6f);
    }
  }
}

// A pool of 12 render threads plays in turn while the user-interface thread (the maker, an
// audio thread for the host) chooses programs 1, 3 and 5 and runs its messages: the instance
// lands on program 5 and plays it.
TEST(OwnTurnsDll, APoolOfRenderThreadsBesideTheUserInterfaceThreadLandsOnTheProgramItChose) {
  const std::vector<float> styles = programStyles();
  ASSERT_EQ(styles.size(), 20u);
  constexpr int kThreads = 12;
  for (const Level level : {Level::OnTheMaker, Level::Everywhere}) {
    SCOPED_TRACE(name(level));
    Instance plugin;
    if (level == Level::Everywhere) answerAudio(plugin.host(), level);
    ASSERT_TRUE(plugin.begin());
    KzoHost& h = plugin.host();
    const int style = plugin.find("Style");
    if (level == Level::OnTheMaker) {
      ASSERT_TRUE(answerAudio(h, level));
    }
    h.setPlaying(true);
    std::vector<HANDLE> turns;
    for (int k = 0; k < kThreads; ++k) turns.push_back(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    std::atomic<bool> stop{false};
    std::vector<std::thread> pool;
    for (int k = 0; k < kThreads; ++k)
      pool.emplace_back([&, k] {
        if (level == Level::OnTheMaker) h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
        for (;;) {
          WaitForSingleObject(turns[static_cast<size_t>(k)], INFINITE);
          const bool last = stop.load();
          if (!last) plugin.block();
          SetEvent(turns[static_cast<size_t>((k + 1) % kThreads)]);
          if (last) break;
        }
        h.clearThreadProcessLevel();
      });
    SetEvent(turns[0]);
    for (const int program : {1, 3, 5}) {
      h.dispatch(kzo::op::SetProgram, 0, program);
      pumpFor(150.0);
    }
    stop = true;
    for (std::thread& thread : pool) thread.join();
    for (HANDLE turn : turns) CloseHandle(turn);
    pumpFor(300.0);
    EXPECT_EQ(plugin.program(), 5);
    EXPECT_EQ(h.getParameter(style), styles[5]) << "program 5 was not made";
    h.clearThreadProcessLevel();
    h.setProcessLevel(kzo::kProcessLevelUnknown);
  }
}

// How the host's Automate handler meets its user-interface thread from another thread.
enum class Handler { SendsToIt, TakesALockItHolds };

// The user-interface thread is busy for 1.5 s without running messages (a project load, with
// the host's own lock held in one form) while an audio thread asks program changes, which the
// plug-in's idle thread makes. The host's Automate handler, on any thread but the
// user-interface thread, sends to that thread or takes that lock. Then the user-interface
// thread stops the audio thread, switches off and closes: the close returns within a second,
// no handler is left waiting, and the edits of the changes reached the host on the
// user-interface thread, the last program's last.
TEST(OwnTurnsDll, ACloseBesideTheIdleThreadsChangesReturnsAndNoHandlerWaits) {
  const std::vector<float> styles = programStyles();
  ASSERT_EQ(styles.size(), 20u);
  for (const Handler handler : {Handler::SendsToIt, Handler::TakesALockItHolds}) {
    SCOPED_TRACE(handler == Handler::SendsToIt ? "the handler sends to the user-interface thread"
                                               : "the handler takes a lock the user-interface thread holds");
    Instance plugin;
    ASSERT_TRUE(plugin.begin());
    KzoHost& h = plugin.host();
    const int style = plugin.find("Style");
    const DWORD userInterface = GetCurrentThreadId();
    const HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    std::mutex hostLock;
    std::atomic<DWORD> audioId{0};
    std::atomic<int> waiting{0}, otherEdits{0}, otherRequests{0};
    float lastStyleTold = -1.0f;
    h.setEditHook([&](int32_t opcode, int32_t index, float value) {
      const DWORD me = GetCurrentThreadId();
      if (me == userInterface) {
        if (opcode == kzo::host::Automate && index == style) lastStyleTold = value;
        return;
      }
      ++otherEdits;
      ++waiting;
      if (handler == Handler::SendsToIt) {
        SendMessageA(window, WM_NULL, 0, 0);
      } else {
        const std::lock_guard<std::mutex> held(hostLock);
      }
      --waiting;
    });
    h.setRequestHook([&](int32_t) {
      const DWORD me = GetCurrentThreadId();
      if (me != userInterface && me != audioId.load()) ++otherRequests;
    });
    std::atomic<bool> stop{false};
    int lastAsked = 0;
    float audioStyle = -1.0f;
    std::thread audio([&] {
      audioId = GetCurrentThreadId();
      h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
      const auto start = Clock::now();
      for (int b = 0; !stop.load(); ++b) {
        plugin.block();
        if (b % 20 == 0 && msSince(start) < 1000.0) {
          lastAsked = 1 + (b / 20) % 5;
          h.dispatch(kzo::op::SetProgram, 0, lastAsked);
        }
        Sleep(2);
      }
      audioStyle = h.getParameter(style);
      h.clearThreadProcessLevel();
    });
    std::unique_lock<std::mutex> project(hostLock, std::defer_lock);
    if (handler == Handler::TakesALockItHolds) project.lock();
    Sleep(1500);  // busy, no messages
    stop = true;
    audio.join();
    h.dispatch(kzo::op::Switch, 0, 0);
    // The close, watched: one that never returns ends the test program.
    const HANDLE closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread watchdog([&] {
      if (WaitForSingleObject(closed, 20000) == WAIT_OBJECT_0) return;
      std::printf("the close did not return within 20 s beside the idle thread's turns\n");
      std::fflush(stdout);
      TerminateProcess(GetCurrentProcess(), 3);
    });
    const auto closing = Clock::now();
    plugin.close();
    const double closeMs = msSince(closing);
    SetEvent(closed);
    watchdog.join();
    CloseHandle(closed);
    if (project.owns_lock()) project.unlock();
    pumpFor(100.0);  // a handler that sent meanwhile is answered
    h.setEditHook({});
    h.setRequestHook(nullptr);
    DestroyWindow(window);
    EXPECT_LT(closeMs, 1000.0);
    EXPECT_EQ(waiting.load(), 0) << "a handler was left waiting";
    EXPECT_EQ(otherEdits.load(), 0) << "the idle thread told the host of edits";
    EXPECT_EQ(otherRequests.load(), 0) << "the idle thread called the host";
    ASSERT_GT(lastAsked, 0);
    EXPECT_EQ(audioStyle, styles[static_cast<size_t>(lastAsked)]) << "the idle thread did not make the changes";
    EXPECT_EQ(lastStyleTold, styles[static_cast<size_t>(lastAsked)]) << "the host was not told the last program";
  }
}

// A host that unloads the library with the instance open (a scanner's timeout): the host runs
// on for five timer periods and ends without a fault.
TEST(OwnTurnsDll, AnUnloadWithoutACloseRunsNoFreedCode) {
  const std::string out = std::string(RX_CONTENT_DIR) + "/../own-turns-unload.txt";
  const ProgramRun run = runProgram(RX_KZOHOST_EXE,
                                    "--install-dir \"" + windowsPath(RX_CONTENT_DIR) + "\" \"" +
                                        windowsPath(RX_RHYVEX_DLL) +
                                        "\" open rate 44100 block 512 on process 8192 program 3 "
                                        "free-library pump 400 info",
                                    out);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("library-freed"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("pumped ms=400"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("record none"), std::string::npos) << run.output;
}

// 100 instances opened, played and closed, each with its library unloaded after: the library
// is unmapped each time and no thread is left.
TEST(OwnTurnsDll, OpensAndClosesLeaveNoThreadAndUnloadTheLibrary) {
  auto round = [] {
    Instance plugin;
    if (!plugin.begin()) return false;
    plugin.block();
    plugin.close();
    return GetModuleHandleA(libraryName().c_str()) == nullptr;
  };
  ASSERT_TRUE(round()) << "the library stayed mapped";
  const int threads = processThreads();
  ASSERT_GT(threads, 0);
  int mapped = 0;
  for (int n = 0; n < 100; ++n)
    if (!round()) ++mapped;
  EXPECT_EQ(mapped, 0) << "the library stayed mapped after a close and an unload";
  EXPECT_EQ(processThreads(), threads);
}

// The thread that made the instance renders at process level 0 (a worker) and runs no
// messages between the change and its next call; another host thread, an audio thread, asks a
// program change once: the maker's next call makes it, as that thread's read shows.
TEST(OwnTurnsDll, TheMakerRenderingAtLevelZeroTakesAnotherThreadsChangeInItsNextCall) {
  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  const int style = plugin.find("Style");
  std::vector<float> styles;
  for (int p = 0; p < 6; ++p) {
    h.dispatch(kzo::op::SetProgram, 0, p);
    styles.push_back(h.getParameter(style));
  }
  h.dispatch(kzo::op::SetProgram, 0, 0);
  ASSERT_NE(styles[5], styles[2]);
  const HANDLE ask = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  const HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> asked{-1};  // -1: read only; -2: end
  float read = -1.0f;
  std::thread audio([&] {
    h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
    for (;;) {
      WaitForSingleObject(ask, INFINITE);
      const int program = asked.load();
      if (program == -2) break;
      if (program >= 0) h.dispatch(kzo::op::SetProgram, 0, program);
      read = h.getParameter(style);
      SetEvent(done);
    }
    h.clearThreadProcessLevel();
  });
  auto onAudio = [&](int program) {
    asked = program;
    SetEvent(ask);
    WaitForSingleObject(done, INFINITE);
    return read;
  };
  h.setPlaying(true);
  for (int round = 0; round < 8; ++round) {
    const int program = round % 2 == 0 ? 5 : 2;
    SCOPED_TRACE(::testing::Message() << "round " << round << ", program " << program);
    // A timer turn just ended: the idle thread stays out for two periods.
    ASSERT_TRUE(plugin.tick(1));
    plugin.block();
    EXPECT_NE(onAudio(program), styles[static_cast<size_t>(program)]) << "made before the maker's call";
    plugin.block();
    EXPECT_EQ(onAudio(-1), styles[static_cast<size_t>(program)]) << "the maker's next call did not make it";
  }
  asked = -2;
  SetEvent(ask);
  audio.join();
  CloseHandle(ask);
  CloseHandle(done);
}

// Three programs whose styles (by program) are unlike each other's and program 0's.
std::vector<int> programsOfUnlikeStyles(const std::vector<float>& styles) {
  std::vector<int> programs;
  if (styles.size() != 20u) return programs;
  std::vector<float> seen{styles[0]};
  for (int p = 1; p < 20 && programs.size() < 3; ++p) {
    if (std::find(seen.begin(), seen.end(), styles[static_cast<size_t>(p)]) != seen.end()) continue;
    seen.push_back(styles[static_cast<size_t>(p)]);
    programs.push_back(p);
  }
  return programs;
}

// The maker runs no messages for 600 ms (its timer misses its turns) while an audio thread asks
// five program changes 120 ms apart, then runs them again. The host reads the program in each
// "Style" edit the plug-in tells it: every one reads the program whose style it tells, the
// programs come in the order asked (those the idle thread made meanwhile told once, as the
// last of them), and the idle thread made the changes meanwhile.
TEST(OwnTurnsDll, TheIdleThreadsChangesAreToldOnTheProgramTheyWereMadeOn) {
  const std::vector<float> styles = programStyles();
  ASSERT_EQ(styles.size(), 20u);
  const std::vector<int> programs = programsOfUnlikeStyles(styles);
  ASSERT_EQ(programs.size(), 3u);
  const std::vector<int> asked{programs[0], programs[1], programs[2], programs[0], programs[1]};
  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  const int style = plugin.find("Style");
  ASSERT_GE(style, 0);
  struct Told {
    int program;
    float style;
  };
  std::mutex toldLock;
  std::vector<Told> told;
  const DWORD userInterface = GetCurrentThreadId();
  std::atomic<int> elsewhere{0};
  h.setEditHook([&](int32_t opcode, int32_t index, float value) {
    if (GetCurrentThreadId() != userInterface) {
      ++elsewhere;
      return;
    }
    if (opcode != kzo::host::Automate || index != style) return;
    const int program = static_cast<int>(h.dispatch(kzo::op::GetProgram));
    const std::lock_guard<std::mutex> held(toldLock);
    told.push_back({program, value});
  });
  ASSERT_TRUE(plugin.tick(2));
  float readBeforeLast = -1.0f;
  std::thread audio([&] {
    h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
    for (size_t k = 0; k < asked.size(); ++k) {
      if (k + 1 == asked.size()) readBeforeLast = h.getParameter(style);
      h.dispatch(kzo::op::SetProgram, 0, asked[k]);
      for (const auto at = Clock::now(); msSince(at) < 120.0;) {
        plugin.block();
        Sleep(10);
      }
    }
    h.clearThreadProcessLevel();
  });
  Sleep(600);  // no messages
  audio.join();
  pumpFor(600.0);
  EXPECT_EQ(plugin.program(), asked.back());
  h.setEditHook({});
  EXPECT_EQ(elsewhere.load(), 0) << "edits told on another thread than the maker's";
  EXPECT_NE(readBeforeLast, styles[0]) << "the idle thread made no change while the maker ran no messages";
  std::vector<int> order;
  for (const Told& t : told) {
    EXPECT_EQ(t.style, styles[static_cast<size_t>(t.program)]) << "a style told while the host read program "
                                                               << t.program;
    if (order.empty() || order.back() != t.program) order.push_back(t.program);
  }
  // In the order asked: each told program is asked after the one told before it.
  size_t next = 0;
  for (const int program : order) {
    while (next < asked.size() && asked[next] != program) ++next;
    EXPECT_LT(next, asked.size()) << "program " << program << " told out of the order asked";
    ++next;
  }
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.back(), asked.back());
}

// An audio thread asks a program change while the maker runs no messages, and five more while
// the maker's next call, which makes them, tells the host of the first; the host takes 100 ms
// over each "Style" edit it is told (a redraw on a busy machine). The call lasts well past two
// timer periods, the lock let go while the host is told: the idle thread takes none of the
// changes meanwhile. Every one is told on the maker, in the order asked, the host reading in
// each edit the program whose style it tells.
TEST(OwnTurnsDll, ChangesAMakersCallMakesAreEachToldThereHoweverLongTheHostTakesOverTheirEdits) {
  const std::vector<float> styles = programStyles();
  ASSERT_EQ(styles.size(), 20u);
  const std::vector<int> programs = programsOfUnlikeStyles(styles);
  ASSERT_EQ(programs.size(), 3u);
  std::vector<int> asked;
  for (int k = 0; k < 6; ++k) asked.push_back(programs[static_cast<size_t>(k % 3)]);
  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  const int style = plugin.find("Style");
  ASSERT_GE(style, 0);
  const HANDLE first = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const HANDLE more = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const HANDLE all = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  struct Told {
    int program;
    float style;
  };
  std::vector<Told> told;  // the maker's alone
  const DWORD userInterface = GetCurrentThreadId();
  std::atomic<int> elsewhere{0};
  h.setEditHook([&](int32_t opcode, int32_t index, float value) {
    if (GetCurrentThreadId() != userInterface) {
      ++elsewhere;
      return;
    }
    if (opcode != kzo::host::Automate || index != style) return;
    told.push_back({static_cast<int>(h.dispatch(kzo::op::GetProgram)), value});
    SetEvent(more);
    WaitForSingleObject(all, 10000);
    Sleep(100);
  });
  ASSERT_TRUE(plugin.tick(2));
  std::thread audio([&] {
    h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
    plugin.block();
    h.dispatch(kzo::op::SetProgram, 0, asked[0]);
    SetEvent(first);
    WaitForSingleObject(more, 10000);
    for (size_t k = 1; k < asked.size(); ++k) h.dispatch(kzo::op::SetProgram, 0, asked[k]);
    h.clearThreadProcessLevel();
    SetEvent(all);
  });
  EXPECT_EQ(WaitForSingleObject(first, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(plugin.program(), asked.back());
  audio.join();
  // Edits an idle turn kept go out at the next call.
  EXPECT_EQ(plugin.program(), asked.back());
  h.setEditHook({});
  for (HANDLE event : {first, more, all}) CloseHandle(event);
  EXPECT_EQ(elsewhere.load(), 0) << "edits told on another thread than the maker's";
  std::vector<int> order;
  for (const Told& t : told) {
    EXPECT_EQ(t.style, styles[static_cast<size_t>(t.program)])
        << "a style told while the host read program " << t.program;
    if (order.empty() || order.back() != t.program) order.push_back(t.program);
  }
  EXPECT_EQ(order, asked);
}

// The maker runs no messages at all while an audio thread asks two program changes 300 ms
// apart: each is made within a timer period of its ask (read on that thread), the second as
// the first, whatever edits of the first are still untold.
TEST(OwnTurnsDll, AnAudioThreadsChangesAreEachMadeWithinATimerPeriodWhenTheMakerRunsNoMessages) {
  const std::vector<float> styles = programStyles();
  ASSERT_EQ(styles.size(), 20u);
  std::vector<int> programs;
  for (int p = 1; p < 20 && programs.size() < 2; ++p)
    if (styles[static_cast<size_t>(p)] != styles[0] &&
        (programs.empty() || styles[static_cast<size_t>(p)] != styles[static_cast<size_t>(programs[0])]))
      programs.push_back(p);
  ASSERT_EQ(programs.size(), 2u);
  // A timer period of 80 ms, with room for a busy machine.
  constexpr double kBoundMs = 80.0 + 170.0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    Instance plugin;
    ASSERT_TRUE(plugin.begin());
    KzoHost& h = plugin.host();
    const int style = plugin.find("Style");
    ASSERT_GE(style, 0);
    std::vector<double> madeMs;
    std::thread audio([&] {
      h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
      auto renderFor = [&](double ms) {
        for (const auto at = Clock::now(); msSince(at) < ms;) {
          plugin.block();
          Sleep(5);
        }
      };
      renderFor(300.0);  // the timer has missed its turns by now
      for (const int program : programs) {
        const auto asked = Clock::now();
        h.dispatch(kzo::op::SetProgram, 0, program);
        double made = -1.0;
        while (made < 0.0 && msSince(asked) < 3000.0) {
          plugin.block();
          if (h.getParameter(style) == styles[static_cast<size_t>(program)]) made = msSince(asked);
          else Sleep(2);
        }
        madeMs.push_back(made);
        renderFor(300.0 - msSince(asked));
      }
      h.clearThreadProcessLevel();
    });
    audio.join();  // no messages meanwhile
    ASSERT_EQ(madeMs.size(), 2u);
    for (size_t k = 0; k < madeMs.size(); ++k) {
      EXPECT_GE(madeMs[k], 0.0) << "change " << k + 1 << " was not made within 3 s";
      EXPECT_LT(madeMs[k], kBoundMs) << "change " << k + 1 << " was made after " << madeMs[k] << " ms";
    }
  }
}

// A host that answers 2 on every thread from before the open: the open and the close are
// workers' turns all the same. The maker runs no messages while a render thread plays and asks
// program changes, then stops it and closes at once, the last changes still waiting: the close
// makes them and tells the host, on the closing thread, the last program's style; the close
// leaves no thread of the instance running.
TEST(OwnTurnsDll, AnOpenAndACloseAreWorkersTurnsOnAHostThatAnswersAudioEverywhere) {
  const std::vector<float> styles = programStyles();
  ASSERT_EQ(styles.size(), 20u);
  int threads = -1;  // after the first round (the system's own threads started by then)
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    Instance plugin;
    KzoHost& h = plugin.host();
    h.setProcessLevel(kzo::kProcessLevelRealTime);
    ASSERT_TRUE(plugin.begin());
    const int style = plugin.find("Style");
    ASSERT_GE(style, 0);
    const DWORD closing = GetCurrentThreadId();
    std::atomic<int> elsewhere{0};
    float lastStyleTold = -1.0f;
    h.setEditHook([&](int32_t opcode, int32_t index, float value) {
      if (GetCurrentThreadId() != closing) {
        ++elsewhere;
        return;
      }
      if (opcode == kzo::host::Automate && index == style) lastStyleTold = value;
    });
    std::atomic<bool> stop{false};
    int lastAsked = 0;
    std::thread render([&] {
      for (int b = 0; !stop.load(); ++b) {
        plugin.block();
        if (b % 8 == 0) {
          lastAsked = 1 + (b / 8 + round) % 5;
          h.dispatch(kzo::op::SetProgram, 0, lastAsked);
        }
        Sleep(2);
      }
    });
    Sleep(400);  // no messages
    stop = true;
    render.join();
    h.dispatch(kzo::op::Switch, 0, 0);
    plugin.close();
    h.setEditHook({});
    ASSERT_GT(lastAsked, 0);
    EXPECT_EQ(lastStyleTold, styles[static_cast<size_t>(lastAsked)]) << "the close did not tell the last program";
    EXPECT_EQ(elsewhere.load(), 0) << "edits told on another thread than the closing one";
    // The idle thread holds the library until it ends.
    EXPECT_EQ(GetModuleHandleA(libraryName().c_str()), nullptr) << "the library stayed mapped";
    if (round == 0) threads = processThreads();
  }
  ASSERT_GT(threads, 0);
  EXPECT_EQ(processThreads(), threads) << "threads left running after the closes";
}

}  // namespace own_turns_dll_test
