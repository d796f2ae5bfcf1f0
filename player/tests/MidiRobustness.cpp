// Randomised robustness run of the MIDI input path: from a fixed seed, raw MIDI streams
// (running status, system-exclusive without F7 or with F0 inside, real-time bytes inside
// system-exclusive, truncated messages, bursts over 4096 a block) are split as a driver does,
// sent to the player's MIDI input through a MIDI input socket (short messages as events,
// system-exclusive as byte blocks of random sizes), through the winmm stand-in's input
// messages and through the DirectMusic stand-in's buffered input, and drained by blocks. It fails when a drained
// event has no status or a data byte with the high bit, when the drained events differ from
// what was sent (with the re-trigger note-offs), or when the event blocks do not come back.
// Each iteration also reads one mutated device record (node, bank, attribute set, snapshot).
//   player_midi_robustness [iterations [seed]]
//   player_midi_robustness --replay FILE            a raw MIDI stream, through every path
//   player_midi_robustness --replay-record KIND FILE  a device record of kind 0-3
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "framework/devices/DirectMusicDevice.h"
#include "framework/devices/DirectMusicIo.h"
#include "framework/devices/MidiEvent.h"
#include "framework/devices/MidiInterface.h"
#include "framework/devices/MmeMidiDevice.h"
#include "framework/devices/tests/PersistRecords.h"
#include "framework/io/tests/Mutator.h"
#include "player/SondrelMidiIn.h"
#include "plugin/KzoContract.h"
#include "tools/midi-test-ports/dmusic/DirectMusicStandIn.h"
#include "tools/midi-test-ports/mme/MmeTestPorts.h"

namespace midi_robustness {

using robustness::Bytes;

struct Short {
  uint8_t status, data1, data2;
  bool operator==(const Short& o) const {
    return status == o.status && data1 == o.data1 && data2 == o.data2;
  }
};

// Data bytes a status byte takes; -1 for F0 and F7.
int dataCount(uint8_t status) {
  if (status < 0xF0) return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
  switch (status) {
    case 0xF1:
    case 0xF3:
      return 1;
    case 0xF2:
      return 2;
    case 0xF0:
    case 0xF7:
      return -1;
    default:
      return 0;
  }
}

// How the stream reaches the player's input: straight through an input socket, as the winmm
// stand-in's short and long input messages through the Windows multimedia device, or as the
// DirectMusic stand-in's buffered events through the DirectMusic device.
enum Path { kSocket = 0, kMme, kDirectMusic, kPathCount };

class Run {
 public:
  Run() : list_(sizeof(KzoEventList) + sizeof(KzoMidiEvent*) * kBlock), events_(kBlock) {
    auto* list = reinterpret_cast<KzoEventList*>(list_.data());
    for (size_t i = 0; i < kBlock; ++i) list->events[i] = &events_[i];
    socket_ = new PMidiInSocket(nullptr, "Robustness In");
    socket_->connect(midi_.getInputPort());
    socket_->activate();
    mme_test::reset();
    mme_test::addInput("Robustness MME In");
    setMmeApi(mme_test::api());
    mmeDevice_ = new PMmeMidiDevice(nullptr, false);
    mmeSocket_ = mmeDevice_->countOutputs() > 0 ? mmeDevice_->getOutput(0) : nullptr;
    if (mmeSocket_) {
      mmeSocket_->connect(midi_.getInputPort());
      mmeSocket_->activate();
    }
    dmstand::PortSpec in;
    in.name = L"Robustness DirectMusic In";
    in.guid = GUID{0x7D0C0F00u, 0x1111, 0x4222, {0x83, 0, 0, 0, 0, 0, 0, 1}};
    dmstand::StandIn::instance().configure({in});
    pdm::IDirectMusic* music = dmstand::StandIn::instance().createDirectMusic();
    PDirectMusicDevice::setDirectMusic(music);
    music->Release();
    dmDevice_ = PDirectMusicDevice::make();
    dmSocket_ = dmDevice_ && dmDevice_->countOutputs() > 0 ? dynamic_cast<PMidiInSocket*>(dmDevice_->getOutput(0)) : nullptr;
    if (dmSocket_) {
      dmSocket_->connect(midi_.getInputPort());
      dmDevice_->activate();
    }
  }
  ~Run() {
    if (dmDevice_) {
      dmDevice_->deactivate();
      if (dmSocket_) dmSocket_->disconnectAll();
      dmDevice_->release();
    }
    PDirectMusicDevice::setDirectMusic(nullptr);
    if (mmeSocket_) {
      mmeSocket_->deactivate();
      mmeSocket_->disconnectAll();
    }
    mmeDevice_->release();
    setMmeApi(nullptr);
    socket_->disconnectAll();
    socket_->release();
    midi_.disconnect();
  }
  bool ready() const { return mmeSocket_ && mme_test::isOpen(true, 0) && dmSocket_ && dmSocket_->isOpen(); }

