// CmMemoryBlock: a growable heap block of bytes with a capacity, a used size and a growth step.
#pragma once

#include <cstdint>

class CmTextBase;

class CmMemoryBlock {
 public:
  // Growth step given to new blocks (bytes).
  static uint32_t getDefaultGrowStep();

  CmMemoryBlock();
  CmMemoryBlock(uint32_t capacity, uint8_t fillByte);
  explicit CmMemoryBlock(uint32_t capacity);
  CmMemoryBlock(const void* bytes, uint32_t count);  // copies the bytes; size stays 0
  CmMemoryBlock(const CmMemoryBlock& other);
  CmMemoryBlock& operator=(const CmMemoryBlock& other) {
    assign(other);
    return *this;
  }
  ~CmMemoryBlock();

  uint8_t* data() const { return data_; }
  uint32_t getCapacity() const { return capacity_; }
  uint32_t getSize() const { return size_; }
  uint32_t getGrowStep() const { return growStep_; }
  void setGrowStep(uint32_t step) { growStep_ = step; }

  // Frees the block; capacity and size are left as they were.
  void free();
  // Same object, or the same capacity and the same bytes over the whole capacity.
  bool equals(const CmMemoryBlock& other) const;
  void fill(uint8_t byte);
  void fillTail(uint8_t byte);  // from size to capacity
  bool setSize(uint32_t n);     // false when n > capacity
  // New capacity (0 when the allocation failed); the size is clipped to it.
  uint32_t resize(uint32_t capacity);
  void reserve(uint32_t n);
  void resizeAndFill(uint32_t capacity, uint8_t byte, bool fillAll);
  void clear() { size_ = 0; }
  // The byte's address, or the address of a shared zero byte past the capacity.
  uint8_t* byteAt(uint32_t index);
  void takeOver(CmMemoryBlock& other);  // the growth step stays
  uint8_t* detach();                    // the caller frees the result with free()
  void assign(const CmMemoryBlock& other);

  bool appendByte(uint8_t byte);
  bool append(const void* bytes, uint32_t n);
  bool appendText(const CmTextBase* text);  // with its NUL; null appends one zero byte
  bool appendString(const char* text);      // without the NUL
  bool prependByte(uint8_t byte);
  bool prependString(const char* text);
  bool insertSpace(uint32_t n, bool zero);
  bool copyWithin(uint32_t from, uint32_t to, uint32_t length);

 private:
  bool grow(uint32_t extra);  // capacity + extra, false when that fails or overflows

  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t size_ = 0;
  uint32_t growStep_;
};
