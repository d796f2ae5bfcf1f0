/*
 * Requests longer than the reserved buffers count as misses; others take from the free list.
 */
#include "samplers/DecodeBufferPool.h"

DecodeBufferPool::DecodeBufferPool() = default;
DecodeBufferPool::~DecodeBufferPool() = default;

DecodeBuffer* DecodeBufferPool::acquire(int frames) noexcept {
  if (frames > buffers_.getFrames()) {
    buffers_.countMiss();
    return nullptr;
  }
  return buffers_.take();
}
