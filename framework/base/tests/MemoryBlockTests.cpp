/*
 * Checks a growable byte buffer that tracks its allocated capacity apart from the number of bytes
 * in use. Appending writes behind the used bytes and enlarges the capacity when needed, while
 * resizing changes the capacity directly. Later cases move contents inside one block, between
 * blocks, and out of a block into the caller's hands.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/base/MemoryBlock.h"
#include "framework/base/Text.h"

namespace memory_block_test {

TEST(MemoryBlock, AppendsGrowByTheStep) {
  CmMemoryBlock block;
  EXPECT_EQ(block.getGrowStep(), 4096u);
  EXPECT_TRUE(block.append("0123456789", 10));
  // Growth adds the step to the bytes asked for: 4096 + 10. The single byte below grows by the
  // bare step.
  EXPECT_EQ(block.getCapacity(), 4106u);
  EXPECT_EQ(block.getSize(), 10u);
  EXPECT_FALSE(block.append(nullptr, 1));

  CmMemoryBlock bytes;
  EXPECT_TRUE(bytes.appendByte(7));
  EXPECT_EQ(bytes.getCapacity(), 4096u);
  EXPECT_EQ(*bytes.byteAt(0), 7);
}

TEST(MemoryBlock, SizeAndBoundaries) {
  CmMemoryBlock block(8, 0xEE);
  EXPECT_EQ(block.getSize(), 0u);
  // The size cannot exceed the capacity of 8.
  EXPECT_FALSE(block.setSize(9));
  EXPECT_TRUE(block.setSize(8));
  EXPECT_EQ(block.getSize(), 8u);
  uint8_t* zero = block.byteAt(8);
  EXPECT_EQ(*zero, 0);
  // Reading out of range yields a valid pointer to a zero, not null.
  EXPECT_EQ(block.byteAt(100), zero);  // one shared zero byte
  EXPECT_EQ(*block.byteAt(7), 0xEE);
  EXPECT_EQ(block.resize(0), 0u);
  EXPECT_EQ(block.data(), nullptr);
  EXPECT_EQ(block.getSize(), 0u);
}

TEST(MemoryBlock, CopyWithinAnOverlappingTargetGoesThroughACopy) {
  CmMemoryBlock block("abcdef", 6);
  // The arguments are source, target and length. Copying forward in place would reread bytes
  // already overwritten and give ababab.
  EXPECT_TRUE(block.copyWithin(0, 2, 4));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data()), 6), "ababcd");
  EXPECT_FALSE(block.copyWithin(0, 1, 0));
  // The source range would end at 7, past the 6 bytes held.
  EXPECT_FALSE(block.copyWithin(4, 0, 3));
  EXPECT_TRUE(block.copyWithin(0, 6, 2));  // grows to the target's end
  EXPECT_EQ(block.getCapacity(), 8u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data()), 8), "ababcdab");
}

TEST(MemoryBlock, PrependInsertTakeOverAndAssign) {
  CmMemoryBlock block;
  block.appendString("cd");
  CmMemoryBlock shaped(4);
  block.assign(shaped);  // capacity 4, size 0
  block.clear();
  block.append("cd", 2);
  // Trims the capacity to the two bytes in use, so the prepends below have to make room.
  block.resize(2);
  EXPECT_TRUE(block.prependString("ab"));
  EXPECT_TRUE(block.prependByte('>'));
  EXPECT_EQ(block.getSize(), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data()), 5), ">abcd");
  EXPECT_FALSE(block.prependString(""));
  // Opens two zeroed bytes at the front, raising the size from 5 to 7 and moving the old start to
  // index 2.
  EXPECT_TRUE(block.insertSpace(2, true));
  EXPECT_EQ(block.data()[0], 0);
  EXPECT_EQ(block.data()[2], '>');

  CmText text("xy");
  CmMemoryBlock withText;
  withText.appendText(&text);
  withText.appendText(nullptr);
  EXPECT_EQ(withText.getSize(), 4u);
  EXPECT_EQ(std::memcmp(withText.data(), "xy\0\0", 4), 0);

  CmMemoryBlock taker;
  taker.setGrowStep(16);
  taker.takeOver(block);
  EXPECT_EQ(block.getCapacity(), 0u);
  EXPECT_EQ(block.data(), nullptr);
  EXPECT_EQ(taker.getSize(), 7u);
  // The contents move over, but the taker keeps its own growth step.
  EXPECT_EQ(taker.getGrowStep(), 16u);
  CmMemoryBlock copy(taker);
  EXPECT_TRUE(copy.equals(taker));
  copy.fillTail(1);
  // The new end is filled with 9 while the earlier contents stay.
  copy.resizeAndFill(12, 9, false);
  EXPECT_EQ(copy.data()[11], 9);
  EXPECT_EQ(copy.data()[2], '>');
  uint8_t* raw = copy.detach();
  EXPECT_EQ(copy.getCapacity(), 0u);
  // After detach the block no longer knows this memory, so the caller has to free it.
  std::free(raw);
}

}  // namespace memory_block_test
