// Bytes placed to end right before an inaccessible page, so that a read past them faults.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

namespace controls_test_support {

class GuardedBytes {
 public:
  // Room for at most `capacity` bytes (rounded up to whole pages), then the guard page.
  explicit GuardedBytes(size_t capacity = 1) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    room_ = (capacity + page_ - 1) / page_ * page_;
    if (room_ == 0) room_ = page_;
    base_ = static_cast<char*>(VirtualAlloc(nullptr, room_ + page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(base_ + room_, page_, PAGE_NOACCESS, &old);
  }
  ~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  size_t capacity() const { return room_; }
  // The bytes (cut to the room; a terminator counts) ending at the guard page; with
  // `terminated` a NUL is their last byte.
  const char* place(const char* bytes, size_t n, bool terminated) {
    const size_t limit = terminated ? room_ - 1 : room_;
    if (n > limit) n = limit;
    char* start = base_ + room_ - n - (terminated ? 1 : 0);
    if (n) std::memcpy(start, bytes, n);
    if (terminated) start[n] = 0;
    return start;
  }
  const char* place(const std::vector<char>& bytes, bool terminated) {
    return place(bytes.data(), bytes.size(), terminated);
  }

 private:
  size_t page_ = 4096;
  size_t room_ = 0;
  char* base_ = nullptr;
};

}  // namespace controls_test_support
