// Memory helpers: FBlockCache (thread-safe cache of fixed-size blocks), FChunkPool (fixed-size
// elements carved from chunks), FBlockArena (variable-size blocks in zeroed chunks),
// FIndexPoolSet (index pools, storage only), the FAllocator classes, and FMemoryInterface (the
// process allocator handed to components by interface id).
#pragma once

#include <cstdint>

#include "framework/base/Locks.h"
#include "framework/base/Object.h"
#include "framework/base/Uid.h"

class FBlockCache {
 public:
  // Blocks are at least pointer-sized: a cached block links through its first word.
  FBlockCache(int32_t maximum, int32_t blockSize);
  ~FBlockCache();
  FBlockCache(const FBlockCache&) = delete;
  FBlockCache& operator=(const FBlockCache&) = delete;

  void* allocate();          // null only when the heap fails
  void release(void* block);  // cached while fewer than the maximum are, else freed
  int32_t getCachedCount() const { return cached_; }
  int32_t getBlockSize() const { return blockSize_; }

 private:
  int32_t maximum_;
  int32_t blockSize_;
  volatile int32_t cached_ = 0;
  void* head_ = nullptr;
  FLock lock_;
};

class FChunkPool {
 public:
  FChunkPool(int32_t elementsPerChunk, int32_t elementSize);
  ~FChunkPool();
  FChunkPool(const FChunkPool&) = delete;
  FChunkPool& operator=(const FChunkPool&) = delete;

  void* allocate();  // null when a new chunk cannot be allocated
  void release(void* element);
  int32_t getChunkCount() const { return chunkCount_; }
  int32_t getElementSize() const { return elementSize_; }

 private:
  int32_t elementsPerChunk_;
  int32_t elementSize_;
  void* freeList_ = nullptr;
  void** chunks_ = nullptr;
  int32_t chunkCount_ = 0;
  int32_t chunkCapacity_ = 0;
  FLock lock_;
};

// Each block is an 8-byte header (int32 payload size, in-use byte) and its payload; a header of
// size 0 marks the untouched rest of a chunk. Payload sizes are rounded up to 8 bytes so every
// payload stays 8-byte aligned.
class FBlockArena {
 public:
  static constexpr int32_t kHeaderSize = 8;

  explicit FBlockArena(int32_t initialChunkSize);
  ~FBlockArena();
  FBlockArena(const FBlockArena&) = delete;
  FBlockArena& operator=(const FBlockArena&) = delete;

  void* allocate(int32_t size);  // null when the heap fails
  void release(void* payload);   // free neighbours are merged by later allocations
  int32_t getChunkCount() const { return chunkCount_; }
  int32_t getChunkSize() const { return chunkSize_; }
  // Payload size recorded in a block's header.
  static int32_t payloadSize(const void* payload);

 private:
  struct Chunk {
    int32_t size;
    uint8_t* bytes;
  };
  uint8_t* takeFrom(Chunk& chunk, int32_t size);

  Chunk* chunks_ = nullptr;
  int32_t chunkCount_ = 0;
  int32_t chunkCapacity_ = 0;
  int32_t chunkSize_;
  FLock lock_;
};

// Storage of 16-bit index pools of 65535 elements; no allocation operations.
class FIndexPoolSet {
 public:
  static constexpr int32_t kSlots = 65535;
  struct Pool {
    uint16_t* slots;  // kSlots entries
    uint8_t* data;    // kSlots elements
    uint16_t used;
    uint16_t next;
    uint16_t elementSize;
  };

  explicit FIndexPoolSet(int32_t elementSize);
  ~FIndexPoolSet();
  FIndexPoolSet(const FIndexPoolSet&) = delete;
  FIndexPoolSet& operator=(const FIndexPoolSet&) = delete;

  int32_t getPoolCount() const { return poolCount_; }
  const Pool* getPool(int32_t index) const;

 private:
  bool addPool();

  FLock lock_;
  int32_t elementSize_;
  Pool* pools_ = nullptr;
  int32_t poolCount_ = 0;
  int32_t poolCapacity_ = 0;
};

class FAllocator : public CmObject {
  CM_CLASS(FAllocator, CmObject)
 public:
  CmObject* clone() const override { return new FAllocator; }
  void* allocate(int32_t /*size*/) { return nullptr; }
  void* reallocate(void* /*pointer*/, int32_t /*size*/) { return nullptr; }
  bool free(void* /*pointer*/) { return false; }
};

// 16-byte aligned blocks; the heap address sits in the pointer-sized word before each block.
class FSharedAllocator : public FAllocator {
  CM_CLASS(FSharedAllocator, FAllocator)
 public:
  CmObject* clone() const override { return new FSharedAllocator; }
  void* allocate(int32_t size);
  void* reallocate(void* /*pointer*/, int32_t /*size*/) { return nullptr; }  // not supported
  bool free(void* pointer);
};

class FLockedAllocator : public FSharedAllocator {
  CM_CLASS(FLockedAllocator, FAllocator)
 public:
  CmObject* clone() const override { return new FLockedAllocator; }
};

// The process allocator interface; one static object that ignores reference counting.
class FMemoryInterface : public FUnknown {
 public:
  static const FUID kInterfaceId;
  static FMemoryInterface* instance();

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  virtual void* FW_COMCALL allocate(uint32_t size);
  virtual void* FW_COMCALL reallocate(void* pointer, uint32_t size);
  virtual void FW_COMCALL free(void* pointer);

 protected:
  ~FMemoryInterface() = default;
};