  // Splits the stream as a driver does and sends it; drains by blocks; checks.
  void feed(const Bytes& data, long iteration, std::mt19937& random, Path path) {
    path_ = path;
    const int32_t cachedBefore = deviceEventCachedCount();
    sent_.clear();
    drained_.clear();
    midi_.clearNotes();
    uint8_t running = 0;
    uint8_t message[3];
    int have = 0, need = 0;
    size_t sysexStart = 0;
    bool inSysex = false;
    double time = 0.0;
    for (size_t i = 0; i < data.size(); ++i) {
      const uint8_t byte = data[i];
      if (inSysex && (byte < 0x80 || byte >= 0xF8)) continue;  // real-time bytes stay inside
      if (inSysex) {
        // F7 ends it; another status byte cuts it short.
        sendSysex(data, sysexStart, byte == 0xF7 ? i + 1 : i, time, random);
        inSysex = false;
        if (byte == 0xF7) continue;
      }
      if (byte >= 0xF8) {
        sendShort({byte, 0, 0}, time);
      } else if (byte == 0xF0) {
        inSysex = true;
        sysexStart = i;
        running = 0;
      } else if (byte >= 0x80) {
        need = dataCount(byte);
        have = 0;
        message[0] = byte;
        running = byte < 0xF0 ? byte : 0;
        if (need == 0) sendShort({byte, 0, 0}, time);
        if (need <= 0) need = 0;
      } else if (need > 0 || running) {
        if (need == 0) {  // running status
          message[0] = running;
          need = dataCount(running);
          have = 0;
        }
        message[1 + have++] = byte;
        if (have == need) {
          sendShort({message[0], message[1], need > 1 ? message[2] : uint8_t(0)}, time);
          need = 0;
          time += 0.001;
        }
      }
      // Bursts: a block now and then, with a random maximum (1 to 4096).
      if (random() % 997 == 0) drainBlock(int32_t(random() % kBlock) + 1, iteration);
    }
    if (inSysex) sendSysex(data, sysexStart, data.size(), time, random);  // truncated
    if (path_ == kMme) mme_test::flush();
    if (path_ == kDirectMusic) waitDirectMusic(iteration);
    while (midi_.getPendingCount() > 0) drainBlock(int32_t(kBlock), iteration);
    drainBlock(int32_t(kBlock), iteration);
    check(iteration);
    // Closing drops an unfinished system-exclusive message; the socket opens again.
    PPort* used = path_ == kMme ? mmeSocket_ : path_ == kDirectMusic ? dmSocket_ : socket_;
    used->deactivate();
    used->activate();
    if (deviceEventCachedCount() < cachedBefore) {
      ++failures;
      std::printf("iteration %ld: event blocks not returned (%d < %d)\n", iteration,
                  int(deviceEventCachedCount()), int(cachedBefore));
    }
  }

  long failures = 0;
  unsigned long drainedByPath[kPathCount] = {};

 private:
  static constexpr size_t kBlock = 4096;

  static int64_t referenceTime(double time) { return int64_t(time * 1e7); }

