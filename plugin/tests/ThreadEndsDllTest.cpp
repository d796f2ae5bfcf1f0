// What the plug-in leaves on host threads ends with it, through the real library, as hosts make
// their threads: instances made and closed on eight threads at once meet nowhere (each one's
// timer runs on its own thread, for it alone); a helper library's close in its detach at exit
// ends at once; a close on another thread than the one its editor is open on returns at once
// whether that thread waits, runs its messages or is inside the editor's window, and leaves no
// window, timer or message of the plug-in behind; a close on a thread other than the maker leaves
// both threads' OLE as they had it; editors open on two threads at once never meet, and each
// paints what it paints alone. A helper library's close in its detach at its unload returns at
// once too, and a close handed to a timer turn inside a host callback ends its calls to the host.
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace thread_ends_dll_test {

std::string libraryName() { return fileNameOf(RX_RHYVEX_DLL); }

// ---- many threads on the raw contract ----

const KzoTimeInfo kTime = [] {
  KzoTimeInfo t{};
  t.frameRate = 44100.0;
  t.tempoBpm = 120.0;
  t.meterNumerator = 4;
  t.meterDenominator = 4;
  t.validFlags = kzo::time::TempoValid;
  return t;
}();

// What the host saw on the calling thread: the instance it made there, and the display updates
// the plug-in asked for there, its own instance's and any other's.
struct ThreadSeen {
  KzoEffectRecord* own = nullptr;
  int ownUpdates = 0;
  int otherUpdates = 0;
};
thread_local ThreadSeen seen;

// A host of many threads: each instance is its own, the answers are the same for all.
// The record's dispatch, with the host's usual defaults (the record is lent).
auto dispatcher(KzoEffectRecord* record) {
  return [record](int32_t opcode, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return record->dispatchEntry(record, opcode, 0, value, ptr, opt);
  };
}

// Opened, at 44.1 kHz and 256-frame blocks, and switched on.
template <class Dispatch>
void openAndSwitchOn(Dispatch& dispatch) {
  dispatch(kzo::op::Open);
  dispatch(kzo::op::SetSampleRate, 0, nullptr, 44100.0f);
  dispatch(kzo::op::SetBlockSize, 256);
  dispatch(kzo::op::Switch, 1);
}

// A volume controller sent, then 20 blocks of 256 frames rendered (the record is lent).
void volumeAndRender(KzoEffectRecord* record, unsigned char volume) {
  KzoMidiEvent event{};
  event.eventKind = kzo::kMidiEventKind;
  event.eventSize = kzo::kMidiEventSize;
  event.midiBytes[0] = 0xB0;
  event.midiBytes[1] = 7;
  event.midiBytes[2] = volume;
  KzoEventListN<1> events;
  events.eventCount = 1;
  events.events[0] = &event;
  dispatcher(record)(kzo::op::ProcessEvents, 0, &events);
  std::vector<float> left(256), right(256);
  float* outputs[] = {left.data(), right.data()};
  for (int b = 0; b < 20; ++b) record->processEntry(record, nullptr, outputs, 256);
}

intptr_t KZO_CALL rawHost(KzoEffectRecord* record, int32_t opcode, int32_t, intptr_t, void*, float) {
  switch (opcode) {
    case kzo::host::Version: return kzo::kStandardVersion;
    case kzo::host::GetTime: return reinterpret_cast<intptr_t>(&kTime);
    case kzo::host::GetSampleRate: return 44100;
    case kzo::host::GetBlockSize: return 256;
    case kzo::host::UpdateDisplay:
      if (record && record == seen.own)
        ++seen.ownUpdates;
      else if (record && seen.own)
        ++seen.otherUpdates;
      return 1;
    default: return 0;
  }
}

// Runs the calling thread's messages for ms milliseconds, and its last timer message again every
// millisecond meanwhile, as a timer of a millisecond fires.
void pumpTimersFor(double ms) {
  const auto start = Clock::now();
  MSG last{};
  while (msSince(start) < ms) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      if (msg.message == WM_TIMER) last = msg;
    }
    if (last.message == WM_TIMER) DispatchMessageA(&last);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
}

// What one thread's instance did.
struct Made {
  bool opened = false;
  bool updatedHere = false;  // its own display update reached the host on its thread
  int otherUpdates = 0;      // another instance's reached the host on this thread
};

// At most this long after the pump for an instance's display update on its thread (a few timer
// periods, with room for a loaded machine).
constexpr double kUpdateBoundMs = 3000.0;

