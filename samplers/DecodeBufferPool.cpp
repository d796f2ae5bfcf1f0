#include "samplers/DecodeBufferPool.h"

DecodeBufferPool::DecodeBufferPool() = default;
DecodeBufferPool::~DecodeBufferPool() = default;
void DecodeBufferPool::reserve(int, int) {}
DecodeBuffer* DecodeBufferPool::acquire(int) noexcept { return nullptr; }
void DecodeBufferPool::release(DecodeBuffer*) noexcept {}
