/*
 * Moves typed values, text and item blocks through a stream by reducing each to the read and write
 * primitives a subclass supplies. Numbers pass through a small local copy, where their bytes are
 * reversed when the byte order flag is non-zero; text and items go through as they are. The memory
 * stream keeps one buffer that is replaced by a larger one as writes pass its capacity. The COM
 * stream forwards to an IStream and reports a failed call as 0.
 */
#include "dxi/DxStream.h"

#include <windows.h>

#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();
constexpr size_t kPathSize = 1024;

void* commitMemory(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE); }
void releaseMemory(void* memory) { VirtualFree(memory, 0, MEM_RELEASE); }

DxMemoryStream::Allocate allocateMemory = commitMemory;
DxMemoryStream::Release freeMemory = releaseMemory;

}  // namespace

DxStream::~DxStream() { delete[] path_; }

bool DxStream::setPath(const char* path) {
  if (!path_) path_ = new (std::nothrow) char[kPathSize];
  if (!path_) return false;
  size_t n = path ? std::strlen(path) : 0;
  if (n >= kPathSize) n = kPathSize - 1;
  if (n) std::memcpy(path_, path, n);
  path_[n] = '\0';
  return true;
}

bool DxStream::writeOrdered(const void* value, int bytes) {
  if (!isValid()) return false;
  uint8_t copy[8];
  std::memcpy(copy, value, static_cast<size_t>(bytes));
  // With the flag set, the int32 0x01020304, held in memory as 04 03 02 01, goes out as 01 02 03
  // 04: the loop swaps bytes 0 and 3, then 1 and 2. A single byte needs no swap.
  if (byteOrder_ != 0)
    for (int i = 0; i < bytes / 2; ++i) {
      uint8_t t = copy[i];
      copy[i] = copy[bytes - 1 - i];
      copy[bytes - 1 - i] = t;
    }
  return write(copy, bytes) == bytes;
}

bool DxStream::readOrdered(void* value, int bytes) {
  if (!isValid()) return false;
  uint8_t copy[8];
  // A short read leaves the caller's value untouched, though the bytes it did get are consumed.
  if (read(copy, bytes) != bytes) return false;
  if (byteOrder_ != 0)
    for (int i = 0; i < bytes / 2; ++i) {
      uint8_t t = copy[i];
      copy[i] = copy[bytes - 1 - i];
      copy[bytes - 1 - i] = t;
    }
  std::memcpy(value, copy, static_cast<size_t>(bytes));
  return true;
}

bool DxStream::writeText(const char* text, bool withTerminator) {
  // An empty text without terminator succeeds with 0 bytes, so validity is tested first: a failed
  // stream's write also returns 0.
  if (!isValid() || !text) return false;
  const int64_t n = static_cast<int64_t>(std::strlen(text)) + (withTerminator ? 1 : 0);
  return write(text, n) == n;
}

bool DxStream::writeItems(const void* data, int64_t size, int64_t count) {
  // Dividing keeps the product from overflowing: for size 8 the largest count allowed is
  // 1152921504606846975, and one more would give 2^63. The size test avoids a division by zero.
  if (!isValid() || size < 0 || count < 0 || (size > 0 && count > kMaxInt64 / size)) return false;
  const int64_t n = size * count;
  return write(data, n) == n;
}

bool DxStream::writeInt64(int64_t value) { return writeOrdered(&value, 8); }
bool DxStream::writeInt32(int32_t value) { return writeOrdered(&value, 4); }
bool DxStream::writeFloat(float value) { return writeOrdered(&value, 4); }
bool DxStream::writeInt16(int16_t value) { return writeOrdered(&value, 2); }
bool DxStream::writeByte(uint8_t value) { return writeOrdered(&value, 1); }

bool DxStream::writeLine(const char* text) {
  if (!writeText(text, false)) return false;
  return write("\n", 1) == 1;
}

int64_t DxStream::readText(char* buffer, int32_t size) {
  if (!buffer || size <= 0 || !isValid()) return 0;
  int64_t consumed = 0;
  int32_t stored = 0;
  char c = 0;
  // A full buffer stops the loop before another character is read. With "ab\r\ncd" and room to
  // spare, the first call stores "ab" and returns 3; the second stops at the line feed, stores an
  // empty string and returns 1.
  while (stored < size - 1 && read(&c, 1) == 1) {
    ++consumed;
    if (c == '\0' || c == '\r' || c == '\n') break;
    buffer[stored++] = c;
  }
  buffer[stored] = '\0';
  return consumed;
}

bool DxStream::readItems(void* data, int64_t size, int64_t count) {
  if (!isValid() || size < 0 || count < 0 || (size > 0 && count > kMaxInt64 / size)) return false;
  const int64_t n = size * count;
  return read(data, n) == n;
}

bool DxStream::readInt64(int64_t& value) { return readOrdered(&value, 8); }
bool DxStream::readFloat(float& value) { return readOrdered(&value, 4); }
bool DxStream::readInt32(int32_t& value) { return readOrdered(&value, 4); }
bool DxStream::readInt16(int16_t& value) { return readOrdered(&value, 2); }
bool DxStream::readByte(uint8_t& value) { return readOrdered(&value, 1); }