  void sendShort(Short s, double time) {
    if (path_ == kDirectMusic) {
      // The decoder reads as many bytes as the status takes and drops what it does not know.
      const int length = directMusicShortLength(s.status);
      std::vector<uint8_t> bytes{s.status, s.data1, s.data2};
      bytes.resize(size_t(length > 0 ? length : 1));
      dmstand::StandIn::instance().injectInput(0, referenceTime(time), bytes);
      if (length > 0) sent_.push_back(s);
      return;
    }
    if (path_ == kMme) {
      mme_test::postShort(0, DWORD(s.status | s.data1 << 8 | s.data2 << 16), DWORD(time * 1000.0));
      if (s.status != 0xFE) sent_.push_back(s);  // active sensing stays in the device
      return;
    }
    auto* event = new (std::nothrow) PMidiEvent(s.status, s.data1, s.data2);
    if (!event) return;
    event->setTime(time);
    socket_->send(event);
    event->release();
    sent_.push_back(s);
  }

  // Hands the bytes to the socket as a driver's long buffers of random sizes.
  void sendSysex(const Bytes& data, size_t from, size_t to, double time, std::mt19937& random) {
    while (from < to) {
      size_t n = 1 + random() % 300;
      if (n > to - from) n = to - from;
      if (path_ == kDirectMusic) {
        // A buffered event holds no real-time bytes (they come as events of their own), and
        // now and then reports a length past its data.
        std::vector<uint8_t> part;
        for (size_t i = from; i < from + n; ++i)
          if (data[i] < 0xF8) part.push_back(data[i]);
        const uint32_t claimed = random() % 8 == 0 ? uint32_t(n + random() % 20000) : 0;
        if (!part.empty()) dmstand::StandIn::instance().injectInput(0, referenceTime(time), part, claimed);
      } else if (path_ == kMme) {
        // Now and then a driver reports more bytes than it copied.
        const DWORD recorded = random() % 8 == 0 ? DWORD(n + random() % 20000) : UINT_MAX;
        mme_test::postLong(0, data.data() + from, DWORD(n), DWORD(time * 1000.0), recorded);
      } else {
        socket_->assembleSysex(time, data.data() + from, uint32_t(n));
      }
      from += n;
    }
  }

  // The port thread reads the stand-in's input; the socket passes it on right after.
  void waitDirectMusic(long iteration) {
    if (!dmstand::StandIn::instance().waitInputRead(0, 10000)) {
      ++failures;
      std::printf("iteration %ld: DirectMusic input not read\n", iteration);
    }
    for (uint32_t last = ~0u, now = midi_.getPendingCount(); now != last; now = midi_.getPendingCount()) {
      last = now;
      Sleep(5);
    }
  }

  void drainBlock(int32_t maximum, long iteration) {
    auto* list = reinterpret_cast<KzoEventList*>(list_.data());
    const int32_t n = midi_.drainEvents(list, maximum);
    if (n > maximum || n != list->eventCount) {
      ++failures;
      std::printf("iteration %ld: %d written for a maximum of %d\n", iteration, int(n), int(maximum));
    }
    for (int32_t i = 0; i < n && i < int32_t(kBlock); ++i) {
      const unsigned char* b = list->events[i]->midiBytes;
      if (b[0] < 0x80 || b[1] >= 0x80 || b[2] >= 0x80) {
        ++failures;
        std::printf("iteration %ld: drained %02x %02x %02x\n", iteration, b[0], b[1], b[2]);
      }
      drained_.push_back({b[0], b[1], b[2]});
      ++drainedByPath[path_];
    }
  }

  // What should come out: the sent events in order, each repeated note-on preceded by its
  // note-off, when nothing was dropped.
  void check(long iteration) {
    if (midi_.getDroppedCount() != dropped_) {
      dropped_ = midi_.getDroppedCount();
      return;  // a full ring: the order check does not hold
    }
    std::vector<Short> expected;
    int held[16][128] = {};
    for (const Short& s : sent_) {
      const uint8_t type = s.status < 0xF0 ? uint8_t(s.status & 0xF0) : s.status;
      int& h = held[s.status & 0x0F][s.data1 & 0x7F];
      if (type == 0x90 && s.data2 > 0) {
        if (h > 0) expected.push_back({uint8_t(0x80 | (s.status & 0x0F)), s.data1, 0});
        h = 1;
      } else if (type == 0x90 || type == 0x80) {
        h = 0;
      }
      expected.push_back(s);
    }
    if (expected.size() != drained_.size() || !(expected == drained_)) {
      ++failures;
      std::printf("iteration %ld: %lu sent, %lu expected, %lu drained\n", iteration,
                  static_cast<unsigned long>(sent_.size()), static_cast<unsigned long>(expected.size()),
                  static_cast<unsigned long>(drained_.size()));
    }
  }

