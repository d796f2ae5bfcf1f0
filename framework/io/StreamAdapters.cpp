/*
 * Gives four streams that stand on, or in for, another FStream. FStreamProxy shows a window of its
 * inner stream with positions counted from the window's start, FStreamCounter takes writes only to
 * measure them, FBufferedStream keeps one block of its inner stream in memory for reading and for
 * delayed writing, and FBlockStreamReader reads ahead one block at a time. The proxy and the
 * buffered stream keep their own position and seek the inner stream before they transfer. The
 * block reader relies on the inner stream staying where its last read left it, so nobody else may
 * move that one in between.
 */
#include "framework/io/StreamAdapters.h"

#include <algorithm>
#include <cstring>

#include "framework/base/Buffer.h"
#include "framework/base/MetaClass.h"
#include "framework/io/FileStream.h"
#include "framework/io/Progress.h"

CM_REGISTER_CLASS(FStreamProxy, FStream, 0);
CM_REGISTER_CLASS(FStreamCounter, FStream, 0);
CM_REGISTER_CLASS(FBufferedStream, FStream, 0);
CM_REGISTER_CLASS(FBlockStreamReader, FStream, 0);

FStreamProxy::FStreamProxy(FStream* inner, int64_t start, int64_t length)
    : inner_(inner), start_(start), current_(start), length_(length) {
  if (inner_) {
    setFileType(inner_->getFileType());
    setByteSwap(inner_->getByteSwap());
  }
}

// start_ and current_ are positions in the inner stream, and a length_ of 0 or less means no upper
// limit. Otherwise the count is cut at the window's end: start 100, length 50 and current 140
// leave 10 bytes of a request for 20.
int64_t FStreamProxy::transferCount(int64_t count) const {
  if (!inner_) return -1;
  if (length_ <= 0) return count;
  return std::min(count, start_ + length_ - current_);
}

int64_t FStreamProxy::read(void* buffer, int64_t count) {
  int64_t n = transferCount(count);
  if (n <= 0) return n < 0 ? -1 : 0;
  if (inner_->seek(current_, seekFromStart) != current_) return -1;
  int64_t result = inner_->read(buffer, n);
  current_ = inner_->tell();
  return int64_t(int32_t(result));
}

int64_t FStreamProxy::write(const void* buffer, int64_t count) {
  int64_t n = transferCount(count);
  if (n <= 0) return n < 0 ? -1 : 0;
  if (inner_->seek(current_, seekFromStart) != current_) return -1;
  int64_t result = inner_->write(buffer, n);
  current_ = inner_->tell();
  return int64_t(int32_t(result));
}

int64_t FStreamProxy::seek(int64_t offset, int32_t mode) {
  if (!inner_) return -1;
  int64_t target = start_;
  if (mode == seekFromStart) {
    target = start_ + offset;
  } else if (mode == seekFromCurrent) {
    target = current_ + offset;
  } else if (mode == seekFromEnd) {
    if (length_ <= 0) {
      int64_t moved = inner_->seek(offset, seekFromEnd);
      if (moved < 0) return -1;
      target = moved;
    } else {
      target = start_ + length_ + offset;
    }
  }
  target = std::max(target, start_);
  if (length_ > 0) target = std::min(target, start_ + length_);
  current_ = target;
  return tell();
}

int64_t FStreamProxy::tell() { return inner_ ? current_ - start_ : -1; }

void FStreamProxy::flush() {
  if (inner_) inner_->flush();
}

int64_t FStreamCounter::write(const void*, int64_t count) {
  if (count < 0) return -1;
  position_ += count;
  // size_ is the furthest position reached, so going back to patch a count does not add to it: 100
  // bytes, a seek to 0 and 4 bytes more leave 100.
  size_ = std::max(size_, position_);
  return count;
}

int64_t FStreamCounter::seek(int64_t offset, int32_t mode) {
  if (mode == seekFromStart) {
    position_ = offset;
  } else if (mode == seekFromCurrent) {
    position_ += offset;
  } else if (mode == seekFromEnd) {
    position_ = size_ - offset;
  } else {
    return -1;
  }
  position_ = std::max<int64_t>(position_, 0);
  size_ = std::max(size_, position_);
  return position_;
}

FBufferedStream::FBufferedStream(FStream* inner, int32_t blockSize, bool writeBack,
                                 CmBufferPool* pool)
    : writeBack_(writeBack), pool_(pool) {
  uint32_t size = uint32_t(std::max(blockSize, 0));
  // A pooled block may hold bytes from an earlier user; clearing it marks it empty, and read takes
  // a size of 0 as not loaded.
  if (pool_) {
    block_ = pool_->obtain(size);
    block_->getBlock().clear();
  } else {
    block_ = new CmBuffer();
    block_->getBlock().reserve(size);
  }
  blockSize_ = int32_t(size);
  setStream(inner);
}