// One host thread's instance, as a project loader or a scanner makes it: loaded, made once the
// round's threads are all ready, switched on; a controller 7 in the first of 20 blocks (the
// engine's own change, told by a display update at a turn of the instance's timer); its messages
// for 100 ms and on until that update reaches the host here; switched off, closed, unloaded.
Made makePlayAndClose(StartLine& start) {
  Made made;
  seen = ThreadSeen{};
  const HMODULE library = LoadLibraryA(windowsPath(RX_RHYVEX_DLL).c_str());
  auto entry = library ? reinterpret_cast<KzoPluginMainEntry>(
                             reinterpret_cast<void*>(GetProcAddress(library, "KzoPluginMain")))
                       : nullptr;
  start.pass();
  KzoEffectRecord* record = entry ? entry(rawHost) : nullptr;
  if (record) {
    made.opened = true;
    seen.own = record;
    auto dispatch = dispatcher(record);
    openAndSwitchOn(dispatch);
    volumeAndRender(record, 90);
    pumpTimersFor(100.0);
    const auto wait = Clock::now();
    while (seen.ownUpdates == 0 && msSince(wait) < kUpdateBoundMs) pumpTimersFor(10.0);
    made.updatedHere = seen.ownUpdates > 0;
    dispatch(kzo::op::Switch, 0);
    dispatch(kzo::op::Close);
  }
  made.otherUpdates = seen.otherUpdates;
  if (library) FreeLibrary(library);
  return made;
}

// Eight threads make, play and close instances at once, five rounds: every instance opens; each
// one's timer runs on its own thread, for it alone (a timer list of the process, found by ids
// the system gives each thread alike, ran one instance's turns on every thread and none of the
// others'); no access violation is raised anywhere (that list, torn by two threads, faulted);
// and the library is unmapped after.
TEST(ThreadEndsDll, InstancesMadeAndClosedOnEightThreadsAtOnceNeverMeet) {
  ASSERT_TRUE(useDefaultContent());
  constexpr int kThreads = 8, kRounds = 5;
  const FaultCount faults;
  int opened = 0, updatedHere = 0, otherUpdates = 0;
  for (int round = 0; round < kRounds; ++round) {
    StartLine start(kThreads);
    std::vector<Made> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { made[t] = makePlayAndClose(start); });
    for (std::thread& thread : threads) thread.join();
    for (const Made& m : made) {
      opened += m.opened;
      updatedHere += m.updatedHere;
      otherUpdates += m.otherUpdates;
    }
  }
  EXPECT_EQ(opened, kThreads * kRounds);
  EXPECT_EQ(updatedHere, kThreads * kRounds) << "instances whose timer did not run on their thread";
  EXPECT_EQ(otherUpdates, 0) << "display updates of instances made on other threads";
  EXPECT_EQ(faults.count(), 0) << "access violations while instances were made and closed";
  EXPECT_EQ(GetModuleHandleA(libraryName().c_str()), nullptr) << "the library stayed mapped";
}

// ---- a close handed over to a timer turn inside a host callback ----

// What the host's callback does when the maker's timer turn first tells it of a change: it has
// another thread switch off and close the instance, then works on for 150 ms itself, or waits
// there for that close to return.
enum class Callback { WorksOn, WaitsForTheClose };

// The host of these rounds: every callback it gets, with the instance's record and the times it
// entered and left, from the start of the test.
struct HostCallback {
  KzoEffectRecord* record;
  int32_t opcode;
  double entered, left;
};
struct WatchingHost {
  Clock::time_point start = Clock::now();
  std::mutex lock;
  std::vector<HostCallback> callbacks;
  Callback callback = Callback::WorksOn;
  DWORD maker = 0;
  std::atomic<KzoEffectRecord*> armed{nullptr};  // the instance whose next change closes it
  HANDLE closeNow = nullptr, closed = nullptr;    // events
  double at() const { return msSince(start); }
};
WatchingHost* watching = nullptr;

intptr_t KZO_CALL watchingHost(KzoEffectRecord* record, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                               float opt) {
  WatchingHost& w = *watching;
  const double entered = w.at();
  const bool change = opcode == kzo::host::Automate || opcode == kzo::host::UpdateDisplay;
  KzoEffectRecord* armed = record;
  if (change && GetCurrentThreadId() == w.maker && w.armed.compare_exchange_strong(armed, nullptr)) {
    SetEvent(w.closeNow);
    if (w.callback == Callback::WorksOn)
      Sleep(150);
    else
      WaitForSingleObject(w.closed, 5000);
  }
  const intptr_t answer = rawHost(record, opcode, index, value, ptr, opt);
  const std::lock_guard<std::mutex> held(w.lock);
  w.callbacks.push_back({record, opcode, entered, w.at()});
  return answer;
}

