/*
 * Keeps a malloc-based byte buffer in which capacity and used size are tracked apart. Growth goes
 * through resize(), which clips the size to the new capacity; when its allocation fails, the block
 * is left with no memory and capacity 0. Appending writes at the used size and grows by the
 * block's step, while prepending and inserting shift the whole old capacity, not just the used
 * part. The memory has one owner: takeOver() moves it between blocks and detach() hands it to the
 * caller.
 */
#include "framework/base/MemoryBlock.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "framework/base/Text.h"

namespace {
std::atomic<uint32_t> gDefaultGrowStep{4096};
uint8_t gZeroByte = 0;
}  // namespace

uint32_t CmMemoryBlock::getDefaultGrowStep() { return gDefaultGrowStep.load(); }

CmMemoryBlock::CmMemoryBlock() : growStep_(getDefaultGrowStep()) {}

CmMemoryBlock::CmMemoryBlock(uint32_t capacity, uint8_t fillByte) : CmMemoryBlock(capacity) {
  if (data_) std::memset(data_, fillByte, capacity_);
}

CmMemoryBlock::CmMemoryBlock(uint32_t capacity) : growStep_(getDefaultGrowStep()) {
  resize(capacity);
}

CmMemoryBlock::CmMemoryBlock(const void* bytes, uint32_t count) : CmMemoryBlock(count) {
  if (data_ && bytes) std::memcpy(data_, bytes, count);
}

CmMemoryBlock::CmMemoryBlock(const CmMemoryBlock& other) : growStep_(other.growStep_) {
  if (resize(other.capacity_) == other.capacity_ && data_) {
    std::memcpy(data_, other.data_, capacity_);
    size_ = other.size_;
  }
}

CmMemoryBlock::~CmMemoryBlock() { std::free(data_); }

void CmMemoryBlock::free() {
  std::free(data_);
  data_ = nullptr;
}

bool CmMemoryBlock::equals(const CmMemoryBlock& other) const {
  if (&other == this) return true;
  if (capacity_ != other.capacity_) return false;
  if (capacity_ == 0) return true;
  // Capacities are equal and non-zero here, so a null pointer means free() was called: two such
  // blocks are equal, one of them and a filled block are not.
  if (!data_ || !other.data_) return data_ == other.data_;
  return std::memcmp(data_, other.data_, capacity_) == 0;
}

void CmMemoryBlock::fill(uint8_t byte) {
  if (data_) std::memset(data_, byte, capacity_);
}

void CmMemoryBlock::fillTail(uint8_t byte) {
  if (data_ && size_ < capacity_) std::memset(data_ + size_, byte, capacity_ - size_);
}

bool CmMemoryBlock::setSize(uint32_t n) {
  if (n > capacity_) return false;
  size_ = n;
  return true;
}

uint32_t CmMemoryBlock::resize(uint32_t n) {
  // The data_ test matters after free(), which leaves the capacity standing: asking for the same
  // capacity must then allocate again.
  if (n == capacity_ && (data_ || n == 0)) return capacity_;
  if (n == 0) {
    std::free(data_);
    data_ = nullptr;
  } else if (!data_) {
    data_ = static_cast<uint8_t*>(std::malloc(n));
  } else {
    auto* grown = static_cast<uint8_t*>(std::realloc(data_, n));
    if (!grown) {
      // A failed realloc leaves the old block valid, so a plain malloc is tried before giving up;
      // if that fails too, the old bytes are released and lost.
      grown = static_cast<uint8_t*>(std::malloc(n));
      if (grown) std::memcpy(grown, data_, capacity_ < n ? capacity_ : n);
      std::free(data_);
    }
    data_ = grown;
  }
  capacity_ = data_ ? n : 0;
  if (size_ > capacity_) size_ = capacity_;
  return capacity_;
}

void CmMemoryBlock::reserve(uint32_t n) {
  if (capacity_ < n) resize(n);
}

void CmMemoryBlock::resizeAndFill(uint32_t capacity, uint8_t byte, bool fillAll) {
  // A block emptied by free() counts as 0 old bytes, so its new memory is filled from the start.
  uint32_t old = data_ ? capacity_ : 0;
  resize(capacity);
  if (!data_) return;
  if (fillAll)
    std::memset(data_, byte, capacity_);
  else if (capacity_ > old)
    std::memset(data_ + old, byte, capacity_ - old);
}

uint8_t* CmMemoryBlock::byteAt(uint32_t index) {
  if (data_ && index < capacity_) return data_ + index;
  // Callers get a writable pointer to this shared byte, so it is reset on each miss in case an
  // earlier caller changed it.
  gZeroByte = 0;
  return &gZeroByte;
}

