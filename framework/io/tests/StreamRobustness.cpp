// Randomised robustness run for the stream readers. libFuzzer does not run under Wine, so this
// stands in for the fuzz target: from a fixed seed it builds inputs (valid encodings of values
// and objects, mutated, and plain random bytes) and reads each one as every typed value, as
// lines, chunks, blocks and strings, and as stored objects. It passes when nothing crashes.
//   fw_io_stream_robustness [iterations] [seed]
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "TestArchive.h"
#include "framework/base/BitSet.h"
#include "framework/base/Buffer.h"
#include "framework/base/Lists.h"
#include "framework/base/String.h"
#include "framework/base/Uid.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"

namespace stream_robustness {

using Bytes = std::vector<uint8_t>;

// Copies the bytes from the first up to the stream's size, whatever the current position, so the
// result outlives the stream.
Bytes contentOf(FMemoryStream& stream) {
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

// Valid encodings the mutations start from.
std::vector<Bytes> makeSeeds() {
  std::vector<Bytes> seeds;
  // Each pass adds one seed of plain values and one of stored objects, so there are four in all,
  // two per byte order.
  for (uint16_t swap : {0, 1}) {
    FMemoryStream values;
    values.setByteSwap(swap);
    values.writeInt32(-7);
    values.writeString("a string");
    values.writeString(nullptr);
    values.writeString("");
    values.writeDouble(1.5);
    values.writeBool(true);
    values.writeBlock("block", 5);
    // The int64 written between beginWrite and endWrite becomes the chunk's body, and endWrite
    // completes the count in front of it.
    FSizedChunk chunk(&values);
    chunk.beginWrite();
    values.writeInt64(1234567890123LL);
    chunk.endWrite();
    values.writeText("line one\r\n\r\n  line two \nlast", false);
    seeds.push_back(contentOf(values));

    FMemoryStream objects;
    objects.setByteSwap(swap);
    TestArchive out(objects, true);
    CmArray array(0, 10);
    // The owning containers take over the references made by new, so nothing below releases the
    // elements or the inner list.
    array.setOwnership(CmContainer::kOwning);
    array.add(new CmString("element"));
    array.add(new CmUID(1, 2, 3, 4));
    auto* inner = new CmLinkedList;
    inner->setOwnership(CmContainer::kOwning);
    inner->add(new CmString("nested"));
    array.add(inner);
    CmBitSet bits(77);
    bits.set(5);
    CmBuffer buffer("bytes", 5);
    FMemoryStream memory;
    memory.write("memory", 6);
    FFileType type("Type", "TYPE", "typ", "typ");
    // Five records follow one another in one stream, so damage in one also shifts where the reader
    // looks for the next.
    out.writeObject(&array);
    out.writeObject(&bits);
    out.writeObject(&buffer);
    out.writeObject(&memory);
    out.writeObject(&type);
    seeds.push_back(contentOf(objects));
  }
  return seeds;
}

// Zero, small and negative counts, both ends of the int32_t range, and 50000 and 50001, which are
// the longest string length readString accepts and the first it refuses.
const int32_t kInteresting[] = {0, 1, -1, 4, 50000, 50001, 0x7FFFFFFF, int32_t(0x80000000), 1 << 20};

Bytes mutate(const Bytes& seed, std::mt19937& random) {
  Bytes data = seed;
  // One to eight steps, each working on the result of the one before. An earlier cut may have
  // emptied the data, which is why the cases test for that before they take a remainder by its
  // size.
  int steps = 1 + int(random() % 8);
  for (int s = 0; s < steps; ++s) {
    switch (random() % 6) {
      case 0:  // flip a bit
        if (!data.empty()) data[random() % data.size()] ^= uint8_t(1u << (random() % 8));
        break;
      case 1:  // overwrite a word with a troublesome count
        // With at least four bytes, size - 3 is one or more and the word stays inside: ten bytes
        // allow offsets 0 to 6.
        if (data.size() >= 4) {
          int32_t v = kInteresting[random() % (sizeof kInteresting / sizeof kInteresting[0])];
          // Half the words are turned round, so that the chosen count also reaches a reader of the
          // other byte order intact.
          if (random() % 2) v = int32_t(__builtin_bswap32(uint32_t(v)));
          std::memcpy(&data[random() % (data.size() - 3)], &v, 4);
        }
        break;
      case 2:  // cut
        // The remainder is below the size, so a cut removes at least one byte and may remove them
        // all.
        data.resize(data.empty() ? 0 : random() % data.size());
        break;
      case 3:  // insert random bytes
        for (int n = int(random() % 9); n > 0; --n)
          data.insert(data.begin() + (data.empty() ? 0 : random() % data.size()), uint8_t(random()));
        break;
      case 4:  // delete a run
        if (!data.empty()) {
          size_t at = random() % data.size();
          // The run has one to eight bytes, clipped at the end: with ten bytes and at = 7, it ends
          // somewhere from 8 to 10.
          data.erase(data.begin() + at, data.begin() + std::min(data.size(), at + 1 + random() % 8));
        }
        break;
      default:  // duplicate a run
        if (!data.empty()) {
          size_t at = random() % data.size();
          // The run is copied out first, because a vector must not be given iterators into itself
          // as the range to insert.
          Bytes run(data.begin() + at, data.begin() + std::min(data.size(), at + 16));
          data.insert(data.begin() + random() % data.size(), run.begin(), run.end());
        }
        break;
    }
  }
  return data;
}

// Reads the input as every kind of value; the results are folded into a checksum so that
// nothing is optimised away.
uint64_t readEverything(const Bytes& input, uint16_t swap) {
  Bytes copy = input;  // the borrowed window must stay writable
  uint64_t sum = 0;
  auto stream = [&](FMemoryStream& s) {
    s.setByteSwap(swap);
    return &s;
  };
  {
    FMemoryStream s(copy.data(), int32_t(copy.size()));
    stream(s);
    int8_t i8 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    int32_t ints[5] = {};
    // A full pass asks for 49 bytes, so the last one usually meets the end midway and exercises
    // the failing reads too.
    while (s.tell() < s.getSize()) {
      int64_t before = s.tell();
      sum += uint64_t(s.readInt8(i8)) + uint64_t(s.readUInt16(u16)) + uint64_t(s.readInt32(i32)) +
             uint64_t(s.readUInt64(u64)) + uint64_t(s.readFloat(f)) + uint64_t(s.readDouble(d)) +
             uint64_t(s.readBool(b)) + uint64_t(s.readInt32Array(ints, 5));
      sum += u64 + uint64_t(i32);
      // Without this check, a pass whose reads fail without moving would repeat for ever.
      if (s.tell() <= before) break;
    }
  }
  {
    FMemoryStream s(copy.data(), int32_t(copy.size()));
    stream(s);
    // No test here asks whether a round moved forward, so the cap of 64 is what bounds the loop.
    for (int i = 0; i < 64 && s.tell() < s.getSize(); ++i) {
      CmText text;
      sum += s.readString(text) ? uint64_t(text.length()) : 1;
      int32_t count = 0;
      uint8_t* block = s.readBlock(&count);
      // A count of zero gives a null block, so block[0] exists whenever the pointer is set. The
      // caller frees the block.
      if (block) sum += block[0] + uint64_t(count);
      delete[] block;
      FSizedChunk chunk(&s);
      sum += uint64_t(chunk.beginRead());
      chunk.skipToEnd();
      if (s.tell() < 0) break;
    }
  }
  {
    FMemoryStream s(copy.data(), int32_t(copy.size()));
    stream(s);
    char line[64];
    // The sizes run from 1, which leaves room for the terminator alone, to 64, the whole buffer.
    for (int i = 0; i < 64; ++i) sum += uint64_t(s.readLine(line, 1 + i % 64));
    s.rewind();
    CmBuffer buffer;
    for (int i = 0; i < 64 && s.readTextLine(buffer, i % 2); ++i) sum += buffer.getSize();
  }
  {
    FMemoryStream s(copy.data(), int32_t(copy.size()));
    stream(s);
    TestArchive in(s, false);
    for (int i = 0; i < 16 && s.tell() < s.getSize(); ++i) {
      int64_t before = s.tell();
      // The caller gets the object's only reference and must release it. A null record also
      // answers null but leaves the status at 0, so reading goes on behind it.
      if (CmObject* object = in.readObject(nullptr)) {
        sum += uint64_t(object->hashCode(97));
        object->release();
      }
      if (in.getStatus() != 0 || s.tell() <= before) break;
    }
  }
  {
    // Attribute conversions of whatever text the bytes hold.
    FAttributes attributes;
    // The string supplies the terminator that the raw bytes may lack.
    std::string text(copy.begin(), copy.end());
    attributes.setString("t", text.c_str());
    int64_t v = 0;
    double d = 0;
    attributes.getInt64("t", v);
    attributes.getDouble("t", d);
    sum += uint64_t(v);
  }
  return sum;
}

}  // namespace stream_robustness

int main(int argc, char** argv) {
  using namespace stream_robustness;
  // An argument that is not a number gives 0 iterations, and then only the seeds are read.
  int iterations = argc > 1 ? std::atoi(argv[1]) : 2000;
  uint32_t seed = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 20240611u;
  std::mt19937 random(seed);
  std::vector<Bytes> seeds = makeSeeds();
  uint64_t sum = 0;
  // The unmutated seeds go first, each in its own byte order and in the opposite one.
  for (const Bytes& s : seeds) sum += readEverything(s, 0) + readEverything(s, 1);
  for (int i = 0; i < iterations; ++i) {
    Bytes input;
    // About a quarter of the inputs are plain random bytes, 0 to 511 of them; the others are
    // mutated seeds.
    if (random() % 4 == 0) {
      input.resize(random() % 512);
      for (uint8_t& b : input) b = uint8_t(random());
    } else {
      input = mutate(seeds[random() % seeds.size()], random);
    }
    sum += readEverything(input, uint16_t(random() % 2));
  }
  // The count leaves out the eight reads of the seeds. The checksum is printed but compared with
  // nothing: getting this far is the pass.
  std::printf("stream robustness: %d inputs from seed %u, checksum %llu\n", iterations, seed,
              static_cast<unsigned long long>(sum));
  return 0;
}
