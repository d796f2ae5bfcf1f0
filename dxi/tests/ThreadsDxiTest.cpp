// The real library as a DirectX instrument on a host's many threads: filters made on two threads
// at once are both made and play; a filter released on another thread than the one that made
// it leaves nothing of the library running there once it is unloaded; and that release never
// waits for a call of the system that is inside the plug-in (its timer's or its editor's window
// procedure): the plug-in goes as that call leaves; filters made and released on eight threads
// at once, often, with their idle timers ticking, never meet in the wrapper's lists.
#include "dxi/tests/DefaultContent.h"
#include "dxi/tests/TestPluginFixture.h"
#include "dxi/DxInterfaces.h"
#include "dxi/DxPluginHost.h"
#include "plugin/Rhyvex.h"
#include "plugin/ThreadKeeper.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/dxihost/DxiHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace threads_dxi_test {

bool libraryMapped() { return GetModuleHandleA(fileNameOf(RX_RHYVEX_DLL).c_str()) != nullptr; }

// Runs the calling thread's messages until the library is unmapped, 3 s at most, then 300 ms
// more (two wrapper and plug-in timer periods and more with it gone); whether it was unmapped.
bool pumpUntilUnmapped() {
  bool unmapped = false;
  for (const auto start = Clock::now(); !unmapped && msSince(start) < 3000.0;) {
    pumpFor(20.0);
    unmapped = !libraryMapped();
  }
  pumpFor(300.0);
  return unmapped;
}

// A filter of the real library with a stereo source and sinks; false when it could not be made.
::testing::AssertionResult makeFilter(DxiHost& host, StartLine* start = nullptr) {
  std::string error;
  if (!host.load(windowsPath(RX_RHYVEX_DLL), error)) return ::testing::AssertionFailure() << error;
  if (start) start->pass();
  const HRESULT made = host.createFilter(CLSID_DxInstrumentFilter);
  if (made != S_OK) return ::testing::AssertionFailure() << "the filter was not made: " << std::hex << made;
  if (host.connectSource(2, 44100, 512, false) != S_OK || host.connectSinks() != S_OK ||
      host.connectHost() != S_OK)
    return ::testing::AssertionFailure() << "the filter could not be connected";
  return ::testing::AssertionSuccess();
}

// A kick from the transport's start, pushed through in eight 512-frame blocks: the loudest
// sample the sinks received.
float playKick(DxiHost& host) {
  if (host.startTransport(0) != S_OK || host.pause() != S_OK || host.run() != S_OK) return 0.0f;
  host.sendSequenced({hostNote(0, 9, 36, 127, 240)}, 0);
  for (int b = 0; b < 8; ++b) host.pushSilence(512, true);
  float loudest = 0.0f;
  for (size_t sink = 0; sink < host.sinkCount(); ++sink)
    for (const ReceivedSample& sample : host.sink(sink)->samples())
      for (float v : sample.data) loudest = std::max(loudest, std::fabs(v));
  host.stop();
  return loudest;
}

// Two host threads make a filter each at the same moment (a project's tracks loaded on a pool):
// both are made (one creation at a time for the process refused the second) and each plays a
// kick; then each is released and unloaded on its thread.
TEST(ThreadsDxi, FiltersMadeOnTwoThreadsAtOnceAreBothMadeAndPlay) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  const FaultCount faults;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    StartLine start(2);
    bool made[2] = {false, false};
    float loudest[2] = {0.0f, 0.0f};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
      threads[t] = std::thread([&, t] {
        DxiHost host;
        made[t] = makeFilter(host, &start);
        if (made[t]) loudest[t] = playKick(host);
        pumpFor(100.0);
        host.releaseFilter();
        host.unload();
      });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 2; ++t) {
      EXPECT_TRUE(made[t]) << "thread " << t;
      EXPECT_GT(loudest[t], 0.01f) << "thread " << t;
    }
  }
  EXPECT_EQ(faults.count(), 0);
  EXPECT_FALSE(libraryMapped());
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