// The maker runs its messages; when its timer's turn tells the host of a change (a controller 7
// in the first block moved a value), the host's callback has another thread switch the instance
// off and close it, then works on for 150 ms, or waits for the close to return, twelve rounds
// each. The close returns within a bound; after it returns no call of the plug-in with the
// instance's record starts, and none that the host's callback does not hold is still in (a
// close handed over to the turn returned at once, and the turn then told the host of the
// change with the closed record).
TEST(ThreadEndsDll, ACloseHandedToATimerTurnInsideAHostCallbackEndsItsCallsToTheHost) {
  ASSERT_TRUE(useDefaultContent());
  const HMODULE library = LoadLibraryA(windowsPath(RX_RHYVEX_DLL).c_str());
  ASSERT_NE(library, nullptr);
  const auto entry =
      reinterpret_cast<KzoPluginMainEntry>(reinterpret_cast<void*>(GetProcAddress(library, "KzoPluginMain")));
  ASSERT_NE(entry, nullptr);
  constexpr int kRounds = 12;
  WatchingHost w;
  w.maker = GetCurrentThreadId();
  w.closeNow = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  w.closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  watching = &w;
  const FaultCount faults;
  for (const Callback callback : {Callback::WorksOn, Callback::WaitsForTheClose}) {
    w.callback = callback;
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(::testing::Message() << (callback == Callback::WorksOn ? "works on" : "waits for the close")
                                        << ", round " << round);
      ResetEvent(w.closed);
      seen = ThreadSeen{};
      KzoEffectRecord* record = entry(watchingHost);
      ASSERT_NE(record, nullptr);
      seen.own = record;
      auto dispatch = dispatcher(record);
      openAndSwitchOn(dispatch);
      std::atomic<double> closeStart{-1.0}, closeEnd{-1.0};
      std::thread closer([&] {
        if (WaitForSingleObject(w.closeNow, 10000) != WAIT_OBJECT_0) return;
        dispatch(kzo::op::Switch, 0);
        closeStart = w.at();
        dispatch(kzo::op::Close);
        closeEnd = w.at();
        SetEvent(w.closed);
      });
      volumeAndRender(record, static_cast<unsigned char>(60 + round));
      w.armed = record;
      const auto pumping = Clock::now();
      while (WaitForSingleObject(w.closed, 0) != WAIT_OBJECT_0 && msSince(pumping) < 10000.0) pumpTimersFor(5.0);
      pumpTimersFor(300.0);  // turns after the close, if any
      const bool told = w.armed.exchange(nullptr) == nullptr;
      if (!told) SetEvent(w.closeNow);  // no change told: the close all the same
      closer.join();
      EXPECT_TRUE(told) << "the timer's turn told the host of no change";
      ASSERT_GE(closeEnd.load(), 0.0) << "the close was not made";
      const double closeMs = closeEnd - closeStart;
      EXPECT_LT(closeMs, callback == Callback::WorksOn ? 500.0 : 1000.0) << "the close took " << closeMs << " ms";
      const std::lock_guard<std::mutex> held(w.lock);
      int startedAfter = 0, inAfter = 0;
      for (const HostCallback& c : w.callbacks) {
        if (c.record != record) continue;
        if (c.entered > closeEnd) ++startedAfter;
        if (c.left > closeEnd && !(callback == Callback::WaitsForTheClose && c.entered < closeStart)) ++inAfter;
      }
      EXPECT_EQ(startedAfter, 0) << "calls with the closed record started after the close returned";
      EXPECT_EQ(inAfter, 0) << "calls with the closed record were still in after the close returned";
      w.callbacks.clear();
    }
  }
  watching = nullptr;
  CloseHandle(w.closeNow);
  CloseHandle(w.closed);
  EXPECT_EQ(faults.count(), 0);
  FreeLibrary(library);
}

// ---- a close in a helper library's detach at exit ----

// The helper library closes its instance in its detach as the host ends: the process ends
// within a second of its main's end, without a fault.
TEST(ThreadEndsDll, ACloseInALibrarysDetachAtExitEndsTheProcessAtOnce) {
  ASSERT_TRUE(useDefaultContent());
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(::testing::Message() << "run " << run);
    const std::string out = std::string(RX_CONTENT_DIR) + "/../thread-ends-detach.txt";
    const ProgramRun result = runProgram(
        RX_DETACH_HOST_EXE, "\"" + windowsPath(RX_DETACH_CLOSER_DLL) + "\" \"" + windowsPath(RX_RHYVEX_DLL) + "\"", out);
    const unsigned long long ended = GetTickCount64();
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    unsigned long long ending = 0;
    const size_t at = result.output.find("ending at ");
    ASSERT_NE(at, std::string::npos) << result.output;
    ASSERT_EQ(std::sscanf(result.output.c_str() + at, "ending at %llu", &ending), 1);
    EXPECT_LT(ended - ending, 1000u) << "the end took " << ended - ending << " ms";
    EXPECT_EQ(result.output.find("err:seh"), std::string::npos) << result.output;
  }
}

