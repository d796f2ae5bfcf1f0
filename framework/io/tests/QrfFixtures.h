// Portable helpers of the resource-archive tests, robustness run, timing and fuzzer seeds:
// file contents, a writer of raw resource-archive bytes for crafted archives, and archives of
// every version laid out by the format's own writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/io/ResourceFormat.h"

namespace archive_fixtures {

// Text that compresses well, and noise that does not.
inline std::vector<uint8_t> textBytes(size_t size, char first) {
  // Callers pass 'a', 'k' or 'q' as first: with 'a' the run is "abcdefghijklm" and then starts
  // again, a period of 13 bytes. The content depends on size and first alone, so a test can
  // rebuild it to compare.
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(first + (i % 13));
  return bytes;
}

inline std::vector<uint8_t> noiseBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  // The assignment inside the cast steps the generator, and unsigned overflow wraps modulo 2^32 by
  // definition. The top byte is taken because the low bits of such a generator repeat after short
  // periods. The same seed gives the same bytes on every run.
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  return bytes;
}

// Raw version-1 archive bytes.
struct Record {
  // 1 marks a folder or, with the name "..", its end; 2 marks a file.
  int32_t flags;
  // Counted from the start of the archive, so the first data block lies at 25, behind the header,
  // and not at 0.
  int32_t offset;
  int32_t size;
  std::string name;
};

// Collects the header and the data blocks, and leaves the directory and trailer to finish().
// Nothing is checked, which is what lets callers write records that contradict the data.
class RawArchive {
 public:
  // The title is 23 characters; CR at index 23 and LF at index 24 make up the 25.
  RawArchive() { append("Quorvanix Resource File\r\n", 25); }
  int32_t addData(const std::vector<uint8_t>& bytes) {
    // Taken before the append, so it is where the block begins: 25 for the first block, 125 for
    // one that follows 100 bytes.
    int32_t at = int32_t(bytes_.size());
    append(bytes.data(), bytes.size());
    return at;
  }
  // count < 0: the number of records.
  std::vector<uint8_t> finish(const std::vector<Record>& records, int32_t count = -1,
                              int32_t directoryDelta = 0) {
    // Working on a copy leaves the object unchanged, so one RawArchive can be finished many times
    // with different records over the same data.
    std::vector<uint8_t> out = bytes_;
    size_t start = out.size();
    for (const Record& record : records) {
      appendInt(out, record.flags);
      appendInt(out, record.offset);
      appendInt(out, record.size);
      out.insert(out.end(), record.name.begin(), record.name.end());
      out.push_back(0);
    }
    // The size is computed before its own four bytes are appended, so it covers the records alone:
    // 12 + 7 = 19 for one file named "ok.txt". The delta falsifies the stored number without
    // moving a byte.
    appendInt(out, int32_t(out.size() - start) + directoryDelta);
    appendInt(out, count < 0 ? int32_t(records.size()) : count);
    // The trailer's own size: directory size, count, this number and the four magic characters, 4
    // bytes each.
    appendInt(out, 16);
    out.insert(out.end(), {'Q', 'R', 'F', 'F'});
    return out;
  }

