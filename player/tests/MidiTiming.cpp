// Timing figures of MIDI input into the player: the driver callback's socket call through
// SondrelMidiIn into the 4096-event list, and a 64 KB system-exclusive message through the
// Windows multimedia output chunker, against the winmm stand-in. Not a test; run it by hand.
// Exits non-zero when a path does not deliver what it should.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "framework/devices/MidiEvent.h"
#include "framework/devices/MmeApi.h"
#include "framework/devices/MmeMidiDevice.h"
#include "framework/devices/Registration.h"
#include "player/SondrelMidiIn.h"
#include "plugin/KzoContract.h"
#include "tools/midi-test-ports/mme/MmeTestPorts.h"
#include "framework/base/tests/TimingClock.h"

namespace midi_timing {

double seconds() { return timingSeconds(); }

// One constant sizes the storage, the list and the limit passed to drainEvents, so a full drain
// cannot run past the slots.
constexpr int32_t kListSize = 4096;

struct Bench {
  KzoMidiEvent storage[kListSize] = {};
  KzoEventListN<kListSize> list;
  SondrelMidiIn midiIn;
  PMmeMidiInSocket* socket = nullptr;
  // Never reset, so the time stamps go on rising from one measurement to the next.
  DWORD stamp = 0;

  Bench() {
    // The list holds pointers, so each entry is tied to its own slot here. A copied Bench would
    // still point into the storage of the first.
    for (int i = 0; i < kListSize; ++i) list.events[i] = &storage[i];
  }
  // Needs socket to be set. The low byte takes its channel from i and the next byte the
  // controller, kept at 0 to 119 because 120 and up are channel mode messages. For i = 130 the
  // message is 0x400AB2: channel nibble 2, controller 10, value 64.
  void receive(int count) {
    for (int i = 0; i < count; ++i)
      socket->onShortMessage(++stamp, DWORD(0x4000B0 | (i & 15) | ((i % 120) << 8)));
  }
  int32_t drainAll() {
    int32_t total = 0;
    // Each pass reuses the same list, so only the count survives; a result of zero ends the loop.
    for (int32_t n; (n = midiIn.drainEvents(list.list(), kListSize)) > 0;) total += n;
    return total;
  }
};

// Returns 1 so that run() can report and leave in one statement; main passes the value on as the
// exit code.
int fail(const char* what) {
  std::fprintf(stderr, "FAILED: %s\n", what);
  return 1;
}

int run() {
  registerFrameworkDevices();
  mme_test::reset();
  mme_test::addInput("Bench In");
  mme_test::addOutput("Bench Out");
  setMmeApi(mme_test::api());
  PMmeMidiDevice* device = new PMmeMidiDevice(nullptr, false);
  static Bench bench;  // large: not on the stack
  // The device's outputs are the MIDI inputs, since they feed the player. The cast is unchecked,
  // so the index must be that of an input port.
  bench.socket = static_cast<PMmeMidiInSocket*>(device->getOutput(0));
  PMidiInput* port = new PMidiInput(nullptr, "bench", PMidiOutput::kSystemSubtype,
                                    &bench.midiIn, nullptr);
  bench.socket->activate();
  bench.socket->connect(port);
  if (!bench.socket->isOpen()) return fail("the input socket did not open");

  // Receive with 4,000 events already waiting (controllers: no held-note bookkeeping).
  double worst = 0.0, total = 0.0;
  const int rounds = 20;
  for (int r = 0; r < rounds; ++r) {
    bench.drainAll();
    bench.receive(4000);
    // Nothing drains inside this loop, so by its end 8,000 messages have been handed in since the
    // last drain.
    for (int i = 0; i < 4000; ++i) {
      const double t0 = seconds();
      bench.socket->onShortMessage(++bench.stamp, 0x4001B0);
      const double t = seconds() - t0;
      worst = std::max(worst, t);
      total += t;
    }
  }
  // The targets are only printed: a slow run still exits with zero.
  std::printf("receive with 4000 queued: mean %.3f us, worst %.3f us (target < 2 us)\n",
              total / (rounds * 4000) * 1e6, worst * 1e6);

  // One block drains 4,096.
  double drainWorst = 0.0, drainTotal = 0.0;
  for (int r = 0; r < rounds; ++r) {
    bench.drainAll();
    bench.midiIn.clearNotes();
    bench.receive(kListSize);
    const double t0 = seconds();
    const int32_t n = bench.midiIn.drainEvents(bench.list.list(), kListSize);
    const double t = seconds() - t0;
    // A short drain would make the time meaningless, so it ends the run. The check comes after the
    // clock is read.
    if (n != kListSize) return fail("a block did not drain 4096 events");
    drainWorst = std::max(drainWorst, t);
    drainTotal += t;
  }
  std::printf("drain 4096: mean %.1f us, worst %.1f us (target < 250 us)\n",
              drainTotal / rounds * 1e6, drainWorst * 1e6);

  // Throughput: blocks of 512 received and drained.
  bench.drainAll();
  int64_t events = 0;
  const double start = seconds();
  // The clock is read once per block, so the loop overshoots one second a little; the rate below
  // therefore divides by the time really elapsed.
  while (seconds() - start < 1.0) {
    bench.receive(512);
    if (bench.drainAll() != 512) return fail("events were lost in the throughput run");
    events += 512;
  }
  std::printf("throughput: %.0f events/s (target 200000)\n", double(events) / (seconds() - start));

  // An event received between two blocks is in the next one.
  bench.drainAll();
  bench.socket->onShortMessage(++bench.stamp, 0x4007B0);
  // The queue was emptied just before, so exactly one event must come back, with no wait in
  // between.
  const int32_t next = bench.midiIn.drainEvents(bench.list.list(), kListSize);
  std::printf("an event reaches the next block: %s\n", next == 1 ? "yes" : "no");
  if (next != 1) return fail("the event missed the next block");

  // 64 KB of system-exclusive data through the output chunker.
  PMmeMidiOutSocket* out = static_cast<PMmeMidiOutSocket*>(device->getInput(0));
  out->activate();
  if (!out->openDevice()) return fail("the output socket did not open");
  // Between the start and end bytes lie 65,534 data bytes, which must stay below 0x80 in a
  // system-exclusive message.
  std::vector<uint8_t> bytes(65536, 0x11);
  bytes.front() = 0xF0;
  bytes.back() = 0xF7;
  for (mme_test::DoneMode mode : {mme_test::DoneMode::kAtOnce, mme_test::DoneMode::kFromThread}) {
    mme_test::setDoneMode(mode);
    double sysexWorst = 0.0, sysexTotal = 0.0;
    const int runs = 5;
    for (int r = 0; r < runs; ++r) {
      PSysexEvent* sysex = new PSysexEvent;
      sysex->appendBytes(bytes.data(), uint32_t(bytes.size()));
      const double t0 = seconds();
      // The timed span runs from here until nothing is pending, so it includes any wait for the
      // port thread.
      out->sendNow(sysex);
      while (out->isSysexPending()) out->processDue(0.0);
      const double t = seconds() - t0;
      // Released only once nothing is pending, so the event outlives the whole send.
      sysex->release();
      size_t sent = 0;
      for (const auto& record : mme_test::takeOutput(0)) sent += record.bytes.size();
      // Every run must total 65,536 bytes by itself, which relies on takeOutput not returning
      // records of earlier runs.
      if (sent != bytes.size()) return fail("the sysex did not go out whole");
      sysexWorst = std::max(sysexWorst, t);
      sysexTotal += t;
    }
    std::printf("64 KB sysex through the chunker, done %s: mean %.2f ms, worst %.2f ms "
                "(target < 20 ms)\n",
                mode == mme_test::DoneMode::kAtOnce ? "at once" : "from the port thread",
                sysexTotal / runs * 1e3, sysexWorst * 1e3);
  }

  out->deactivate();
  bench.socket->deactivate();
  port->disconnectAll();
  port->release();
  device->release();
  setMmeApi(nullptr);
  return 0;
}

}  // namespace midi_timing

int main() { return midi_timing::run(); }
