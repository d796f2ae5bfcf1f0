// PagedArray: a zeroed array on pages of its own, every page touched as it is made, for
// buffers the audio thread uses later: nothing of them faults in there. Natively the pages
// come in one call (cheaper than a fault per page).
#pragma once

#include "engine/Platform.h"

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace paged {

constexpr std::size_t kPageBytes = 4096;

// Zeroed, touched pages for at least bytes (at least one page); throws std::bad_alloc when
// the system has none. The caller releases them with platform::releasePages(p, bytes).
inline void* allocateTouched(std::size_t bytes) {
  void* pages = platform::allocatePages(bytes ? bytes : 1);
  if (!pages) throw std::bad_alloc();
  volatile unsigned char* p = static_cast<unsigned char*>(pages);
  for (std::size_t at = 0; at < bytes; at += kPageBytes) p[at] = 0;
  return pages;
}

template <class T>
struct Release {
  std::size_t bytes = 0;
  void operator()(T* values) const noexcept { platform::releasePages(values, bytes); }
};

}  // namespace paged

template <class T>
using PagedArray = std::unique_ptr<T[], paged::Release<T>>;

// count zeroed values (of a type that zero bytes make); the array releases its pages.
template <class T>
PagedArray<T> makePagedArray(std::size_t count) {
  static_assert(std::is_trivially_default_constructible<T>::value && std::is_trivially_destructible<T>::value,
                "zero bytes make the values");
  const std::size_t bytes = (count ? count : 1) * sizeof(T);
  return PagedArray<T>(static_cast<T*>(paged::allocateTouched(bytes)), paged::Release<T>{bytes});
}
