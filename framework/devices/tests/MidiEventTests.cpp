/*
 * Checks MIDI events as values and as memory: status and channel bits, system-exclusive bytes held
 * in a reference-counted chunk, deep copies, and the block cache that events are allocated from. A
 * chunk is written and read back in two forms, as a binary stream in both byte orders and as
 * attribute pairs, including sizes that promise more bytes than are there. The block cache is
 * shared by the whole process, so its test first uses up what earlier tests left behind.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "framework/base/String.h"
#include "framework/devices/MidiEvent.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"

namespace midi_event_test {

// Chunks read and write their own bytes; no object records are needed.
class BareArchive : public FObjectArchive {
 public:
  BareArchive(FBinaryIO& stream, bool writing) : FObjectArchive(&stream, writing) {}
  CmObject* readObject(const char*, bool) override { return nullptr; }
  bool writeObject(CmObject*, bool) override { return false; }
};

TEST(MidiEvent, StatusChannelAndPacking) {
  PMidiEvent empty;
  EXPECT_EQ(empty.getStatus(), 0);
  EXPECT_EQ(empty.getChannel(), 0);
  EXPECT_TRUE(empty.getFlags() & PEvent::kMidiFlag);

  PMidiEvent e(0x93, 60, 100);
  EXPECT_EQ(e.getStatus(), 0x90);
  EXPECT_EQ(e.getChannel(), 3);
  // Only the upper four bits are replaced: 0x93 with status 0x80 becomes 0x83, still on channel 3.
  e.setStatus(0x80);
  EXPECT_EQ(e.getStatusByte(), 0x83);
  e.setChannel(15);
  EXPECT_EQ(e.getStatusByte(), 0x8F);
  // From 0xF0 upwards the low four bits belong to the status itself, so channel 15 is not merged
  // in; otherwise the byte would become 0xFF.
  e.setStatus(0xF0);
  EXPECT_EQ(e.getStatusByte(), 0xF0);

  PMidiEvent clock(0xF8, 0, 0);
  // Has no effect on a system message, whose low bits are no channel. getChannel still returns
  // them, hence 8 for 0xF8.
  clock.setChannel(2);
  EXPECT_EQ(clock.getStatus(), 0xF8);
  EXPECT_EQ(clock.getChannel(), 8);
  // The status goes into the lowest byte, then data 1 and data 2: 0x9A, 0x3C and 0x64 give
  // 0x643C9A.
  EXPECT_EQ(packShortMessage(PMidiEvent(0x9A, 0x3C, 0x64)), 0x643C9Au);
}

TEST(MidiEvent, SysexBytesAndSharedChunk) {
  auto* e = new PSysexEvent;
  const uint8_t bytes[] = {0xF0, 0x43};
  e->appendBytes(bytes, 2);
  EXPECT_FALSE(e->isComplete());
  e->appendByte(0x10);
  e->appendByte(0xF7);
  EXPECT_EQ(e->getSize(), 4u);
  EXPECT_EQ(e->getByte(3), 0xF7);
  // Index 4 is one past the four bytes; reading there gives 0 and does not fail.
  EXPECT_EQ(e->getByte(4), 0);
  EXPECT_TRUE(e->isComplete());
  CmObject* copy = e->clone();
  // The original goes first, so the copy must keep the chunk alive by a reference of its own,
  // which is then the only one.
  e->release();
  auto* c = static_cast<PSysexEvent*>(copy);
  EXPECT_EQ(c->getChunk()->getRefCount(), 1);
  EXPECT_EQ(c->getByte(1), 0x43);
  EXPECT_TRUE(c->isComplete());
  c->release();

  PSysexEvent none;
  EXPECT_EQ(none.getSize(), 0u);
  EXPECT_FALSE(none.isComplete());
  // An event without a chunk still returns a readable pointer to a zero byte, not null.
  EXPECT_EQ(none.getData()[0], 0);
}

TEST(MidiEvent, StringSmfAndCrescendoCopies) {
  PMidiString s;
  s.getList()->add(new CmString("a"));
  s.getList()->add(new CmString("b"));
  auto* copy = static_cast<PMidiString*>(s.clone());
  ASSERT_EQ(copy->getCount(), 2);
  EXPECT_NE(copy->at(0), s.at(0)) << "elements are cloned";
  EXPECT_TRUE(copy->at(1)->isEqual(s.at(1)));
  EXPECT_EQ(copy->at(2), nullptr);
  copy->release();

  PSmfEvent smf;
  EXPECT_EQ(smf.getMetaType(), 0x2F);
  smf.setLength(2.0);
  // The event ignores the length it is given and stays at 0.
  EXPECT_EQ(smf.getLength(), 0.0);
  const uint8_t data[] = {1, 2, 3};
  smf.setData(data, 3);
  smf.setWord(11);
  PSmfEvent smfCopy(smf);
  // The copy owns its own data buffer, so destroying one of the two events leaves the other's
  // bytes intact.
  EXPECT_NE(smfCopy.getData(), smf.getData());
  EXPECT_EQ(smfCopy.getData()[2], 3);
  EXPECT_EQ(smfCopy.getWord(), 11u);

  PCrescendo cr;
  EXPECT_EQ(cr.startValue, 100);
  cr.start = 1.5, cr.endValue = 7;
  PCrescendo crCopy(cr);
  EXPECT_EQ(crCopy.start, 1.5);
  EXPECT_EQ(crCopy.endValue, 7);
}

TEST(MidiEvent, ChunkBinaryFormInBothByteOrders) {
  for (uint16_t swap : {uint16_t(0), uint16_t(1)}) {
    PSysexChunk chunk;
    const uint8_t bytes[] = {0xF0, 0x01, 0xF7};
    chunk.appendBytes(bytes, 3);
    FMemoryStream stream;
    stream.setByteSwap(swap);
    BareArchive out(stream, true);
    ASSERT_TRUE(chunk.writeBinary(out));
    // Two 32-bit size fields and three data bytes: 4 + 4 + 3 = 11. Swapping reorders only the size
    // fields, never the data.
    ASSERT_EQ(stream.getSize(), 11);
    const uint8_t* b = stream.getBuffer();
    const uint8_t expected[2][11] = {{3, 0, 0, 0, 3, 0, 0, 0, 0xF0, 0x01, 0xF7},
                                     {0, 0, 0, 3, 0, 0, 0, 3, 0xF0, 0x01, 0xF7}};
    EXPECT_EQ(std::vector<uint8_t>(b, b + 11), std::vector<uint8_t>(expected[swap], expected[swap] + 11));
    // Writing leaves the position at the end. The swap setting stays with the stream, so reading
    // uses the same byte order.
    stream.seek(0, FBinaryIO::seekFromStart);
    PSysexChunk back;
    BareArchive in(stream, false);
    ASSERT_TRUE(back.readBinary(in));
    EXPECT_EQ(back.getSize(), 3u);
    EXPECT_TRUE(back.isComplete());
  }
}

TEST(MidiEvent, ChunkSizeBeyondTheStreamReadsNothing) {
  FMemoryStream stream;
  // Both size fields claim 2147483632 bytes, but only a single byte follows.
  stream.writeUInt32(0x7FFFFFF0u);
  stream.writeUInt32(0x7FFFFFF0u);
  stream.writeUInt8(0xF0);
  stream.seek(0, FBinaryIO::seekFromStart);
  PSysexChunk chunk;
  BareArchive in(stream, false);
  EXPECT_FALSE(chunk.readBinary(in));
  EXPECT_EQ(chunk.getSize(), 0u);
}

TEST(MidiEvent, ChunkAttributesStoreRestoreAndAppend) {
  PSysexChunk chunk;
  const uint8_t bytes[] = {0xF0, 1, 2, 3, 0xF7};
  chunk.appendBytes(bytes, 5);
  FAttributes a;
  ASSERT_TRUE(chunk.storeState(a));
  int64_t size = 0;
  ASSERT_TRUE(a.getInt64("ChunkSize0", size));
  EXPECT_EQ(size, 5);
  EXPECT_EQ(a.getBinarySize("Chunk0"), 5);

  PSysexChunk fresh;
  ASSERT_TRUE(fresh.restoreState(a));
  EXPECT_EQ(fresh.getSize(), 5u);
  EXPECT_EQ(fresh.getByte(4), 0xF7);

  PSysexChunk two;
  two.appendBytes(bytes, 2);
  // Restoring appends to what the chunk already holds: 2 + 5 = 7 bytes, with the restored 0xF0 at
  // index 2.
  ASSERT_TRUE(two.restoreState(a));
  EXPECT_EQ(two.getSize(), 7u);
  EXPECT_EQ(two.getByte(2), 0xF0);

  // Two pairs under a counter; then a size the binary value does not hold.
  FAttributes b;
  b.setInt("ChunkCounter", 2);
  b.setInt("ChunkSize0", 2), b.setBinary("Chunk0", bytes, 2);
  b.setInt("ChunkSize1", 3), b.setBinary("Chunk1", bytes + 2, 3);
  PSysexChunk joined;
  // With a counter of 2, pairs 0 and 1 are joined in order: 2 + 3 bytes give back the complete
  // message.
  ASSERT_TRUE(joined.restoreState(b));
  EXPECT_EQ(joined.getSize(), 5u);
  EXPECT_TRUE(joined.isComplete());
  b.setInt("ChunkSize1", 1000000);
  PSysexChunk lying;
  EXPECT_FALSE(lying.restoreState(b));
  EXPECT_EQ(lying.getSize(), 2u) << "the lying pair adds nothing";
}

TEST(EventAllocator, KeepsAtMost2000BlocksAndReusesThem) {
  // Drain what earlier tests left, so every block below is fresh.
  const int32_t waiting = deviceEventCachedCount();
  std::vector<PMidiEvent*> events;
  // The first `waiting` events empty the cache and the other 2001 need fresh memory, one more than
  // the cache may keep.
  for (int32_t i = 0; i < waiting + kDeviceEventCacheLimit + 1; ++i) events.push_back(new PMidiEvent);
  EXPECT_EQ(deviceEventCachedCount(), 0);
  std::set<void*> released;
  for (PMidiEvent* e : events) {
    released.insert(e);
    e->release();
  }
  EXPECT_EQ(deviceEventCachedCount(), kDeviceEventCacheLimit);
  events.clear();
  for (int32_t i = 0; i < kDeviceEventCacheLimit; ++i) {
    // Allocates the other event class on purpose: blocks released by PMidiEvent must serve
    // PSysexEvent too.
    auto* e = new PSysexEvent;
    EXPECT_TRUE(released.count(e)) << "a cached block is reused";
    events.push_back(e);
  }
  EXPECT_EQ(deviceEventCachedCount(), 0);
  for (PMidiEvent* e : events) e->release();
}

}  // namespace midi_event_test
