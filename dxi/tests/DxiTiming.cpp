// Timing figures of one 512-frame block at 44100 Hz through the DirectX-instrument
// filter (no events, 100 events per block, with automation envelopes on every
// parameter), next to the same library called directly through the Kzo contract; and
// the worst block while another thread saves the filter's state again and again, as a
// host's autosave does, or loads a saved state again and again, against the block's
// real-time budget.
// Not a test: run it under Wine from the build folder.
#include "dxi/DxInterfaces.h"
#include "dxi/tests/DefaultContent.h"
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/dxihost/DxiHost.h"
#include "tools/kzohost/KzoHost.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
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

struct SaveFigures {
  double meanUs = -1.0;
  double worstUs = -1.0;
  double p99Us = -1.0;
  int saves = 0;  // or loads
  double meanSaveUs = 0.0;
  size_t stateBytes = 0;
};

enum class StateWork { None, Saving, Loading };

// One save of the filter's state (with its size query); false when it failed.
bool saveState(IPersistStream* persist, IStream*& stream, size_t& bytes) {
  ULARGE_INTEGER size{};
  if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK) return false;
  if (persist->GetSizeMax(&size) != S_OK || persist->Save(stream, TRUE) != S_OK) return false;
  bytes = static_cast<size_t>(size.QuadPart);
  return true;
}

// Blocks in real time with a kick and a snare every quarter second; meanwhile a second
// thread asks for the state's size and saves it, or loads the state saved before the
// blocks, over and over.
SaveFigures blocksWhileSaving(StateWork work) {
  const bool saving = work != StateWork::None;
  SaveFigures figures;
  DxiHost host;
  std::string error;
  if (!host.load(windowsPath(RX_RHYVEX_DLL), error) || host.createFilter(CLSID_DxInstrumentFilter) != S_OK ||
      host.connectSource(2, kRate, kBlock, false) != S_OK || host.connectSinks() != S_OK ||
      host.connectHost() != S_OK || host.startTransport(0) != S_OK) {
    std::printf("the filter could not be set up: %s\n", error.c_str());
    return figures;
  }
  IPersistStream* persist = nullptr;
  if (host.query(IID_IPersistStream, &persist) != S_OK) {
    std::printf("the filter has no IPersistStream\n");
    return figures;
  }
  std::vector<DxHostSequencedEvent> notes;
  for (int64_t frame = kRate / 4; frame < static_cast<int64_t>(kBlocks + 1) * kBlock; frame += kRate / 4)
    notes.push_back(hostNote(tickOf(frame), 9, (frame / (kRate / 4)) % 2 ? 36 : 38, 110, 120));
  host.sendSequenced(notes, 0);
  host.pause();
  host.run();
  host.pushSilence(kBlock, true);

  std::atomic<bool> done{false};
  std::atomic<int> saves{0};
  std::atomic<int64_t> saveMicroseconds{0};
  std::atomic<size_t> stateBytes{0};
  IStream* saved = nullptr;
  size_t savedBytes = 0;
  if (work == StateWork::Loading && !saveState(persist, saved, savedBytes)) {
    std::printf("the state could not be saved\n");
    if (saved) saved->Release();
    persist->Release();
    return figures;
  }
  std::atomic<bool> failed{false};
  std::thread saver([&] {
    if (!saving) return;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    while (!done) {
      const Clock::time_point start = Clock::now();
      IStream* stream = nullptr;
      size_t bytes = 0;
      bool ok = false;
      if (work == StateWork::Saving) {
        ok = saveState(persist, stream, bytes);
      } else {
        LARGE_INTEGER zero{};
        ok = saved->Seek(zero, STREAM_SEEK_SET, nullptr) == S_OK && persist->Load(saved) == S_OK;
        bytes = savedBytes;
      }
      if (stream) stream->Release();
      if (!ok) {
        failed = true;
        break;
      }
      stateBytes = bytes;
      saveMicroseconds += std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
      ++saves;
    }
    CoUninitialize();
  });
  // The saver is under way before the first timed block.
  while (saving && saves == 0 && !failed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Blocks at the pace of real time, so that the saves fall among them.
  const auto period = std::chrono::microseconds(1000000LL * kBlock / kRate);
  const Clock::time_point first = Clock::now();
  double total = 0.0;
  std::vector<double> times;
  for (int block = 1; block <= kBlocks; ++block) {
    std::this_thread::sleep_until(first + period * block);
    const Clock::time_point start = Clock::now();
    host.pushSilence(kBlock, true);
    const double us = microsecondsPerBlock(start, 1);
    total += us;
    times.push_back(us);
    figures.worstUs = std::max(figures.worstUs, us);
    for (size_t sink = 0; sink < host.sinkCount(); ++sink) host.sink(sink)->clear();
  }
  done = true;
  saver.join();
  if (saved) saved->Release();
  persist->Release();
  host.stop();
  host.releaseFilter();
  if (failed) {
    std::printf("a %s failed\n", work == StateWork::Saving ? "save" : "load");
    return figures;
  }
  figures.meanUs = total / kBlocks;
  std::sort(times.begin(), times.end());
  figures.p99Us = times[times.size() * 99 / 100];
  figures.saves = saves;
  figures.meanSaveUs = saves > 0 ? static_cast<double>(saveMicroseconds) / saves : 0.0;
  figures.stateBytes = stateBytes;
  return figures;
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

  const double budgetUs = 1e6 * kBlock / kRate;
  std::printf("\nblocks of %d frames while the state is saved or loaded, budget %.0f microseconds a block\n", kBlock,
              budgetUs);
  std::printf("%-28s %10s %10s %10s %8s %14s %10s\n", "", "mean", "99%", "worst", "runs", "run (mean)", "state");
  const struct {
    StateWork work;
    const char* label;
  } works[] = {{StateWork::None, "no saves or loads"},
               {StateWork::Saving, "saving all the while"},
               {StateWork::Loading, "loading all the while"}};
  for (const auto& w : works) {
    const SaveFigures f = blocksWhileSaving(w.work);
    if (f.meanUs < 0.0) return 1;
    std::printf("%-28s %10.1f %10.1f %10.1f %8d %14.1f %10zu\n", w.label, f.meanUs, f.p99Us, f.worstUs, f.saves,
                f.meanSaveUs, f.stateBytes);
    if (f.worstUs > budgetUs) std::printf("  the worst block is over its budget\n");
  }
  platform::deleteRegistryKey(kRhyvexSettingsKey);
  return 0;
}