void CmMemoryBlock::takeOver(CmMemoryBlock& other) {
  if (&other == this) return;
  // Releases this block's own memory first; overwriting data_ without that would leak it.
  resize(0);
  data_ = other.data_;
  capacity_ = other.capacity_;
  size_ = other.size_;
  other.data_ = nullptr;
  other.capacity_ = other.size_ = 0;
}

uint8_t* CmMemoryBlock::detach() {
  uint8_t* block = data_;
  data_ = nullptr;
  capacity_ = size_ = 0;
  return block;
}

void CmMemoryBlock::assign(const CmMemoryBlock& other) {
  if (&other == this) return;
  resize(other.capacity_);
  if (data_ && other.data_) std::memcpy(data_, other.data_, capacity_);
  size_ = other.size_ < capacity_ ? other.size_ : capacity_;
  growStep_ = other.growStep_;
}

bool CmMemoryBlock::grow(uint32_t extra) {
  uint64_t wanted = uint64_t(capacity_) + extra;
  if (wanted > UINT32_MAX) return false;
  // The data_ test makes grow(0) on an empty block fail, although resize() returns the wanted 0.
  return resize(uint32_t(wanted)) == wanted && data_;
}

bool CmMemoryBlock::appendByte(uint8_t byte) {
  // A step of 0 still grows by one byte. With a step of 4096, the first byte put into an empty
  // block allocates 4096 and the next 4095 need no allocation.
  if (size_ == capacity_) grow(growStep_ ? growStep_ : 1);
  if (!data_ || size_ >= capacity_) return true;  // nothing stored without room
  data_[size_++] = byte;
  return true;
}

bool CmMemoryBlock::append(const void* bytes, uint32_t n) {
  if (!bytes) return false;
  if (uint64_t(size_) + n > UINT32_MAX) return false;
  if (size_ + n > capacity_) {
    // Reserves a step beyond the need: capacity 10, size 8, step 4 and n 5 give 10 + 4 + 5 = 19,
    // though 13 would do. Past 32 bits the exact need is taken instead.
    uint64_t stepped = uint64_t(capacity_) + growStep_ + n;
    uint32_t target = stepped > UINT32_MAX ? size_ + n : uint32_t(stepped);
    if (target < size_ + n) target = size_ + n;
    resize(target);
  }
  if (!data_ || size_ + n > capacity_) return false;
  if (n) std::memmove(data_ + size_, bytes, n);
  size_ += n;
  return true;
}

bool CmMemoryBlock::appendText(const CmTextBase* text) {
  if (!text || !text->hasBuffer()) {
    uint8_t zero = 0;
    return append(&zero, 1);
  }
  return append(text->text(), uint32_t(text->length()) + 1);
}

bool CmMemoryBlock::appendString(const char* text) {
  if (!text) return false;
  return append(text, uint32_t(std::strlen(text)));
}

bool CmMemoryBlock::prependByte(uint8_t byte) {
  uint32_t old = capacity_;
  if (!grow(1)) return false;
  // Moves the full old capacity, since bytes may lie beyond the used size, as after construction
  // from bytes, which leaves the size at 0.
  std::memmove(data_ + 1, data_, old);
  data_[0] = byte;
  ++size_;
  return true;
}

bool CmMemoryBlock::prependString(const char* text) {
  if (!text || !*text) return false;
  uint32_t n = uint32_t(std::strlen(text));
  uint32_t old = capacity_;
  if (!grow(n)) return false;
  std::memmove(data_ + n, data_, old);
  std::memcpy(data_, text, n);
  size_ += n;
  return true;
}

// Opens the gap at the front. Without zero, the gap holds leftover bytes that the caller has to
// overwrite.
bool CmMemoryBlock::insertSpace(uint32_t n, bool zero) {
  uint32_t old = capacity_;
  if (!grow(n)) return false;
  std::memmove(data_ + n, data_, old);
  if (zero) std::memset(data_, 0, n);
  size_ += n;
  return true;
}

bool CmMemoryBlock::copyWithin(uint32_t from, uint32_t to, uint32_t length) {
  if (length == 0 || uint64_t(from) + length > capacity_ || !data_) return false;
  if (uint64_t(to) + length > UINT32_MAX) return false;
  // Only the target may reach past the end: with capacity 8, copying 4 bytes from 4 to 6 grows the
  // block to 10. The used size is not raised.
  if (to + length > capacity_ && resize(to + length) != to + length) return false;
  // memmove handles the overlap where the target starts inside the source.
  std::memmove(data_ + to, data_ + from, length);
  return true;
}
