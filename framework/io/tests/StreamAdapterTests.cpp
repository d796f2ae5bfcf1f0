/*
 * Checks the stream adapters (window, counter, buffered stream and block reader) over memory
 * streams whose contents are known. Recording sits below the buffering adapters and logs the
 * transfers that reach it, so the tests can check not only the bytes but also how many inner reads
 * and writes were made, where and how large. Its bytes equal their own offsets, so a wrong
 * position shows up as a wrong value.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/base/Buffer.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Progress.h"
#include "framework/io/StreamAdapters.h"

namespace stream_adapter_test {

// A memory stream that records each read and write the adapters make of it.
class Recording : public FMemoryStream {
 public:
  // at is the position before the transfer, because the call is logged before the base class moves
  // it.
  struct Call {
    char kind;
    int64_t at, count;
  };
  // Fills and rewinds through the base class, so the log starts empty and the adapters start at
  // position 0.
  explicit Recording(int size) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) bytes[size_t(i)] = uint8_t(i);
    FMemoryStream::write(bytes.data(), size);
    FMemoryStream::rewind();
  }
  int64_t read(void* buffer, int64_t count) override {
    calls.push_back({'r', tell(), count});
    return FMemoryStream::read(buffer, count);
  }
  int64_t write(const void* buffer, int64_t count) override {
    calls.push_back({'w', tell(), count});
    return FMemoryStream::write(buffer, count);
  }
  int count(char kind) const {
    int n = 0;
    for (const Call& call : calls) n += call.kind == kind;
    return n;
  }
  std::vector<Call> calls;
};

TEST(FStreamProxy, WindowClampsSeeksAndTransfers) {
  FMemoryStream inner;
  std::vector<uint8_t> bytes(1000, 7);
  inner.write(bytes.data(), 1000);
  // The window covers inner bytes 100 to 149. Seeking to 60 stops at 50, where a read gives 0; 10
  // before the end is 40, so a read of 20 gives only 10; and -500 stops at 0.
  FStreamProxy proxy(&inner, 100, 50);
  uint8_t buffer[20];
  EXPECT_EQ(proxy.seek(60, FStream::seekFromStart), 50);
  EXPECT_EQ(proxy.read(buffer, 10), 0);
  EXPECT_EQ(proxy.seek(-10, FStream::seekFromEnd), 40);
  EXPECT_EQ(proxy.read(buffer, 20), 10);
  EXPECT_EQ(proxy.seek(-500, FStream::seekFromCurrent), 0);

  // A size of 0 means the window runs to the end of the inner stream: 1000 - 100 = 900.
  FStreamProxy open(&inner, 100, 0);
  EXPECT_EQ(open.seek(0, FStream::seekFromEnd), 900);
  FStreamProxy none;
  EXPECT_EQ(none.read(buffer, 1), -1);
  EXPECT_EQ(none.seek(0, 0), -1);
}

TEST(FStreamCounter, CountsPositionAndHighestSize) {
  FStreamCounter counter;
  uint8_t bytes[10] = {};
  counter.write(bytes, 10);
  counter.seek(4, FStream::seekFromStart);
  // Overwrites bytes 4 and 5, so the position becomes 6 while the size stays at the highest point
  // reached, 10.
  counter.write(bytes, 2);
  EXPECT_EQ(counter.tell(), 6);
  EXPECT_EQ(counter.getSize(), 10);
  // The counter subtracts the offset from the end, 10 - 3 = 7, whereas the proxy above takes a
  // negative offset for the same direction.
  EXPECT_EQ(counter.seek(3, FStream::seekFromEnd), 7);
  EXPECT_EQ(counter.seek(-50, FStream::seekFromCurrent), 0);
  EXPECT_EQ(counter.read(bytes, 4), 0);
  EXPECT_EQ(counter.seek(0, 9), -1);
}

TEST(FBufferedStream, WriteBackWritesExactlyTheDirtyBytesWhenTheBlockIsLeft) {
  Recording* inner = new Recording(32);
  FBufferedStream buffered(inner, 8, true, nullptr);
  uint8_t bytes[4] = {0xA1, 0xA2, 0xA3, 0xA4};
  buffered.seek(5, FStream::seekFromStart);
  // With blocks of 8, bytes 5 to 7 reach the end of block 0, which is enough to leave it and write
  // it back. The single inner write covers just those 3 bytes, not the whole block.
  ASSERT_EQ(buffered.write(bytes, 3), 3);
  ASSERT_EQ(inner->count('w'), 1) << "leaving block 0 wrote it back";
  EXPECT_EQ(inner->calls.back().at, 5);
  EXPECT_EQ(inner->calls.back().count, 3);
  // Bytes 8 to 11 end in the middle of block 1, so nothing forces them out until flush.
  ASSERT_EQ(buffered.write(bytes, 4), 4);
  EXPECT_EQ(inner->count('w'), 1) << "block 1 stays dirty";
  buffered.flush();
  ASSERT_EQ(inner->count('w'), 2);
  EXPECT_EQ(inner->calls.back().at, 8);
  EXPECT_EQ(inner->calls.back().count, 4);
  EXPECT_EQ(inner->getBuffer()[4], 4) << "bytes never written stay";
  EXPECT_EQ(inner->getBuffer()[7], 0xA3);
  EXPECT_EQ(inner->getBuffer()[11], 0xA4);
  EXPECT_EQ(inner->getBuffer()[12], 12);
  inner->release();
}

TEST(FBufferedStream, NonContiguousWritesFlushFirstSoNoUnloadedByteIsWrittenBack) {
  Recording* inner = new Recording(16);
  FBufferedStream buffered(inner, 8, true, nullptr);
  uint8_t x = 0xEE;
  buffered.seek(5, FStream::seekFromStart);
  buffered.write(&x, 1);
  // Both writes lie in block 0, but a single dirty range from 1 to 5 would take in bytes 2 to 4,
  // which were never loaded, and overwrite good data. Hence two inner writes are expected.
  buffered.seek(1, FStream::seekFromStart);
  buffered.write(&x, 1);
  buffered.flush();
  EXPECT_EQ(inner->count('w'), 2);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(inner->getBuffer()[i], (i == 1 || i == 5) ? 0xEE : i) << i;
  inner->release();
}

TEST(FBufferedStream, WithoutWriteBackSmallWritesGoThroughAndReadsUseBlocks) {
  Recording* inner = new Recording(20);
  {
    FBufferedStream buffered(inner, 8, false, nullptr);
    uint8_t byte = 0;
    int got = 0;
    while (buffered.read(&byte, 1) == 1) EXPECT_EQ(byte, got++);
    EXPECT_EQ(got, 20);
    // 20 bytes in blocks of 8 take inner reads at 0, 8 and 16; finding the end adds no fourth one.
    EXPECT_EQ(inner->count('r'), 3);

    uint8_t x = 0x55;
    buffered.seek(2, FStream::seekFromStart);
    EXPECT_EQ(buffered.write(&x, 1), 1);
    EXPECT_EQ(inner->getBuffer()[2], 0x55) << "not dropped when the block is left";
    // Reading the byte back shows that the buffered stream does not serve an old copy of the block
    // after a write that went straight through.
    buffered.seek(2, FStream::seekFromStart);
    ASSERT_EQ(buffered.read(&byte, 1), 1);
    EXPECT_EQ(byte, 0x55);
  }
  inner->release();
}

TEST(FBufferedStream, CancelledProgressFailsTheTransfers) {
  Recording* inner = new Recording(20);
  FBufferedStream buffered(inner, 8, false, nullptr);
  UProgressIndicator progress;
  // Already set before the first transfer, so both calls must fail with -1 rather than return a
  // short count.
  volatile uint8_t cancel = 1;
  progress.setAbortFlag(&cancel);
  buffered.setProgress(&progress);
  uint8_t byte;
  EXPECT_EQ(buffered.read(&byte, 1), -1);
  EXPECT_EQ(buffered.write(&byte, 1), -1);
  inner->release();
}

TEST(FBlockStreamReader, ReadsWholeBlocksDirectlyAndSeeksInsideItsBlock) {
  Recording* inner = new Recording(32);
  FBlockStreamReader reader(inner, 4);
  uint8_t bytes[10];
  ASSERT_EQ(reader.read(bytes, 10), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(bytes[i], i);
  // Ten bytes take blocks 0 to 3 and 4 to 7, then a full block from 8 to 11 of which only two
  // bytes are used. That last block is kept, so going back to 8 needs no inner transfer.
  ASSERT_EQ(inner->count('r'), 3);
  EXPECT_EQ(inner->calls[0].count, 4);
  EXPECT_EQ(inner->calls[2].count, 4);
  EXPECT_EQ(reader.seek(-2, FStream::seekFromCurrent), 8);
  EXPECT_EQ(inner->calls.size(), 3u) << "served inside the block";
  ASSERT_EQ(reader.read(bytes, 1), 1);
  EXPECT_EQ(bytes[0], 8);
  // Position 20 lies outside the kept block, so this seek must drop it; otherwise the next read
  // would return a stale byte.
  EXPECT_EQ(reader.seek(20, FStream::seekFromStart), 20);
  ASSERT_EQ(reader.read(bytes, 1), 1);
  EXPECT_EQ(bytes[0], 20);
  // The adapter only reads: a write transfers nothing and reports 0.
  EXPECT_EQ(reader.write(bytes, 1), 0);
  inner->release();
}

TEST(FBufferedStream, BorrowsItsBlockFromAPoolAndGivesItBack) {
  // Declared before the stream because the block comes back when the stream is destroyed, so the
  // pool has to outlive it.
  CmBufferPool pool;
  Recording* inner = new Recording(20);
  {
    FBufferedStream buffered(inner, 8, false, &pool);
    uint8_t bytes[3];
    ASSERT_EQ(buffered.read(bytes, 3), 3);
    EXPECT_EQ(bytes[2], 2);
    // The count covers blocks lying in the pool, so it is 0 while the stream holds the block and 1
    // after the scope ends.
    EXPECT_EQ(pool.getCount(), 0);
  }
  EXPECT_EQ(pool.getCount(), 1);
  inner->release();
}

}  // namespace stream_adapter_test