FBufferedStream::FBufferedStream(const FBufferedStream& other)
    : FStream(other),
      inner_(other.inner_),
      block_(other.block_ ? new CmBuffer(*other.block_) : nullptr),
      dirtyStart_(other.dirtyStart_),
      blockIndex_(other.blockIndex_),
      position_(other.position_),
      writeBack_(other.writeBack_),
      dirty_(other.dirty_),
      loaded_(other.loaded_),
      progress_(other.progress_),
      blockSize_(other.blockSize_) {
  if (inner_) inner_->addRef();
}

FBufferedStream::~FBufferedStream() {
  if (inner_) inner_->release();
  if (!block_) return;
  if (pool_) {
    pool_->giveBack(CmRef<CmBuffer>::adopt(block_));
  } else {
    block_->release();
  }
}

int32_t FBufferedStream::blockSize() const { return block_ ? blockSize_ : 0; }

void FBufferedStream::setStream(FStream* inner) {
  // The new stream is referenced before the old one is released, so passing the stream already
  // held does not destroy it. Dirty bytes are dropped here, not written, so a caller with pending
  // bytes must flush first.
  if (inner) inner->addRef();
  if (inner_) inner_->release();
  inner_ = inner;
  dropBlock();
  dirty_ = false;
  if (!inner_) return;
  setByteSwap(inner_->getByteSwap());
  position_ = std::max<int64_t>(inner_->tell(), 0);
  blockIndex_ = blockSize() > 0 ? int32_t(position_ / blockSize()) : 0;
}

bool FBufferedStream::cancelled() const { return progress_ && progress_->isAborted(); }

void FBufferedStream::dropBlock() {
  if (block_) block_->getBlock().clear();
  loaded_ = false;
}