// The host's user-interface thread makes the filter, plays it and runs its messages (the
// wrapper's and the plug-in's timers tick there); another thread releases it and unloads the
// library, as a host that ends its graph on a worker does. The release returns within a second;
// the user-interface thread runs its messages on: the library is unmapped and nothing of it
// runs there any more (no timer message reaches the gone library: no access violation).
TEST(ThreadsDxi, AFilterReleasedOnAnotherThreadLeavesNothingOfTheLibraryRunning) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  const FaultCount faults;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    auto host = std::make_unique<DxiHost>();
    ASSERT_TRUE(makeFilter(*host));
    EXPECT_GT(playKick(*host), 0.01f);
    pumpFor(200.0);
    std::atomic<double> releaseMs{-1.0};
    const HANDLE released = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread releaser([&] {
      const auto start = Clock::now();
      host->releaseFilter();
      releaseMs = msSince(start);
      host->unload();
      SetEvent(released);
    });
    // Runs its messages meanwhile: a release that waited for them would end, and be too slow.
    const auto begun = Clock::now();
    while (WaitForSingleObject(released, 0) != WAIT_OBJECT_0 && msSince(begun) < 10000.0) pumpFor(5.0);
    releaser.join();
    CloseHandle(released);
    EXPECT_GE(releaseMs, 0.0);
    EXPECT_LT(releaseMs, 1000.0);
    EXPECT_TRUE(pumpUntilUnmapped()) << "the library stayed mapped";
    EXPECT_EQ(faults.count(), 0) << "a timer or window message reached the unloaded library";
    host.reset();
  }
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

// The user-interface thread makes the filter and is inside a call of the system into the
// plug-in (as its timer's window procedure is during a turn, or its editor's); meanwhile another
// thread releases the filter. The release returns at once (the plug-in's own close hands itself
// to that call; deleting the plug-in directly waited up to a second for it); once the call
// leaves, the plug-in is gone on the user-interface thread: the library, unloaded by the other
// thread, is unmapped, with no access violation.
TEST(ThreadsDxi, AFilterReleasedWhileTheSystemIsInsideItsPlugInReturnsAtOnce) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  const FaultCount faults;
  auto host = std::make_unique<DxiHost>();
  ASSERT_TRUE(makeFilter(*host));
  std::shared_ptr<SystemEntries> entries;
  {
    IDxFilterAccess* access = nullptr;
    ASSERT_EQ(host->query(IID_IDxFilterAccess, &access), S_OK);
    entries = static_cast<Rhyvex*>(access->getHost()->plugin())->systemEntries();
    access->Release();
  }
  ASSERT_NE(entries, nullptr);
  pumpFor(100.0);
  // The test's own hold of the library while it holds what the library made (the entries).
  const HMODULE held = LoadLibraryA(windowsPath(RX_RHYVEX_DLL).c_str());
  ASSERT_NE(held, nullptr);
  std::atomic<double> releaseMs{-1.0};
  const HANDLE released = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  {
    const SystemEntries::Scope inside(entries);
    ASSERT_TRUE(inside);
    std::thread releaser([&] {
      const auto start = Clock::now();
      host->releaseFilter();
      releaseMs = msSince(start);
      host->unload();
      SetEvent(released);
    });
    WaitForSingleObject(released, 5000);
    releaser.join();
  }
  entries.reset();
  FreeLibrary(held);
  CloseHandle(released);
  EXPECT_GE(releaseMs.load(), 0.0);
  EXPECT_LT(releaseMs.load(), 200.0) << "the release waited for the call inside the plug-in";
  EXPECT_TRUE(pumpUntilUnmapped()) << "the library stayed mapped";
  EXPECT_EQ(faults.count(), 0);
  host.reset();
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

// ---- many threads making and releasing filters ----

// Runs the calling thread's messages that are there now; the ticks of the wrapper's idle timer
// among them.
int runWaitingMessages() {
  int idleTicks = 0;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    char name[32] = {};
    if (msg.message == WM_TIMER && msg.hwnd && GetClassNameA(msg.hwnd, name, sizeof(name)) &&
        std::string(name).rfind("DxIdle", 0) == 0)
      ++idleTicks;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return idleTicks;
}

