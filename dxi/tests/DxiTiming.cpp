// Timing figures of one 512-frame block at 44100 Hz through the DirectX-instrument
// filter (no events, 100 events per block, with automation envelopes on every
// parameter), next to the same library called directly through the Kzo contract.
// Not a test: run it under Wine from the build folder.
#include "dxi/DxInterfaces.h"
#include "dxi/tests/DefaultContent.h"
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/dxihost/DxiHost.h"
#include "tools/kzohost/KzoHost.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr int kBlocks = 400;
constexpr int kEventsPerBlock = 100;
constexpr int kTicksPerQuarter = 960;  // the host's tempo map, 120 beats per minute

using Clock = std::chrono::steady_clock;

double microsecondsPerBlock(Clock::time_point start, int blocks) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / blocks;
}

// Frame to tick at 120 beats per minute.
int32_t tickOf(int64_t frame) { return static_cast<int32_t>(frame * 2 * kTicksPerQuarter / kRate); }

enum class Load { None, Events, Envelopes };

double throughFilter(Load load) {
  DxiHost host;
  std::string error;
  if (!host.load(windowsPath(RX_RHYVEX_DLL), error) || host.createFilter(CLSID_DxInstrumentFilter) != S_OK ||
      host.connectSource(2, kRate, kBlock, false) != S_OK || host.connectSinks() != S_OK ||
      host.connectHost() != S_OK || host.startTransport(0) != S_OK) {
    std::printf("the filter could not be set up: %s\n", error.c_str());
    return -1.0;
  }
  if (load == Load::Envelopes) {
    IMediaParamInfo* info = nullptr;
    DWORD count = 0;
    if (host.query(IID_IMediaParamInfo, &info) == S_OK) {
      info->GetParamCount(&count);
      info->Release();
    }
    // Linear ramps of 10 ms up and down over the whole run, on every parameter.
    const REFERENCE_TIME step = 100000;
    const REFERENCE_TIME end = static_cast<REFERENCE_TIME>(kBlocks) * kBlock * 10000000 / kRate;
    std::vector<MP_ENVELOPE_SEGMENT> segments;
    for (REFERENCE_TIME t = 0; t < end; t += step) {
      MP_ENVELOPE_SEGMENT s{};
      s.rtStart = t;
      s.rtEnd = t + step;
      s.valStart = (t / step) % 2 ? 0.6f : 0.4f;
      s.valEnd = (t / step) % 2 ? 0.4f : 0.6f;
      s.iCurve = MP_CURVE_LINEAR;
      segments.push_back(s);
    }
    for (DWORD i = 0; i < count; ++i) host.addEnvelope(i, segments);
  }
  host.pause();
  host.run();
  host.pushSilence(kBlock, true);  // the first block sets up the stream
  double total = 0.0;
  for (int block = 1; block <= kBlocks; ++block) {
    if (load == Load::Events) {
      std::vector<DxHostSequencedEvent> events;
      const int64_t first = static_cast<int64_t>(block) * kBlock;
      for (int e = 0; e < kEventsPerBlock; ++e)
        events.push_back(hostNote(tickOf(first + e * kBlock / kEventsPerBlock), 9,
                                  static_cast<uint8_t>(35 + e % 47), 100, 10));
      host.sendSequenced(events, 0);
    }
    const Clock::time_point start = Clock::now();
    host.pushSilence(kBlock, true);
    total += microsecondsPerBlock(start, 1);
    // The sinks keep what they receive; keep the run's memory small.
    for (size_t sink = 0; sink < host.sinkCount(); ++sink) host.sink(sink)->clear();
  }
  host.stop();
  host.releaseFilter();
  return total / kBlocks;
}

double direct(Load load) {
  std::ostringstream log;
  KzoHost host(log);
  std::string error;
  if (host.load(windowsPath(RX_RHYVEX_DLL), error) != KzoHost::LoadResult::Loaded) {
    std::printf("the library could not be loaded: %s\n", error.c_str());
    return -1.0;
  }
  host.dispatch(kzo::op::Open);
  host.setSampleRate(static_cast<float>(kRate));
  host.setBlockSize(kBlock);
  host.dispatch(kzo::op::Switch, 0, 1);
  host.setPlaying(true);
  std::vector<ChannelStats> stats;
  host.process(kBlock, stats);
  double total = 0.0;
  for (int block = 1; block <= kBlocks; ++block) {
    if (load == Load::Events)
      for (int e = 0; e < kEventsPerBlock; ++e) {
        const int32_t frame = e * kBlock / kEventsPerBlock;
        host.queueMidi(frame, 0x99, static_cast<unsigned char>(35 + e % 47), 100);
      }
    const Clock::time_point start = Clock::now();
    host.process(kBlock, stats);
    total += microsecondsPerBlock(start, 1);
  }
  host.unload();
  return total / kBlocks;
}

}  // namespace

int main() {
  if (!dxi_test::useDefaultContent()) {
    std::printf("the content folder could not be set\n");
    return 1;
  }
  std::printf("one block of %d frames at %d Hz, mean of %d blocks (microseconds)\n", kBlock, kRate, kBlocks);
  std::printf("%-28s %12s %12s\n", "", "filter", "direct");
  std::printf("%-28s %12.1f %12.1f\n", "no events", throughFilter(Load::None), direct(Load::None));
  std::printf("%-28s %12.1f %12.1f\n", "100 events per block", throughFilter(Load::Events), direct(Load::Events));
  std::printf("%-28s %12.1f %12s\n", "envelopes on every parameter", throughFilter(Load::Envelopes), "-");
  platform::deleteRegistryKey(kRhyvexSettingsKey);
  return 0;
}