// The host unloads the helper library three times in a row, the process running on; each time
// the helper closes its instance in its detach and gives the library back there: each unload
// returns within 100 ms (the close waited out a second for a thread whose end needed the loader
// lock the detach holds), without a fault, and the library is unmapped soon after (the plug-in's
// own thread gives its reference back as it ends).
TEST(ThreadEndsDll, ACloseInALibrarysDetachAtItsUnloadReturnsAtOnce) {
  ASSERT_TRUE(useDefaultContent());
  const FaultCount faults;
  using Open = bool (*)(const char*);
  for (int unload = 0; unload < 3; ++unload) {
    SCOPED_TRACE(::testing::Message() << "unload " << unload);
    const HMODULE closer = LoadLibraryA(windowsPath(RX_DETACH_CLOSER_DLL).c_str());
    ASSERT_NE(closer, nullptr);
    const auto open = reinterpret_cast<Open>(reinterpret_cast<void*>(GetProcAddress(closer, "openRhyvex")));
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open(windowsPath(RX_RHYVEX_DLL).c_str()));
    pumpTimersFor(200.0);  // its timer and its own thread run
    const auto unloading = Clock::now();
    FreeLibrary(closer);
    const double unloadMs = msSince(unloading);
    EXPECT_LT(unloadMs, 100.0) << "the unload took " << unloadMs << " ms";
    const auto gone = Clock::now();
    while (GetModuleHandleA(libraryName().c_str()) && msSince(gone) < 2000.0) pumpTimersFor(5.0);
    EXPECT_EQ(GetModuleHandleA(libraryName().c_str()), nullptr) << "the library stayed mapped";
  }
  EXPECT_EQ(faults.count(), 0) << "access violations after the unloads";
}

// ---- a close on another thread with the editor open ----

// What the maker (the thread with the editor) does while another thread closes.
enum class Maker { Waits, RunsMessages, IsInsideTheEditor };
const char* name(Maker m) {
  switch (m) {
    case Maker::Waits: return "the maker waits";
    case Maker::RunsMessages: return "the maker runs its messages";
    case Maker::IsInsideTheEditor: return "the maker is inside the editor's window";
  }
  return "";
}

struct Leftovers {
  int frames = 0;    // children of the host's window of the frame class
  int timers = 0;    // message-only windows of the timer classes
  int tooltips = 0;  // tooltip windows of the maker's thread
};

BOOL CALLBACK countFrame(HWND window, LPARAM param) {
  auto* found = reinterpret_cast<std::pair<std::string, int>*>(param);
  char name[64] = {};
  GetClassNameA(window, name, sizeof(name));
  if (found->first == name) ++found->second;
  return TRUE;
}

BOOL CALLBACK countTooltip(HWND window, LPARAM param) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof(name));
  if (std::string(name) == TOOLTIPS_CLASSA) ++*reinterpret_cast<int*>(param);
  return TRUE;
}

Leftovers leftovers(HWND hostWindow, const void* module) {
  Leftovers left;
  char frameClass[64], timerClass[64], guiTimerClass[64];
  std::snprintf(frameClass, sizeof(frameClass), "Plugin%p", module);
  std::snprintf(timerClass, sizeof(timerClass), "RhyvexTimer%p", module);
  std::snprintf(guiTimerClass, sizeof(guiTimerClass), "KgTimer%p", module);
  std::pair<std::string, int> frames{frameClass, 0};
  if (hostWindow) EnumChildWindows(hostWindow, countFrame, reinterpret_cast<LPARAM>(&frames));
  left.frames = frames.second;
  for (const char* timer : {timerClass, guiTimerClass})
    for (HWND w = FindWindowExA(HWND_MESSAGE, nullptr, timer, nullptr); w;
         w = FindWindowExA(HWND_MESSAGE, w, timer, nullptr))
      ++left.timers;
  EnumThreadWindows(GetCurrentThreadId(), countTooltip, reinterpret_cast<LPARAM>(&left.tooltips));
  return left;
}

class Instance : public KzoInstanceRig {
 public:
  Instance() : KzoInstanceRig(44100, 512, 8192) {}
};