// Eight host threads make and release filters of the test plug-in (a small one: thousands are
// made each second) as a host's pool loading and closing projects does: 1,000 rounds each, three
// filters at a time, the thread's messages run between; every round's first filter is handed to
// the next thread, which releases it there (the one it finds, when the next thread has not taken
// it yet, goes on its own thread). Half the threads hold a filter of their own throughout, so
// that their wrapper idle timer ticks and idles their hosts meanwhile; the others' idle timers
// come and go with their filters. Every filter is made, the held ones' idle timers ticked,
// nothing faults, and once all are released no host is left in the wrapper's list, no thread's
// idle timer runs, and the library unloads with nothing of it running (the wrapper's list of
// hosts and its threads' idle timers, torn by two threads at once, lost a host, idled a deleted
// one, or kept a timer for the unloaded library: the process crashed in nearly every run).
TEST(ThreadsDxi, FiltersMadeAndReleasedOnEightThreadsAtOnceNeverMeet) {
  constexpr int kThreads = 8, kRounds = 1000, kMade = 3;
  dxi_test::TestPluginApi api;
  DxiHost keeper;  // holds the library for the whole test, and reads the wrapper's list
  std::string error;
  ASSERT_TRUE(keeper.load(windowsPath(RX_TEST_PLUGIN_DLL), error)) << error;
  ASSERT_TRUE(api.bind(GetModuleHandleA(windowsPath(RX_TEST_PLUGIN_DLL).c_str())));
  api.reset();
  api.configure("noIdleAsk", 1);  // the plug-in's own idle answers are one thread's
  const FaultCount faults;
  ASSERT_EQ(api.hostState(nullptr, "liveHosts"), 0);
  std::atomic<IBaseFilter*> handed[kThreads] = {};  // [t]: handed to thread t
  std::atomic<int> failed{0}, timersLeft{0};
  int idleTicks[kThreads] = {};
  StartLine start(kThreads), churned(kThreads), drained(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      {
        const bool holds = t % 2 == 0;
        DxiHost hosts[kMade + 1];  // the last: the filter held throughout
        std::string loadError;
        for (DxiHost& host : hosts)
          if (!host.load(windowsPath(RX_TEST_PLUGIN_DLL), loadError)) ++failed;
        if (holds && hosts[kMade].createFilter(CLSID_DxInstrumentFilter) != S_OK) ++failed;
        start.pass();
        for (int round = 0; round < kRounds; ++round) {
          for (int h = 0; h < kMade; ++h)
            if (hosts[h].createFilter(CLSID_DxInstrumentFilter) != S_OK) ++failed;
          idleTicks[t] += runWaitingMessages();
          // The round's first filter goes to the next thread, and the one handed here goes now.
          IBaseFilter* filter = hosts[0].filter();
          if (filter) filter->AddRef();
          hosts[0].releaseFilter();
          if (IBaseFilter* untaken = handed[(t + 1) % kThreads].exchange(filter)) untaken->Release();
          if (IBaseFilter* mine = handed[t].exchange(nullptr)) mine->Release();
          for (int h = 1; h < kMade; ++h) hosts[h].releaseFilter();
          idleTicks[t] += runWaitingMessages();
        }
        churned.pass();
        if (IBaseFilter* last = handed[t].exchange(nullptr)) last->Release();
        hosts[kMade].releaseFilter();
        drained.pass();
        runWaitingMessages();
        if (api.hostState(nullptr, "timer") != 0) ++timersLeft;
      }
      pumpFor(50.0);
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed.load(), 0) << "filters not made";
  for (int t = 0; t < kThreads; t += 2) EXPECT_GT(idleTicks[t], 0) << "thread " << t << "'s idle timer never ticked";
  EXPECT_EQ(api.hostState(nullptr, "liveHosts"), 0) << "hosts left in the wrapper's list";
  EXPECT_EQ(timersLeft.load(), 0) << "threads whose idle timer runs with no host left";
  keeper.unload();
  EXPECT_FALSE(GetModuleHandleA(windowsPath(RX_TEST_PLUGIN_DLL).c_str())) << "the test plug-in stayed mapped";
  pumpFor(100.0);
  EXPECT_EQ(faults.count(), 0);
}

}  // namespace threads_dxi_test
