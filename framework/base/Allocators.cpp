/*
 * Hands out memory in several forms and registers the allocator classes and the process memory
 * interface. The block cache, chunk pool and arena keep their bookkeeping inside the free memory
 * itself, as links or headers, and change it under their own lock. Their destructors return to the
 * heap what they still hold. Release does not check where a pointer came from, so memory must go
 * back to the object that gave it out.
 */
#include "framework/base/Allocators.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"

CM_REGISTER_CLASS(FAllocator, CmObject, 0);
CM_REGISTER_CLASS(FSharedAllocator, FAllocator, 0);
CM_REGISTER_CLASS(FLockedAllocator, FAllocator, 0);

namespace {

// A growing array of T (by 10 entries); false when it cannot grow.
template <class T>
bool appendEntry(T*& array, int32_t& count, int32_t& capacity, const T& entry) {
  // The first call comes with a null array and capacity 0, hence the guard on memcpy. Entries move
  // as raw bytes, so T must be trivially copyable.
  if (count == capacity) {
    T* grown = new (std::nothrow) T[size_t(capacity) + 10];
    if (!grown) return false;
    if (count) std::memcpy(static_cast<void*>(grown), array, sizeof(T) * size_t(count));
    delete[] array;
    array = grown;
    capacity += 10;
  }
  array[count++] = entry;
  return true;
}

int32_t roundUp8(int32_t n) { return (n + 7) & ~7; }

}  // namespace

FBlockCache::FBlockCache(int32_t maximum, int32_t blockSize)
    : maximum_(maximum),
      blockSize_(blockSize < int32_t(sizeof(void*)) ? int32_t(sizeof(void*)) : blockSize),
      lock_("FLock") {}

// Frees the cached blocks alone; blocks still lent out stay with their holders.
FBlockCache::~FBlockCache() {
  while (head_) {
    void* next = *static_cast<void**>(head_);
    std::free(head_);
    head_ = next;
  }
}

// The count is read without the lock just to skip locking an empty cache. Another thread may take
// the last block in between, so head_ is tested again under the lock.
void* FBlockCache::allocate() {
  if (cached_ > 0) {
    lock_.enter();
    void* block = head_;
    if (block) {
      head_ = *static_cast<void**>(block);
      --cached_;
    }
    lock_.leave();
    if (block) return block;
  }
  return std::malloc(size_t(blockSize_));
}

void FBlockCache::release(void* block) {
  if (!block) return;
  // The link overwrites the block's first word, so its content is lost here. With a maximum of 0
  // each block goes straight to the heap.
  if (cached_ < maximum_) {
    lock_.enter();
    *static_cast<void**>(block) = head_;
    head_ = block;
    ++cached_;
    lock_.leave();
    return;
  }
  std::free(block);
}

FChunkPool::FChunkPool(int32_t elementsPerChunk, int32_t elementSize)
    : elementsPerChunk_(elementsPerChunk < 1 ? 1 : elementsPerChunk),
      elementSize_(elementSize < int32_t(sizeof(void*)) ? int32_t(sizeof(void*)) : elementSize),
      lock_("FLock") {}

FChunkPool::~FChunkPool() {
  for (int32_t i = 0; i < chunkCount_; ++i) std::free(chunks_[i]);
  delete[] chunks_;
}

void* FChunkPool::allocate() {
  lock_.enter();
  // An empty list gets a whole new chunk. With 4 elements of 16 bytes the links run through
  // offsets 0, 16, 32, 48 and then null.
  if (!freeList_) {
    size_t bytes = size_t(elementsPerChunk_) * size_t(elementSize_);
    auto* chunk = static_cast<uint8_t*>(std::malloc(bytes));
    if (!chunk || !appendEntry<void*>(chunks_, chunkCount_, chunkCapacity_, chunk)) {
      // Without an entry in chunks_ the destructor could not find the chunk, so it is given back.
      // A null chunk is harmless to free.
      std::free(chunk);
      lock_.leave();
      return nullptr;
    }
    // Linked in address order; the last element ends the list.
    for (int32_t i = 0; i < elementsPerChunk_; ++i) {
      void* next = i + 1 < elementsPerChunk_ ? chunk + size_t(i + 1) * elementSize_ : nullptr;
      *reinterpret_cast<void**>(chunk + size_t(i) * elementSize_) = next;
    }
    freeList_ = chunk;
  }
  void* element = freeList_;
  freeList_ = *static_cast<void**>(element);
  lock_.leave();
  return element;
}

