// Timing figures of the audio bridge's block: transport, MIDI drain, render and mix for a
// do-nothing plug-in with 16 outputs routed into 8 channels of the ZEPO test driver, 64 to 2048
// frames, with 0 and 4096 queued events; then the latency of 1,000 notes in blocks. Not a test;
// run it by hand. Exits non-zero when a block does not deliver what it should.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "framework/base/tests/TimingClock.h"
#include "framework/devices/MidiEvent.h"
#include "player/KzoPlugin.h"
#include "player/SondrelAudioBridge.h"
#include "player/SondrelMidiIn.h"
#include "player/SondrelRouting.h"
#include "player/ZepoAudioDevice.h"
#include "player/tests/NullPlugin.h"
#include "player/tests/ReWireBlockTiming.h"
#include "player/tests/ZepoTestSupport.h"

namespace bridge_timing {

// Times the bridge by calling its process() directly on this thread, with MIDI put into the input
// beforehand. For each block size the driver is reopened, the routing set again and two sets of
// samples taken, without events and with a full queue; the plug-in's counters then prove that the
// work was done. The latency pass reuses the last size.
constexpr int32_t kOutputs = 16;
constexpr int32_t kChannels = 8;

int fail(const char* what) {
  std::fprintf(stderr, "FAILED: %s\n", what);
  return 1;
}

// The creating reference is given up once receive() returns, so the input must not rely on it for
// a queued event.
void queue(SondrelMidiIn& midi, uint8_t status, uint8_t data1, uint8_t data2) {
  auto* event = new PMidiEvent(status, data1, data2);
  midi.receive(nullptr, event);
  event->release();
}

struct Figures {
  double median = 0.0;
  double best = 0.0;
};

// Sorts the caller's samples in place and needs at least one. With an even count the median is the
// upper middle one, index 1000 of 2000. Seconds become microseconds.
Figures summarise(std::vector<double>& times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2] * 1e6, times.front() * 1e6};
}

int run() {
  const zepo_test_support::RegistryHold registry;
  if (!registry.registered()) return fail("the test driver could not be registered");
  null_plugin::NullPlugin null(kOutputs);
  KzoPlugin& plugin = null.plugin();
  null_plugin::Received& received = null.received;
  auto* bridge = new SondrelAudioBridge(&plugin);
  SondrelMidiIn midi;
  bridge->setMidiInput(&midi);
  auto* device = new ZepoAudioDevice(bridge, false);
  const int32_t index = device->findDriver(zepo_test_support::kDriverName);
  if (index < 0 || !device->openDriver(index)) return fail("the test driver did not open");
  const zepo_test_support::Control control = zepo_test_support::Control::get();
  if (!control.configure) return fail("the test driver's exports");

  std::printf("bridge block (us, median / best): frames, 0 events, 4096 events\n");
  double overhead512 = 0.0, events512 = 0.0;
  for (int32_t frames = 64; frames <= 2048; frames *= 2) {
    ZepoTestSetup sized = zepo_test_support::setup(kChannels, 1, 18);
    sized.blockSize = frames;
    control.configure(&sized);
    // The driver is closed and opened again so that the new size takes hold, and the bridge must
    // then report it.
    device->closeDriver();
    if (!device->openDriver(index) || bridge->getBlockSize() != frames) return fail("the block size");
    // Two outputs share each channel: 0 and 1 go to port 0, 14 and 15 to port 7, so the mix has to
    // add.
    for (int32_t i = 0; i < kOutputs; ++i) bridge->getRouting()->setPort(i, i / 2);
    bridge->applyRouting();
    if (!device->start()) return fail("the device did not start");
    for (int32_t ch = 0; ch < kChannels; ++ch)
      if (!device->getOutputBuffer(ch)) return fail("a driver channel has no buffer");

    const int32_t iterations = frames <= 512 ? 2000 : 500;
    std::vector<double> quiet, busy;
    // The plug-in's counters run on across sizes, so only the differences count.
    const int64_t blocksBefore = received.blocks, eventsBefore = received.events;
    for (int32_t n = 0; n < iterations; ++n) {
      const double start = timingSeconds();
      bridge->process();
      quiet.push_back(timingSeconds() - start);
    }
    for (int32_t n = 0; n < iterations / 10; ++n) {
      // The queue is filled before the clock starts; the mask keeps the MIDI data byte within 0 to
      // 127.
      for (int32_t e = 0; e < SondrelAudioBridge::kMaxEvents; ++e) queue(midi, 0xB0, 7, uint8_t(e & 0x7F));
      const double start = timingSeconds();
      bridge->process();
      busy.push_back(timingSeconds() - start);
    }
    if (received.blocks - blocksBefore != iterations + iterations / 10) return fail("blocks rendered");
    // At 512 frames this expects 200 busy blocks of 4096 events, 819,200 in all; one dropped event
    // fails the run.
    if (received.events - eventsBefore != int64_t(iterations / 10) * SondrelAudioBridge::kMaxEvents)
      return fail("4096 events a block");
    const Figures a = summarise(quiet), b = summarise(busy);
    std::printf("  %5d  %8.2f / %8.2f  %8.2f / %8.2f\n", int(frames), a.median, a.best, b.median, b.best);
    if (frames == 512) overhead512 = a.median, events512 = b.median;
    device->stop();
  }
  std::printf("512 frames: overhead %.2f us (target under 15), 4096 events %.2f us (target under 300)\n",
              overhead512, events512);

  // Latency: each note queued between two blocks reaches the plug-in in the next block.
  if (!device->start()) return fail("the device did not start");
  int32_t late = 0;
  for (int32_t note = 0; note < 1000; ++note) {
    const int64_t before = received.noteOns;
    queue(midi, 0x90, uint8_t(36 + note % 48), 100);
    bridge->process();
    // A note that is missing or delivered twice counts as late too.
    if (received.noteOns - before != 1) ++late;
    queue(midi, 0x80, uint8_t(36 + note % 48), 0);
    bridge->process();
  }
  std::printf("latency: %d of 1000 notes in the first block after they arrived\n", int(1000 - late));
  device->stop();
  // The input is a local object, so the bridge lets go of it before it is destroyed.
  bridge->setMidiInput(nullptr);
  midi.disconnect();
  bridge->release();
  delete device;
  return late == 0 ? 0 : fail("a note came late");
}

}  // namespace bridge_timing

int main() {
  // Both timings run even when the first fails; the bridge's exit code then takes precedence.
  const int bridge = bridge_timing::run();
  const int rewire = rewire_block_timing::run();
  return bridge != 0 ? bridge : rewire;
}
