/*
 * Checks CmBitSet and FIDSet through their public calls: growth, searches, resizing, the binary
 * and attribute forms, then the id allocation that sits on the bit set. The stream tests write
 * through a RecordArchive over a MemoryIO, rewind the same MemoryIO and read it back through a
 * second archive, which must be opened for reading. Each test builds its own sets, so none depends
 * on another having run.
 */
#include <gtest/gtest.h>

#include "ContainerFixtures.h"
#include "framework/base/BitSet.h"
#include "framework/base/MetaClass.h"

namespace bit_set_test {

TEST(BitSet, SettingBeyondTheSizeGrows) {
  CmBitSet bits;
  bits.set(40);
  EXPECT_EQ(bits.getSize(), 41);
  // 41 bits need two 32-bit words.
  EXPECT_EQ(bits.getWordCount(), 2);
  EXPECT_EQ(bits.count(), 1);
  EXPECT_TRUE(bits.isSet(40));
  EXPECT_FALSE(bits.isSet(39));
  EXPECT_FALSE(bits.isSet(-1));
  // A negative index changes nothing. Toggling 40 then clears the only set bit, and toggling 45
  // grows the set from 41 to 46 bits, which leaves 45 as both first and last.
  bits.set(-5);
  bits.toggle(40);
  bits.toggle(45);
  EXPECT_EQ(bits.getSize(), 46);
  EXPECT_EQ(bits.findFirstSet(), 45);
  EXPECT_EQ(bits.findLastSet(), 45);
  EXPECT_EQ(bits.count(45), 0);
}

TEST(BitSet, SearchResultsForEmptyFullAndPartialSets) {
  struct Case {
    int size;
    std::vector<int> set;
    int firstSet, firstClear, lastSet;
  };
  // -2 means that no such bit was found, and a set of size 0 gives it for all three searches; a
  // full set answers -1 to findFirstClear instead. Bit 64 of the 70-bit case lies in the third
  // word, and bit 32 of the last case is the only bit its second word has.
  const Case cases[] = {
      {0, {}, -2, -2, -2},
      {10, {}, -2, 0, -2},
      {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, -1, 9},
      {70, {3, 64}, 3, 0, 64},
      {33, {0, 1, 32}, 0, 2, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    CmBitSet bits(c.size);
    for (int n : c.set) bits.set(n);
    EXPECT_EQ(bits.findFirstSet(), c.firstSet);
    EXPECT_EQ(bits.findFirstClear(), c.firstClear);
    EXPECT_EQ(bits.findLastSet(), c.lastSet);
    EXPECT_EQ(bits.count(), int(c.set.size()));
  }
}

TEST(BitSet, GrowingInsideAWordShowsItsBitsAndShrinkingClearsThem) {
  CmBitSet bits(20);
  bits.setAll();
  EXPECT_EQ(bits.count(), 20);
  // 20 and 30 bits share one word. setAll filled that word past the size, so bits 20 to 29 appear
  // as set, while count() above kept to the 20 visible ones.
  bits.resize(30);
  for (int n = 20; n < 30; ++n) EXPECT_TRUE(bits.isSet(n)) << n;

  CmBitSet wide(40);
  wide.setAll();
  // Both sizes take two words, yet shrinking must clear bits 35 to 39, or they would come back set
  // when the size returns to 40.
  wide.resize(35);
  wide.resize(40);
  for (int n = 35; n < 40; ++n) EXPECT_FALSE(wide.isSet(n)) << n;
  EXPECT_TRUE(wide.isSet(34));
  wide.resize(10);  // fewer words
  wide.resize(40);
  EXPECT_EQ(wide.count(), 10);
  wide.resize(0);
  EXPECT_EQ(wide.getWordCount(), 0);
  EXPECT_TRUE(wide.isEmpty());
}

TEST(BitSet, BinaryFormSwapsTheSizeButNotTheWords) {
  CmBitSet bits(40);
  bits.set(0);
  bits.set(33);
  MemoryIO io;
  io.setByteSwap(1);
  RecordArchive out(io, true);
  ASSERT_TRUE(bits.writeBinary(out));
  // Four bytes of size and two words of four bytes.
  ASSERT_EQ(io.bytes.size(), 12u);
  EXPECT_EQ(io.bytes[3], 40);  // size big-endian
  EXPECT_EQ(io.bytes[4], 1);   // first word little-endian
  // Bit 33 is bit 1 of the second word, so its low byte is 2.
  EXPECT_EQ(io.bytes[8], 2);
  EXPECT_EQ(io.getByteSwap(), 1);
  io.seek(0, FBinaryIO::seekFromStart);
  RecordArchive in(io, false);
  CmBitSet back;
  ASSERT_TRUE(back.readBinary(in));
  EXPECT_EQ(back.getSize(), 40);
  EXPECT_TRUE(back.isSet(33));
  EXPECT_EQ(back.count(), 2);

  // A size whose words are not in the stream is refused before anything is allocated.
  MemoryIO forged;
  // A size of nearly 2^31 bits would need about 256 MB of words.
  forged.writeInt32(0x7FFFFFF0);
  forged.seek(0, FBinaryIO::seekFromStart);
  RecordArchive bad(forged, false);
  CmBitSet victim(3);
  EXPECT_FALSE(victim.readBinary(bad));
  EXPECT_EQ(victim.getSize(), 3);
}

TEST(BitSet, AttributeFormRoundTripsAndEmptySetsWriteNothing) {
  CmBitSet empty;
  FAttributes none;
  EXPECT_TRUE(empty.storeState(none));
  EXPECT_TRUE(none.strings.empty());
  // Missing attributes restore to a set of size 0, replacing the five bits it had.
  CmBitSet restored(5);
  EXPECT_TRUE(restored.restoreState(none));
  EXPECT_EQ(restored.getSize(), 0);

  CmBitSet bits(50);
  bits.set(1);
  bits.set(49);
  FAttributes attributes;
  EXPECT_TRUE(bits.storeState(attributes));
  EXPECT_EQ(attributes.strings["Bitsize"], "50");
  EXPECT_EQ(attributes.getBinarySize("Bits"), 8);
  CmBitSet back;
  EXPECT_TRUE(back.restoreState(attributes));
  EXPECT_EQ(back.getSize(), 50);
  EXPECT_TRUE(back.isSet(1));
  EXPECT_TRUE(back.isSet(49));
  EXPECT_EQ(back.count(), 2);

  // Words the stored bytes do not cover read as clear.
  attributes.setBinary("Bits", "\x02", 1);
  CmBitSet partial;
  // A bit left from before the restore must not survive. The stored size is still 50 and the
  // single byte 0x02 covers bit 1 alone.
  partial.set(60);
  EXPECT_TRUE(partial.restoreState(attributes));
  EXPECT_EQ(partial.count(), 1);
  EXPECT_TRUE(partial.isSet(1));
}

TEST(FIDSet, HandsOutTheLowestFreeIdAndGrowsByItsStep) {
  FIDSet ids(1000, 128);
  EXPECT_EQ(ids.getSize(), 128);
  EXPECT_EQ(ids.allocate(), 1000);
  EXPECT_EQ(ids.allocate(), 1001);
  ids.release(1000);
  EXPECT_EQ(ids.allocate(), 1000);
  for (int i = 2; i < 128; ++i) ASSERT_EQ(ids.allocate(), 1000 + i);
  EXPECT_EQ(ids.getSize(), 128);
  // Ids 1000 to 1127 are all in use, so the set grows by its step of 128 and hands out 1000 + 128.
  EXPECT_EQ(ids.allocate(), 1128);  // the 129th
  EXPECT_EQ(ids.getSize(), 256);
  ids.release(1064);
  ids.release(1010);
  EXPECT_EQ(ids.allocate(), 1010);
  EXPECT_EQ(ids.allocate(), 1064);
  EXPECT_EQ(ids.allocate(), 1129);
}

TEST(FIDSet, MenuItemSetGrowsAfter256AndIgnoresIdsBelowItsBase) {
  FIDSet ids(100, 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ids.allocate(), 100 + i);
  EXPECT_EQ(ids.allocate(), 356);
  EXPECT_EQ(ids.getSize(), 512);
  // Ids below the base have no bit, so releasing them leaves the count at 256 + 1.
  ids.release(99);
  ids.release(-5);
  EXPECT_EQ(ids.count(), 257);
  ids.release(101);
  EXPECT_FALSE(ids.isUsed(101));
  EXPECT_EQ(ids.allocate(), 101);
}

TEST(FIDSet, ClassIdentityAndCopies) {
  FIDSet ids(10, 8);
  ids.allocate();
  EXPECT_STREQ(ids.getClassName(), "FIDSet");
  EXPECT_TRUE(ids.isKindOf("CmBitSet"));
  // The class name is its own, but the meta class is shared with CmBitSet, so code that compares
  // meta classes cannot tell the two apart.
  EXPECT_EQ(ids.getMetaClass(), &CmBitSet::kMetaClass);
  CmObject* copy = ids.clone();
  auto* copied = dynamic_cast<FIDSet*>(copy);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->getFirstId(), 10);
  // The clone carries the used bit for 10 as well as the base.
  EXPECT_EQ(copied->allocate(), 11);
  copy->release();
}

}  // namespace bit_set_test
