// subtractRepeatedly leaves the same float as subtracting one step at a time, bit for bit:
// fades as the voices run them, ties, steps that round to nothing, values at a power of two,
// runs that cross binades and zero, and values that are not positive normal floats.
#include "samplers/RepeatedSubtraction.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace repeated_subtraction_test {

// The reference for both tests: each difference is rounded to float before the next one is taken,
// so rounding errors build up step by step. A count of 0 returns the value untouched.
float oneAtATime(float value, float step, int count) {
  for (int i = 0; i < count; ++i) value -= step;
  return value;
}

// Comparing bit patterns is stricter than comparing floats, since == calls +0 and -0 equal. The
// copy through memcpy avoids reading a float through an integer pointer, which the language leaves
// undefined.
std::uint32_t bitsOf(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

struct Case {
  const char* what;
  float value, step;
  int count;
};

TEST(RepeatedSubtraction, MatchesOneSubtractionAtATimeInEveryCase) {
  const float unit = std::ldexp(1.0f, -23);  // a unit of the binade [1, 2)
  // Ties round to the even neighbour. 1.5 less half a unit returns to 1.5, so that row never
  // moves, while 1.5 plus 4 units less 1.5 units is 2.5 units, rounds to 2, and goes on to 0 and
  // then -2: two units a step instead of one and a half.
  const Case cases[] = {
      {"a 5 ms fade from 1", 1.0f, 1.0f / 220.0f, 220},
      {"a fade stopped half way", 0.8321f, 0.8321f / 441.0f, 200},
      {"a fade past its end", 1.0f, 1.0f / 220.0f, 260},
      {"no steps", 0.75f, 0.01f, 0},
      {"one step", 0.75f, 0.01f, 1},
      {"a step of half a unit ties", 1.5f, 0.5f * unit, 5},
      {"a step of one and a half units ties", 1.5f + 4 * unit, 1.5f * unit, 9},
      {"a step just under half a unit", 1.5f, 0.49999997f * unit, 7},
      {"a step just over half a unit", 1.5f, 0.50000006f * unit, 7},
      {"a step far below a unit", 1.25f, 1e-12f, 1000},
      {"a power of two and a small step", 1.0f, 0.25f * unit, 4},
      {"a power of two and a step of a unit", 2.0f, unit, 6},
      {"a step as large as the value", 0.375f, 0.375f, 3},
      {"a step larger than the value", 0.375f, 0.5f, 3},
      {"a step of zero", 0.6f, 0.0f, 50},
      {"a negative value", -0.5f, 0.001f, 50},
      {"a negative step", 0.5f, -0.001f, 50},
      {"a subnormal step", 1e-37f, 1e-42f, 50},
      {"a value falling into subnormals", 4e-38f, 1e-39f, 60},
      {"an exact step", 1.0f, 0.125f, 12},
      {"a large gain", 7.9f, 7.9f / 5000.0f, 5000},
      {"a value of zero", 0.0f, 0.25f, 3},
      {"an infinite value", std::numeric_limits<float>::infinity(), 1.0f, 3},
      {"a step of the largest float", FLT_MAX, FLT_MAX, 2},
  };
  for (const Case& c : cases) {
    const float expected = oneAtATime(c.value, c.step, c.count);
    EXPECT_EQ(bitsOf(subtractRepeatedly(c.value, c.step, c.count)), bitsOf(expected))
        << c.what << ": expected " << expected << ", got " << subtractRepeatedly(c.value, c.step, c.count);
  }
}

TEST(RepeatedSubtraction, MatchesOneSubtractionAtATimeOverRandomFades) {
  // The fixed seed repeats the same fades on each run with a given standard library, so a reported
  // mismatch can be reproduced.
  std::mt19937 random(20261215u);
  std::uniform_real_distribution<float> gains(1e-4f, 8.0f);
  std::uniform_int_distribution<int> lengths(1, 6000);
  int mismatches = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const float gain = gains(random);
    const int fades = lengths(random);
    const float step = gain / static_cast<float>(fades);
    // Up to eight steps more than the fade needs: with 100 fade frames the count is 0 to 108, so
    // some runs cross zero into negative values.
    const int count = std::uniform_int_distribution<int>(0, fades + 8)(random);
    if (bitsOf(subtractRepeatedly(gain, step, count)) != bitsOf(oneAtATime(gain, step, count))) {
      // Only the first five mismatches are printed, but the counter goes on, so the final check
      // gives the full number.
      if (++mismatches <= 5) ADD_FAILURE() << "gain " << gain << ", " << fades << " fade frames, " << count << " steps";
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace repeated_subtraction_test
