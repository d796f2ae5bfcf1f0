// Randomised robustness run for the device readers (libFuzzer does not run under Wine): from a
// fixed seed it mutates stored sysex chunks, ports, MIDI event attribute sets and "Port Setup"
// sets and reads each back. It passes when nothing crashes or over-allocates.
//   fw_devices_robustness [iterations] [seed]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "../../io/tests/TestArchive.h"
#include "framework/devices/MidiEvent.h"
#include "framework/devices/PortRegistry.h"
#include "framework/devices/Registration.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"

namespace device_robustness {

using Bytes = std::vector<uint8_t>;

// Copies the bytes out, so a seed stays valid after its stream is gone.
Bytes contentOf(FMemoryStream& s) { return Bytes(s.getBuffer(), s.getBuffer() + s.getSize()); }

// Yields six seeds in a fixed order: chunk, port and setup with swap 0, then the same three with
// swap 1. The main loop recovers the swap from the position, so a further seed kind would have to
// change its divisor of 3.
std::vector<Bytes> makeSeeds() {
  std::vector<Bytes> seeds;
  for (uint16_t swap : {0, 1}) {
    FMemoryStream chunkStream;
    chunkStream.setByteSwap(swap);
    TestArchive chunkOut(chunkStream, true);
    PSysexChunk chunk;
    const uint8_t bytes[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7};
    chunk.appendBytes(bytes, sizeof bytes);
    chunk.writeBinary(chunkOut);
    seeds.push_back(contentOf(chunkStream));

    FMemoryStream portStream;
    portStream.setByteSwap(swap);
    TestArchive portOut(portStream, true);
    PMultiOutput port(nullptr, "Port 1");
    PMultiInput a(nullptr, "a"), b(nullptr, "b");
    port.connect(&a), port.connect(&b);
    port.writeBinary(portOut);
    seeds.push_back(contentOf(portStream));

    FMemoryStream setupStream;
    setupStream.setByteSwap(swap);
    TestArchive setupOut(setupStream, true);
    FAttributes setup;
    auto* entry = new FAttributes;
    entry->setString("ID", "I|Keys|In");
    entry->setString("UserName", "Left");
    entry->setInt("Hidden", 1);
    setup.appendAttributes("Settings", entry);
    auto* mapping = new FAttributes;
    mapping->setString("SourceID", "I|a|b");
    mapping->setString("DestID", "O|c|d");
    setup.appendAttributes("Mappings", mapping);
    setup.setInt("ChunkCounter", 2);
    // The six bytes are split in two, F0 43 10 as chunk 0 and 4C 00 F7 as chunk 1, matching the
    // counter of 2.
    setup.setInt("ChunkSize0", 3);
    setup.setBinary("Chunk0", bytes, 3);
    setup.setInt("ChunkSize1", 3);
    setup.setBinary("Chunk1", bytes + 3, 3);
    setup.writeBinary(setupOut);
    seeds.push_back(contentOf(setupStream));
  }
  return seeds;
}

void mutate(Bytes& data, std::mt19937& random) {
  const int steps = 1 + int(random() % 4);
  // A truncation at position 0 empties the data. The loop then has to stop, because the modulo by
  // size would divide by zero.
  for (int i = 0; i < steps && !data.empty(); ++i) {
    const size_t at = random() % data.size();
    switch (random() % 5) {
      case 0: data[at] = uint8_t(random()); break;
      case 1: data.resize(at); break;
      case 2: data.insert(data.begin() + long(at), uint8_t(random())); break;
      case 3:  // a large count or size
        // Four bytes of 0x7F read as 2139062143 in either byte order, a huge but still positive
        // 32-bit count. Near the end fewer bytes are overwritten.
        for (size_t k = at; k < at + 4 && k < data.size(); ++k) data[k] = 0x7F;
        break;
      default: data[at] ^= uint8_t(1u << (random() % 8)); break;
    }
  }
}

// Feeds the same bytes to the three readers whatever seed they came from, so a reader also meets
// records of the other kinds. A fresh stream for each one starts it at the first byte.
void readAll(const Bytes& data, uint16_t swap) {
  {
    FMemoryStream s(const_cast<uint8_t*>(data.data()), int32_t(data.size()));
    s.setByteSwap(swap);
    TestArchive in(s, false);
    PSysexChunk chunk;
    chunk.readBinary(in);
  }
  {
    FMemoryStream s(const_cast<uint8_t*>(data.data()), int32_t(data.size()));
    s.setByteSwap(swap);
    TestArchive in(s, false);
    PMultiOutput port;
    port.readBinary(in);
  }
  FMemoryStream s(const_cast<uint8_t*>(data.data()), int32_t(data.size()));
  s.setByteSwap(swap);
  TestArchive in(s, false);
  FAttributes setup;
  // The consumers below need a parsed set, so data that does not read as one ends here.
  if (!setup.readBinary(in)) return;
  PSysexChunk chunk;
  chunk.restoreState(setup);
  PMultiOutput port;
  port.loadSettings(setup);
  PPortRegistry::instance().readSetup(setup);
  FAttributes written;
  PPortRegistry::instance().writeSetup(written);
  // The registry is shared by the whole process; clearing it keeps the settings of one iteration
  // out of the next.
  PPortRegistry::instance().clearSettings();
}

}  // namespace device_robustness

int main(int argc, char** argv) {
  using namespace device_robustness;
  registerFrameworkDevices();
  const long iterations = argc > 1 ? std::atol(argv[1]) : 20000;
  const unsigned seed = argc > 2 ? unsigned(std::atol(argv[2])) : 36u;
  std::mt19937 random(seed);
  const std::vector<Bytes> seeds = makeSeeds();
  for (long i = 0; i < iterations; ++i) {
    const size_t pick = random() % seeds.size();
    Bytes data = seeds[pick];
    mutate(data, random);
    // Picks 0 to 2 give swap 0 and picks 3 to 5 give swap 1, the order used by makeSeeds.
    readAll(data, uint16_t(pick / 3));

    // Chunk attribute sets whose sizes disagree with their data.
    FAttributes lying;
    // The counter lies between -20 and 279 while just three chunks are stored, so it can be
    // negative or far too high.
    lying.setInt("ChunkCounter", int64_t(random() % 300) - 20);
    for (int k = 0; k < 3; ++k) {
      char sizeName[] = "ChunkSize0", dataName[] = "Chunk0";
      // Index 9 of the size key and index 5 of the data key are their digits, giving ChunkSize0 to
      // ChunkSize2 and Chunk0 to Chunk2.
      sizeName[9] = dataName[5] = char('0' + k);
      // The size runs from -1073741824 to 3221225471, past both zero and the 32-bit signed limit,
      // while the data holds 0 to 63 bytes.
      lying.setInt(sizeName, int64_t(random()) - 0x40000000LL);
      Bytes blob(random() % 64, 0xF0);
      lying.setBinary(dataName, blob.data(), int32_t(blob.size()));
    }
    PSysexChunk chunk;
    chunk.restoreState(lying);
  }
  std::printf("fw_devices_robustness: %ld iterations, seed %u\n", iterations, seed);
  return 0;
}
