/*
 * Checks the memory-backed streams and the persistence that runs through them. The first tests pin
 * down how a stream sizes its block, moves its position and refuses what does not fit; later ones
 * copy it, create it by class id and save it. The persistence tests write through a TestArchive
 * opened for output, rewind the stream and read through a second archive in the order of writing.
 * The other route is an attribute set, filled by storeState and read by restoreState.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "TestArchive.h"
#include "framework/base/BitSet.h"
#include "framework/base/Buffer.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/Lists.h"
#include "framework/base/String.h"
#include "framework/base/Uid.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"

namespace memory_stream_test {

// Capacity rises in steps of 4096 bytes: 1 + 4095 bytes fill the first page exactly without moving
// the block, and byte 4097 brings the second page.
TEST(MemoryStream, GrowsInWholePages) {
  FMemoryStream stream;
  EXPECT_EQ(stream.getCapacity(), 0);
  ASSERT_EQ(stream.write("x", 1), 1);
  EXPECT_EQ(stream.getCapacity(), 4096);
  EXPECT_EQ(stream.getSize(), 1);
  uint8_t* first = stream.getBuffer();
  std::vector<uint8_t> more(4095, 1);
  ASSERT_EQ(stream.write(more.data(), 4095), 4095);
  EXPECT_EQ(stream.getCapacity(), 4096);
  EXPECT_EQ(stream.getBuffer(), first);  // no reallocation
  ASSERT_EQ(stream.write("y", 1), 1);
  EXPECT_EQ(stream.getCapacity(), 8192);
  EXPECT_TRUE(stream.isGood());
}

// Lowering the size keeps the block; only shrinkToFit, truncate or a size of 0 gives memory back.
// Here 5000 bytes round up to 8192, and the capacity stays there at size 100 until shrinkToFit
// cuts it to 100.
TEST(MemoryStream, SizeAndShrink) {
  FMemoryStream stream;
  stream.setSize(5000);
  EXPECT_EQ(stream.getCapacity(), 8192);
  EXPECT_EQ(stream.getSize(), 5000);
  stream.setSize(100);
  EXPECT_EQ(stream.getCapacity(), 8192);
  EXPECT_EQ(stream.getSize(), 100);
  EXPECT_TRUE(stream.shrinkToFit());
  EXPECT_EQ(stream.getCapacity(), 100);
  // truncate cuts at the current position, so both size and capacity become 40.
  stream.seek(40, FBinaryIO::seekFromStart);
  EXPECT_TRUE(stream.truncate());
  EXPECT_EQ(stream.getSize(), 40);
  EXPECT_EQ(stream.getCapacity(), 40);
  // Size 0 frees the block altogether and pulls the position back from 40 to 0.
  stream.setSize(0);
  EXPECT_EQ(stream.getBuffer(), nullptr);
  EXPECT_EQ(stream.tell(), 0);
}

TEST(MemoryStream, SeekAndReadBounds) {
  FMemoryStream stream;
  stream.write("0123456789", 10);
  // A seek from the end is clamped: 10 + 10 would be 20 but gives 10, while -3 counts back to 7.
  EXPECT_EQ(stream.seek(10, FBinaryIO::seekFromEnd), 10);  // never past the end
  EXPECT_EQ(stream.seek(-3, FBinaryIO::seekFromEnd), 7);
  char bytes[8];
  EXPECT_EQ(stream.seek(6, FBinaryIO::seekFromStart), 6);
  // From position 6 only 4 of the 8 bytes asked for are left; a short count is the normal answer
  // at the end, followed by 0.
  EXPECT_EQ(stream.read(bytes, 8), 4);
  EXPECT_EQ(std::memcmp(bytes, "6789", 4), 0);
  EXPECT_EQ(stream.read(bytes, 8), 0);
  EXPECT_EQ(stream.tell(), 10);
  stream.seek(25, FBinaryIO::seekFromStart);
  EXPECT_EQ(stream.read(bytes, 1), 0);
  EXPECT_EQ(stream.tell(), 10);  // a read past the end moves to the end
  // A position before the start transfers nothing either way, and the refused write leaves the
  // size at 10.
  stream.seek(-4, FBinaryIO::seekFromStart);
  EXPECT_EQ(stream.read(bytes, 1), 0);
  EXPECT_EQ(stream.write("z", 1), 0);
  EXPECT_EQ(stream.getSize(), 10);
}

// Bytes between the old end and a later write must be cleared, or stale content of the block would
// become part of the stream. After setSize(10) the 0xEE bytes from 10 to 299 are still in memory,
// so the write at 200 has to zero 10 to 199 first.
TEST(MemoryStream, GapLeftBySeekingPastTheEndReadsAsZeros) {
  FMemoryStream stream;
  std::vector<uint8_t> junk(300, 0xEE);
  stream.write(junk.data(), 300);
  stream.setSize(10);  // the old bytes stay in the block beyond the end
  stream.seek(200, FBinaryIO::seekFromStart);
  ASSERT_EQ(stream.write("!", 1), 1);
  EXPECT_EQ(stream.getSize(), 201);
  for (int i = 10; i < 200; ++i) ASSERT_EQ(stream.getBuffer()[i], 0) << i;
  // The same across a growth of the block.
  stream.seek(9000, FBinaryIO::seekFromStart);
  ASSERT_EQ(stream.write("?", 1), 1);
  // This gap covers both kinds of memory: 201 to 299 still held 0xEE in the old block, and
  // everything from 4096 on came with the growth.
  for (int i = 201; i < 9000; ++i) ASSERT_EQ(stream.getBuffer()[i], 0) << i;
}

// A stream over the caller's array has a fixed limit of 100 bytes. Writing 2 bytes at 98 ends
// exactly at 100 and succeeds; at 99 they would not fit, and the write is refused whole, so byte
// 99 keeps its 'b'.
TEST(MemoryStream, BorrowedBytesNeverGrow) {
  uint8_t bytes[100];
  std::memset(bytes, 7, sizeof bytes);
  FMemoryStream stream(bytes, 100);
  EXPECT_FALSE(stream.ownsBuffer());
  stream.seek(98, FBinaryIO::seekFromStart);
  EXPECT_EQ(stream.write("ab", 2), 2);
  EXPECT_EQ(bytes[99], 'b');
  EXPECT_TRUE(stream.isGood());
  stream.seek(99, FBinaryIO::seekFromStart);
  EXPECT_EQ(stream.write("cd", 2), 0);  // would end at byte 101
  EXPECT_FALSE(stream.isGood());
  EXPECT_EQ(bytes[99], 'b');
  EXPECT_EQ(stream.getBuffer(), bytes);
  EXPECT_FALSE(stream.shrinkToFit());
  // Position 0 has plenty of room, so the refusal below comes from the earlier failure alone;
  // seeking does not clear it.
  stream.seek(0, FBinaryIO::seekFromStart);
  EXPECT_EQ(stream.write("x", 1), 0);  // a failed stream writes nothing more
}

TEST(MemoryStream, CopiesAssignmentsAndTakeOver) {
  FMemoryStream a;
  a.setByteSwap(1);
  a.writeInt32(42);
  // The copy takes over content, position and byte order but gets a block of its own, so later
  // writes to one do not show in the other.
  FMemoryStream b(a);
  EXPECT_EQ(b.getSize(), 4);
  EXPECT_EQ(b.tell(), 4);
  EXPECT_EQ(b.getByteSwap(), 1);
  EXPECT_NE(b.getBuffer(), a.getBuffer());
  EXPECT_TRUE(b.equals(a));

  FMemoryStream c;
  // The target starts out longer than the source, which shows that assignment replaces the 8 bytes
  // and does not merely overwrite the first 4.
  c.write("zzzzzzzz", 8);
  c = a;
  EXPECT_EQ(c.getSize(), 4);
  EXPECT_TRUE(c.equals(a));

  uint8_t* buffer = a.getBuffer();
  FMemoryStream d;
  // takeOver moves the block instead of copying it: the pointer is the same, and the source ends
  // with no buffer and size 0, so just one stream owns the memory.
  d.takeOver(a);
  EXPECT_EQ(d.getBuffer(), buffer);
  EXPECT_EQ(d.getSize(), 4);
  EXPECT_EQ(d.getByteSwap(), 1);
  EXPECT_EQ(a.getBuffer(), nullptr);
  EXPECT_EQ(a.getSize(), 0);

  CmObject* clone = d.clone();
  ASSERT_TRUE(clone->isKindOf("FMemoryStream"));
  EXPECT_TRUE(static_cast<FMemoryStream*>(clone)->equals(d));
  // The clone comes with a reference that belongs to the caller.
  clone->release();
}

TEST(MemoryStream, CreatedByClassIdAndAnswersItsInterfaces) {
  runDeferredRegistrations();
  FUnknown* unknown = createHostObject(FMemoryStream::kClassId);
  ASSERT_NE(unknown, nullptr);
  FStreamInterface* face = nullptr;
  ASSERT_EQ(unknown->queryInterface(FStreamInterface::kInterfaceId, reinterpret_cast<void**>(&face)),
            kResultOk);
  int32_t done = 0;
  EXPECT_EQ(face->writeBytes("abc", 3, &done), kResultOk);
  int64_t position = 0;
  face->tellPosition(&position);
  EXPECT_EQ(position, 3);
  // queryInterface added a reference of its own, so two releases are needed; the second one
  // reports 0 left.
  face->releaseThunk();
  EXPECT_EQ(unknown->releaseThunk(), 0u);
}

// The binary form is a 32-bit byte count followed by the bytes, so an empty stream takes 4 bytes.
TEST(MemoryStream, BinaryFormCountsItsBytes) {
  FMemoryStream target, empty;
  {
    TestArchive out(target, true);
    EXPECT_TRUE(empty.writeBinary(out));
  }
  EXPECT_EQ(target.getSize(), 4);
  target.rewind();
  FMemoryStream unchanged;
  // Reading a count of 0 leaves the receiving stream as it was, so "keep" survives. Restoring from
  // an attribute set without data behaves differently and empties the stream.
  unchanged.write("keep", 4);
  {
    TestArchive in(target, false);
    EXPECT_TRUE(unchanged.readBinary(in));
  }
  EXPECT_EQ(unchanged.getSize(), 4);

  FMemoryStream data;
  data.write("payload", 7);
  FMemoryStream record;
  TestArchive out(record, true);
  ASSERT_TRUE(data.writeBinary(out));
  record.rewind();
  FMemoryStream back;
  TestArchive in(record, false);
  ASSERT_TRUE(back.readBinary(in));
  EXPECT_EQ(back.tell(), 0);
  EXPECT_TRUE(back.equals(data));

  // A count the record cannot back fails without sizing for it.
  FMemoryStream forged;
  // The count claims 1073741824 bytes while 3 follow. The capacity of 0 at the end shows that the
  // count was checked before any memory was reserved.
  forged.writeInt32(1 << 30);
  forged.write("abc", 3);
  forged.rewind();
  TestArchive bad(forged, false);
  FMemoryStream victim;
  EXPECT_FALSE(victim.readBinary(bad));
  EXPECT_EQ(victim.getCapacity(), 0);
}

TEST(MemoryStream, AttributeFormRefersToTheBytes) {
  FMemoryStream data;
  data.write("abcdef", 6);
  FAttributes attributes;
  ASSERT_TRUE(data.storeState(attributes));
  // The set holds a pointer into the stream's own block, so the stream must stay alive and
  // unchanged until restoreState has copied the bytes.
  EXPECT_EQ(attributes.getBinaryData("Data"), data.getBuffer());  // not copied
  EXPECT_EQ(attributes.getBinarySize("Data"), 6);
  FMemoryStream back;
  ASSERT_TRUE(back.restoreState(attributes));
  EXPECT_TRUE(back.equals(data));
  FAttributes none;
  back.write("more", 4);
  EXPECT_TRUE(back.restoreState(none));
  EXPECT_EQ(back.getSize(), 0);
}

TEST(BufferStream, WorksOnTheBuffersUsedSize) {
  CmBuffer buffer(16);
  FBufferStream stream(&buffer);
  EXPECT_EQ(stream.write("hello", 5), 5);
  EXPECT_EQ(stream.tell(), 5);
  EXPECT_EQ(buffer.getSize(), 5u);
  stream.rewind();
  char bytes[64] = {};
  // The read limit below depends on this capacity; the used size of 5 does not bound reads, and a
  // seek from the end counts from the capacity too.
  ASSERT_EQ(buffer.getCapacity(), 16u);
  EXPECT_EQ(stream.read(bytes, 64), 16);  // up to the capacity
  EXPECT_EQ(std::memcmp(bytes, "hello", 5), 0);
  EXPECT_EQ(stream.read(bytes, 1), 0);
  EXPECT_EQ(stream.tell(), 0);  // and the next read starts over
  EXPECT_EQ(stream.seek(2, FBinaryIO::seekFromStart), 2);
  EXPECT_EQ(stream.seek(1, FBinaryIO::seekFromCurrent), 3);
  EXPECT_EQ(stream.seek(0, FBinaryIO::seekFromEnd), int64_t(buffer.getCapacity()));

  FBufferStream unattached;
  EXPECT_EQ(unattached.write("x", 1), 0);
  EXPECT_EQ(unattached.read(bytes, 1), 0);
}

// ---- objects and containers through a memory stream

TEST(ObjectStreaming, ObjectsAndContainersRoundTripThroughAMemoryStream) {
  FMemoryStream stream;
  stream.setByteSwap(1);
  {
    TestArchive out(stream, true);
    CmArray array(0, 10);
    // Owning is set before the adds, so the array releases the new objects it is handed; the flag
    // itself is also written and checked after reading.
    array.setOwnership(CmContainer::kOwning);
    array.add(new CmString("first"));
    array.add(new CmString(""));
    array.add(new CmUID(0x1E918FA1, 0x96E911D5, 0xBECC00A0, 0xC9A636BC));
    CmLinkedList list;
    list.setOwnership(CmContainer::kOwning);
    list.add(new CmString("linked"));
    CmBitSet bits(70);
    bits.set(3);
    bits.set(69);
    FFileType type("Text", "TEXT", "TXT", "txt", "text/plain");
    ASSERT_TRUE(out.writeObject(&array));
    ASSERT_TRUE(out.writeObject(&list));
    ASSERT_TRUE(out.writeObject(&bits));
    ASSERT_TRUE(out.writeObject(&type));
    // A null object takes its place in the stream as well and is read back as null at the end.
    ASSERT_TRUE(out.writeObject(nullptr));
    EXPECT_EQ(out.getStatus(), 0);
  }
  stream.rewind();
  TestArchive in(stream, false);
  CmObject* array = in.readObject("CmArray");
  ASSERT_NE(array, nullptr);
  auto* a = static_cast<CmArray*>(array);
  ASSERT_EQ(a->getCount(), 3);
  EXPECT_EQ(a->getOwnership(), CmContainer::kOwning);
  EXPECT_STREQ(static_cast<CmString*>(a->at(0))->text(), "first");
  EXPECT_STREQ(static_cast<CmString*>(a->at(1))->text(), "");
  CmUID expected(0x1E918FA1, 0x96E911D5, 0xBECC00A0, 0xC9A636BC);
  EXPECT_TRUE(expected.isEqual(a->at(2)));
  CmObject* list = in.readObject("CmLinkedList");
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(static_cast<CmString*>(static_cast<CmLinkedList*>(list)->at(0))->text(), "linked");
  CmObject* bits = in.readObject("CmBitSet");
  ASSERT_NE(bits, nullptr);
  EXPECT_TRUE(static_cast<CmBitSet*>(bits)->isSet(69));
  EXPECT_EQ(static_cast<CmBitSet*>(bits)->count(), 2);
  CmObject* type = in.readObject("FFileType");
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(static_cast<FFileType*>(type)->getDosType().text(), "txt");
  // The four characters of "TEXT" packed into one integer, the first in the highest byte: 54 45 58
  // 54.
  EXPECT_EQ(static_cast<FFileType*>(type)->getMacType(), int32_t(0x54455854));
  EXPECT_TRUE(static_cast<FFileType*>(type)->getMimeType().isEmpty());  // not in the binary form
  EXPECT_EQ(in.readObject(nullptr), nullptr);
  EXPECT_EQ(in.getStatus(), 0);
  // Nothing is left over, so the readers consumed exactly what the writers produced.
  EXPECT_EQ(stream.tell(), stream.getSize());
  // Each object read belongs to the caller; releasing the owning containers releases their
  // elements too.
  for (CmObject* o : {array, list, bits, type}) o->release();
}

// Unlike the binary route, an attribute set passes on the element objects themselves, so both
// arrays end up sharing them.
TEST(ObjectStreaming, ContainersRoundTripThroughAttributeSets) {
  CmArray array(0, 10);
  array.setOwnership(CmContainer::kOwning);
  array.add(new CmString("one"));
  array.add(new CmString("two"));
  FAttributes attributes;
  ASSERT_TRUE(array.storeState(attributes));
  EXPECT_EQ(attributes.getInt64("ownership"), 1);
  EXPECT_EQ(attributes.getListCount("obj"), 2);
  CmArray back(0, 10);
  ASSERT_TRUE(back.restoreState(attributes));
  ASSERT_EQ(back.getCount(), 2);
  EXPECT_EQ(back.getOwnership(), CmContainer::kOwning);
  EXPECT_EQ(back.at(0), array.at(0));  // the same objects, each with one more reference
  EXPECT_EQ(array.at(1)->getRefCount(), 2);

  CmUID id(1, 2, 3, 4);
  FAttributes idState;
  ASSERT_TRUE(id.storeState(idState));
  CmUID idBack;
  ASSERT_TRUE(idBack.restoreState(idState));
  EXPECT_TRUE(idBack.isEqual(&id));

  CmBitSet bits(40);
  bits.set(39);
  FAttributes bitState;
  ASSERT_TRUE(bits.storeState(bitState));
  // Built without a size, so the 40 bits must come from the stored state; bit 39 is the last of
  // them.
  CmBitSet bitsBack;
  ASSERT_TRUE(bitsBack.restoreState(bitState));
  EXPECT_TRUE(bitsBack.isSet(39));
  EXPECT_EQ(bitsBack.count(), 1);
}

}  // namespace memory_stream_test
