// Timing figures of the real library on a content folder: the cold open (load, open,
// switch on and the first block, kits loaded), and program changes as the host makes them
// (the call applies the change and loads its kits: the longer of it and any message
// dispatched after it, the timer's display update and the idle call that gives back unused
// pages, is the change's work), among programs that play the same kits and over all
// programs, and the memory the process holds after the open, at its peak and back on
// program 0; then the host calls an audio thread makes between its blocks (a program change,
// writes of a value and of an icon, a program save), each timed alone, while the thread that
// made the instance runs its loop.
// Under Wine: content_dll_timing CONTENT-FOLDER [PLUGIN.dll [--open-only]]
#include "tools/kzohost/KzoHost.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Pumps the thread's messages for ms; answers the longest single dispatch in ms.
double pumpLongest(DWORD ms) {
  double longest = 0.0;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      const auto begin = Clock::now();
      DispatchMessageA(&msg);
      longest = std::max(longest, milliseconds(begin));
    }
    Sleep(2);
  }
  return longest;
}

// The host's program change: the longer of its call and any message dispatched in the
// pumpMs after it.
double changeProgram(KzoHost& host, int program, DWORD pumpMs = 150) {
  const Clock::time_point start = Clock::now();
  host.dispatch(kzo::op::SetProgram, 0, program);
  const double call = milliseconds(start);
  return std::max(call, pumpLongest(pumpMs));
}

// Processor time of every thread of the process so far, user and kernel, in ms.
double processCpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
  auto ms = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
  };
  return ms(kernel) + ms(user);
}

