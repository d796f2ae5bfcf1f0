// The FLAC format's checksums, computed bit by bit, for the tests and fuzzers that damage a
// frame and keep its checksums good: CRC-8 of width 8 and polynomial 0x07, CRC-16 of width
// 16 and polynomial 0x8005, both most significant bit first from 0.
#pragma once

#include <cstddef>

namespace flac_checksums {

inline unsigned crc(const unsigned char* p, std::size_t n, int width, unsigned polynomial) {
  const unsigned top = 1u << (width - 1), mask = (top << 1) - 1;
  unsigned c = 0;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= static_cast<unsigned>(p[i]) << (width - 8);
    for (int k = 0; k < 8; ++k) c = ((c & top) ? (c << 1) ^ polynomial : c << 1) & mask;
  }
  return c;
}

}  // namespace flac_checksums