  SondrelMidiIn midi_;
  PMidiInSocket* socket_ = nullptr;
  PMmeMidiDevice* mmeDevice_ = nullptr;
  PPort* mmeSocket_ = nullptr;  // lent by the device
  PDirectMusicDevice* dmDevice_ = nullptr;
  PMidiInSocket* dmSocket_ = nullptr;  // lent by the device
  Path path_ = kSocket;
  std::vector<unsigned char> list_;
  std::vector<KzoMidiEvent> events_;
  std::vector<Short> sent_, drained_;
  uint32_t dropped_ = 0;
};

// A raw stream of messages of every kind, with running status and bursts.
Bytes makeStream(std::mt19937& random) {
  Bytes out;
  const int messages = int(random() % 64) == 0 ? 6000 : int(random() % 400);
  for (int m = 0; m < messages; ++m) {
    const uint32_t kind = random() % 16;
    if (kind == 0) {
      out.push_back(0xF0);
      for (uint32_t n = random() % 600; n > 0; --n)
        out.push_back(random() % 40 == 0 ? uint8_t(0xF8 + random() % 8) : uint8_t(random() % 128));
      if (random() % 4) out.push_back(0xF7);
    } else if (kind == 1) {
      out.push_back(uint8_t(0xF8 + random() % 8));
    } else {
      const uint8_t status = uint8_t(0x80 + (random() % 7) * 16 + random() % 16);
      if (random() % 3) out.push_back(status);  // else running status
      out.push_back(uint8_t(random() % 128));
      out.push_back(uint8_t(random() % 128));
    }
  }
  return out;
}

Bytes readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace midi_robustness

int main(int argc, char** argv) {
  using namespace midi_robustness;
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  persist_records::prepare();
  if (argc > 3 && std::strcmp(argv[1], "--replay-record") == 0) {
    const Bytes record = readFile(argv[3]);
    const auto kind = persist_records::Kind(std::strtol(argv[2], nullptr, 10));
    if (kind < 0 || kind >= persist_records::kKindCount) return 1;
    const bool read = persist_records::readRecord(kind, record.data(), record.size());
    std::printf("replayed record %s: %s\n", argv[3], read ? "read" : "refused");
    return 0;
  }
  Run run;
  if (!run.ready()) {
    std::printf("the stand-in's input did not open\n");
    return 1;
  }
  std::mt19937 random(77u);
  if (argc > 2 && std::strcmp(argv[1], "--replay") == 0) {
    for (int path = 0; path < kPathCount; ++path) run.feed(readFile(argv[2]), 0, random, Path(path));
    std::printf("replayed %s: %ld failures\n", argv[2], run.failures);
    return run.failures ? 1 : 0;
  }
  const long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 500;
  const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 7070u;
  random.seed(seed);
  for (long i = 0; i < iterations; ++i) {
    Bytes data = makeStream(random);
    if (i / kPathCount % 2) data = robustness::mutate(data, random);
    run.feed(data, i, random, Path(i % kPathCount));
    // A crash is the failure here; refusing a record is fine. RX_KEEP_RECORD keeps the last.
    const uint32_t recordSeed = uint32_t(random());
    persist_records::Kind kind = persist_records::kNodeRecord;
    Bytes record;
    persist_records::readMutatedRecord(recordSeed, &kind, &record);
    if (std::getenv("RX_KEEP_RECORD"))
      std::ofstream(std::getenv("RX_KEEP_RECORD"), std::ios::binary)
          .write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));
    if (run.failures && std::getenv("RX_KEEP_FAILURE")) {
      std::ofstream(std::getenv("RX_KEEP_FAILURE"), std::ios::binary)
          .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
      break;
    }
  }
  std::printf("%ld iterations from seed %u: %ld failures; events drained: %lu socket, %lu winmm, %lu DirectMusic\n",
              iterations, seed, run.failures, run.drainedByPath[kSocket], run.drainedByPath[kMme],
              run.drainedByPath[kDirectMusic]);
  return run.failures ? 1 : 0;
}
