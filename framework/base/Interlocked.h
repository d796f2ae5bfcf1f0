// Interlocked 32-bit counters: the framework's atomic primitives (full barrier).
#pragma once

#include <cstdint>

// Adds one and returns the value held before.
inline int32_t interlockedIncrement(volatile int32_t* p) {
  return __atomic_fetch_add(p, 1, __ATOMIC_SEQ_CST);
}
// Subtracts one and returns the value held before.
inline int32_t interlockedDecrement(volatile int32_t* p) {
  return __atomic_fetch_sub(p, 1, __ATOMIC_SEQ_CST);
}
inline int32_t interlockedAdd(volatile int32_t* p, int32_t n) {
  return __atomic_fetch_add(p, n, __ATOMIC_SEQ_CST);
}
// Stores desired when *p equals expected; true exactly when it did.
inline bool interlockedCompareExchange(volatile int32_t* p, int32_t expected, int32_t desired) {
  return __atomic_compare_exchange_n(p, &expected, desired, false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_SEQ_CST);
}
