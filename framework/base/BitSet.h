// CmBitSet: a growable set of bits in 32-bit words (bit n is bit n % 32 of word n / 32).
// FIDSet: an id allocator on a bit set: the lowest free id from a first id, growing as needed.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"

class CmBitSet : public CmObject {
  CM_CLASS(CmBitSet, CmObject)
 public:
  CmBitSet() = default;
  explicit CmBitSet(int32_t bits) { resize(bits); }
  CmBitSet(const CmBitSet& other);
  CmBitSet& operator=(const CmBitSet& other);
  ~CmBitSet() override;
  CmObject* clone() const override { return new CmBitSet(*this); }

  // Bits beyond a shrunk size are cleared; growing inside the last word shows the word's bits.
  // False (nothing changed) when the words cannot be allocated.
  bool resize(int32_t bits);
  int32_t getSize() const { return size_; }
  int32_t getWordCount() const { return wordCount_; }
  const uint32_t* words() const { return words_; }

  // Negative bit numbers are ignored; a bit at or beyond the size grows the set first.
  void set(int32_t n);
  void clear(int32_t n);
  void toggle(int32_t n);
  bool isSet(int32_t n) const;
  void setAll();
  void clearAll();
  bool isEmpty() const;
  // Set bits among 0..n-1 (n = -1: the whole size).
  int32_t count(int32_t n = -1) const;
  // -2 when empty; -1 when the size is 0 or nothing matches.
  int32_t findFirstSet() const;
  // When empty: -2 for size 0, else 0; otherwise the lowest clear bit, -1 when all are set.
  int32_t findFirstClear() const;
  int32_t findLastSet() const;

  // int32 size (swapped with the stream), then the words always little-endian.
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;
  // "Bitsize" and "Bits" (4 bytes per word, low byte first); nothing for an empty size.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

 private:
  int32_t size_ = 0;
  int32_t wordCount_ = 0;
  uint32_t* words_ = nullptr;
};

// Bit b stands for the id first + b; a set bit is an id in use.
class FIDSet : public CmBitSet {
  CM_CLASS_NAME(FIDSet, CmBitSet)
 public:
  FIDSet(int32_t firstId = 0, int32_t growth = 32);
  FIDSet(const FIDSet& other) = default;
  FIDSet& operator=(const FIDSet& other) = default;
  CmObject* clone() const override { return new FIDSet(*this); }

  // The lowest free id; the set grows by growth bits when every id is taken. -1 only when the
  // set cannot grow.
  int32_t allocate();
  // Frees an id; ids below the first id are ignored. release() still drops a reference.
  using CmObject::release;
  void release(int32_t id);
  bool isUsed(int32_t id) const { return isSet(id - firstId_); }
  int32_t getFirstId() const { return firstId_; }
  int32_t getGrowth() const { return growth_; }

 private:
  int32_t firstId_;
  int32_t growth_;
};