void FChunkPool::release(void* element) {
  if (!element) return;
  lock_.enter();
  *static_cast<void**>(element) = freeList_;
  freeList_ = element;
  lock_.leave();
}

namespace {
struct BlockHeader {
  int32_t size;
  uint8_t inUse;
  uint8_t pad[3];
};
static_assert(sizeof(BlockHeader) == FBlockArena::kHeaderSize, "block header is 8 bytes");
}  // namespace

FBlockArena::FBlockArena(int32_t initialChunkSize)
    : chunkSize_(initialChunkSize < 64 ? 64 : roundUp8(initialChunkSize)), lock_("FLock") {}

FBlockArena::~FBlockArena() {
  for (int32_t i = 0; i < chunkCount_; ++i) std::free(chunks_[i].bytes);
  delete[] chunks_;
}

// The recorded size can exceed the request: allocate(5) records 8, and a reused or merged block
// may record more.
int32_t FBlockArena::payloadSize(const void* payload) {
  return payload ? reinterpret_cast<const BlockHeader*>(static_cast<const uint8_t*>(payload) -
                                                        kHeaderSize)->size
                 : 0;
}

// Walks from header to header by the recorded sizes, so a write past a payload's end breaks the
// walk. The caller holds the lock and sets inUse.
uint8_t* FBlockArena::takeFrom(Chunk& chunk, int32_t n) {
  BlockHeader* remembered = nullptr;
  int32_t offset = 0;
  while (chunk.size - offset >= n + kHeaderSize) {
    auto* block = reinterpret_cast<BlockHeader*>(chunk.bytes + offset);
    int32_t length = kHeaderSize + block->size;
    if (block->size == 0) {
      block->size = n;
      return reinterpret_cast<uint8_t*>(block);
    }
    if (block->inUse) {
      remembered = nullptr;
    } else if (block->size < n) {
      // Joins two neighbouring free blocks; the second header becomes payload. For n = 32 and two
      // free blocks of 16, 16 + 24 gives one block of 40.
      if (remembered && remembered->size + length >= n) {
        remembered->size += length;
        return reinterpret_cast<uint8_t*>(remembered);
      }
      remembered = block;
    } else {
      // Sizes are multiples of 8, so the remainder is at least n and cannot be 0, which would mark
      // untouched space. For n = 16 a block of 40 leaves 40 - 16 - 8 = 16.
      if (block->size > 2 * n) {
        auto* rest = reinterpret_cast<BlockHeader*>(chunk.bytes + offset + kHeaderSize + n);
        rest->size = block->size - n - kHeaderSize;
        rest->inUse = 0;
        block->size = n;
      }
      return reinterpret_cast<uint8_t*>(block);
    }
    offset += length;
  }
  return nullptr;
}

void* FBlockArena::allocate(int32_t size) {
  // The upper limit keeps the doubling of chunkSize_ below within int32_t.
  if (size < 0 || size > INT32_MAX / 4) return nullptr;
  int32_t n = roundUp8(size < 1 ? 1 : size);
  lock_.enter();
  uint8_t* block = nullptr;
  for (int32_t i = 0; i < chunkCount_ && !block; ++i) block = takeFrom(chunks_[i], n);
  // Doubles until half a chunk holds n, and later chunks keep that size: from 64, n = 104 leads to
  // 256. The chunk must be zeroed, because takeFrom reads size 0 as untouched space.
  if (!block) {
    while (chunkSize_ / 2 < n || chunkSize_ < n + kHeaderSize) chunkSize_ *= 2;
    auto* bytes = static_cast<uint8_t*>(std::calloc(size_t(chunkSize_), 1));
    if (!bytes || !appendEntry(chunks_, chunkCount_, chunkCapacity_, Chunk{chunkSize_, bytes})) {
      std::free(bytes);
      lock_.leave();
      return nullptr;
    }
    block = bytes;
    reinterpret_cast<BlockHeader*>(block)->size = n;
  }
  reinterpret_cast<BlockHeader*>(block)->inUse = 1;
  lock_.leave();
  return block + kHeaderSize;
}