// The maker opens the instance and its editor in its window, the mouse resting on the panel;
// another thread switches it off, closes it and unloads the library while the maker waits for
// it, runs its messages, or is inside the editor's window (a drag's edit, in the host's edit
// handler, which waits for the close). The close returns within a second; once the maker has
// run its messages for a while the library is unmapped, no window of the plug-in is left, and
// no timer or message of it reached the unloaded library (no access violation).
TEST(ThreadEndsDll, ACloseOnAnotherThreadWithTheEditorOpenReturnsAndLeavesNothing) {
  platform::deleteRegistryKey(kRhyvexSettingsKey);
  ASSERT_TRUE(useDefaultContent());
  for (const Maker maker : {Maker::Waits, Maker::RunsMessages, Maker::IsInsideTheEditor}) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(::testing::Message() << name(maker) << ", round " << round);
      Instance plugin;
      ASSERT_TRUE(plugin.begin());
      KzoHost& h = plugin.host();
      for (int b = 0; b < 4; ++b) plugin.block();
      int32_t width = 0, height = 0;
      ASSERT_TRUE(h.openEditor(width, height));
      h.idleEditor(200);
      const auto child = static_cast<HWND>(h.editorChild());
      ASSERT_NE(child, nullptr);
      const HWND hostWindow = GetParent(child);
      const HMODULE module = GetModuleHandleA(libraryName().c_str());
      ASSERT_NE(module, nullptr);
      ASSERT_EQ(leftovers(hostWindow, module).frames, 1);
      // The mouse rests on the panel: the tooltip's timer runs.
      SendMessageA(child, WM_MOUSEMOVE, 0, MAKELPARAM(width / 2, height / 2));
      const FaultCount faults;

      const HANDLE closing = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      const HANDLE closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      std::atomic<double> closeMs{-1.0};
      std::thread closer([&] {
        WaitForSingleObject(closing, INFINITE);
        h.dispatch(kzo::op::Switch, 0, 0);
        const auto start = Clock::now();
        h.close();
        closeMs = msSince(start);
        h.unloadWithoutClose();
        SetEvent(closed);
      });
      bool returned = false;
      if (maker == Maker::IsInsideTheEditor) {
        // The first edit of a drag, told inside the editor's window: the close is made and
        // waited for there.
        std::atomic<bool> once{false};
        h.setEditHook([&](int32_t opcode, int32_t, float) {
          if (opcode != kzo::host::Automate || once.exchange(true)) return;
          SetEvent(closing);
          returned = WaitForSingleObject(closed, 5000) == WAIT_OBJECT_0;
        });
        h.dragEditor(width / 2, height / 2, 0, -40);
        h.setEditHook({});
        if (!once) {
          SetEvent(closing);  // no edit: the close is made all the same, with the maker waiting
          returned = WaitForSingleObject(closed, 5000) == WAIT_OBJECT_0;
        }
      } else if (maker == Maker::Waits) {
        SetEvent(closing);
        returned = WaitForSingleObject(closed, 5000) == WAIT_OBJECT_0;
      } else {
        SetEvent(closing);
        const auto start = Clock::now();
        while (!returned && msSince(start) < 5000.0) {
          InvalidateRect(child, nullptr, FALSE);  // the maker paints the panel meanwhile
          pumpFor(2.0);
          returned = WaitForSingleObject(closed, 0) == WAIT_OBJECT_0;
        }
      }
      EXPECT_TRUE(returned) << "the close did not return within 5 s";
      // A close that waits for the maker's messages ends once they run.
      for (const auto start = Clock::now(); WaitForSingleObject(closed, 0) != WAIT_OBJECT_0 && msSince(start) < 20000.0;)
        pumpFor(10.0);
      closer.join();
      CloseHandle(closing);
      CloseHandle(closed);
      EXPECT_GE(closeMs.load(), 0.0);
      EXPECT_LT(closeMs.load(), 1000.0);
      // Two timer periods and more with the library gone: nothing of it runs.
      bool unmapped = false;
      for (const auto start = Clock::now(); !unmapped && msSince(start) < 2000.0;) {
        pumpFor(20.0);
        unmapped = GetModuleHandleA(libraryName().c_str()) == nullptr;
      }
      EXPECT_TRUE(unmapped) << "the library stayed mapped";
      pumpFor(300.0);
      const Leftovers left = leftovers(hostWindow, module);
      EXPECT_EQ(left.frames, 0) << "the editor's window was left in the host's window";
      EXPECT_EQ(left.timers, 0) << "a timer window of the plug-in was left";
      EXPECT_EQ(left.tooltips, 0) << "a tooltip window of the plug-in was left";
      EXPECT_EQ(faults.count(), 0) << "a timer or a window message reached the unloaded library";
      h.destroyEditorWindow();
    }
  }
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

// ---- a close on another thread and each thread's OLE ----

// How a thread came to OLE before the plug-in did.
enum class Ole { None, OleInitialize, Apartment, Multithreaded };
const char* name(Ole o) {
  switch (o) {
    case Ole::None: return "no OLE";
    case Ole::OleInitialize: return "OleInitialize";
    case Ole::Apartment: return "CoInitializeEx STA";
    case Ole::Multithreaded: return "CoInitializeEx MTA";
  }
  return "";
}

bool initializeOle(Ole how) {
  if (how == Ole::OleInitialize) return OleInitialize(nullptr) == S_OK;
  if (how == Ole::Apartment) return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == S_OK;
  if (how == Ole::Multithreaded) return CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_OK;
  return true;
}

void uninitializeOle(Ole how) {
  if (how == Ole::OleInitialize) OleUninitialize();
  if (how == Ole::Apartment || how == Ole::Multithreaded) CoUninitialize();
}

// What CoInitializeEx (a single-threaded apartment) answers the calling thread now, balanced:
// S_FALSE, its apartment is there; S_OK, none was; RPC_E_CHANGED_MODE, it is in the process's
// multithreaded one.
HRESULT apartmentAnswer() {
  const HRESULT answer = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(answer)) CoUninitialize();
  return answer;
}