 private:
  void append(const void* data, size_t n) {
    auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  static void appendInt(std::vector<uint8_t>& out, int32_t value) {
    // Lowest byte first. The cast to unsigned keeps the shift well defined for negative values: -5
    // is written as FB FF FF FF.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(value) >> (8 * i)));
  }
  std::vector<uint8_t> bytes_;
};

// The valid base (one file, "ok.txt", of textBytes(100, 'q')) and archives crafted from it
// that every reader refuses.
struct Crafted {
  const char* what;
  std::vector<uint8_t> bytes;
};

// Comes to 160 bytes: 25 of header, 100 of data at offset 25, 19 of directory and 16 of trailer.
inline std::vector<uint8_t> craftedBase() {
  RawArchive raw;
  int32_t data = raw.addData(textBytes(100, 'q'));
  return raw.finish({{2, data, 100, "ok.txt"}});
}

inline std::vector<Crafted> craftedArchives() {
  RawArchive raw;
  int32_t data = raw.addData(textBytes(100, 'q'));
  const Record file{2, data, 100, "ok.txt"};
  std::vector<Record> deep;
  // The 70 folders are all closed again below, so the tree is balanced and its depth is the one
  // unusual thing about it.
  for (int i = 0; i < 70; ++i) deep.push_back({1, 0, 0, "d"});
  deep.push_back(file);
  for (int i = 0; i < 70; ++i) deep.push_back({1, 0, 0, ".."});
  const std::vector<uint8_t> valid = raw.finish({file});
  std::vector<uint8_t> lfHeader = valid;
  // Index 23 held the CR and 24 the LF. Both are overwritten in place, so the header stays 25
  // bytes long and the offsets behind it still hold.
  lfHeader[23] = '\n';
  lfHeader[24] = 'x';
  std::vector<uint8_t> wrongTrailer = valid;
  // Lowest byte of the stored trailer size. 16 becomes 48, the size of a version-2 trailer, while
  // the magic still says version 1.
  wrongTrailer[wrongTrailer.size() - 8] = 48;
  std::vector<uint8_t> unknownMagic = valid;
  unknownMagic.back() = 'Z';
  // The cases share the data block at offset 25. In "size outside the data" 25 + 0x7FFFFFF0 is
  // 2147483657, more than an int32_t holds, so the range check must not add in 32 bits.
  return {
      {"huge count", raw.finish({file}, 0x7FFFFFFF)},
      {"count beyond the records", raw.finish({file}, 2)},
      {"directory larger than the file", raw.finish({file}, -1, 1000000)},
      {"negative directory", raw.finish({file}, -1, -1000)},
      {"offset outside the file", raw.finish({{2, 5000000, 100, "x.txt"}})},
      {"size outside the data", raw.finish({{2, data, 0x7FFFFFF0, "x.txt"}})},
      {"negative size", raw.finish({{2, data, -5, "x.txt"}})},
      {"offset inside the header", raw.finish({{2, 3, 10, "x.txt"}})},
      {"name with a backslash", raw.finish({{2, data, 100, "..\\x"}})},
      {"name with a slash", raw.finish({{2, data, 100, "a/b"}})},
      {"name with a colon", raw.finish({{2, data, 100, "c:x"}})},
      {"name with a control character", raw.finish({{2, data, 100, "a\x01"}})},
      {"name without an end", raw.finish({{2, data, 100, std::string(300, 'n')}})},
      {"dot name", raw.finish({{1, 0, 0, "."}, {1, 0, 0, ".."}})},
      {"empty name", raw.finish({{2, data, 100, ""}})},
      {"closing record at the root", raw.finish({{1, 0, 0, ".."}, file})},
      {"closing record of a file", raw.finish({{1, 0, 0, "f"}, {2, 0, 0, ".."}})},
      {"folder never closed", raw.finish({{1, 0, 0, "f"}, file})},
      {"unknown flags", raw.finish({{8, data, 100, "x.txt"}})},
      {"nesting deeper than the cap", raw.finish(deep)},
      {"header ending in LF alone", lfHeader},
      {"trailer size of another version", wrongTrailer},
      {"unknown magic", unknownMagic},
      {"short file", std::vector<uint8_t>(valid.begin(), valid.begin() + 30)},
      {"empty", {}},
  };
}

// A directory entry with its data: a folder (flags 1) is closed by {1, ".."}; a file's data
// follows the header in order, its offset and stored size filled in.
struct Entry {
  int32_t flags;
  std::string name;
  // Written as it stands: layoutArchive compresses nothing, even for flags 6.
  std::vector<uint8_t> data;
  int64_t unpackedSize = 0;  // for compressed entries (flags 6)
};

inline std::vector<uint8_t> layoutArchive(int32_t version, const std::vector<Entry>& entries,
                                          const char* engineText = nullptr) {
  // The directory is built beside the file because it must follow all the data, while its records
  // need offsets known only as the data is written.
  FMemoryStream file, directory;
  file.setByteSwap(0);
  directory.setByteSwap(0);
  file.write(kQrfHeader, kQrfHeaderSize);
  for (const Entry& entry : entries) {
    FQrfRecord record;
    record.flags = entry.flags;
    record.name.assign(entry.name.c_str());
    // Folder and closing records keep the default offset and sizes.
    if (!(entry.flags & FQrfRecord::kFolder)) {
      // Must be read before the write below, which moves the position past the entry's data.
      record.offset = file.tell();
      record.storedSize = int64_t(entry.data.size());
      record.unpackedSize = entry.unpackedSize;
      if (!entry.data.empty()) file.write(entry.data.data(), int64_t(entry.data.size()));
    }
    writeQrfRecord(directory, version, record);
  }
  // getSize() is evaluated before the trailer goes into the same stream, so it counts the records
  // alone. The entry count includes the closing ".." entries.
  writeQrfTrailer(directory, version, directory.getSize(), int32_t(entries.size()), engineText);
  file.write(directory.getBuffer(), directory.getSize());
  return std::vector<uint8_t>(file.getBuffer(), file.getBuffer() + file.getSize());
}

// A small tree: a.txt, Sub/b.bin, Sub/Deep/c.txt (compressed from version 2 on).
inline std::vector<Entry> sampleTree(int32_t version) {
  // 6 is the file flag 2 with the compressed flag 4 added; version 1 gets the plain 2.
  const int32_t packed = version >= 2 ? 6 : 2;
  return {{2, "a.txt", textBytes(500, 'a')},
          {1, "Sub", {}},
          {2, "b.bin", noiseBytes(300, 99)},
          {1, "Deep", {}},
          {packed, "c.txt", textBytes(40, 'k'), 7000},
          {1, "..", {}},
          {1, "..", {}}};
}

}  // namespace archive_fixtures
