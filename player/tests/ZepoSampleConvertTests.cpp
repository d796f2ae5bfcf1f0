/*
 * Checks the sample converter byte for byte against a second calculation of the same result.
 * expectedBytes forms a 32-bit integer sample, cuts it to the type's width and orders the bytes;
 * the first test compares zepoConvertBlock's output with that. Unsupported types must answer
 * containerBits 0 and leave the output untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/ZepoSampleConvert.h"

namespace zepo_convert_test {

// Expected bytes built independently: the integer sample per type, then laid out by hand.
std::vector<uint8_t> expectedBytes(int32_t type, float sample) {
  double v = sample > 1.0f ? 1.0 : sample < -1.0f ? -1.0 : double(sample);
  const int64_t i = int64_t(v * 2147483647.0);  // truncation toward zero
  const uint32_t u = uint32_t(int32_t(i));
  std::vector<uint8_t> le;
  // The low four bits choose the sample layout and 16 more the byte order, so types 2 and 18
  // differ only in the order of their bytes.
  const int32_t kind = type & 15;
  if (kind == 3) {
    uint32_t f;
    std::memcpy(&f, &sample, 4);
    le = {uint8_t(f), uint8_t(f >> 8), uint8_t(f >> 16), uint8_t(f >> 24)};
  } else if (kind == 0) {
    le = {uint8_t(u >> 16), uint8_t(u >> 24)};
  } else if (kind == 1) {
    le = {uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  } else {
    const int shift = kind == 2 ? 0 : kind == 8 ? 16 : kind == 9 ? 14 : kind == 10 ? 12 : 8;
    const int64_t d = int64_t(1) << shift;
    // Plain division rounds toward zero, but dropping the low bits of a negative sample rounds
    // down: for kind 8, -1e-6 gives i = -2147 and must become -1, not 0.
    const uint32_t s = uint32_t(int32_t((i - ((i % d + d) % d)) / d));  // floor division
    le = {uint8_t(s), uint8_t(s >> 8), uint8_t(s >> 16), uint8_t(s >> 24)};
  }
  if (type < 16) return std::vector<uint8_t>(le.rbegin(), le.rend());
  return le;
}

TEST(ZepoSampleConvert, EveryTypeByteExactInBothByteOrders) {
  const int32_t types[] = {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27};
  const float values[] = {0.0f, 1.0f, -1.0f, 1.5f, -1.5f, 0.5f, -0.25f, 1e-6f, -1e-6f, 3e-10f};
  const int32_t n = int32_t(sizeof values / sizeof values[0]);
  for (int32_t type : types) {
    SCOPED_TRACE(type);
    const ZepoConverter c = zepoConverterFor(type);
    ASSERT_NE(c.containerBits, 0);
    std::vector<float> samples(values, values + n);
    // Four spare bytes keep the guard at n * width inside the buffer even for 4-byte samples.
    std::vector<uint8_t> out(size_t(n) * 4 + 4, 0xAB);
    zepoConvertBlock(samples.data(), out.data(), n, c);
    const size_t width = size_t(c.containerBits / 8);
    for (int32_t i = 0; i < n; ++i) {
      SCOPED_TRACE(values[i]);
      const std::vector<uint8_t> want = expectedBytes(type, values[i]);
      ASSERT_EQ(want.size(), width);
      EXPECT_EQ(std::vector<uint8_t>(out.begin() + i * width, out.begin() + (i + 1) * width), want);
    }
    EXPECT_EQ(out[size_t(n) * width], 0xAB) << "nothing past the block";
  }
}

TEST(ZepoSampleConvert, NamedValuesAndUnsupportedTypes) {
  EXPECT_EQ(zepoIntegerSample(1.5f), 2147483647);
  EXPECT_EQ(zepoIntegerSample(-1.5f), -2147483647);
  EXPECT_EQ(zepoIntegerSample(0.5f), 1073741823);
  // 99 has the low four bits of type 3, so the converter must judge the whole number, not just
  // those bits.
  for (int32_t type : {4, 5, 6, 7, 12, 15, 20, 23, 28, 99, -1}) {
    const ZepoConverter c = zepoConverterFor(type);
    EXPECT_EQ(c.containerBits, 0) << type;
    float sample = 0.5f;
    uint32_t out = 0xDEADBEEF;
    zepoConvertBlock(&sample, &out, 1, c);
    EXPECT_EQ(out, 0xDEADBEEFu) << "nothing written for " << type;
  }
}

}  // namespace zepo_convert_test
