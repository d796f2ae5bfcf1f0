// A load and free of the library leaves the process as it found it, through the real library
// as a scanner or a host that loads it for each project does: load, open, render, close, free
// and run the messages, over and over, with its editor and without, and closed and freed on
// another thread with the editor open. The heaps' blocks, private bytes, GDI objects, windows
// and the library's window classes come back after each cycle, and no handle is left beyond the
// few that what the library uses keeps of each load.
#include "plugin/KzoContract.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace load_cycles_dll_test {

// What the process holds now.
struct Held {
  double privateKb = 0.0;
  double heapKb = 0.0;  // blocks in use in all of the process's heaps
  DWORD handles = 0;
  int gdiObjects = 0;
  int windows = 0;
};

// The process's open handles: the system's count where it answers, else (Wine answers 0) each
// handle value of the table asked whether it is open.
DWORD handleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
  for (uintptr_t value = 4; value < 4 * 32768; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

// The bytes of the blocks in use in every heap of the process (the C runtime's among them):
// exact, where private bytes move by whole pages as the heaps grow and part.
double heapBytesInUse() {
  HANDLE heaps[256];
  const DWORD count = std::min<DWORD>(GetProcessHeaps(256, heaps), 256);
  double bytes = 0.0;
  for (DWORD i = 0; i < count; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += static_cast<double>(entry.cbData);
    HeapUnlock(heaps[i]);
  }
  return bytes;
}

Held held() {
  Held h;
  h.heapKb = heapBytesInUse() / 1024.0;
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  // Wine answers no private usage; its page-file usage is the same (the private pages in use).
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof(counters)))
    h.privateKb =
        static_cast<double>(counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage) / 1024.0;
  h.handles = handleCount();
  h.gdiObjects = countGdiObjects();
  h.windows = countProcessWindows();
  return h;
}

// The window classes the library registers, named by the address it was mapped at.
std::vector<std::string> classNames(const void* module) {
  std::vector<std::string> names;
  for (const char* prefix : {"RhyvexTimer", "KgTimer", "Plugin", "DxIdle"}) {
    char name[64];
    std::snprintf(name, sizeof(name), "%s%p", prefix, module);
    names.push_back(name);
  }
  return names;
}

// What one cycle left that it should not have.
struct Cycle {
  bool opened = false;
  bool unmapped = false;
  std::vector<std::string> classesLeft;
};

// Closes the instance and frees the library on a thread of its own, while this one runs its
// messages: the plug-in's windows of this thread are handed to its keeper, whose thread gives
// the library back (and so runs its detach) once they are gone. Then the host's window goes
// on its thread.
void closeAndFreeOnAnotherThread(KzoHost& host) {
  const HWND frame = GetParent(static_cast<HWND>(host.editorChild()));
  const HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* h) -> DWORD {
        static_cast<KzoHost*>(h)->unload();
        return 0;
      },
      &host, 0, nullptr);
  if (!thread) return;
  while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) pumpFor(2.0);
  CloseHandle(thread);
  if (frame) DestroyWindow(frame);
}

// One cycle: the library loaded, an instance opened and switched on, 16 blocks rendered (with
// `editor`, its editor opened and idled, and closed unless `closeElsewhere`), switched off,
// closed, the library freed (with `closeElsewhere`, on another thread, the editor open), the
// thread's messages run for 20 ms and on until the library is unmapped (2 s at most).
Cycle loadUseAndFree(bool editor, bool closeElsewhere) {
  Cycle cycle;
  const void* module = nullptr;
  {
    std::ostringstream log;
    KzoHost host(log);
    if (!openInstance(host, RX_RHYVEX_DLL, 44100, 512)) return cycle;
    module = GetModuleHandleA(fileNameOf(RX_RHYVEX_DLL).c_str());
    host.dispatch(kzo::op::Switch, 0, 1);
    std::vector<ChannelStats> stats;
    host.process(16 * 512, stats);
    cycle.opened = true;
    if (editor) {
      int32_t width = 0, height = 0;
      cycle.opened = host.openEditor(width, height);
      host.idleEditor(40);
      if (!closeElsewhere) host.closeEditor();
    }
    host.dispatch(kzo::op::Switch, 0, 0);
    if (closeElsewhere)
      closeAndFreeOnAnotherThread(host);
    else
      host.unload();
  }
  pumpFor(20.0);
  for (const auto start = Clock::now(); !cycle.unmapped && msSince(start) < 2000.0;) {
    cycle.unmapped = GetModuleHandleA(fileNameOf(RX_RHYVEX_DLL).c_str()) == nullptr;
    if (!cycle.unmapped) pumpFor(5.0);
  }
  const HINSTANCE instance = static_cast<HINSTANCE>(const_cast<void*>(module));
  for (const std::string& name : classNames(module)) {
    WNDCLASSEXA info{};
    info.cbSize = sizeof(info);
    if (GetClassInfoExA(instance, name.c_str(), &info)) cycle.classesLeft.push_back(name);
  }
  return cycle;
}