int64_t FBufferedStream::read(void* buffer, int64_t count) {
  if (cancelled() || !usable()) return -1;
  if (count <= 0) return 0;
  // An inner stream with sectors larger than one byte is read through the block, in whole blocks,
  // whatever the count. Otherwise a request larger than the block, or any in write-back mode, goes
  // straight to it, after a flush so that it sees the pending bytes.
  bool aligned = bytesPerSectorOf(*inner_) > 1;
  if (!aligned && (count > blockSize() || writeBack_)) {
    if (writeBack_) flush();
    if (inner_->seek(position_, seekFromStart) != position_) return -1;
    int64_t result = inner_->read(buffer, count);
    int64_t now = inner_->tell();
    if (now >= 0) seek(now, seekFromStart);
    return result;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t copied = 0;
  CmMemoryBlock& block = block_->getBlock();
  while (copied < count) {
    if (block.getSize() == 0) {
      if (inner_->seek(blockOffset(), seekFromStart) != blockOffset()) break;
      int64_t got = inner_->read(block.data(), blockSize());
      block.setSize(uint32_t(std::max<int64_t>(got, 0)));
      loaded_ = true;
    }
    // With blocks of 4096 bytes, position 5000 is byte 904 of block 1. An offset at or beyond the
    // loaded size means the inner stream delivered no data there.
    int32_t off = int32_t(position_ % blockSize());
    if (uint32_t(off) >= block.getSize()) break;
    int64_t n = std::min<int64_t>(count - copied, int64_t(block.getSize()) - off);
    std::memcpy(out + copied, block.data() + off, size_t(n));
    copied += n;
    // Moving through seek drops the block once its end is crossed, which makes the next pass load
    // the following one.
    seek(position_ + n, seekFromStart);
  }
  return copied;
}

int64_t FBufferedStream::write(const void* buffer, int64_t count) {
  if (cancelled() || !usable()) return -1;
  if (count <= 0) return 0;
  if (count > blockSize() || !writeBack_) {
    if (writeBack_) flush();
    if (inner_->seek(position_, seekFromStart) != position_) return -1;
    int64_t result = inner_->write(buffer, count);
    dropBlock();
    int64_t now = inner_->tell();
    if (now >= 0) seek(now, seekFromStart);
    return result;
  }
  auto* in = static_cast<const uint8_t*>(buffer);
  CmMemoryBlock& block = block_->getBlock();
  int64_t left = count;
  while (left > 0) {
    // One pass goes no further than the block's end: with 1024-byte blocks, 100 bytes at position
    // 1000 go as 24 at offset 1000 and 76 at offset 0 of the next.
    int32_t off = int32_t(position_ % blockSize());
    int32_t n = int32_t(std::min<int64_t>(left, blockSize() - off));
    // A write that does not touch the dirty bytes would leave a gap of bytes never loaded
    // between them: write the dirty ones back first.
    if (dirty_ && (uint32_t(off) > block.getSize() || off + n < dirtyStart_)) flush();
    if (!dirty_ && !loaded_) block.clear();
    // Bytes below dirtyStart_ may never have been loaded; flush writes from there to the block's
    // size, so the mark must cover the lowest changed byte.
    dirtyStart_ = dirty_ ? std::min(dirtyStart_, off) : off;
    std::memcpy(block.data() + off, in, size_t(n));
    dirty_ = true;
    if (block.getSize() < uint32_t(off + n)) block.setSize(uint32_t(off + n));
    in += n;
    left -= n;
    seek(position_ + n, seekFromStart);
  }
  return count;
}

int64_t FBufferedStream::seek(int64_t offset, int32_t mode) {
  if (cancelled()) return -1;
  if (mode == seekFromStart) {
    position_ = offset;
  } else if (mode == seekFromCurrent) {
    position_ += offset;
  } else {
    return position_;
  }
  if (progress_) progress_->setValue(int32_t(position_));
  if (blockSize() > 0 && position_ / blockSize() != blockIndex_) {
    // flush comes before blockIndex_ changes, while it still names the block the dirty bytes
    // belong to; position_ is already the new one.
    if (writeBack_) flush();
    dropBlock();
    dirty_ = false;
    blockIndex_ = int32_t(position_ / blockSize());
  }
  return position_;
}

void FBufferedStream::flush() {
  if (!writeBack_ || !dirty_ || !usable()) return;
  CmMemoryBlock& block = block_->getBlock();
  if (block.getSize() > uint32_t(dirtyStart_)) {
    int64_t at = blockOffset() + dirtyStart_;
    if (inner_->seek(at, seekFromStart) == at)
      inner_->write(block.data() + dirtyStart_, int64_t(block.getSize()) - dirtyStart_);
  }
  dirty_ = false;
  dirtyStart_ = 0;
  dropBlock();
  inner_->seek(position_, seekFromStart);
}

FBlockStreamReader::FBlockStreamReader(FStream* inner, int32_t blockSize)
    : inner_(inner), block_(new CmBuffer()) {
  blockSize_ = std::max(blockSize, 0);
  block_->getBlock().reserve(uint32_t(blockSize_));
  if (inner_) {
    inner_->addRef();
    position_ = std::max<int64_t>(inner_->tell(), 0);
  }
}

FBlockStreamReader::FBlockStreamReader(const FBlockStreamReader& other)
    : FStream(other),
      inner_(other.inner_),
      block_(other.block_ ? new CmBuffer(*other.block_) : nullptr),
      position_(other.position_),
      cursor_(other.cursor_),
      remaining_(other.remaining_),
      blockSize_(other.blockSize_) {
  if (inner_) inner_->addRef();
}

FBlockStreamReader::~FBlockStreamReader() {
  if (inner_) inner_->release();
  if (block_) block_->release();
}

int32_t FBlockStreamReader::blockSize() const { return block_ ? blockSize_ : 0; }

// Serves a request in three steps: what the block still holds, then whole blocks read straight
// into the caller's buffer, then the tail through the block. With 1024-byte blocks, 100 bytes left
// over and 3000 wanted, it takes 100, twice 1024, and 852 from a fresh block, which keeps 172 for
// the next call.
int64_t FBlockStreamReader::read(void* buffer, int64_t count) {
  int32_t size = blockSize();
  if (!inner_ || size <= 0) return -1;
  int32_t wanted = int32_t(count);
  if (wanted <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t total = std::min(wanted, remaining_);
  std::memcpy(out, block_->data() + cursor_, size_t(total));
  cursor_ += total;
  remaining_ -= total;
  while (wanted - total >= size) {
    int64_t got = inner_->read(out + total, size);
    if (got <= 0) {
      position_ += total;
      return total;
    }
    total += int32_t(got);
  }
  while (total < wanted) {
    int64_t got = inner_->read(block_->data(), size);
    if (got <= 0) break;
    int32_t n = std::min(wanted - total, int32_t(got));
    std::memcpy(out + total, block_->data(), size_t(n));
    total += n;
    cursor_ = n;
    remaining_ = int32_t(got) - n;
  }
  position_ += total;
  return total;
}

int64_t FBlockStreamReader::seek(int64_t offset, int32_t mode) {
  if (!inner_) return -1;
  int64_t delta;
  if (mode == seekFromStart) {
    // Both modes become a distance from position_, and a forward move within the bytes still
    // unread needs no inner seek: with 30 remaining, going 20 ahead only moves the cursor and
    // leaves 10. A seek from the end is refused.
    delta = offset - position_;
  } else if (mode == seekFromCurrent) {
    delta = offset;
  } else {
    return -1;
  }
  if ((delta >= 0 && delta <= remaining_) || (delta < 0 && -delta <= cursor_)) {
    cursor_ += int32_t(delta);
    remaining_ -= int32_t(delta);
    position_ += delta;
    return position_;
  }
  int64_t target = position_ + delta;
  int64_t moved = inner_->seek(target, seekFromStart);
  position_ = moved < 0 ? position_ : moved;
  remaining_ = 0;
  cursor_ = 0;
  return moved < 0 ? -1 : position_;
}

void FBlockStreamReader::flush() {
  if (!inner_) return;
  inner_->flush();
  remaining_ = 0;
  cursor_ = 0;
  position_ = inner_->tell();
}
