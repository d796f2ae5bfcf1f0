// The BMP fixtures rxbitmaps writes (bmps/ beside the test), read as bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A file that cannot be opened gives an empty vector, not an error, so callers check the size
// before they use or edit the bytes.
inline std::vector<uint8_t> readFixture(const std::string& name) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(("bmps/" + name).c_str(), "rb")) {
    uint8_t block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
    std::fclose(f);
  }
  return bytes;
}

// Low byte first, as BMP headers store numbers: 257 becomes 01 01 00 00. The four bytes must
// already exist.
inline void put32At(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
inline void put16At(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