HRESULT expectedAnswer(Ole how) {
  if (how == Ole::Multithreaded) return RPC_E_CHANGED_MODE;
  return how == Ole::None ? S_OK : S_FALSE;
}

struct OleCase {
  Ole maker;
  Ole closer;
  bool editorOpen;
  bool closeOnMaker;  // the maker closes; else a thread of its own that made nothing
  bool windowGoneFirst = false;  // the host destroys the editor's window before the close
};

// What the threads' OLE answered.
struct OleSeen {
  HRESULT closerAfterClose = E_FAIL;
  HRESULT closerAfterFree = E_FAIL;
  HRESULT makerAfterFree = E_FAIL;
  bool unmapped = false;
  bool closed = false;
  bool dropRegistered = false;  // the editor's window, open, takes drops
};

// A maker thread (OLE as the case has it) opens an instance and, in the case, its editor in its
// window; the case's closer switches it off, closes it and unloads the library, while the maker
// runs its messages; then the maker runs them until the library is unmapped.
OleSeen closeAndSeeOle(const OleCase& c) {
  OleSeen seen;
  std::thread maker([&] {
    if (!initializeOle(c.maker)) {
      ADD_FAILURE() << "the maker's own " << name(c.maker) << " failed";
      return;
    }
    {
      Instance plugin;
      if (!plugin.begin()) return;
      KzoHost& h = plugin.host();
      int32_t width = 0, height = 0;
      if (c.editorOpen) {
        EXPECT_TRUE(h.openEditor(width, height));
        h.idleEditor(100);
        seen.dropRegistered = GetPropA(static_cast<HWND>(h.editorChild()), "OleDropTargetInterface") != nullptr;
        if (c.windowGoneFirst) DestroyWindow(GetParent(static_cast<HWND>(h.editorChild())));
      }
      auto close = [&] {
        h.dispatch(kzo::op::Switch, 0, 0);
        h.close();
        seen.closerAfterClose = apartmentAnswer();
        h.unloadWithoutClose();
        seen.closerAfterFree = apartmentAnswer();
      };
      if (c.closeOnMaker) {
        close();
        seen.closed = true;
      } else {
        std::atomic<bool> closed{false};
        std::thread closer([&] {
          if (!initializeOle(c.closer)) {
            ADD_FAILURE() << "the closer's own " << name(c.closer) << " failed";
          } else {
            close();
            uninitializeOle(c.closer);
          }
          closed = true;
        });
        for (const auto start = Clock::now(); !closed && msSince(start) < 20000.0;) pumpFor(5.0);
        closer.join();
        seen.closed = closed;
      }
      for (const auto start = Clock::now(); !seen.unmapped && msSince(start) < 5000.0;) {
        pumpFor(20.0);
        seen.unmapped = GetModuleHandleA(libraryName().c_str()) == nullptr;
      }
      h.destroyEditorWindow();
    }
    seen.makerAfterFree = apartmentAnswer();
    uninitializeOle(c.maker);
  });
  maker.join();
  return seen;
}

// A thread that initialised OLE itself (a user-interface thread closing instances a loader made)
// still has it after the close, with the editor open and without, whichever way it came to OLE;
// the maker is left as it was: initialised when it had OLE itself, and with nothing of the
// plug-in's once the library is gone when it had none (the plug-in's initialisation of it is
// undone there, once, at its messages, also when the host destroyed the editor's window first);
// the same when the maker closes itself. A thread in the multithreaded apartment, where the
// plug-in's own initialisation fails, keeps its apartment.
TEST(ThreadEndsDll, ACloseOnAnotherThreadLeavesEachThreadsOleAsItWas) {
  platform::deleteRegistryKey(kRhyvexSettingsKey);
  ASSERT_TRUE(useDefaultContent());
  const OleCase cases[] = {
      {Ole::None, Ole::OleInitialize, true, false},    {Ole::None, Ole::OleInitialize, false, false},
      {Ole::None, Ole::Apartment, true, false},        {Ole::None, Ole::Apartment, false, false},
      {Ole::OleInitialize, Ole::Apartment, true, false}, {Ole::Apartment, Ole::OleInitialize, false, false},
      {Ole::OleInitialize, Ole::None, true, false},    {Ole::None, Ole::None, true, false},
      {Ole::None, Ole::None, true, true},              {Ole::OleInitialize, Ole::None, true, true},
      {Ole::Apartment, Ole::None, false, true},
      {Ole::OleInitialize, Ole::OleInitialize, true, false, true}, {Ole::OleInitialize, Ole::None, true, true, true},
      // The plug-in's initialisation fails on a thread of the multithreaded apartment: nothing
      // of it is undone there.
      {Ole::Multithreaded, Ole::Apartment, true, false}, {Ole::None, Ole::Multithreaded, true, false},
  };
  for (const OleCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "maker: " << name(c.maker) << ", "
                                      << (c.closeOnMaker ? std::string("closing itself")
                                                         : std::string("closer: ") + name(c.closer))
                                      << (c.editorOpen ? ", editor open" : ", no editor")
                                      << (c.windowGoneFirst ? ", its window destroyed first" : ""));
    const FaultCount faults;
    const OleSeen seen = closeAndSeeOle(c);
    ASSERT_TRUE(seen.closed) << "the close did not return";
    if (c.editorOpen) {
      EXPECT_EQ(seen.dropRegistered, c.maker != Ole::Multithreaded) << "the editor's drop registration";
    }
    const Ole closer = c.closeOnMaker ? c.maker : c.closer;
    EXPECT_EQ(seen.closerAfterClose, expectedAnswer(closer)) << "the closing thread's OLE right after the close";
    EXPECT_EQ(seen.closerAfterFree, expectedAnswer(closer)) << "the closing thread's OLE after the library's free";
    EXPECT_TRUE(seen.unmapped) << "the library stayed mapped";
    EXPECT_EQ(seen.makerAfterFree, expectedAnswer(c.maker)) << "the maker's OLE once the library is gone";
    EXPECT_EQ(faults.count(), 0);
  }
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

