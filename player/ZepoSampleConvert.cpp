/*
 * Turns a driver's sample type code into a ZepoConverter once, then uses it to write float blocks
 * in that layout. Integer formats share one path: each sample is scaled to 32 bits, then shifted
 * or cut down to its container. That path overwrites the caller's floats, so a block can be
 * converted only once; the float formats leave them intact.
 */
#include "player/ZepoSampleConvert.h"

#include <cstring>

ZepoConverter zepoConverterFor(int32_t sampleType) {
  ZepoConverter c;
  const bool big = sampleType < 16;
  // Big and little-endian codes differ by 16, so the low four bits name the layout: 17 gives kind
  // 1, 24 bits little-endian.
  const int32_t kind = sampleType & 15;
  switch (kind) {
    case 0: c.containerBits = 16, c.significantBits = 16; break;
    case 1: c.containerBits = 24, c.significantBits = 24; break;
    case 2: c.containerBits = 32, c.significantBits = 32; break;
    case 3: c.containerBits = 32, c.significantBits = 32, c.isFloat = true; break;
    // Here the sample sits in the low bits of a 32-bit word, so the shift is 32 minus the
    // significant bits.
    case 8: c.containerBits = 32, c.significantBits = 16, c.rightShift = 16; break;
    case 9: c.containerBits = 32, c.significantBits = 18, c.rightShift = 14; break;
    case 10: c.containerBits = 32, c.significantBits = 20, c.rightShift = 12; break;
    case 11: c.containerBits = 32, c.significantBits = 24, c.rightShift = 8; break;
    default: return ZepoConverter();
  }
  // The mask also maps outside codes onto valid kinds, 32 onto 0 for example, so the range is
  // checked separately.
  if (sampleType < 0 || sampleType > 27) return ZepoConverter();
  c.bigEndian = big;
  return c;
}

int32_t zepoIntegerSample(float sample) {
  // Double holds 2147483647 exactly; float would round it up to 2147483648, which overflows
  // int32_t at full scale. 0.5 becomes 1073741823.
  double v = sample;
  if (v > 1.0) v = 1.0;
  if (v < -1.0) v = -1.0;
  return int32_t(v * 2147483647.0);
}

namespace {
inline void put32(uint8_t* out, uint32_t v, bool big) {
  if (big) v = __builtin_bswap32(v);
  std::memcpy(out, &v, 4);
}

// One pass: the integer sample goes back into the float buffer's slot (in place) and out in the
// driver's layout.
template <int Bits, bool Big>
void convertIntegers(float* samples, uint8_t* out, int32_t frames, int32_t shift) {
  for (int32_t i = 0; i < frames; ++i) {
    float f;
    std::memcpy(&f, &samples[i], 4);
    const int32_t v = zepoIntegerSample(f);
    std::memcpy(&samples[i], &v, 4);
    const uint32_t u = uint32_t(v);
    if (Bits == 32) {
      // The signed shift copies the sign into the upper bits, so a negative sample stays negative.
      put32(out + 4 * i, uint32_t(v >> shift), Big);  // arithmetic shift
    } else if (Bits == 24) {
      uint8_t* o = out + 3 * i;
      // Drops the lowest byte and keeps the top three: 0.5 is 0x3FFFFFFF, stored as FF FF 3F in
      // little-endian order.
      o[Big ? 2 : 0] = uint8_t(u >> 8);
      o[1] = uint8_t(u >> 16);
      o[Big ? 0 : 2] = uint8_t(u >> 24);
    } else {
      uint8_t* o = out + 2 * i;
      o[Big ? 1 : 0] = uint8_t(u >> 16);
      o[Big ? 0 : 1] = uint8_t(u >> 24);
    }
  }
}
}  // namespace

void zepoConvertBlock(float* samples, void* driver, int32_t frames, const ZepoConverter& c) {
  if (c.containerBits == 0 || !samples || !driver || frames <= 0) return;
  auto* out = static_cast<uint8_t*>(driver);
  const bool big = c.bigEndian;
  if (c.isFloat) {
    if (!big) {
      // Float output is copied as it is, without the clipping of the integer path.
      std::memcpy(out, samples, size_t(frames) * 4);
      return;
    }
    for (int32_t i = 0; i < frames; ++i) {
      uint32_t v;
      std::memcpy(&v, &samples[i], 4);
      put32(out + 4 * i, v, true);
    }
    return;
  }
  // Selects the loop once per block: container 32, 24 or 16 gives 0, 2 or 4, plus 1 for
  // big-endian.
  switch ((c.containerBits == 32 ? 0 : c.containerBits == 24 ? 2 : 4) + (big ? 1 : 0)) {
    case 0: convertIntegers<32, false>(samples, out, frames, c.rightShift); break;
    case 1: convertIntegers<32, true>(samples, out, frames, c.rightShift); break;
    case 2: convertIntegers<24, false>(samples, out, frames, 0); break;
    case 3: convertIntegers<24, true>(samples, out, frames, 0); break;
    case 4: convertIntegers<16, false>(samples, out, frames, 0); break;
    default: convertIntegers<16, true>(samples, out, frames, 0); break;
  }
}