struct Case {
  const char* name;
  bool editor;
  int warmUp;       // cycles before the measure
  int cycles;       // cycles measured
  bool pagesBound;  // private bytes asserted too (over enough cycles for their steps)
  bool closeElsewhere;
};

constexpr int kWindow = 10;  // cycles between two looks at what the process holds

// The median of what grew between two looks, per cycle. A leak grows in every window; the
// system's one-time steps (its heaps taking a region of some MB once the room they have is cut
// up, a pool thread of its own started) in one of them.
template <class Of>
double medianPerCycle(const std::vector<Held>& looks, Of of) {
  std::vector<double> grown;
  for (size_t i = 1; i < looks.size(); ++i) grown.push_back(of(looks[i]) - of(looks[i - 1]));
  if (grown.empty()) return 0.0;
  std::sort(grown.begin(), grown.end());
  return grown[grown.size() / 2] / kWindow;
}

// After a warm-up (the system's own caches, the heaps' first growth), the cycles leave on
// average less than 4 KB a cycle in the heaps and, without the editor over 80 cycles and closed
// on another thread over 50, less than 48 KB a cycle of private bytes in the median window of
// 10 cycles (they move by whole pages as the heaps grow and part, and once in a while by a step
// of some MB): every load left the C++ runtime's 73 KB room for exceptions and more behind, 80
// to 130 KB a cycle; the keeper's thread, leaving through FreeLibraryAndExitThread, left what
// its last look held (the windows gone, their class names), a few blocks that kept the free
// pages around them in the C runtime's heap the load had grown, 200 to 400 KB a cycle. The
// handles grow by 3 a cycle in the median window and by 3 a cycle and 10 over all at most: what
// a load leaves outside the plug-in's own code (Wine's print spooler keeps a mutex of each load
// of it; the thread runtime linked into the library keeps two of its record of the loading
// thread); the keeper's thread, which a close on another thread starts, left 2 more (its event
// among them). GDI objects and windows come back; every cycle opens, ends with the library
// unmapped (its detach run on the keeper's thread where that one gave it back) and leaves none
// of its window classes.
TEST(LoadCyclesDll, ALoadAndFreeLeavesTheProcessAsItFoundIt) {
  platform::deleteRegistryKey(kRhyvexSettingsKey);
  ASSERT_TRUE(useDefaultContent());
  constexpr double kHeapKbPerCycle = 4.0, kPrivateKbPerCycle = 48.0, kHandlesPerCycle = 3.0;
  const Case cases[] = {
      {"without the editor", false, 20, 80, true, false},
      {"with the editor", true, 10, 30, false, false},
      {"with the editor, closed on another thread", true, 10, 50, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int opened = 0, unmapped = 0;
    std::vector<std::string> classesLeft;
    std::vector<Held> looks;
    for (int n = 0; n < c.warmUp + c.cycles; ++n) {
      if (n >= c.warmUp && (n - c.warmUp) % kWindow == 0) looks.push_back(held());
      const Cycle cycle = loadUseAndFree(c.editor, c.closeElsewhere);
      opened += cycle.opened;
      unmapped += cycle.unmapped;
      if (classesLeft.empty()) classesLeft = cycle.classesLeft;
    }
    looks.push_back(held());
    const Held& before = looks.front();
    const Held& after = looks.back();
    EXPECT_EQ(opened, c.warmUp + c.cycles);
    EXPECT_EQ(unmapped, c.warmUp + c.cycles) << "cycles that left the library mapped";
    EXPECT_TRUE(classesLeft.empty()) << "a window class left registered: " << classesLeft.front();
    EXPECT_LT((after.heapKb - before.heapKb) / c.cycles, kHeapKbPerCycle)
        << "heap blocks in use " << before.heapKb << " KB after the warm-up, " << after.heapKb << " KB after "
        << c.cycles << " cycles more";
    if (c.pagesBound) {
      EXPECT_LT(medianPerCycle(looks, [](const Held& h) { return h.privateKb; }), kPrivateKbPerCycle)
          << "private bytes " << before.privateKb << " KB after the warm-up, " << after.privateKb
          << " KB after " << c.cycles << " cycles more";
    }
    EXPECT_LE(static_cast<double>(after.handles) - before.handles, kHandlesPerCycle * c.cycles + 10)
        << "handles " << before.handles << " after the warm-up, " << after.handles << " after " << c.cycles
        << " cycles more";
    EXPECT_LE(medianPerCycle(looks, [](const Held& h) { return static_cast<double>(h.handles); }),
              kHandlesPerCycle + 0.25)
        << "handles " << before.handles << " after the warm-up, " << after.handles << " after " << c.cycles
        << " cycles more";
    EXPECT_LE(after.gdiObjects, before.gdiObjects) << "GDI objects left by the cycles";
    EXPECT_LE(after.windows, before.windows) << "windows left by the cycles";
  }
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

}  // namespace load_cycles_dll_test
