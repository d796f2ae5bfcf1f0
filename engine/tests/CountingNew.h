// Replaces every form of the global new and delete with ones that count allocations and
// releases while a test asks for it. Include it in exactly one file of a test program.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace counting_new {
inline std::atomic<bool> counting{false};
inline std::atomic<int> allocations{0};
inline std::atomic<int> releases{0};  // deletes of something

inline void* allocate(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

inline void* allocateNoThrow(std::size_t size) noexcept {
  if (counting) ++allocations;
  return std::malloc(size ? size : 1);
}

inline void release(void* p) noexcept {
  if (p && counting) ++releases;
  std::free(p);
}

// Counts the allocations (and releases) made from its construction to stop() (or its end).
class Scope {
 public:
  Scope() {
    allocations = 0;
    releases = 0;
    counting = true;
  }
  ~Scope() { counting = false; }
  int stop() {
    counting = false;
    return allocations;
  }
};
}  // namespace counting_new

void* operator new(std::size_t size) { return counting_new::allocate(size); }
void* operator new[](std::size_t size) { return counting_new::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counting_new::allocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counting_new::allocateNoThrow(size); }
void operator delete(void* p) noexcept { counting_new::release(p); }
void operator delete[](void* p) noexcept { counting_new::release(p); }
void operator delete(void* p, std::size_t) noexcept { counting_new::release(p); }
void operator delete[](void* p, std::size_t) noexcept { counting_new::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counting_new::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counting_new::release(p); }
