// Float blocks into the driver's sample formats.
#pragma once

#include <cstdint>

struct ZepoConverter {
  int32_t containerBits = 0;    // 16, 24 or 32; 0: not supported, nothing is written
  int32_t significantBits = 0;  // the bits that carry the sample
  int32_t rightShift = 0;       // applied to the 32-bit integer sample
  bool bigEndian = false;
  bool isFloat = false;
};

// The converter for a sample type code; unsupported codes give containerBits 0.
ZepoConverter zepoConverterFor(int32_t sampleType);

// Clips to -1..1, scales by 2147483647.0 and truncates toward zero.
int32_t zepoIntegerSample(float sample);

// Writes frames samples into driver; integer types reuse samples as scratch (converted in
// place). Allocates nothing.
void zepoConvertBlock(float* samples, void* driver, int32_t frames, const ZepoConverter& converter);
