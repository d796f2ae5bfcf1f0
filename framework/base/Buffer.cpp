/*
 * Stores a memory block as an object that can be compared and saved, and keeps unused ones in a
 * shared pool. provide() and recycle() move only the memory block between a caller's buffer and
 * the pool, while obtain() and giveBack() pass whole buffers. The pool holds one reference to each
 * buffer in its list, and the lock guards that list.
 */
#include "framework/base/Buffer.h"

#include <cstring>
#include <new>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"

CM_REGISTER_CLASS(CmBuffer, CmObject, 0);

bool CmBuffer::isEqual(const CmObject* other) const {
  if (other == this) return true;
  if (!other || !other->isKindOf("CmBuffer")) return false;
  return block_.equals(static_cast<const CmBuffer*>(other)->block_);
}

bool CmBuffer::writeToStream(FBinaryIO& stream) const {
  // The whole capacity is written, not just the used size, and readFromStream() expects as many
  // bytes.
  uint32_t capacity = block_.getCapacity();
  if (!stream.writeUInt32(capacity) || !stream.writeUInt32(block_.getSize())) return false;
  return capacity == 0 || stream.write(block_.data(), capacity) == int64_t(capacity);
}

bool CmBuffer::readFromStream(FBinaryIO& stream) {
  uint32_t capacity = 0, size = 0;
  if (!stream.readUInt32(capacity) || !stream.readUInt32(size)) return false;
  // The bytes must be in the stream before the block is sized for them.
  int64_t left = stream.bytesLeft();
  if (left >= 0 && int64_t(capacity) > left) return false;
  if (block_.resize(capacity) != capacity) return false;
  // A stored size of 100 with a capacity of 64 becomes 64.
  block_.setSize(size <= capacity ? size : capacity);
  return capacity == 0 || stream.read(block_.data(), capacity) == int64_t(capacity);
}

bool CmBuffer::writeBinary(FObjectArchive& archive) {
  return archive.getStream() && writeToStream(*archive.getStream());
}

bool CmBuffer::readBinary(FObjectArchive& archive) {
  return archive.getStream() && readFromStream(*archive.getStream());
}

CmBufferPool::CmBufferPool() : buffers_(0, 10), lock_("FLock") {}

CmBufferPool::~CmBufferPool() { trim(0); }

CmBufferPool& CmBufferPool::instance() {
  static CmBufferPool pool;
  return pool;
}

// First fit, not best: with capacities 16, 64, 32 a request for 20 gets index 1. The caller must
// hold the lock, or the index could go stale.
int CmBufferPool::findFit(uint32_t size) const {
  for (int i = 0; i < buffers_.getCount(); ++i)
    if (static_cast<CmBuffer*>(buffers_.at(i))->getCapacity() >= size) return i;
  return -1;
}

void CmBufferPool::provide(CmBuffer& buffer, uint32_t size) {
  if (size == 0) return;
  lock_.enter();
  // Only a buffer without memory takes a pooled block; one that has some is left to reserve(),
  // outside the lock.
  if (buffer.getCapacity() == 0) {
    int i = findFit(size);
    if (i >= 0) {
      auto* pooled = static_cast<CmBuffer*>(buffers_.at(i));
      buffers_.removeAt(i);
      buffer.getBlock().takeOver(pooled->getBlock());
      pooled->release();
      lock_.leave();
      return;
    }
  }
  lock_.leave();
  buffer.getBlock().reserve(size);
}

void CmBufferPool::recycle(CmBuffer& buffer) {
  if (buffer.getCapacity() == 0) return;
  auto* pooled = new (std::nothrow) CmBuffer;
  if (!pooled) return;
  pooled->getBlock().takeOver(buffer.getBlock());
  lock_.enter();
  bool added = buffers_.add(pooled);
  lock_.leave();
  if (!added) pooled->release();
}

CmBuffer* CmBufferPool::obtain(uint32_t size) {
  if (size > 0) {
    lock_.enter();
    int i = findFit(size);
    CmBuffer* found = nullptr;
    if (i >= 0) {
      found = static_cast<CmBuffer*>(buffers_.at(i));
      buffers_.removeAt(i);
    }
    lock_.leave();
    // The pool's reference passes to the caller.
    if (found) return found;
  }
  return new (std::nothrow) CmBuffer(size);
}

void CmBufferPool::giveBack(CmRef<CmBuffer> buffer) {
  if (!buffer || buffer->getCapacity() == 0) return;
  lock_.enter();
  const bool added = buffers_.add(buffer.get());
  lock_.leave();
  // Detaching hands the caller's reference to the pool; after a failed add the CmRef still drops
  // it.
  if (added) buffer.detach();
}

void CmBufferPool::trim(int32_t n) {
  if (n < 0) return;
  lock_.enter();
  while (buffers_.getCount() > n) {
    int last = buffers_.getCount() - 1;
    CmObject* buffer = buffers_.at(last);
    // Taken out of the list before the release, so the list never holds a pointer to a freed
    // buffer.
    buffers_.removeAt(last);
    buffer->release();
  }
  lock_.leave();
}

int32_t CmBufferPool::getCount() {
  lock_.enter();
  int32_t n = buffers_.getCount();
  lock_.leave();
  return n;
}
