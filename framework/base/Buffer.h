// CmBuffer: a reference-counted byte buffer around a CmMemoryBlock, with a stream form.
// CmBufferPool: the process-wide locked pool of spare buffers that writers reuse.
#pragma once

#include "framework/base/Arrays.h"
#include "framework/base/Locks.h"
#include "framework/base/MemoryBlock.h"
#include "framework/base/Ref.h"

class CmBuffer : public CmObject {
  CM_CLASS(CmBuffer, CmObject)
 public:
  CmBuffer() = default;
  explicit CmBuffer(uint32_t capacity) : block_(capacity) {}
  CmBuffer(uint32_t capacity, uint8_t fillByte) : block_(capacity, fillByte) {}
  CmBuffer(const void* bytes, uint32_t length) : block_(bytes, length) {}
  CmBuffer(const CmBuffer& other) : CmObject(), block_(other.block_) {}
  CmObject* clone() const override { return new CmBuffer(*this); }

  // Another CmBuffer with the same capacity and bytes.
  bool isEqual(const CmObject* other) const override;
  // uint32 capacity, uint32 used size, then all capacity bytes.
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;
  bool writeToStream(FBinaryIO& stream) const;
  // False on a short stream or when the capacity cannot be allocated.
  bool readFromStream(FBinaryIO& stream);

  CmMemoryBlock& getBlock() { return block_; }
  const CmMemoryBlock& getBlock() const { return block_; }
  uint8_t* data() const { return block_.data(); }
  uint32_t getCapacity() const { return block_.getCapacity(); }
  uint32_t getSize() const { return block_.getSize(); }

 private:
  CmMemoryBlock block_;
};

class CmBufferPool {
 public:
  CmBufferPool();
  ~CmBufferPool();
  CmBufferPool(const CmBufferPool&) = delete;
  CmBufferPool& operator=(const CmBufferPool&) = delete;

  // The process-wide pool.
  static CmBufferPool& instance();

  // Gives a buffer without memory the first pooled block of at least size bytes; otherwise grows
  // the buffer's own block to at least size.
  void provide(CmBuffer& buffer, uint32_t size);
  // Moves the buffer's block into the pool (the buffer stays the caller's, now empty).
  void recycle(CmBuffer& buffer);
  // The first pooled buffer of at least size bytes (the caller takes the pool's reference), or
  // a new one.
  CmBuffer* obtain(uint32_t size);
  // The pool keeps a buffer with memory; others are released.
  void giveBack(CmRef<CmBuffer> buffer);
  // Releases pooled buffers from the end until at most n remain.
  void trim(int32_t n);
  int32_t getCount();

 private:
  int findFit(uint32_t size) const;  // under the lock

  CmArray buffers_;
  FLock lock_;
};