// ---- editors on several threads ----

// Two host threads make instances one after another, six each, starting together: each opens
// its editor (the host window on its thread), paints it a few times, drags a knob, closes it and
// the instance, so that one thread's editor is built while the other's goes. Every editor opens
// and nothing faults (one bitmap cache for the process, filled by both at once and dropped by
// either as its editor went, and the toolkit's counts shared by both, broke).
TEST(ThreadEndsDll, EditorsOpenedOnTwoThreadsAtOnceNeverMeet) {
  ASSERT_TRUE(useDefaultContent());
  constexpr int kThreads = 2, kInstances = 6, kPaints = 10;
  const FaultCount faults;
  StartLine start(kThreads);
  int opened[kThreads] = {};
  std::thread threads[kThreads];
  for (int t = 0; t < kThreads; ++t)
    threads[t] = std::thread([&, t] {
      start.pass();
      for (int k = 0; k < kInstances; ++k) {
        Instance plugin;
        if (!plugin.begin()) continue;
        KzoHost& h = plugin.host();
        int32_t width = 0, height = 0;
        if (!h.openEditor(width, height)) continue;
        ++opened[t];
        h.idleEditor(20);
        constexpr UINT kAll = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW;
        if (const auto child = static_cast<HWND>(h.editorChild()))
          for (int p = 0; p < kPaints; ++p) RedrawWindow(child, nullptr, nullptr, kAll);
        h.dragEditor(width / 2, height / 2, 0, -20);
        h.closeEditor();
        h.destroyEditorWindow();
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(opened[t], kInstances) << "thread " << t;
  EXPECT_EQ(faults.count(), 0) << "access violations while editors were open on two threads";
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

// What two threads' editors paint at once is what one editor alone paints. The default panel's
// page tabs: five of 104 x 30 from (340, 18), 110 apart.
constexpr int kTabX = 340, kTabY = 18, kTabW = 104, kTabH = 30, kTabStep = 110;
// The rows of the editor each host window shows: two such windows fit one above the other on
// the screen, and what is read of one is covered by nothing.
constexpr int kShownRows = 440;

// An editor of a fresh instance, open on `page` in the host's window at the `slot`th place
// from the top of the screen, kShownRows high.
class PageEditor {
 public:
  // Opens the instance and its editor, shows the page (a click on its tab) and closes the
  // editor again: reopen opens it on that page.
  bool prepare(int page, int slot) {
    if (!plugin_.begin()) return false;
    KzoHost& h = plugin_.host();
    if (!h.openEditor(width_, height_) || width_ <= 0 || height_ < kShownRows) return false;
    const HWND window = GetParent(static_cast<HWND>(h.editorChild()));
    RECT outer{0, 0, width_, kShownRows};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(window, GWL_EXSTYLE)));
    const int outerHeight = outer.bottom - outer.top;
    SetWindowPos(window, nullptr, 0, slot * (outerHeight + 8), outer.right - outer.left, outerHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (page != 0) h.clickEditor(kTabX + page * kTabStep + kTabW / 2, kTabY + kTabH / 2, false);
    h.idleEditor(40);
    h.closeEditor();
    return true;
  }
  bool reopen() {
    int32_t width = 0, height = 0;
    return plugin_.host().openEditor(width, height);
  }
  // The shown rows as the editor paints them now, all of it drawn again; empty when they
  // cannot be read.
  std::vector<unsigned char> paint() {
    std::vector<unsigned char> rgba;
    const auto child = static_cast<HWND>(plugin_.host().editorChild());
    if (!child) return rgba;
    RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const HDC dc = GetDC(child);
    if (!readDcPixels(dc, 0, 0, width_, kShownRows, rgba)) rgba.clear();
    ReleaseDC(child, dc);
    return rgba;
  }
  int width() const { return width_; }
  void close() {
    plugin_.host().destroyEditorWindow();
    plugin_.close();
  }

 private:
  Instance plugin_;
  int32_t width_ = 0, height_ = 0;
};

// Where two paints part, for a failure message.
std::string pixelDifference(const std::vector<unsigned char>& painted,
                            const std::vector<unsigned char>& alone, int width) {
  if (painted.size() != alone.size()) return "nothing read";
  size_t differing = 0, first = painted.size();
  for (size_t i = 0; i < painted.size(); i += 4)
    if (std::memcmp(&painted[i], &alone[i], 3) != 0) {
      ++differing;
      first = std::min(first, i / 4);
    }
  char text[96];
  std::snprintf(text, sizeof(text), "%zu pixels differ, the first at %zu,%zu", differing,
                first % size_t(width), first / size_t(width));
  return text;
}

// The bitmaps alive in the process (a handle whose upper word is 0 names the slot of its lower
// word).
int liveBitmaps() {
  int count = 0;
  for (uintptr_t slot = 1; slot <= 0xFFFF; ++slot)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(slot)) == OBJ_BITMAP) ++count;
  return count;
}

// Two host threads open editors of fresh instances at the same moment (each editor loads its
// pictures then), on the same page and on different pages, and paint them again and again
// together, every paint drawn whole: each paint of each thread is, pixel for pixel, what an
// editor of that page painted alone, and once the editors are gone no bitmap of theirs is
// left. (With one bitmap cache for the process the two threads drew the same bitmaps, and a
// bitmap is selected into one device context at a time: the other thread's draw of it drew
// nothing. Both filled one map at once, and a picture both loaded was kept only once.)
TEST(ThreadEndsDll, EditorsOnTwoThreadsAtOncePaintWhatOneEditorAlonePaints) {
  platform::deleteRegistryKey(kRhyvexSettingsKey);
  ASSERT_TRUE(useDefaultContent());
  constexpr int kThreads = 2, kPaints = 40;
  const int pagePairs[][kThreads] = {{0, 0}, {1, 2}, {3, 3}, {4, 0}, {2, 1}};
  // Nothing of the screen's pointer over the editors (its hover would show).
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);

  std::vector<std::vector<unsigned char>> alone(5);
  for (int page = 0; page < 5; ++page) {
    PageEditor editor;
    ASSERT_TRUE(editor.prepare(page, 0)) << "page " << page;
    ASSERT_TRUE(editor.reopen()) << "page " << page;
    alone[page] = editor.paint();
    ASSERT_FALSE(alone[page].empty()) << "page " << page;
    // What is compared holds still: painted again, it is the same.
    for (int p = 0; p < 3; ++p) ASSERT_EQ(editor.paint(), alone[page]) << "page " << page << " painted again";
    editor.close();
    for (int other = 0; other < page; ++other)
      ASSERT_NE(alone[other], alone[page]) << "pages " << other << ", " << page;
  }

  const int bitmapsAlone = liveBitmaps();
  const FaultCount faults;
  for (const auto& pages : pagePairs) {
    SCOPED_TRACE(::testing::Message() << "pages " << pages[0] << " and " << pages[1]);
    StartLine opening(kThreads), painting(kThreads);
    int wrong[kThreads] = {}, painted[kThreads] = {};
    std::string firstWrong[kThreads];
    std::thread threads[kThreads];
    for (int t = 0; t < kThreads; ++t)
      threads[t] = std::thread([&, t] {
        PageEditor editor;
        const bool prepared = editor.prepare(pages[t], t);
        opening.pass();
        const bool open = prepared && editor.reopen();
        painting.pass();
        for (int p = 0; open && p < kPaints; ++p) {
          const std::vector<unsigned char> now = editor.paint();
          ++painted[t];
          if (now == alone[pages[t]]) continue;
          if (wrong[t]++ == 0)
            firstWrong[t] =
                "paint " + std::to_string(p) + ": " + pixelDifference(now, alone[pages[t]], editor.width());
        }
        editor.close();
      });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(painted[t], kPaints) << "thread " << t << " did not open its editor";
      EXPECT_EQ(wrong[t], 0) << "thread " << t << " painted " << wrong[t] << " of " << kPaints
                             << " times what its page alone does not (" << firstWrong[t] << ")";
    }
  }
  EXPECT_EQ(faults.count(), 0) << "access violations while editors painted on two threads";
  // Each picture was loaded once for each thread's editor and went with it.
  EXPECT_EQ(liveBitmaps(), bitmapsAlone) << "bitmaps left behind by the editors";
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

}  // namespace thread_ends_dll_test
