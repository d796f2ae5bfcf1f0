// Timing figures of the instrument on the full default content (not a test; scripts/demo.sh
// runs it under Wine): the time from loading the DLL to the first audible block (archives,
// graph, kit decode), and the render speed of the demo's style as a ratio to real time.
//   default_content_timing RHYVEX3.DLL CONTENT-FOLDER
#include "plugin/RegistrySettings.h"
#include "tools/kzohost/KzoHost.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void pumpMessages(DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(5);
  } while (GetTickCount() - start < ms);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: default_content_timing RHYVEX3.DLL CONTENT-FOLDER\n");
    return 1;
  }
  if (!RegistrySettings(kRhyvexSettingsKey, false).writeString("InstallDir", argv[2])) return 1;
  std::ostream null(nullptr);
  KzoHost host(null);
  const int block = 512;
  const Clock::time_point start = Clock::now();
  std::string error;
  if (host.load(argv[1], error) != KzoHost::LoadResult::Loaded) {
    std::fprintf(stderr, "default_content_timing: %s\n", error.c_str());
    return 2;
  }
  host.dispatch(kzo::op::Open);
  host.setSampleRate(44100.0f);
  host.setBlockSize(block);
  host.dispatch(kzo::op::Switch, 0, 1);
  host.queueMidi(0, 0x90, 36, 110);
  std::vector<ChannelStats> stats;
  int blocks = 0;
  do {
    host.process(block, stats);
  } while (++blocks < 100 && !(stats.size() > 0 && stats[0].peak > 1e-3f));
  const double firstSound = secondsSince(start);

  // The demo's style: one block so the player asks for its style, the timer loads it, then
  // the player runs with the host's transport (host sync).
  host.process(4 * block, stats);
  pumpMessages(300);
  host.setTempo(120.0);
  host.setPlaying(true);
  const double seconds = 16.0;
  const Clock::time_point renderStart = Clock::now();
  host.process(static_cast<int32_t>(seconds * 44100), stats);
  const double took = secondsSince(renderStart);
  std::printf("load to first audible block: %.0f ms (%d blocks)\n", firstSound * 1000.0, blocks);
  std::printf("demo render: %.1f s of audio in %.2f s, %.1f x real time (peak %.3f)\n", seconds, took,
              seconds / took, stats.empty() ? 0.0 : static_cast<double>(stats[0].peak));
  host.unload();
  return 0;
}
