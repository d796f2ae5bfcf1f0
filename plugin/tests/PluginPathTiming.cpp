// The render speed of the real library in the Kzo test host on the plug-in's own path, as
// `make demo` plays it: 44.1 kHz, blocks of 512 frames, program 0, the style player in host
// sync ("Rock 8ths" on MIDI channel 10) with the host's transport at 120 BPM. Not a test;
// scripts/plugin-timing.sh runs it under Wine beside the native benchmark of the same path.
//   plugin_path_timing RHYVEX3.DLL CONTENT-FOLDER [--passes N] [--seconds S] [--dump FILE] [--reads S]
// Each pass renders S seconds of audio (default 20) on from where the last one stopped and
// prints its speed; the last line is the speed over all passes by the thread's processor
// time (as the native benchmarks count), the line before it the median by the clock. --dump writes the first 1,000 blocks after
// the transport starts (both outputs of a block in turn, as floats), as the native
// benchmark's RX_RENDER_DUMP does; with --passes 0 that is all it does. --reads then times the
// host's reads on the thread that made the instance (its user-interface thread), the transport
// stopped, while another thread renders at the pace of real time as the host's audio thread:
// GetParameter with nothing changing and while that thread writes "Kick Pitch" every block, and
// a sweep of every parameter in both, each for S seconds. Exits non-zero when anything is
// missing or nothing sounds.
#include "engine/kernel/WideKernels.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr int kDumpBlocks = 1000;

// The calling thread's processor time, user and kernel, in seconds.
double threadSeconds() {
  FILETIME created, ended, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0.0;
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "plugin_path_timing: %s\n", why.c_str());
  return 2;
}

// Writes the captured blocks as the native benchmark's dump does: per block, output 1's
// frames then output 2's.
bool writeDump(const std::string& path, const std::vector<std::vector<float>>& captured) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = captured.size() >= 2;
  for (int b = 0; b < kDumpBlocks && written; ++b) {
    for (int c = 0; c < 2 && written; ++c) {
      const size_t at = static_cast<size_t>(b) * kBlock;
      written = captured[c].size() >= at + kBlock &&
                std::fwrite(captured[c].data() + at, sizeof(float), kBlock, file) == kBlock;
    }
  }
  return std::fclose(file) == 0 && written;
}

// The mean of one read of `index` (a sweep of every parameter when index < 0) over `seconds`,
// in ms.
double meanReadMs(KzoHost& host, int index, double seconds) {
  const int count = host.record()->parameterCount;
  const int batch = index < 0 ? 1 : 200;
  long reads = 0;
  float sum = 0.0f;  // used, so that no read is left out
  const Clock::time_point start = Clock::now();
  double took = 0.0;
  while (took < seconds) {
    for (int b = 0; b < batch; ++b) {
      if (index >= 0) {
        sum += host.getParameter(index);
      } else {
        for (int i = 0; i < count; ++i) sum += host.getParameter(i);
      }
    }
    reads += batch;
    took = std::chrono::duration<double>(Clock::now() - start).count();
  }
  if (!std::isfinite(sum)) std::printf("(a read answered no number)\n");
  return took * 1000.0 / static_cast<double>(reads);
}