// The process's memory now: working set and private bytes, in megabytes; and the peak
// working set so far.
struct Memory {
  double working = 0, privateBytes = 0, peakWorking = 0;
};
Memory memoryNow() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  Memory m;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters)) {
    m.working = static_cast<double>(counters.WorkingSetSize) / 1048576.0;
    m.privateBytes = static_cast<double>(counters.PrivateUsage) / 1048576.0;
    m.peakWorking = static_cast<double>(counters.PeakWorkingSetSize) / 1048576.0;
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: content_dll_timing CONTENT-FOLDER [PLUGIN.dll [--open-only]]\n", stderr);
    return 2;
  }
  if (!storeInstallDir(argv[1])) return 1;
  std::ostringstream log;
  KzoHost host(log);
  std::string error;
  const char* dll = argc > 2 ? argv[2] : "Rhyvex3.dll";
  // The library is loaded first on its own, so that the open is timed from a loaded DLL;
  // the host's load below then only takes another reference and calls the entry.
  const auto libraryStart = Clock::now();
  HMODULE preloaded = LoadLibraryA(dll);
  const double libraryMs = milliseconds(libraryStart);
  if (!preloaded) {
    std::fprintf(stderr, "content_dll_timing: cannot load %s\n", dll);
    return 1;
  }
  const Memory before = memoryNow();
  const auto openStart = Clock::now();
  const double cpuStart = processCpuMs();
  if (host.load(dll, error) != KzoHost::LoadResult::Loaded) {
    std::fprintf(stderr, "content_dll_timing: %s\n", error.c_str());
    return 1;
  }
  const double entryMs = milliseconds(openStart);
  host.dispatch(kzo::op::Open);
  host.setSampleRate(44100.0f);
  host.setBlockSize(512);
  host.dispatch(kzo::op::Switch, 0, 1);
  std::vector<ChannelStats> stats;
  host.process(512, stats);
  const double openMs = milliseconds(openStart);
  const double openCpuMs = processCpuMs() - cpuStart;
  const KzoEffectRecord* r = host.record();
  if (!r || r->parameterCount <= 0) {
    std::fputs("content_dll_timing: the content did not open (no parameters)\n", stderr);
    return 1;
  }
  std::printf("open (cold, from the loaded library to the first block): %.1f ms (the entry call %.1f ms), "
              "%.1f ms of processor time on all threads, %d parameters, %d programs; loading the library "
              "took %.1f ms before\n",
              openMs, entryMs, openCpuMs, r->parameterCount, r->programCount, libraryMs);
  if (argc > 3 && std::string(argv[3]) == "--open-only") {
    host.unload();
    FreeLibrary(preloaded);
    return 0;
  }
  pumpLongest(300);
  const Memory load = memoryNow();
  double peakPrivate = load.privateBytes;

  // Each program twice: the worse of the two rounds is the figure.
  std::vector<double> worst(static_cast<size_t>(std::max(0, r->programCount)), 0.0);
  for (int round = 0; round < 2; ++round)
    for (int p = 0; p < r->programCount; ++p) {
      const double ms = changeProgram(host, p);
      worst[static_cast<size_t>(p)] = std::max(worst[static_cast<size_t>(p)], ms);
      peakPrivate = std::max(peakPrivate, memoryNow().privateBytes);
    }
  host.dispatch(kzo::op::SetProgram, 0, 0);
  pumpLongest(300);
  const Memory back = memoryNow();
  std::printf("memory: before the open %.1f MB working set; load %.1f MB working set, %.1f MB private; peak %.1f MB "
              "working set, %.1f MB private; back on program 0 %.1f MB working set, %.1f MB private\n",
              before.working, load.working, load.privateBytes, back.peakWorking, peakPrivate, back.working,
              back.privateBytes);
  double all = 0.0;
  for (int p = 0; p < r->programCount; ++p) {
    std::printf("program %2d: %.1f ms\n", p, worst[static_cast<size_t>(p)]);
    all = std::max(all, worst[static_cast<size_t>(p)]);
  }
  // Back and forth between programs 0 and 1 (the same kits in the default content).
  double between = 0.0;
  for (int i = 0; i < 20 && r->programCount > 1; ++i) {
    between = std::max(between, changeProgram(host, i % 2, 120));
  }
  std::printf("program change: worst %.1f ms over all programs, worst %.1f ms between programs 0 and 1\n", all,
              between);

  // An audio thread's calls between its blocks, 500 of each kind.
  auto indexOf = [&](const char* name) {
    for (int i = 0; i < r->parameterCount; ++i) {
      char title[kzo::kParamTextSize] = {};
      host.dispatch(kzo::op::GetParamTitle, i, 0, title);
      if (std::string(title) == name) return i;
    }
    return -1;
  };
  const int kick = indexOf("Kick Pitch"), icon = indexOf("All Pitch");
  const char* kinds[] = {"program change", "Kick Pitch write", "All Pitch write", "program save"};
  std::vector<double> ms[4];
  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<ChannelStats> blockStats;
    for (int b = 0; b < 8; ++b) host.process(512, blockStats);
    for (int n = 0; n < 500; ++n) {
      for (int k = 0; k < 4; ++k) {
        const auto start = Clock::now();
        void* data = nullptr;
        if (k == 0) host.dispatch(kzo::op::SetProgram, 0, n % 2);
        if (k == 1 && kick >= 0) host.setParameter(kick, static_cast<float>(n % 100) / 100.0f);
        if (k == 2 && icon >= 0) host.setParameter(icon, static_cast<float>(n % 90) / 100.0f);
        if (k == 3) host.dispatch(kzo::op::GetChunk, 1, 0, &data);
        ms[k].push_back(milliseconds(start));
      }
      host.process(512, blockStats);
    }
    done = true;
  });
  while (!done.load()) pumpLongest(20);
  audio.join();
  for (int k = 0; k < 4; ++k) {
    std::sort(ms[k].begin(), ms[k].end());
    std::printf("audio thread's %s: median %.4f ms, 99th percentile %.4f ms, longest %.4f ms\n", kinds[k],
                ms[k][ms[k].size() / 2], ms[k][ms[k].size() * 99 / 100], ms[k].back());
  }
  host.unload();
  FreeLibrary(preloaded);
  return 0;
}
