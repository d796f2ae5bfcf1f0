// Keyed bitmaps for the shape tests: a 24-bit BMP written in memory, whose pixels are the key
// colour where the pattern says so, and the bitmap read back from it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/skin/DIBitmap.h"
#include "framework/views/Colors.h"

namespace keyed_bitmap {

constexpr uint32_t kKeyRgb = 0xFF00FF;
constexpr uint32_t kInkRgb = 0x2060A0;

using Pattern = std::function<bool(int32_t x, int32_t y)>;

inline void put(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A bottom-up 24-bit BMP: key colour where keyed(x, y), ink elsewhere.
inline std::vector<uint8_t> writeBmp(int32_t width, int32_t height, const Pattern& keyed) {
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> b(54 + stride * size_t(height), 0);
  b[0] = 'B';
  b[1] = 'M';
  put(b, 2, uint32_t(b.size()), 4);
  put(b, 10, 54, 4);
  put(b, 14, 40, 4);
  put(b, 18, uint32_t(width), 4);
  put(b, 22, uint32_t(height), 4);
  put(b, 26, 1, 2);
  put(b, 28, 24, 2);
  put(b, 34, uint32_t(stride * size_t(height)), 4);
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = 54 + stride * size_t(height - 1 - y);
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t rgb = keyed(x, y) ? kKeyRgb : kInkRgb;
      put(b, row + size_t(x) * 3, rgb, 3);  // blue, green, red
    }
  }
  return b;
}

// The bitmap of the written BMP (one reference for the caller).
inline UDIBitmap* loadBmp(std::vector<uint8_t> bytes) {
  FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
  return new UDIBitmap(stream, 0);
}

inline UColor keyColor() {
  UColor c;
  c.setRGB(kKeyRgb);
  return c;
}

}  // namespace keyed_bitmap
