// Whole decodes held as 16-bit values only when every frame reads back bit for bit.
#include "samplers/DecodedSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace decoded_sound_test {

constexpr int kFrames = 6;

// A float sound of kFrames frames (capacity the same), right null for one array.
DecodedSound soundOf(const std::vector<float>& left, const std::vector<float>* right) {
  DecodedSound d;
  d.frames = d.capacity = kFrames;
  d.left.reset(new float[kFrames]);
  std::memcpy(d.left.get(), left.data(), sizeof(float) * kFrames);
  if (right) {
    d.right.reset(new float[kFrames]);
    std::memcpy(d.right.get(), right->data(), sizeof(float) * kFrames);
  }
  return d;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(DecodedSound, HeldAsSixteenBitOnlyWhenEveryFrameReadsBackBitForBit) {
  const float s = 1.0f / 32768.0f;
  const std::vector<float> sixteen = {-1.0f, -s, 0.0f, s, 32767 * s, 12345 * s};
  const struct {
    const char* label;
    float odd;  // put in the right side's frame 4
    bool packs;
  } cases[] = {
      {"all 16-bit", 77 * s, true},
      {"full scale +1", 1.0f, false},
      {"half a step", 0.5f * s, false},
      {"24-bit value", 3.0f / 8388608.0f, false},
      {"negative zero", -0.0f, false},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), false},
      {"below -1", -1.0f - 2 * s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<float> right = sixteen;
    right[4] = c.odd;
    DecodedSound d = soundOf(sixteen, &right);
    packWhenShort(d);
    EXPECT_EQ(d.left16 != nullptr, c.packs);
    EXPECT_EQ(d.right16 != nullptr, c.packs);
    EXPECT_EQ(d.left == nullptr, c.packs);
    EXPECT_EQ(d.heldBytes(), static_cast<std::size_t>(kFrames) * (c.packs ? 4 : 8));
    const SampleFrames f = d.framesAt(0);
    EXPECT_EQ(f.isShort(), c.packs);
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_TRUE(sameBits(f.leftAt(i), sixteen[static_cast<size_t>(i)])) << i;
      EXPECT_TRUE(sameBits(f.rightAt(i), right[static_cast<size_t>(i)])) << i;
    }
  }
}

TEST(DecodedSound, OneArraySoundHandsTheSameFramesToBothSides) {
  const float s = 1.0f / 32768.0f;
  const std::vector<float> mono = {0.0f, s, -2 * s, 3 * s, -4 * s, 5 * s};
  for (bool packable : {true, false}) {
    SCOPED_TRACE(packable);
    std::vector<float> left = mono;
    if (!packable) left[1] = 0.1f;
    DecodedSound d = soundOf(left, nullptr);
    packWhenShort(d);
    EXPECT_EQ(d.heldBytes(), static_cast<std::size_t>(kFrames) * (packable ? 2 : 4));
    const SampleFrames f = d.framesAt(2);
    for (int i = 0; i + 2 < kFrames; ++i) {
      EXPECT_TRUE(sameBits(f.leftAt(i), left[static_cast<size_t>(i + 2)])) << i;
      EXPECT_TRUE(sameBits(f.rightAt(i), f.leftAt(i))) << i;
    }
  }
}

}  // namespace decoded_sound_test
