// The wrapper's streams: typed values in both byte orders, texts, seeking, growth and
// a failed growth, and the reader over a host's IStream.
#include "dxi/DxStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace stream_test {

// Copies from the stream's own storage, whatever its position; size must not exceed the bytes
// stored, since nothing here checks it.
std::vector<uint8_t> contents(const DxMemoryStream& s, int64_t size) { return std::vector<uint8_t>(s.data(), s.data() + size); }

TEST(MemoryStream, BigEndianValuesAreByteReversedAndReadBack) {
  DxMemoryStream s;
  s.setByteOrder(1);
  ASSERT_TRUE(s.writeInt32(1));
  ASSERT_TRUE(s.writeInt16(0x0102));
  ASSERT_TRUE(s.writeFloat(1.0f));  // 0x3F800000
  ASSERT_TRUE(s.writeInt64(0x0102030405060708LL));
  // 4 + 2 + 4 + 8 = 18 bytes: the values lie back to back without padding, each with its highest
  // byte first, so they must be read in the order and types they were written.
  EXPECT_EQ(contents(s, 18), (std::vector<uint8_t>{0, 0, 0, 1, 1, 2, 0x3F, 0x80, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  s.rewind();
  int32_t i32 = 0;
  int16_t i16 = 0;
  float f = 0;
  int64_t i64 = 0;
  ASSERT_TRUE(s.readInt32(i32) && s.readInt16(i16) && s.readFloat(f) && s.readInt64(i64));
  EXPECT_EQ(i32, 1);
  EXPECT_EQ(i16, 0x0102);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(i64, 0x0102030405060708LL);
  EXPECT_FALSE(s.readByte(*reinterpret_cast<uint8_t*>(&i16)));  // nothing left
}

TEST(MemoryStream, MachineOrderIsLittleEndian) {
  DxMemoryStream s;
  ASSERT_TRUE(s.writeInt32(1));
  EXPECT_EQ(contents(s, 4), (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST(MemoryStream, ReadTextStopsAfterTheTerminatorItConsumes) {
  DxMemoryStream s;
  // Nine bytes: KICK, its terminator and "more"; the literal's own closing zero is left out.
  s.write("KICK\0more", 9);
  s.rewind();
  char name[28];
  // Filled with x, so that a terminator found after KICK must have come from readText.
  std::memset(name, 'x', sizeof(name));
  // The count includes the terminator, 4 + 1, which leaves the position on the m of "more".
  EXPECT_EQ(s.readText(name, 28), 5);
  EXPECT_STREQ(name, "KICK");
  EXPECT_EQ(s.position(), 5);
  // Line ends end a text too; a short buffer takes size - 1 characters.
  DxMemoryStream lines;
  lines.writeLine("snare");
  lines.writeText("hat", true);
  lines.rewind();
  char small[4];
  // Four bytes hold three characters and a terminator, so "re" stays in the stream and the next
  // read goes on there.
  EXPECT_EQ(lines.readText(small, 4), 3);
  EXPECT_STREQ(small, "sna");
  EXPECT_TRUE(lines.readLine(small, 4));
  EXPECT_STREQ(small, "re");
  // Nothing is written for a size of 0 or less.
  small[0] = 'z';
  EXPECT_EQ(lines.readText(small, 0), 0);
  EXPECT_EQ(lines.readText(small, -3), 0);
  EXPECT_EQ(small[0], 'z');
}

TEST(MemoryStream, SeeksStayBetweenStartAndEnd) {
  DxMemoryStream s;
  s.write("0123456789", 10);
  // The second argument is the origin: 0 the start, 1 the position, 2 the end.
  EXPECT_EQ(s.seek(10, 2), 10);  // end plus 10 stops at the end
  EXPECT_EQ(s.seek(-4, 2), 6);
  EXPECT_EQ(s.seek(-100, 1), 0);  // never below the start
  EXPECT_EQ(s.seek(-1, 0), 0);
  EXPECT_EQ(s.seek(3, 1), 3);
  // A read at or past the end reads nothing.
  char c = 0;
  s.seek(0, 2);
  EXPECT_EQ(s.read(&c, 1), 0);
  // After the read the position is the end, 10, not the 20 asked for; the next test shows that a
  // write straight after such a seek does land beyond the end.
  s.seek(20, 0);
  EXPECT_EQ(s.read(&c, 1), 0);
  EXPECT_EQ(s.position(), 10);
}

TEST(MemoryStream, WriteAfterSeekPastTheEndFillsTheGapWithZeros) {
  DxMemoryStream s;
  s.write("ab", 2);
  s.seek(5, 0);
  ASSERT_EQ(s.write("z", 1), 1);
  EXPECT_EQ(s.size(), 6);
  EXPECT_EQ(contents(s, 6), (std::vector<uint8_t>{'a', 'b', 0, 0, 0, 'z'}));
}

TEST(MemoryStream, GrowsInStepsAndKeepsItsContent) {
  DxMemoryStream s(16);
  std::vector<uint8_t> bytes(40);
  // Multiples of 7 cut to a byte (39 * 7 = 273 gives 17) all differ over 40 bytes, so one lost or
  // moved by the growth shows.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(s.write(bytes.data(), 10), 10);
  EXPECT_EQ(s.capacity(), 16);
  ASSERT_EQ(s.write(bytes.data() + 10, 30), 30);
  // Capacity grows in multiples of the constructor's 16: 40 bytes need three steps, 48.
  EXPECT_EQ(s.capacity(), 48);
  EXPECT_EQ(contents(s, 40), bytes);
}

int allocationsLeft = 0;
void* countedAllocate(size_t bytes) {
  // With a count of 1 the first call gets memory and later ones get null, until a test raises the
  // count again.
  if (allocationsLeft-- <= 0) return nullptr;
  return ::operator new(bytes);
}
void countedRelease(void* memory) { ::operator delete(memory); }

TEST(MemoryStream, AFailedGrowthFailsEveryLaterWrite) {
  DxMemoryStream::setMemorySource(countedAllocate, countedRelease);
  allocationsLeft = 1;
  {
    DxMemoryStream s(8);
    ASSERT_TRUE(s.writeInt32(7));
    EXPECT_TRUE(s.isValid());
    std::vector<uint8_t> big(20, 1);
    EXPECT_EQ(s.write(big.data(), 20), 0);  // the growth finds no memory
    EXPECT_FALSE(s.isValid());
    EXPECT_EQ(s.size(), 0);
    // Memory is to be had again, so the failures below come from the state the stream remembers.
    allocationsLeft = 10;
    EXPECT_EQ(s.write(big.data(), 1), 0);
    EXPECT_FALSE(s.writeInt32(1));
    int32_t v = 0;
    EXPECT_FALSE(s.readInt32(v));
  }
  // The memory source is static, so it is put back for later tests, and only after the scope has
  // destroyed the stream that used it.
  DxMemoryStream::setMemorySource(nullptr, nullptr);
}

TEST(MemoryStream, SizesNearTheLimitDoNotOverflow) {
  DxMemoryStream s;
  // Two below the largest position: four more bytes would pass INT64_MAX, so the write is refused,
  // and the relative seek stops at INT64_MAX instead of wrapping.
  s.seek(INT64_MAX - 2, 0);
  EXPECT_EQ(s.write("abcd", 4), 0);
  EXPECT_EQ(s.seek(INT64_MAX, 1), INT64_MAX);
  EXPECT_FALSE(s.writeItems("ab", INT64_MAX / 2, 4));
}

TEST(ComStreamReader, ReadsWritesAndSeeksTheHostStream) {
  IStream* host = nullptr;
  // The null handle lets the system allocate the memory, and TRUE frees it with the stream's last
  // Release.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &host), S_OK);
  {
    DxComStreamReader s(host);
    s.setByteOrder(1);
    ASSERT_TRUE(s.writeInt32(0x11223344));
    ASSERT_TRUE(s.writeText("Kit", true));
    EXPECT_EQ(s.size(), 8);
    EXPECT_EQ(s.position(), 8);
    s.rewind();
    int32_t v = 0;
    ASSERT_TRUE(s.readInt32(v));
    EXPECT_EQ(v, 0x11223344);
    char name[8];
    EXPECT_EQ(s.readText(name, 8), 4);
    EXPECT_STREQ(name, "Kit");
  }
  DxComStreamReader none(nullptr);
  EXPECT_FALSE(none.isValid());
  EXPECT_FALSE(none.writeByte(1));
  host->Release();
}

}  // namespace stream_test