// Clears the mark and leaves the bytes, so a reused payload can hold old data.
void FBlockArena::release(void* payload) {
  if (!payload) return;
  lock_.enter();
  reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(payload) - kHeaderSize)->inUse = 0;
  lock_.leave();
}

FIndexPoolSet::FIndexPoolSet(int32_t elementSize)
    : lock_("FLock"), elementSize_(elementSize < 1 ? 1 : elementSize) {
  addPool();
}

FIndexPoolSet::~FIndexPoolSet() {
  for (int32_t i = 0; i < poolCount_; ++i) {
    std::free(pools_[i].slots);
    std::free(pools_[i].data);
  }
  delete[] pools_;
}

// On failure both buffers are freed here, since the destructor knows just the pools in the array.
bool FIndexPoolSet::addPool() {
  Pool pool{};
  pool.slots = static_cast<uint16_t*>(std::calloc(kSlots, sizeof(uint16_t)));
  pool.data = static_cast<uint8_t*>(std::malloc(size_t(kSlots) * size_t(elementSize_)));
  pool.elementSize = uint16_t(elementSize_);
  if (!pool.slots || !pool.data || !appendEntry(pools_, poolCount_, poolCapacity_, pool)) {
    std::free(pool.slots);
    std::free(pool.data);
    return false;
  }
  return true;
}

const FIndexPoolSet::Pool* FIndexPoolSet::getPool(int32_t index) const {
  return index >= 0 && index < poolCount_ ? &pools_[index] : nullptr;
}

// A heap block at 0x1008 gives 0x1000 + 32 = 0x1020, with the heap address stored right below it
// for free to read.
void* FSharedAllocator::allocate(int32_t size) {
  if (size < 0) return nullptr;
  void* heap = std::malloc(size_t(size) + 32);
  if (!heap) return nullptr;
  // 17 to 32 bytes into the block, 16-byte aligned; the word before holds the heap address.
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(heap) & ~uintptr_t(15)) + 32;
  void* result = reinterpret_cast<void*>(aligned);
  std::memcpy(static_cast<uint8_t*>(result) - sizeof(void*), &heap, sizeof(void*));
  return result;
}

bool FSharedAllocator::free(void* pointer) {
  if (pointer) {
    void* heap = nullptr;
    std::memcpy(&heap, static_cast<uint8_t*>(pointer) - sizeof(void*), sizeof(void*));
    std::free(heap);
  }
  return true;
}

const FUID FMemoryInterface::kInterfaceId(0x306627A6u, 0x94D04879u, 0x828E0215u, 0x647EA9A3u);

namespace {
class ProcessMemory final : public FMemoryInterface {};
ProcessMemory gProcessMemory;

FUnknown* createProcessMemory() { return FMemoryInterface::instance(); }
void registerProcessMemory() {
  registerClass(FMemoryInterface::kInterfaceId, &createProcessMemory);
}
const bool gProcessMemoryQueued = (addDeferredRegistration(&registerProcessMemory), true);
}  // namespace

FMemoryInterface* FMemoryInterface::instance() { return &gProcessMemory; }

FResult FW_COMCALL FMemoryInterface::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (id == kInterfaceId || id == kIUnknownId) {
    *object = this;
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

void* FW_COMCALL FMemoryInterface::allocate(uint32_t size) { return std::malloc(size ? size : 1); }

// Size 0 becomes 1, because realloc with 0 may free the block. When it fails, the old block stays
// valid.
void* FW_COMCALL FMemoryInterface::reallocate(void* pointer, uint32_t size) {
  return std::realloc(pointer, size ? size : 1);
}

void FW_COMCALL FMemoryInterface::free(void* pointer) {
  if (pointer) std::free(pointer);
}
