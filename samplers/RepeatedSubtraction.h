// subtractRepeatedly: value -= step, count times, without a serial chain of subtractions.
#pragma once

#include <cstdint>
#include <cstring>

// The float that `for (count times) value -= step;` leaves (each difference rounded to nearest,
// as the processor's float arithmetic does). While the differences stay in the binade of the
// value, every one of them rounds away the same part of the step (unless that part is exactly
// half a unit), so those steps take one integer product on the value's units. A step that
// leaves the binade or rounds a tie, and values that are not positive normal floats, go one
// subtraction at a time. Where floats are evaluated wider than float, all of them do.
inline float subtractRepeatedly(float value, float step, int count) noexcept {
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ == 0
  constexpr std::uint64_t kLead = std::uint64_t{1} << 23;  // the implicit bit of a normal float
  while (count > 0) {
    std::uint32_t v, s;
    std::memcpy(&v, &value, sizeof v);
    std::memcpy(&s, &step, sizeof s);
    const std::uint32_t ve = v >> 23, se = s >> 23;  // biased exponents; the sign bit makes them >= 256
    if (ve - 1u < 254u && se - 1u < 254u && se <= ve) {
      // In units u of the value's binade: value = units u, step = (whole + rest / 2^shift) u.
      const std::uint32_t shift = ve - se < 40u ? ve - se : 40u;  // from 25 on the step rounds to no unit
      const std::uint64_t units = (v & 0x7fffffu) | kLead;
      const std::uint64_t mantissa = (s & 0x7fffffu) | kLead;
      const std::uint64_t whole = mantissa >> shift;
      const std::uint64_t rest = mantissa & ((std::uint64_t{1} << shift) - 1);
      const std::uint64_t half = shift > 0 ? std::uint64_t{1} << (shift - 1) : 1;
      // From at least `lowest` units the exact difference stays in the binade.
      const std::uint64_t lowest = kLead + whole + (rest > 0 ? 1 : 0);
      if (rest != half && units >= lowest) {
        const std::uint64_t taken = whole + (rest > half ? 1 : 0);  // units each step removes
        std::uint64_t steps = static_cast<std::uint64_t>(count);
        if (taken > 0 && (units - lowest) / taken + 1 < steps) steps = (units - lowest) / taken + 1;
        const std::uint32_t left = static_cast<std::uint32_t>(units - steps * taken - kLead);
        v = (ve << 23) | left;
        std::memcpy(&value, &v, sizeof v);
        count -= static_cast<int>(steps);
        continue;
      }
    }
    value -= step;
    --count;
  }
  return value;
#else
  for (; count > 0; --count) value -= step;
  return value;
#endif
}
