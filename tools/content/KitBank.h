// Kit banks: a Kzo "FxBk" bank of 128 "FxCk" programs (one per note) of 64 big-endian
// float parameters, every value 0.5 unless set.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace kit_bank {

// Builds a complete bank in memory: make allocates the zeroed bytes at full size, writes the bank
// header, then each program's header and defaults, and lastly the caller's values over them. The
// put helpers write in place and never grow the vector.
constexpr int kPrograms = 128;
constexpr int kParams = 64;
constexpr int kBankHeader = 156;
constexpr int kProgramHeader = 56;
constexpr int kProgramBytes = kProgramHeader + 4 * kParams;

struct Value {
  int program;
  int param;
  float value;
};

// The four bytes from `at` must already exist; nothing here checks.
inline void putBe(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

inline void putId(std::vector<unsigned char>& b, std::size_t at, const char* id) {
  std::memcpy(&b[at], id, 4);
}

// Copies the bit pattern instead of converting the number: 0.5f is stored as 3F 00 00 00.
inline void putFloat(std::vector<unsigned char>& b, std::size_t at, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  putBe(b, at, bits);
}

// For example, program 1, param 2 is at 156 + 312 + 56 + 8 = 532.
inline std::size_t valueAt(int program, int param) {
  return static_cast<std::size_t>(kBankHeader + kProgramBytes * program + kProgramHeader + 4 * param);
}

inline bool inRange(const Value& v) {
  return v.program >= 0 && v.program < kPrograms && v.param >= 0 && v.param < kParams;
}

// The bank's bytes; values outside the bank are left out (check with inRange first).
inline std::vector<unsigned char> make(const std::vector<Value>& values) {
  const std::size_t total = static_cast<std::size_t>(kBankHeader + kPrograms * kProgramBytes);
  std::vector<unsigned char> bank(total, 0);
  putId(bank, 0, "CcnK");
  // The size leaves out the id and the size field itself: 40092 - 8 = 40084.
  putBe(bank, 4, static_cast<std::uint32_t>(total - 8));
  putId(bank, 8, "FxBk");
  putBe(bank, 12, 1);
  putId(bank, 16, "Rx3K");
  putBe(bank, 20, 1);
  putBe(bank, 24, kPrograms);
  for (int p = 0; p < kPrograms; ++p) {
    const std::size_t at = static_cast<std::size_t>(kBankHeader + kProgramBytes * p);
    putId(bank, at, "CcnK");
    putBe(bank, at + 4, kProgramBytes - 8);
    putId(bank, at + 8, "FxCk");
    putBe(bank, at + 12, 1);
    putId(bank, at + 16, "Rx3K");
    putBe(bank, at + 20, 1);
    putBe(bank, at + 24, kParams);
    for (int k = 0; k < kParams; ++k) putFloat(bank, valueAt(p, k), 0.5f);
  }
  // Runs after the defaults so these values replace them; for duplicates the last wins. Unchecked,
  // param 64 would overwrite the next program's header.
  for (const Value& v : values)
    if (inRange(v)) putFloat(bank, valueAt(v.program, v.param), v.value);
  return bank;
}

}  // namespace kit_bank
