// Native builds only: a new GUID from the system's random source (version 4, variant 1).
#pragma once

#include <cstdint>
#include <random>

#include "windows.h"

struct GUID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

using HRESULT = int32_t;
constexpr bool FAILED(HRESULT result) { return result < 0; }

inline HRESULT CoCreateGuid(GUID* guid) {
  std::random_device random;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(guid);
  // Each draw of the random source fills four bytes, so four draws cover the sixteen bytes of the
  // structure.
  for (int i = 0; i < 16; i += 4) {
    uint32_t word = random();
    for (int k = 0; k < 4; ++k) bytes[i + k] = uint8_t(word >> (8 * k));
  }
  // The mask keeps twelve random bits: 0xABCD becomes 0x4BCD.
  guid->data3 = uint16_t((guid->data3 & 0x0FFF) | 0x4000);
  // Six random bits stay: 0xFF becomes 0xBF.
  guid->data4[0] = uint8_t((guid->data4[0] & 0x3F) | 0x80);
  return 0;
}