// The reads --reads times; false when "Kick Pitch" is missing.
bool timeReads(KzoHost& host, double seconds) {
  int kick = -1;
  for (int i = 0; i < host.record()->parameterCount && kick < 0; ++i) {
    char title[kzo::kParamTextSize] = {};
    host.dispatch(kzo::op::GetParamTitle, i, 0, title);
    if (!std::strcmp(title, "Kick Pitch")) kick = i;
  }
  if (kick < 0) return false;
  host.setPlaying(false);
  enum Mode { Rendering, Writing, Stop };
  std::atomic<int> mode{Rendering};
  std::thread audio([&] {
    host.setThreadProcessLevel(kzo::kProcessLevelRealTime);
    std::vector<ChannelStats> blockStats;
    for (int n = 0; mode.load() != Stop; ++n) {
      if (mode.load() == Writing) host.setParameter(kick, static_cast<float>(n % 100) / 100.0f);
      host.process(kBlock, blockStats);
      Sleep(kBlock * 1000 / kRate);
    }
    host.clearThreadProcessLevel();
  });
  Sleep(200);
  const double still = meanReadMs(host, kick, seconds);
  const double stillSweep = meanReadMs(host, -1, seconds);
  mode = Writing;
  Sleep(200);
  const double moving = meanReadMs(host, kick, seconds);
  const double movingSweep = meanReadMs(host, -1, seconds);
  mode = Stop;
  audio.join();
  std::printf("GetParameter on the user-interface thread: %.5f ms mean with nothing changing, %.5f ms while the "
              "audio thread writes every block (%.1f x)\n",
              still, moving, moving > 0.0 ? still / moving : 0.0);
  std::printf("a sweep of all %d parameters: %.3f ms with nothing changing, %.3f ms while values change\n",
              host.record()->parameterCount, stillSweep, movingSweep);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: plugin_path_timing RHYVEX3.DLL CONTENT-FOLDER [--passes N] [--seconds S] [--dump FILE]\n");
    return 1;
  }
  int passes = 5;
  double seconds = 20.0;
  std::string dump;
  double reads = 0.0;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--passes")) {
      passes = std::atoi(argv[i + 1]);
    } else if (!std::strcmp(argv[i], "--seconds")) {
      seconds = std::atof(argv[i + 1]);
    } else if (!std::strcmp(argv[i], "--dump")) {
      dump = argv[i + 1];
    } else if (!std::strcmp(argv[i], "--reads")) {
      reads = std::atof(argv[i + 1]);
    } else {
      std::fprintf(stderr, "plugin_path_timing: unknown option %s\n", argv[i]);
      return 1;
    }
  }
  if (passes < (dump.empty() && !(reads > 0.0) ? 1 : 0) || !(seconds >= 1.0) || reads < 0.0)
    return fail("--passes must be at least 1 (0 with --dump or --reads), --seconds at least 1, --reads not below 0");
  if (GetFileAttributesA(argv[1]) == INVALID_FILE_ATTRIBUTES) return fail(std::string("no library ") + argv[1]);
  const std::string content = argv[2];
  if (GetFileAttributesA((content + "\\RX3Base.bin").c_str()) == INVALID_FILE_ATTRIBUTES)
    return fail("no content in " + content + " (RX3Base.bin is missing)");
  if (!storeInstallDir(content)) return fail("cannot store the content folder");

  std::ostream quiet(nullptr);
  KzoHost host(quiet);
  std::string error;
  if (host.load(argv[1], error) != KzoHost::LoadResult::Loaded) return fail(error);
  if (!host.record() || host.record()->outputCount < 2) return fail("the plug-in has fewer than two outputs");

  // As scripts/demo.sh: open, rate, block, tempo, on, program 0, four blocks stopped (the
  // player asks for its style), the plug-in's timer (the style loads), then the transport.
  host.dispatch(kzo::op::Open);
  host.setSampleRate(static_cast<float>(kRate));
  host.setBlockSize(kBlock);
  host.setTempo(120.0);
  host.dispatch(kzo::op::Switch, 0, 1);
  host.dispatch(kzo::op::SetProgram, 0, 0);
  std::vector<ChannelStats> stats;
  host.process(4 * kBlock, stats);
  if (!runTimerTicks(2)) return fail("the plug-in's timer did not tick twice within 30 s");
  host.setPlaying(true);

  if (!dump.empty()) {
    host.setCapture(true);
    host.process(kDumpBlocks * kBlock, stats);
    host.setCapture(false);
    const bool written = writeDump(dump, host.captured());
    host.clearCapture();
    if (!written) return fail("cannot write the render to " + dump);
    if (!(stats.size() >= 2 && std::max(stats[0].peak, stats[1].peak) > 1e-3f)) return fail("the render is silent");
    if (passes == 0 && !(reads > 0.0)) {
      host.unload();
      return 0;
    }
  }
  if (reads > 0.0) {
    if (!timeReads(host, reads)) {
      host.unload();
      return fail("no parameter \"Kick Pitch\"");
    }
    if (passes == 0) {
      host.unload();
      return 0;
    }
  }

  const auto frames = static_cast<int32_t>(seconds * kRate) / kBlock * kBlock;
  const double audio = frames / static_cast<double>(kRate);
  std::vector<double> wallSpeeds;
  double cpuTotal = 0.0;
  float peak = 0.0f;
  for (int pass = 0; pass < passes; ++pass) {
    const double cpuStart = threadSeconds();
    const Clock::time_point start = Clock::now();
    const int blocks = host.process(frames, stats);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = threadSeconds() - cpuStart;
    float passPeak = 0.0f;
    for (const ChannelStats& s : stats) passPeak = std::max(passPeak, s.peak);
    peak = std::max(peak, passPeak);
    if (blocks * kBlock != frames || !(passPeak > 1e-3f) || !std::isfinite(passPeak) || !(took > 0.0)) {
      host.unload();
      return fail("pass " + std::to_string(pass + 1) + " rendered nothing audible (" + std::to_string(blocks) +
                  " blocks, peak " + std::to_string(passPeak) + ")");
    }
    cpuTotal += cpu;
    wallSpeeds.push_back(audio / took);
    std::printf("pass %d: %.1f s of audio in %.3f s (%.2f s of processor time), %.1f x real time (peak %.3f)\n",
                pass + 1, audio, took, cpu, wallSpeeds.back(), static_cast<double>(passPeak));
  }
  host.unload();
  std::sort(wallSpeeds.begin(), wallSpeeds.end());
  const size_t half = wallSpeeds.size() / 2;
  const double wallMedian =
      wallSpeeds.size() % 2 ? wallSpeeds[half] : (wallSpeeds[half - 1] + wallSpeeds[half]) / 2.0;
  std::printf("wide kernels (AVX2 with FMA) on this processor under this loader: %s\n",
              wide_kernels::supported() ? "yes" : "no");
  std::printf("wall time: median %.1f x real time over %d passes\n", wallMedian, passes);
  if (!(cpuTotal > 0.0)) return fail("the processor time did not advance");
  // The thread's processor time counts in steps of 10 ms under Wine: the whole run's sum.
  std::printf("processor time: %.1f x real time over %d passes of %.1f s (peak %.3f)\n",
              audio * passes / cpuTotal, passes, audio, static_cast<double>(peak));
  return 0;
}
