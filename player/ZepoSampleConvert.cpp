#include "player/ZepoSampleConvert.h"

#include <cstring>

ZepoConverter zepoConverterFor(int32_t sampleType) {
  ZepoConverter c;
  const bool big = sampleType < 16;
  const int32_t kind = sampleType & 15;
  switch (kind) {
    case 0: c.containerBits = 16, c.significantBits = 16; break;
    case 1: c.containerBits = 24, c.significantBits = 24; break;
    case 2: c.containerBits = 32, c.significantBits = 32; break;
    case 3: c.containerBits = 32, c.significantBits = 32, c.isFloat = true; break;
    case 8: c.containerBits = 32, c.significantBits = 16, c.rightShift = 16; break;
    case 9: c.containerBits = 32, c.significantBits = 18, c.rightShift = 14; break;
    case 10: c.containerBits = 32, c.significantBits = 20, c.rightShift = 12; break;
    case 11: c.containerBits = 32, c.significantBits = 24, c.rightShift = 8; break;
    default: return ZepoConverter();
  }
  if (sampleType < 0 || sampleType > 27) return ZepoConverter();
  c.bigEndian = big;
  return c;
}

int32_t zepoIntegerSample(float sample) {
  double v = sample;
  if (v > 1.0) v = 1.0;
  if (v < -1.0) v = -1.0;
  return int32_t(v * 2147483647.0);
}

namespace {
void reverseBytes(uint8_t* bytes, int32_t frames, int32_t width) {
  for (int32_t i = 0; i < frames; ++i, bytes += width)
    for (int32_t a = 0, b = width - 1; a < b; ++a, --b) {
      const uint8_t t = bytes[a];
      bytes[a] = bytes[b];
      bytes[b] = t;
    }
}
}  // namespace

void zepoConvertBlock(float* samples, void* driver, int32_t frames, const ZepoConverter& c) {
  if (c.containerBits == 0 || !samples || !driver || frames <= 0) return;
  auto* out = static_cast<uint8_t*>(driver);
  if (c.isFloat) {
    std::memcpy(out, samples, size_t(frames) * 4);
  } else {
    auto* ints = reinterpret_cast<int32_t*>(samples);
    for (int32_t i = 0; i < frames; ++i) {
      float f;
      std::memcpy(&f, &samples[i], 4);
      const int32_t v = zepoIntegerSample(f);
      std::memcpy(&ints[i], &v, 4);
    }
    if (c.containerBits == 32) {
      for (int32_t i = 0; i < frames; ++i) {
        const int32_t v = ints[i] >> c.rightShift;  // arithmetic on every supported compiler
        std::memcpy(out + 4 * i, &v, 4);
      }
    } else if (c.containerBits == 24) {
      for (int32_t i = 0; i < frames; ++i) {
        const uint32_t v = uint32_t(ints[i]);
        out[3 * i] = uint8_t(v >> 8);
        out[3 * i + 1] = uint8_t(v >> 16);
        out[3 * i + 2] = uint8_t(v >> 24);
      }
    } else {
      for (int32_t i = 0; i < frames; ++i) {
        const uint16_t v = uint16_t(uint32_t(ints[i]) >> 16);
        std::memcpy(out + 2 * i, &v, 2);
      }
    }
  }
  if (c.bigEndian) reverseBytes(out, frames, c.containerBits / 8);
}
