/*
 * Exercises the block cache, the pools, the arena, the allocators, the buffers, the pointer queue
 * and the rings through their public calls. Many checks compare the addresses of returned memory,
 * so the order of allocate and release calls inside a test is part of what it checks. Each test
 * builds its own objects; the one piece of shared state is gDrained, which collect fills and the
 * callback ring test clears first. One test runs a second thread, to pass pointers through the
 * queue while the main thread takes them out.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "ContainerFixtures.h"
#include "framework/base/Allocators.h"
#include "framework/base/Buffer.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/LockedQueue.h"
#include "framework/base/Locks.h"

namespace allocator_test {

// The cache works as a stack. With a maximum of two, a and b are kept and c is freed, so the next
// allocation returns b, the last one cached, and leaves a behind.
TEST(BlockCache, CachesUpToItsMaximumThenFrees) {
  FBlockCache cache(2, 120);
  void* a = cache.allocate();
  void* b = cache.allocate();
  void* c = cache.allocate();
  ASSERT_TRUE(a && b && c);
  std::memset(a, 0xAB, 120);
  cache.release(a);
  cache.release(b);
  cache.release(c);  // full: freed
  EXPECT_EQ(cache.getCachedCount(), 2);
  void* again = cache.allocate();
  EXPECT_EQ(again, b);  // the head of the cache
  EXPECT_EQ(cache.getCachedCount(), 1);
  cache.release(again);
}

TEST(ChunkPool, FourPerChunkThenASecondChunk) {
  FChunkPool pool(4, 3);  // elements are at least pointer-sized
  EXPECT_EQ(pool.getElementSize(), int(sizeof(void*)));
  std::vector<uint8_t*> elements;
  for (int i = 0; i < 4; ++i) elements.push_back(static_cast<uint8_t*>(pool.allocate()));
  EXPECT_EQ(pool.getChunkCount(), 1);
  // Elements of one chunk are handed out in address order, one element size apart, with nothing
  // between them.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(elements[i] - elements[i - 1], int(sizeof(void*)));
  void* fifth = pool.allocate();
  EXPECT_EQ(pool.getChunkCount(), 2);
  pool.release(fifth);
  // A released element is reused before the pool takes an unused one, so the chunk count stays at
  // two.
  EXPECT_EQ(pool.allocate(), fifth);
  EXPECT_EQ(pool.getChunkCount(), 2);
}

TEST(BlockArena, SplitsLargeFreeBlocksAndTakesSmallOnesWhole) {
  FBlockArena arena(1024);
  void* big = arena.allocate(96);
  // Stays in use behind big, so that the freed 96 bytes cannot join the rest of the chunk and the
  // sizes below hold.
  void* fence = arena.allocate(8);
  ASSERT_TRUE(big && fence);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 8, 0u);
  arena.release(big);
  void* small = arena.allocate(16);
  EXPECT_EQ(small, big);  // split: 16 used, a free block of 72 after an 8-byte header
  EXPECT_EQ(FBlockArena::payloadSize(small), 16);
  // 96 - 16 - 8 leaves 72, so this request fits the remainder exactly and starts right after its
  // header.
  void* rest = arena.allocate(72);
  EXPECT_EQ(static_cast<uint8_t*>(rest), static_cast<uint8_t*>(small) + 16 + 8);

  void* thirty = arena.allocate(24);
  // Another block left in use, to keep the freed 24 bytes apart from the free space after them.
  arena.allocate(8);
  arena.release(thirty);
  void* taken = arena.allocate(16);  // 24 is not more than twice 16: taken whole
  EXPECT_EQ(taken, thirty);
  EXPECT_EQ(FBlockArena::payloadSize(taken), 24);

  int chunks = arena.getChunkCount();
  // No chunk of 1024 can hold 5000 bytes, so a new one is added, and the chunk size grows to at
  // least twice the request.
  void* huge = arena.allocate(5000);
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(arena.getChunkCount(), chunks + 1);
  EXPECT_GE(arena.getChunkSize(), 10000);
}

TEST(BlockArena, AdjacentFreeBlocksMergeForALargerRequest) {
  FBlockArena arena(256);
  void* a = arena.allocate(16);
  void* b = arena.allocate(16);
  arena.allocate(8);
  arena.release(a);
  arena.release(b);
  // Neither freed block holds 32 bytes alone. Joined, they do, with the second header turned into
  // payload; 40 is not more than twice 32, so the block is not split.
  void* merged = arena.allocate(32);  // 16 + 8 + 16 = 40 bytes of payload
  EXPECT_EQ(merged, a);
  EXPECT_EQ(FBlockArena::payloadSize(merged), 40);
}

TEST(IndexPoolSet, StartsWithOnePool) {
  FIndexPoolSet pools(12);
  ASSERT_EQ(pools.getPoolCount(), 1);
  EXPECT_NE(pools.getPool(0)->slots, nullptr);
  EXPECT_EQ(pools.getPool(0)->elementSize, 12);
}

TEST(SharedAllocator, AlignsTo16AndKeepsThePointerSizedHeapAddressInFront) {
  FSharedAllocator allocator;
  for (int size : {0, 1, 13, 4096}) {
    void* p = allocator.allocate(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    void* heap = nullptr;
    // The pointer-sized slot just before the returned address holds the address the heap gave.
    std::memcpy(&heap, static_cast<uint8_t*>(p) - sizeof(void*), sizeof(void*));
    intptr_t offset = static_cast<uint8_t*>(p) - static_cast<uint8_t*>(heap);
    // The sixteen offsets from 17 to 32 include exactly one that lands on a multiple of 16,
    // whatever the heap address: one ending in 0x8 is moved by 24, one ending in 0x0 by 32. Even
    // the smallest leaves room for the stored pointer.
    EXPECT_GE(offset, 17);
    EXPECT_LE(offset, 32);
    std::memset(p, 0x5A, size_t(size));
    EXPECT_TRUE(allocator.free(p));
  }
  EXPECT_TRUE(allocator.free(nullptr));
  // Unlike the C library's realloc, a null block is not treated as a new allocation.
  EXPECT_EQ(allocator.reallocate(nullptr, 4), nullptr);
  FAllocator plain;
  // The base class provides no memory: its allocate gives null, and its free reports failure even
  // for null, where the shared allocator reports success.
  EXPECT_EQ(plain.allocate(4), nullptr);
  EXPECT_FALSE(plain.free(nullptr));
  FLockedAllocator locked;
  EXPECT_TRUE(locked.isKindOf("FAllocator"));
}

TEST(Buffer, StreamsCapacityUsedSizeAndEveryByte) {
  CmBuffer buffer(8, 0x33);
  buffer.getBlock().setSize(3);
  MemoryIO io;
  ASSERT_TRUE(buffer.writeToStream(io));
  // Four bytes of capacity, four of used size and all 8 bytes of the block, although only 3 are in
  // use. The last byte checked below lies beyond the used size.
  ASSERT_EQ(io.bytes.size(), 16u);
  EXPECT_EQ(io.bytes[0], 8);
  EXPECT_EQ(io.bytes[4], 3);
  EXPECT_EQ(io.bytes[15], 0x33);
  io.seek(0, FBinaryIO::seekFromStart);
  CmBuffer back;
  ASSERT_TRUE(back.readFromStream(io));
  EXPECT_TRUE(back.isEqual(&buffer));
  EXPECT_EQ(back.getSize(), 3u);
  CmBuffer other(8, 0x34);
  EXPECT_FALSE(other.isEqual(&buffer));
  TestValue notABuffer(1);
  EXPECT_FALSE(buffer.isEqual(&notABuffer));

  // A capacity the stream cannot hold is refused.
  io.bytes.resize(12);
  io.seek(0, FBinaryIO::seekFromStart);
  CmBuffer truncated;
  EXPECT_FALSE(truncated.readFromStream(io));
  EXPECT_EQ(truncated.getCapacity(), 0u);
}

TEST(BufferPool, ProvideRecycleObtainGiveBackAndTrim) {
  CmBufferPool pool;
  CmBuffer user;
  pool.provide(user, 0);
  EXPECT_EQ(user.getCapacity(), 0u);
  pool.provide(user, 64);  // nothing pooled: allocates
  EXPECT_GE(user.getCapacity(), 64u);

  pool.recycle(user);  // the block moves into the pool
  EXPECT_EQ(user.getCapacity(), 0u);
  EXPECT_EQ(pool.getCount(), 1);
  CmBuffer empty;
  pool.recycle(empty);
  EXPECT_EQ(pool.getCount(), 1);

  // The pool takes over the only reference; the plain pointer is kept to recognise the buffer when
  // obtain returns it.
  auto* small = new CmBuffer(16);
  pool.giveBack(CmRef<CmBuffer>::adopt(small));
  EXPECT_EQ(pool.getCount(), 2);
  pool.giveBack(CmRef<CmBuffer>::adopt(new CmBuffer));  // no memory: released
  EXPECT_EQ(pool.getCount(), 2);

  CmBuffer taker;
  // The pool holds a 16-byte buffer and one of at least 64 bytes, so only the second can serve 32.
  pool.provide(taker, 32);  // the first pooled buffer large enough
  EXPECT_GE(taker.getCapacity(), 64u);
  EXPECT_EQ(pool.getCount(), 1);

  CmBuffer* obtained = pool.obtain(8);
  EXPECT_EQ(obtained, small);
  EXPECT_EQ(pool.getCount(), 0);
  // The pool is empty at this point, so a new buffer of exactly the requested capacity is made.
  CmBuffer* fresh = pool.obtain(100);
  EXPECT_EQ(fresh->getCapacity(), 100u);
  pool.giveBack(CmRef<CmBuffer>::adopt(obtained));
  pool.giveBack(CmRef<CmBuffer>::adopt(fresh));
  pool.trim(0);
  EXPECT_EQ(pool.getCount(), 0);
}

TEST(LockedPointerQueue, HandsPointersBetweenThreadsInOrder) {
  FLockedPointerQueue queue;
  EXPECT_EQ(queue.pop(), 0u);
  EXPECT_EQ(queue.popBack(), 0u);
  // Sized once and never resized, so the pointers passed through the queue stay valid. Each one
  // also tells its position, which the order check uses.
  std::vector<int> items(5000);
  for (size_t i = 0; i < items.size(); ++i) items[i] = int(i);
  std::thread producer([&] {
    for (int& item : items) {
      queue.push(&item);
      // Pausing after every 64th item lets the two threads interleave, so that the queue also runs
      // empty in between.
      if ((&item - items.data()) % 64 == 0) sleepMilliseconds(0);
    }
  });
  size_t received = 0;
  bool inOrder = true;
  // The spin limit makes a lost pointer fail the count check below instead of hanging the test.
  for (int spins = 0; received < items.size() && spins < 2000000; ++spins) {
    void* p = queue.popPointer();
    if (!p) {
      sleepMilliseconds(0);
      continue;
    }
    inOrder = inOrder && p == &items[received];
    ++received;
  }
  // The thread uses queue and items by reference, and destroying an unjoined std::thread ends the
  // program.
  producer.join();
  EXPECT_EQ(received, items.size());
  EXPECT_TRUE(inOrder);

  // Both ends; full pointer width survives.
  uintptr_t high = uintptr_t(1) << (sizeof(void*) * 8 - 1);
  queue.push(uintptr_t(2));
  queue.pushFront(high | 1);
  queue.push(uintptr_t(3));
  EXPECT_EQ(queue.pop(), high | 1);
  EXPECT_EQ(queue.popBack(), 3u);
  EXPECT_EQ(queue.pop(), 2u);
  EXPECT_EQ(queue.getCount(), 0);
}

// Global because collect receives only the value. Nothing but the test empties it.
std::vector<int> gDrained;
void collect(int32_t value) { gDrained.push_back(value); }

TEST(Rings, IntRingHoldsOneLessThanItsCapacity) {
  FIntRing ring(4);
  EXPECT_TRUE(ring.push(1));
  EXPECT_TRUE(ring.push(2));
  EXPECT_TRUE(ring.push(3));
  EXPECT_FALSE(ring.push(4));
  int32_t v = 0;
  EXPECT_TRUE(ring.pop(v));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(ring.push(4));  // wraps
  for (int expected : {2, 3, 4}) {
    ASSERT_TRUE(ring.pop(v));
    EXPECT_EQ(v, expected);
  }
  EXPECT_FALSE(ring.pop(v));
  // With no slots left the ring refuses every push.
  EXPECT_TRUE(ring.resize(0));
  EXPECT_FALSE(ring.push(1));

  int32_t storage[3];
  // A ring over the caller's array cannot change its size but takes values as usual.
  FIntRing borrowed(storage, 3);
  EXPECT_FALSE(borrowed.resize(8));
  EXPECT_TRUE(borrowed.push(7));
}

TEST(Rings, CallbackRingDrainsUntilZero) {
  gDrained.clear();
  {
    // The inner scope ends the ring's life before the last check, so that the values drained by
    // its destructor can be seen.
    FCallbackRing ring(8, &collect);
    ring.push(5);
    ring.push(6);
    ring.push(0);
    ring.push(7);
    EXPECT_EQ(ring.peek(), 5);
    // The zero ends the drain and is removed without reaching collect, so 7 is next in line.
    ring.drain();
    EXPECT_EQ(gDrained, (std::vector<int>{5, 6}));
    EXPECT_EQ(ring.popOne(), 7);
    // An empty ring also answers 0, so the result alone does not tell it from a stored zero.
    EXPECT_EQ(ring.popOne(), 0);
    ring.push(9);
  }
  EXPECT_EQ(gDrained, (std::vector<int>{5, 6, 9}));  // the destructor drains
}

}  // namespace allocator_test
