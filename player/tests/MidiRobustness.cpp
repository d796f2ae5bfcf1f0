// Randomised robustness run of the MIDI input path: from a fixed seed, raw MIDI streams
// (running status, system-exclusive without F7 or with F0 inside, real-time bytes inside
// system-exclusive, truncated messages, bursts over 4096 a block) are split as a driver does,
// sent through a MIDI input socket (short messages as events, system-exclusive as byte blocks
// of random sizes) to the player's MIDI input and drained by blocks. It fails when a drained
// event has no status or a data byte with the high bit, when the drained events differ from
// what was sent (with the re-trigger note-offs), or when the event blocks do not come back.
//   player_midi_robustness [iterations [seed]]
//   player_midi_robustness --replay FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "framework/devices/MidiEvent.h"
#include "framework/devices/MidiInterface.h"
#include "framework/io/tests/Mutator.h"
#include "player/SondrelMidiIn.h"
#include "plugin/KzoContract.h"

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

class Run {
 public:
  Run() : list_(sizeof(KzoEventList) + sizeof(KzoMidiEvent*) * kBlock), events_(kBlock) {
    auto* list = reinterpret_cast<KzoEventList*>(list_.data());
    for (size_t i = 0; i < kBlock; ++i) list->events[i] = &events_[i];
    socket_ = new PMidiInSocket(nullptr, "Robustness In");
    socket_->connect(midi_.getInputPort());
  }
  ~Run() {
    socket_->disconnectAll();
    socket_->release();
    midi_.disconnect();
  }

  // Splits the stream as a driver does and sends it; drains by blocks; checks.
  void feed(const Bytes& data, long iteration, std::mt19937& random) {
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
    while (midi_.getPendingCount() > 0) drainBlock(int32_t(kBlock), iteration);
    drainBlock(int32_t(kBlock), iteration);
    check(iteration);
    if (deviceEventCachedCount() < cachedBefore) {
      ++failures;
      std::printf("iteration %ld: event blocks not returned (%d < %d)\n", iteration,
                  int(deviceEventCachedCount()), int(cachedBefore));
    }
  }

  long failures = 0;

 private:
  static constexpr size_t kBlock = 4096;

  void sendShort(Short s, double time) {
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
      socket_->assembleSysex(time, data.data() + from, uint32_t(n));
      from += n;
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
  Run run;
  std::mt19937 random(77u);
  if (argc > 2 && std::strcmp(argv[1], "--replay") == 0) {
    run.feed(readFile(argv[2]), 0, random);
    std::printf("replayed %s: %ld failures\n", argv[2], run.failures);
    return run.failures ? 1 : 0;
  }
  const long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 500;
  const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 7070u;
  random.seed(seed);
  for (long i = 0; i < iterations; ++i) {
    Bytes data = makeStream(random);
    if (i % 2) data = robustness::mutate(data, random);
    run.feed(data, i, random);
    if (run.failures && std::getenv("RX_KEEP_FAILURE")) {
      std::ofstream(std::getenv("RX_KEEP_FAILURE"), std::ios::binary)
          .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
      break;
    }
  }
  std::printf("%ld iterations from seed %u: %ld failures\n", iterations, seed, run.failures);
  return run.failures ? 1 : 0;
}
