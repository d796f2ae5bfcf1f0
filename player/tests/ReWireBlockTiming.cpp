/*
 * Times one ReWire block of a plug-in played into an in-process mixer, then checks that notes
 * arrive in the block they were sent with. run writes the same object names into the mixer's setup
 * and the global device description, opens the panel on them and passes the mixer, the panel and
 * the null plug-in's counters to measure. measure announces a block size, fills the shared header
 * and events, runs blocks and reads the counters to prove the work was done. The description must
 * be filled before the panel opens, and the panel goes before the mixer stops.
 */
#include "player/tests/ReWireBlockTiming.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/tests/TimingClock.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/ReWireDescription.h"
#include "player/ReWirePanel.h"
#include "player/tests/NullPlugin.h"
#include "tools/rewire-test-mixer/ReWireStandInNames.h"
#include "tools/rewire-test-mixer/ReWireTestMixer.h"

namespace rewire_block_timing {

constexpr int32_t kOutputs = 16;
constexpr int32_t kChannels = 8;
constexpr int32_t kStride = 2048;
constexpr DWORD kWait = 3000;

int fail(const char* what) {
  std::fprintf(stderr, "FAILED: %s\n", what);
  return 1;
}

// Sorts the caller's times in place and takes the upper middle one, in microseconds: of 2000
// entries it reads index 1000. An empty list gives 0.
double median(std::vector<double>& times) {
  std::sort(times.begin(), times.end());
  return times.empty() ? 0.0 : times[times.size() / 2] * 1e6;
}

void writeEvents(rwstandin::ReWireTestMixer& mixer, int32_t count, int32_t frames) {
  mixer.header()->eventCount = count;
  for (int32_t i = 0; i < count; ++i) {
    rwstandin::EventRecord record{};
    // Offsets wrap inside the block: at 64 frames event 1023 falls on frame 63.
    record.frameOffset = i % frames;
    record.status = 0xB0;
    record.data1 = 7;
    record.data2 = static_cast<uint8_t>(i & 0x7F);
    mixer.events()[i] = record;
  }
}

bool waitForBlockSize(ReWirePanel& panel, int32_t frames) {
  // The unsigned difference stays right when the tick counter wraps past zero.
  for (DWORD start = GetTickCount(); GetTickCount() - start < kWait; Sleep(1)) {
    panel.poll();
    if (panel.getBlockSize() == frames && panel.isProcessingEnabled()) return true;
  }
  return false;
}

int measure(rwstandin::ReWireTestMixer& mixer, ReWirePanel& panel, null_plugin::Received& received) {
  std::printf("ReWire block (us, median): frames, path alone 0 / 1024 events, through the signals 0 / 1024\n");
  double alone512 = 0.0;
  for (int32_t frames = 64; frames <= kStride; frames *= 2) {
    // The panel bounds a block by the announced size, so the size is announced before the header
    // asks for that many frames.
    if (!mixer.sendAudioInfo(frames, 44100.0f) || !waitForBlockSize(panel, frames)) return fail("'AInf'");
    mixer.header()->frames = frames;
    const int32_t iterations = frames <= 512 ? 2000 : 500;
    std::vector<double> times[4];
    for (int kind = 0; kind < 4; ++kind) {
      // Kinds 0 and 1 call the panel directly, 2 and 3 go through the signals; odd kinds carry
      // events. The events stay in shared memory, so one write serves each of the n blocks.
      writeEvents(mixer, kind % 2 == 0 ? 0 : ReWirePanel::kMaxEvents, frames);
      const int64_t blocks = received.blocks, events = received.events;
      const int32_t n = kind % 2 == 0 ? iterations : iterations / 10;
      for (int32_t i = 0; i < n; ++i) {
        const double start = timingSeconds();
        if (kind < 2) {
          panel.processBlock(panel.getSharedMemory());
        } else {
          mixer.signalStart();
          if (!mixer.waitStop(kWait)) return fail("the stop signal");
        }
        times[kind].push_back(timingSeconds() - start);
      }
      // The counters run on across kinds, hence the differences: at 512 frames a busy kind must
      // add 200 blocks and 200 x 1024 = 204800 events.
      if (received.blocks - blocks != n || received.lastFrames != frames) return fail("blocks rendered");
      if (received.events - events != int64_t(n) * (kind % 2 == 0 ? 0 : ReWirePanel::kMaxEvents))
        return fail("1024 events a block");
    }
    const double quiet = median(times[0]), busy = median(times[1]);
    std::printf("  %5d  %8.2f / %8.2f  %8.2f / %8.2f\n", int(frames), quiet, busy, median(times[2]),
                median(times[3]));
    if (frames == 512) alone512 = quiet;
  }
  std::printf("512 frames: ReWire block path alone %.2f us\n", alone512);

  // Latency: each note comes in the block the mixer sent it with, at its frame.
  if (!mixer.sendAudioInfo(512, 44100.0f) || !waitForBlockSize(panel, 512)) return fail("'AInf'");
  mixer.header()->frames = 512;
  int32_t misplaced = 0;
  for (int32_t note = 0; note < 1000; ++note) {
    // 37 and 512 share no factor, so notes 0 to 511 visit each frame once; note 14 gives 518 % 512
    // = 6.
    const int32_t frame = (note * 37) % 512;
    mixer.header()->eventCount = 1;
    rwstandin::EventRecord record{};
    record.frameOffset = frame;
    record.status = 0x90;
    record.data1 = static_cast<uint8_t>(36 + note % 48);
    record.data2 = 100;
    mixer.events()[0] = record;
    // No frame equals -1, so a note that never arrives counts as misplaced.
    received.lastNoteFrame = -1;
    mixer.signalStart();
    if (!mixer.waitStop(kWait)) return fail("the stop signal");
    if (received.lastNoteFrame != frame) ++misplaced;
  }
  std::printf("ReWire latency: %d of 1000 notes in their own block at their frame\n", int(1000 - misplaced));
  return misplaced == 0 ? 0 : fail("a note came late or at another frame");
}

int run() {
  const std::string name = "RxReWireTiming" + std::to_string(GetCurrentProcessId());
  SetEnvironmentVariableA(rwstandin::kSessionVariable, name.c_str());
  rwstandin::MixerSetup setup;
  setup.ipcName = name;
  setup.signature = name + "Signature";
  setup.channels = kChannels;
  setup.blockSize = kStride;
  rwstandin::ReWireTestMixer mixer;
  if (!mixer.start(setup)) return fail("the test mixer did not start");
  ReWireDeviceDescription& description = ReWireDeviceDescription::global();
  description.clear();
  description.setInfo("deviceIPCName", setup.ipcName.c_str());
  description.setInfo("deviceSignature", setup.signature.c_str());
  description.setLoaded(true);

  null_plugin::NullPlugin null(kOutputs);
  KzoPlugin& plugin = null.plugin();
  // The manager's presence puts the transport update into the block path.
  std::unique_ptr<KzoPluginManager> manager(new KzoPluginManager(nullptr, false));

  ReWirePanel* panel = ReWirePanel::instance();
  int result = 1;
  if (!panel->open()) {
    result = fail("the panel did not open on the test mixer (is ReWire.dll beside the program?)");
  } else {
    panel->attachPlugin(&plugin);
    if (!mixer.answerInfoRequest(kWait) || !waitForBlockSize(*panel, kStride))
      result = fail("'rInf' was not answered");
    else
      result = measure(mixer, *panel, null.received);
    panel->attachPlugin(nullptr);
  }
  ReWirePanel::destroyInstance();
  mixer.stop();
  description.clear();
  return result;
}

}  // namespace rewire_block_timing