// The source is shared by the memory streams, and a buffer is released through whichever function
// is set at that moment, so switch only while no stream holds a buffer. Null restores the default.
void DxMemoryStream::setMemorySource(Allocate allocate, Release release) {
  allocateMemory = allocate ? allocate : commitMemory;
  freeMemory = release ? release : releaseMemory;
}

// A step of zero would keep the loop in grow from ever ending, so the default replaces it. No
// memory is taken until the first write.
DxMemoryStream::DxMemoryStream(int64_t growthStep) : growthStep_(growthStep > 0 ? growthStep : 16384) {}

DxMemoryStream::~DxMemoryStream() {
  if (ownsBuffer_ && buffer_) freeMemory(buffer_);
}

int64_t DxMemoryStream::seek(int64_t offset, int32_t origin) {
  int64_t target = position_;
  if (origin == 0) {
    target = offset;
  } else if (origin == 1) {
    if (offset > 0 && position_ > kMaxInt64 - offset)
      target = kMaxInt64;
    else
      target = position_ + offset;
  } else if (origin == 2) {
    // An offset past the end is held at the end here, while origins 0 and 1 may go beyond it. With
    // size 100, -30 gives 70 and 5 gives 100.
    target = offset >= 0 ? size_ : size_ + offset;
  }
  // Never before the start.
  position_ = target < 0 ? 0 : target;
  return position_;
}

int64_t DxMemoryStream::read(void* bytes, int64_t count) {
  if (!buffer_ || count <= 0) return 0;
  if (position_ >= size_) {
    position_ = size_;
    return 0;
  }
  const int64_t n = count < size_ - position_ ? count : size_ - position_;
  std::memcpy(bytes, buffer_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t DxMemoryStream::write(const void* bytes, int64_t count) {
  if (failed_ || count <= 0 || position_ > kMaxInt64 - count) return 0;
  const int64_t end = position_ + count;
  if (end > capacity_ && (!ownsBuffer_ || !grow(end))) return 0;
  // A write after a seek past the end leaves zeros in the gap.
  if (position_ > size_) std::memset(buffer_ + size_, 0, static_cast<size_t>(position_ - size_));
  std::memcpy(buffer_ + position_, bytes, static_cast<size_t>(count));
  position_ = end;
  if (end > size_) size_ = end;
  return count;
}

bool DxMemoryStream::grow(int64_t needed) {
  // Capacity rises in whole steps: with a step of 16384, a buffer of 16384 and 40000 bytes needed,
  // it goes to 32768 and then 49152.
  int64_t capacity = growthStep_ > capacity_ ? growthStep_ : capacity_;
  while (capacity < needed) {
    if (capacity > kMaxInt64 - growthStep_) {
      fail();
      return false;
    }
    capacity += growthStep_;
  }
  void* memory = static_cast<uint64_t>(capacity) <= std::numeric_limits<size_t>::max()
                     ? allocateMemory(static_cast<size_t>(capacity))
                     : nullptr;
  if (!memory) {
    fail();
    return false;
  }
  if (buffer_) {
    std::memcpy(memory, buffer_, static_cast<size_t>(size_));
    freeMemory(buffer_);
  }
  buffer_ = static_cast<uint8_t*>(memory);
  capacity_ = capacity;
  return true;
}

void DxMemoryStream::fail() {
  // With no buffer yet, a failed first allocation leaves the stream empty and valid, so a later
  // write can try again. Otherwise the content is dropped and the stream stays failed.
  if (capacity_ <= 0) return;
  failed_ = true;
  if (buffer_) freeMemory(buffer_);
  buffer_ = nullptr;
  capacity_ = size_ = position_ = 0;
}

int64_t DxComStreamReader::position() { return seek(0, 1); }

int64_t DxComStreamReader::seek(int64_t offset, int32_t origin) {
  if (!stream_) return 0;
  LARGE_INTEGER move;
  move.QuadPart = offset;
  ULARGE_INTEGER now{};
  const DWORD how = origin == 0 ? STREAM_SEEK_SET : origin == 1 ? STREAM_SEEK_CUR : STREAM_SEEK_END;
  if (FAILED(stream_->Seek(move, how, &now))) return 0;
  return static_cast<int64_t>(now.QuadPart);
}

int64_t DxComStreamReader::size() {
  STATSTG stat{};
  // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here.
  if (!stream_ || FAILED(stream_->Stat(&stat, STATFLAG_NONAME))) return 0;
  return static_cast<int64_t>(stat.cbSize.QuadPart);
}

int64_t DxComStreamReader::read(void* bytes, int64_t count) {
  if (!stream_ || count <= 0 || count > 0x7FFFFFFF) return 0;
  ULONG done = 0;
  if (FAILED(stream_->Read(bytes, static_cast<ULONG>(count), &done))) return 0;
  return done;
}

int64_t DxComStreamReader::write(const void* bytes, int64_t count) {
  if (!stream_ || count <= 0 || count > 0x7FFFFFFF) return 0;
  ULONG done = 0;
  if (FAILED(stream_->Write(bytes, static_cast<ULONG>(count), &done))) return 0;
  return done;
}
