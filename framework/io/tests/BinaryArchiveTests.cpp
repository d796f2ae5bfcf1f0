/*
 * Checks the two object archives, FBinaryArchive and FObjectTableArchive, and the binary form of
 * attribute sets, down to single bytes. A test writes objects through an archive, or builds the
 * bytes by hand with the append helpers, rewinds the memory stream and reads it with a fresh
 * archive, then compares objects, status codes and reference counts. Test classes must be
 * registered before a record of theirs can be read, so tests using them call registerTestClasses
 * first. The helpers write numbers in host order while kinds go low byte first, so the hand-made
 * bytes fit a little-endian host. Objects returned by readObject carry a reference that the test
 * releases.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveSeeds.h"
#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/AttrLists.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"
#include "framework/io/Registration.h"

namespace binary_archive_test {

// X <- Y <- Z, each writing its value and `extra` more int32s, reading only the value.
class X : public CmObject {
  CM_CLASS(X, CmObject)
 public:
  CmObject* clone() const override { return new X(*this); }
  // The padding makes a record longer than its reader consumes: with extra 3 it has 16 bytes, of
  // which readBinary takes 4. A refused write stops the chain and is passed on, so the archive can
  // report it.
  bool writeBinary(FObjectArchive& a) override {
    bool ok = a.getStream()->writeInt32(value);
    for (int i = 0; i < extra; ++i) ok = ok && a.getStream()->writeInt32(-7);
    return ok;
  }
  // The named form is used where an object is kept as a class name plus an attribute set, as in
  // the kind-coded sets; there the value travels under the key "value".
  bool storeState(FAttributeStore& a) override { return a.setInt("value", value); }
  bool restoreState(FAttributeStore& a) override { return a.getInt32("value", value); }
  bool readBinary(FObjectArchive& a) override {
    // The archive supplies the version stored for the class of the record, so a Z read through
    // this inherited method gets 5 and not the 3 of X.
    version = a.getVersion();
    // The value 666 makes the read fail after its bytes were consumed, standing in for a class
    // that rejects its own data.
    return a.getStream()->readInt32(value) && value != 666;
  }
  int32_t value = 0;
  int extra = 0;
  int16_t version = 0;
};
class Y : public X {
  CM_CLASS(Y, X)
 public:
  CmObject* clone() const override { return new Y(*this); }
};
class Z : public Y {
  CM_CLASS(Z, Y)
 public:
  CmObject* clone() const override { return new Z(*this); }
};
// Never registered: readers do not know it.
class Ghost : public X {
  CM_CLASS(Ghost, X)
 public:
  CmObject* clone() const override { return new Ghost(*this); }
};
// An attribute set that writes itself in the legacy object form: its one entry is the next set
// of the chain as an object record, so reading re-enters readObject at every level.
class LegacyNest : public FAttributes {
  CM_CLASS(LegacyNest, FAttributes)
 public:
  CmObject* clone() const override { return new LegacyNest; }
  bool writeBinary(FObjectArchive& a) override {
    FBinaryIO& s = *a.getStream();
    // One entry named "o" with kind 2, an object, and sub-kind 8, a single object read through the
    // archive.
    bool ok = s.writeInt32(1) && writeStreamString(s, "o") && s.writeUInt16(2) && s.writeUInt16(8);
    // A null object ends the chain, so a set with levels 10 writes eleven nested sets in all.
    if (levels <= 0) return ok && a.writeObject(nullptr);
    auto* next = new LegacyNest;
    next->levels = levels - 1;
    ok = ok && a.writeObject(next);
    next->release();
    return ok;
  }
  int levels = 0;
};
CM_REGISTER_CLASS(LegacyNest, FAttributes, 0);
// The last argument is the class version that goes into the records: 3 for X, 4 for Y, 5 for Z.
CM_REGISTER_CLASS(X, CmObject, 3);
CM_REGISTER_CLASS(Y, X, 4);
CM_REGISTER_CLASS(Z, Y, 5);
CM_REGISTER_CLASS(Ghost, X, 9);

void registerTestClasses() {
  registerFrameworkIo();
  // The static makes the class registration happen once, however many tests call this; the calls
  // around it are repeated each time.
  static const bool done =
      CmClassRegistry::registerClasses({&X::kMetaClass, &Y::kMetaClass, &Z::kMetaClass,
                                        &LegacyNest::kMetaClass});
  (void)done;
  installBinaryAttributeForms();
}

template <class T>
T* make(int32_t value, int extra = 0) {
  // The object comes back with one reference, which the caller must release or hand over.
  T* object = new T;
  object->value = value;
  object->extra = extra;
  return object;
}

// Reads the stream as int32s (and strings where a class head says so) into a readable list.
std::vector<int32_t> ints(FMemoryStream& stream, size_t from, size_t count) {
  std::vector<int32_t> out;
  for (size_t i = 0; i < count; ++i) {
    int32_t v;
    // Copied byte by byte because names and 16-bit versions leave later numbers at offsets that
    // are not multiples of 4. There is no bounds check: from + 4 * count must stay within the
    // stream.
    memcpy(&v, stream.getBuffer() + from + 4 * i, 4);
    out.push_back(v);
  }
  return out;
}

void appendString(std::vector<uint8_t>& bytes, const char* text) {
  // The length includes the terminator, so "Y" takes 4 + 2 = 6 bytes. String values inside
  // kind-coded sets are counted without it.
  int32_t n = int32_t(strlen(text)) + 1;
  bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&n), reinterpret_cast<uint8_t*>(&n) + 4);
  bytes.insert(bytes.end(), text, text + n);
}
void appendInt32(std::vector<uint8_t>& bytes, int32_t v) {
  bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
}
void appendInt16(std::vector<uint8_t>& bytes, int16_t v) {
  bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 2);
}
void appendInt64(std::vector<uint8_t>& bytes, int64_t v) {
  bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 8);
}

TEST(FBinaryArchive, AncestorRecordsBackReferencesAndRepeats) {
  registerTestClasses();
  FMemoryStream stream;
  stream.writeInt32(0x55);  // offsets are relative to where the archive starts
  X* x = make<X>(1);
  Z* z1 = make<Z>(2);
  Z* z2 = make<Z>(3);
  {
    FBinaryArchive out(&stream, true);
    // Writing an X first makes its class known to the archive, so the Z that follows has to
    // describe just Y and Z.
    ASSERT_TRUE(out.writeObject(x));
    const int64_t zAt = stream.getSize();
    ASSERT_TRUE(out.writeObject(z1));
    ASSERT_TRUE(out.writeObject(z2));
    const int64_t againAt = stream.getSize();
    ASSERT_TRUE(out.writeObject(z1));
    ASSERT_TRUE(out.writeObject(nullptr));
    // Z after X: -2 "Y" 4, -1 "Z" 5, count 4, value 2.
    std::vector<uint8_t> expected;
    appendInt32(expected, -2);
    appendString(expected, "Y");
    appendInt16(expected, 4);
    appendInt32(expected, -1);
    appendString(expected, "Z");
    appendInt16(expected, 5);
    appendInt32(expected, 4);
    appendInt32(expected, 2);
    // Offsets count from the archive's start, 4 bytes into the stream. A class part takes 4 for
    // the marker, 6 for the name and 2 for the version, so with Y at 20, Z would be at 32 and its
    // byte count at 44.
    const int32_t yOffset = int32_t(zAt - 4);
    const int32_t zClassOffset = yOffset + 4 + 6 + 2;
    const int32_t z1CountOffset = zClassOffset + 4 + 6 + 2;
    // The second Z: a class back reference, count, value.
    appendInt32(expected, int32_t(uint32_t(zClassOffset) | 0x80000000u));
    appendInt32(expected, 4);
    appendInt32(expected, 3);
    ASSERT_EQ(againAt - zAt, int64_t(expected.size()));
    EXPECT_EQ(memcmp(stream.getBuffer() + zAt, expected.data(), expected.size()), 0);
    // A repeated object is written as the offset of its byte count, with no class or data, and a
    // null object as 0.
    EXPECT_EQ(ints(stream, size_t(againAt), 2), (std::vector<int32_t>{z1CountOffset, 0}));
  }
  // The reader has to start where the writer did, or its offsets would miss by 4.
  stream.seek(4, FBinaryIO::seekFromStart);
  FBinaryArchive in(&stream, false);
  CmObject* a = in.readObject("X");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<X*>(a)->version, 3);
  // Asking for Y accepts the Z, since a derived class will do.
  CmObject* b = in.readObject("Y");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->getClassName(), "Z");
  EXPECT_EQ(static_cast<X*>(b)->version, 5);
  CmObject* c = in.readObject(nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(static_cast<X*>(c)->value, 3);
  CmObject* again = in.readObject("Z");
  // The same instance comes back with a further reference, so b and again are both released below.
  EXPECT_EQ(again, b);
  EXPECT_EQ(in.readObject(nullptr), nullptr);
  EXPECT_EQ(in.getStatus(), 0);
  // Y was met merely as an ancestor of Z, yet its version is known; a name not met gives 0.
  EXPECT_EQ(in.getClassVersion("Y"), 4);
  EXPECT_EQ(in.getClassVersion("Q"), 0);
  for (CmObject* o : {a, b, c, again}) o->release();
  for (CmObject* o : {static_cast<CmObject*>(x), static_cast<CmObject*>(z1),
                      static_cast<CmObject*>(z2)})
    o->release();
}

TEST(FBinaryArchive, SkipsUnknownClassesShortReadsAndFailures) {
  registerTestClasses();
  for (uint16_t swap : {0, 1}) {
    FMemoryStream stream;
    stream.setByteSwap(swap);
    {
      FBinaryArchive out(&stream, true);
      // The order matters: after each troublesome record comes another that can be read only if
      // the reader skipped to the right place by the stored byte count.
      CmObject* objects[] = {make<Y>(1, 3), make<Ghost>(2, 2), make<Y>(666), make<Z>(4, 1)};
      for (CmObject* o : objects) {
        ASSERT_TRUE(out.writeObject(o));
        o->release();
      }
    }
    stream.rewind();
    FBinaryArchive in(&stream, false);
    CmObject* first = in.readObject(nullptr);
    ASSERT_NE(first, nullptr);  // read less than written: the rest is skipped
    EXPECT_EQ(static_cast<X*>(first)->value, 1);
    EXPECT_EQ(in.readObject(nullptr), nullptr);  // unknown class
    EXPECT_EQ(in.getStatus(), 0);
    EXPECT_EQ(in.readObject(nullptr), nullptr);  // its own read fails
    EXPECT_EQ(in.getStatus(), FObjectArchive::kReadFailed);
    // The status stays set until cleared, so it is reset by hand before reading on.
    in.setStatus(0);
    CmObject* last = in.readObject("Y");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(static_cast<X*>(last)->value, 4);
    // The last Z has 4 bytes more than its reader takes, so reaching the end shows that the rest
    // was skipped here too.
    EXPECT_EQ(stream.tell(), stream.getSize());
    first->release();
    last->release();
  }
}

TEST(FBinaryArchive, AListWithoutOwnershipLeavesNoReferenceOnWhatItRead) {
  const archive_seeds::Bytes bytes = archive_seeds::unownedListArchive(10);
  for (bool table : {false, true}) {
    SCOPED_TRACE(table ? "object table" : "binary");
    FMemoryStream stream;
    // The object-table bytes come from reading the binary form and writing the list again, so both
    // rounds read the same ten elements.
    if (table) {
      // The same list in the object-table form.
      FMemoryStream binary;
      binary.write(bytes.data(), int64_t(bytes.size()));
      binary.rewind();
      FBinaryArchive in(&binary, false);
      CmObject* list = in.readObject("CmLinkedList");
      ASSERT_NE(list, nullptr);
      FObjectTableArchive out(&stream, true);
      ASSERT_TRUE(out.writeObject(list));
      list->release();
    } else {
      stream.write(bytes.data(), int64_t(bytes.size()));
    }
    stream.rewind();
    // Declared outside the archive's scope, so the counts can be checked after the archive is
    // gone.
    std::vector<CmObject*> elements;
    {
      std::unique_ptr<FObjectArchive> in;
      if (table)
        in.reset(new FObjectTableArchive(&stream, false));
      else
        in.reset(new FBinaryArchive(&stream, false));
      auto* list = static_cast<CmLinkedList*>(in->readObject("CmLinkedList"));
      ASSERT_NE(list, nullptr);
      // Stored without ownership, read as shared: the list holds what it read.
      EXPECT_EQ(list->getOwnership(), CmContainer::kShared);
      ASSERT_EQ(list->getCount(), 10);
      for (int i = 0; i < 10; ++i) {
        elements.push_back(list->at(i));
        // Taken while the list still holds the elements. Once the list and the archive have ended,
        // this reference must be the last one, so release has to answer 0; a higher number would
        // mean a leaked reference.
        elements.back()->addRef();
      }
      list->release();
    }
    // The archive has let go: only the test's own reference is left.
    for (CmObject* element : elements) EXPECT_EQ(element->release(), 0);
  }
}

TEST(FBinaryArchive, ErrorStatusTable) {
  registerTestClasses();
  struct Case {
    std::vector<uint8_t> bytes;
    const char* asked;
    int32_t status;
  };
  std::vector<Case> cases;
  std::vector<uint8_t> b;
  appendInt32(b, 12);  // a back reference to nothing
  cases.push_back({b, nullptr, FObjectArchive::kNoObject});
  b.clear();
  // The top bit makes this a class reference, to offset 0x40, where no class was read.
  appendInt32(b, int32_t(0x80000040u));  // a class reference to nothing
  appendInt32(b, 0);
  cases.push_back({b, nullptr, FObjectArchive::kNoObject});
  b.clear();
  // The record itself is sound; it fails because a Y is not a Z.
  appendInt32(b, -1);
  appendString(b, "Y");
  appendInt16(b, 4);
  appendInt32(b, 4);
  appendInt32(b, 5);
  cases.push_back({b, "Z", FObjectArchive::kWrongClass});
  b.clear();
  appendInt32(b, -1);
  appendString(b, "Y");
  appendInt16(b, 4);
  appendInt32(b, -4);  // a negative byte count
  cases.push_back({b, nullptr, FObjectArchive::kNoObject});
  b.clear();
  appendInt32(b, -2);
  appendInt32(b, 999999);  // an unreadable ancestor name
  cases.push_back({b, nullptr, FObjectArchive::kWrongClass});
  cases.push_back({{1, 2}, nullptr, FObjectArchive::kNoObject});  // a short head
  for (const Case& c : cases) {
    FMemoryStream stream;
    stream.write(c.bytes.data(), int64_t(c.bytes.size()));
    stream.rewind();
    // Each row gets a fresh archive, since neither the status nor the known offsets of one row may
    // reach the next.
    FBinaryArchive in(&stream, false);
    EXPECT_EQ(in.readObject(c.asked), nullptr);
    EXPECT_EQ(in.getStatus(), c.status);
  }
}

TEST(FObjectTableArchive, NumbersClassesAndObjectsInOneSequence) {
  registerTestClasses();
  FMemoryStream stream;
  X* x = make<X>(1);
  Y* y = make<Y>(2);
  {
    FObjectTableArchive out(&stream, false ? false : true);
    out.writeObject(x);  // class 1, object 2
    out.writeObject(y);  // class 3, object 4
    out.writeObject(y);
    out.writeObject(x);
  }
  // The last two writes repeat known objects, so each is just a 4-byte number: 4 for y, then 2 for
  // x.
  int32_t tail[2];
  memcpy(tail, stream.getBuffer() + stream.getSize() - 8, 8);
  EXPECT_EQ(tail[0], 4);
  EXPECT_EQ(tail[1], 2);
  stream.rewind();
  FObjectTableArchive in(&stream, false);
  CmObject* a = in.readObject("X");
  CmObject* b = in.readObject("Y");
  CmObject* c = in.readObject(nullptr);
  // A failed request returns no reference, so d is missing from the release loop.
  CmObject* d = in.readObject("Y");  // the X: wrong class
  EXPECT_EQ(c, b);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(in.getStatus(), FObjectArchive::kWrongClass);
  for (CmObject* o : {a, b, c}) o->release();
  x->release();
  y->release();

  FMemoryStream ghost;
  {
    FObjectTableArchive out(&ghost, true);
    Ghost* g = make<Ghost>(1);
    out.writeObject(g);
    g->release();
  }
  ghost.rewind();
  FObjectTableArchive unknown(&ghost, false);
  // This form stores no byte count, so an unknown class can't be stepped over and is an error. The
  // binary archive skips the same record with status 0.
  EXPECT_EQ(unknown.readObject(nullptr), nullptr);
  EXPECT_EQ(unknown.getStatus(), FObjectArchive::kNoObject);
}

// Takes the first `room` bytes, then refuses every write without remembering it (as a full
// disk answers), so only the writers' own answers tell.
class FullStream : public FMemoryStream {
 public:
  explicit FullStream(int64_t room) : room_(room) {}
  int64_t write(const void* buffer, int64_t count) override {
    // A write is taken whole or not at all, and a refused one uses up no room, so a smaller write
    // after it can still succeed. A writer that ignored one refusal could therefore look
    // successful at the end.
    if (count > room_) return 0;
    room_ -= count;
    return FMemoryStream::write(buffer, count);
  }

 private:
  int64_t room_;
};

TEST(FObjectTableArchive, AWriteTheStreamRefusedIsReportedAsFailed) {
  registerTestClasses();
  // The class part of X takes 4 + 4 + 2 + 2 = 12 bytes, its value 4 and each extra 4.
  struct Case {
    int64_t room;
    int extra;
    bool written;
  };
  // The rows stop the write at different points: room 12 holds the class part but not the value,
  // and 16 with two extras holds the value but not the first extra. Room 24 is just enough, 12 + 4
  // + 8.
  const Case cases[] = {{0, 0, false}, {12, 0, false}, {16, 0, true}, {16, 2, false}, {24, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("room " + std::to_string(c.room) + ", extra " + std::to_string(c.extra));
    X* x = make<X>(5, c.extra);
    FullStream stream(c.room);
    FObjectTableArchive out(&stream, true);
    EXPECT_EQ(out.writeObject(x), c.written);
    // The answer and the status must agree, so a caller may check either.
    EXPECT_EQ(out.getStatus() == 0, c.written);
    x->release();
  }
}

TEST(AttributeValueRecord, BorrowedStringsGoOutAsCopies) {
  registerTestClasses();
  FMemoryStream stream;
  const char borrowed[] = "lent";
  {
    FBinaryArchive out(&stream, true);
    FStringIDAttribute a("s");
    // For a single entry, true means that the string is borrowed; the set's own setString takes
    // true to mean a copy.
    a.setString(borrowed, true);
    ASSERT_TRUE(a.writeBinary(out));
    FStringIDAttribute i("i");
    i.setInt64(-5);
    ASSERT_TRUE(i.writeBinary(out));
    FStringIDAttribute o("o");
    // kOwned takes over the reference from make, so the test doesn't release it.
    o.setObject(make<X>(9), FAttributeValue::kOwned);
    ASSERT_TRUE(o.writeBinary(out));
    FStringIDAttribute p("p");
    // A raw address has no meaning in an archive, so the write is refused. It comes last, after
    // the three entries that are read back.
    p.setPointer(&stream);
    EXPECT_FALSE(p.writeBinary(out));
  }
  // name "s", flags 0x008, then a CmString record.
  uint16_t flags;
  // The name "s" takes 4 bytes of length and 2 of text, so the flags start at 6. The kShared bit
  // must be gone, because the reader will own its copy.
  memcpy(&flags, stream.getBuffer() + 4 + 2, 2);
  EXPECT_EQ(flags, FAttributeValue::kString);
  stream.rewind();
  FBinaryArchive in(&stream, false);
  FStringIDAttribute s, i, o;
  ASSERT_TRUE(s.readBinary(in));
  EXPECT_STREQ(s.getString(), "lent");
  EXPECT_NE(s.getString(), borrowed);
  ASSERT_TRUE(i.readBinary(in));
  EXPECT_EQ(i.getInt64(), -5);
  ASSERT_TRUE(o.readBinary(in));
  ASSERT_NE(o.getObject(), nullptr);
  // The entry's getObject adds no reference, unlike that of the set, so nothing is released here.
  EXPECT_EQ(static_cast<X*>(o.getObject())->value, 9);
}

// A set with every kind the writer produces.
FAttributes* fullSet(X* shared) {
  auto* set = new FAttributes;
  set->setInt("int", -3);
  set->setFloat("float", 0.25);
  set->setString("string", "text");
  auto* member = new FAttributes;
  member->setInt("inner", 7);
  // The set takes over the reference of each nested object; the caller releases the set and with
  // it what it owns.
  set->setObject("member", member, true);
  set->appendInt("ints", 1);
  set->appendInt("ints", 2);
  set->appendFloat("floats", 1.5);
  set->appendString("strings", "a");
  set->appendString("strings", "bc");
  auto* item = new FAttributes;
  item->setString("k", "v");
  set->appendAttributes("sets", item);
  const uint8_t bytes[] = {0, 1, 0xFE};
  // The array is local to this function, so the set has to copy it.
  set->setBinary("bin", bytes, 3, true);
  // Each handover needs a reference of its own. After three of them the set owns three, and the
  // caller still has the one it came with.
  shared->addRef();
  set->appendObject("objects", shared, true);
  shared->addRef();
  set->appendObject("objects", shared, true);
  shared->addRef();
  set->setObject("single", shared, true);
  return set;
}

TEST(KindCodedSet, EveryKindRoundTripsInBothByteOrders) {
  registerTestClasses();
  for (uint16_t swap : {0, 1}) {
    X* shared = make<X>(42);
    FAttributes* set = fullSet(shared);
    set->setObject("null", nullptr, true);  // removes nothing that exists
    FMemoryStream stream;
    // The swap setting belongs to the stream, so the writer and the reader share it.
    stream.setByteSwap(swap);
    {
      FBinaryArchive out(&stream, true);
      ASSERT_TRUE(set->writeBinary(out));
    }
    stream.rewind();
    FBinaryArchive in(&stream, false);
    FAttributes back;
    ASSERT_TRUE(back.readBinary(in));
    EXPECT_EQ(back.getInt64("int"), -3);
    EXPECT_EQ(back.getDouble("float"), 0.25);
    EXPECT_STREQ(back.getStringPointer("string"), "text");
    ASSERT_NE(back.getMember("member"), nullptr);
    EXPECT_EQ(back.getMember("member")->getInt64("inner"), 7);
    int64_t v = 0;
    // The next calls step through the list one element at a time, and taking one doesn't shorten
    // it: the count is still 2 afterwards.
    ASSERT_TRUE(back.nextInt64("ints", v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(back.getListCount("ints"), 2);
    double f = 0;
    ASSERT_TRUE(back.nextFloat("floats", f));
    EXPECT_EQ(f, 1.5);
    CmText s;
    // The first call yields "a" and is overwritten; the second yields "bc".
    back.nextString("strings", s);
    back.nextString("strings", s);
    EXPECT_STREQ(s.text(), "bc");
    FAttributes* item = back.nextAttributes("sets");
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->getStringPointer("k"), "v");
    // nextAttributes gives the caller a reference, while getMember above does not.
    item->release();
    ASSERT_EQ(back.getBinarySize("bin"), 3);
    EXPECT_EQ(static_cast<const uint8_t*>(back.getBinaryData("bin"))[2], 0xFE);
    // One object, written once and referred to twice more.
    CmObject* single = back.getObject("single", "X");
    CmObject* first = back.nextObject("objects", "X");
    CmObject* second = back.nextObject("objects", "X");
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(first, single);
    EXPECT_EQ(second, single);
    EXPECT_EQ(static_cast<X*>(single)->value, 42);
    // All three are the same object, with one reference taken by each getter.
    for (CmObject* o : {single, first, second}) o->release();
    set->release();
    shared->release();
  }
}

std::vector<uint8_t> entryHead(const char* name, uint16_t kind) {
  std::vector<uint8_t> b;
  appendString(b, name);
  // Low byte first: kind 8 becomes 08 00. Kind 1 is an integer, 8 a string, and 2 is followed by a
  // 16-bit sub-kind in the same order.
  b.push_back(uint8_t(kind));
  b.push_back(uint8_t(kind >> 8));
  return b;
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// The stream and the archive end with this function, so a set inspected afterwards must hold its
// data on its own.
bool readSet(const std::vector<uint8_t>& bytes, FAttributes& set, bool objectArchive = true) {
  FMemoryStream stream;
  stream.write(bytes.data(), int64_t(bytes.size()));
  stream.rewind();
  FBinaryArchive in(&stream, false);
  (void)objectArchive;
  return set.readBinary(in);
}

TEST(KindCodedSet, ReadingTable) {
  registerTestClasses();
  // Each case: one entry; expected result and what the set then holds.
  struct Case {
    const char* what;
    std::vector<uint8_t> entry;
    bool ok;
    bool present;
  };
  std::vector<Case> cases;
  {
    auto b = entryHead("s", 8);
    appendInt32(b, 0);
    // An empty string reads well but leaves no entry behind.
    cases.push_back({"empty string", b, true, false});
  }
  {
    auto b = entryHead("s", 8);
    appendInt32(b, 10001);
    cases.push_back({"overlong string", b, false, false});
  }
  {
    auto b = entryHead("s", 8);
    // Five characters are announced and one follows, which fails the whole set.
    appendInt32(b, 5);
    b.push_back('a');
    cases.push_back({"short string", b, false, false});
  }
  {
    auto b = entryHead("l", 2);
    // Sub-kind 2 is a list of integers. Without elements it creates no entry, whereas the empty
    // string list below, sub-kind 4, does create one.
    b.push_back(2), b.push_back(0);
    appendInt32(b, 0);
    cases.push_back({"empty int list", b, true, false});
  }
  {
    auto b = entryHead("l", 2);
    b.push_back(4), b.push_back(0);
    appendInt32(b, 0);
    cases.push_back({"empty string list", b, true, true});
  }
  {
    auto b = entryHead("l", 2);
    b.push_back(21), b.push_back(0);
    // Sub-kind 21 refers to an object by id, and no record with id 77 came before.
    appendInt64(b, 77);
    cases.push_back({"reference without instance", b, false, false});
  }
  {
    auto b = entryHead("e", 0);
    cases.push_back({"empty kind", b, true, false});
  }
  {
    auto b = entryHead("m", 2);
    b.push_back(7), b.push_back(0);
    // The announced size has no bytes behind it, so the read fails and no entry is made.
    appendInt32(b, 1000);
    cases.push_back({"bytes beyond the end", b, false, false});
  }
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    // A set starts with its number of entries, here the single one under test.
    appendInt32(bytes, 1);
    append(bytes, c.entry);
    FAttributes set;
    EXPECT_EQ(readSet(bytes, set), c.ok) << c.what;
    EXPECT_EQ(set.getCount() > 0, c.present) << c.what;
  }
}

// A set of the given entries, its count first.
std::vector<uint8_t> setOf(const std::vector<std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> b;
  // The count comes from the list, so the result can be read alone or placed inside a record,
  // which lets the cases below nest freely.
  appendInt32(b, int32_t(entries.size()));
  for (const std::vector<uint8_t>& entry : entries) append(b, entry);
  return b;
}
// An object entry holding a record of class X with the given id and set.
std::vector<uint8_t> recordEntry(const char* key, int64_t id, const std::vector<uint8_t>& set) {
  auto b = entryHead(key, 2);
  // Sub-kind 20 is a record: class name, 64-bit id, then the set that the new object restores
  // itself from.
  b.push_back(20), b.push_back(0);
  appendString(b, "X");
  appendInt64(b, id);
  append(b, set);
  return b;
}
std::vector<uint8_t> referenceEntry(const char* key, int64_t id) {
  auto b = entryHead(key, 2);
  b.push_back(21), b.push_back(0);
  appendInt64(b, id);
  return b;
}
std::vector<uint8_t> valueEntry(int32_t value) {
  // The key must be "value", since that is what X::restoreState looks for; integers take 8 bytes
  // whatever their size.
  auto b = entryHead("value", 1);
  appendInt64(b, value);
  return b;
}

// A reference names a record read whole before it. One naming a record still being read, or one
// read later, would let a record hold itself (a cycle that is never released; the sanitizer's
// leak check sees it).
TEST(KindCodedSet, AReferenceNamesOnlyARecordReadBeforeIt) {
  registerTestClasses();
  struct Case {
    const char* what;
    std::vector<uint8_t> set;
    bool ok;
  };
  // In the third case the inner record reuses id 5 and is complete when "again" is read, yet the
  // outer record 5 is still open, so the reference is refused. With two records naming each other,
  // the first already fails because 6 hasn't been read.
  const Case cases[] = {
      {"a record naming itself", setOf({recordEntry("r", 5, setOf({referenceEntry("self", 5)}))}), false},
      {"a nested record naming its parent",
       setOf({recordEntry("r", 5, setOf({recordEntry("child", 6, setOf({referenceEntry("up", 5)}))}))}),
       false},
      {"a record naming itself after a nested record of its id",
       setOf({recordEntry("r", 5, setOf({recordEntry("inner", 5, setOf({})), referenceEntry("again", 5)}))}),
       false},
      {"two records naming each other",
       setOf({recordEntry("a", 5, setOf({referenceEntry("b", 6)})),
              recordEntry("b", 6, setOf({referenceEntry("a", 5)}))}),
       false},
      {"a reference after its record",
       setOf({recordEntry("a", 5, setOf({valueEntry(9)})), referenceEntry("again", 5)}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FAttributes set;
    ASSERT_EQ(readSet(c.set, set), c.ok);
    // What a refused set still holds is not specified here, so it isn't examined.
    if (!c.ok) continue;
    CmObject* first = set.getObject("a", "X");
    CmObject* again = set.getObject("again", "X");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(again, first) << "the reference finds the record";
    EXPECT_EQ(static_cast<X*>(first)->value, 9);
    first->release();
    if (again) again->release();
  }
}

TEST(KindCodedSet, LegacySubKindsAreRead) {
  registerTestClasses();
  // 1 and 8 read objects through the object archive; 101 and 108 restore objects by name.
  FMemoryStream stream;
  std::vector<uint8_t> head;
  // Four entries follow: list, one, states and state.
  appendInt32(head, 4);
  append(head, entryHead("list", 2));
  head.push_back(1), head.push_back(0);
  // Two are announced although three records follow, because a record that fails its own read
  // doesn't count toward the number.
  appendInt32(head, 2);
  {
    FBinaryArchive out(&stream, true);  // offsets count from the start of the stream
    stream.write(head.data(), int64_t(head.size()));
    X* a = make<X>(1);
    X* bad = make<X>(666);
    Y* b = make<Y>(2);
    out.writeObject(a);
    out.writeObject(bad);  // -97 on reading: not counted
    out.writeObject(b);
    // This head goes straight to the stream between two archive writes. That works because the
    // archive measures offsets in the stream itself, so raw bytes in between don't upset them.
    std::vector<uint8_t> mid = entryHead("one", 2);
    mid.push_back(8), mid.push_back(0);
    stream.write(mid.data(), int64_t(mid.size()));
    out.writeObject(b);  // a back reference to the list's second object
    for (CmObject* o : {static_cast<CmObject*>(a), static_cast<CmObject*>(bad),
                        static_cast<CmObject*>(b)})
      o->release();
  }
  std::vector<uint8_t> rest = entryHead("states", 2);
  rest.push_back(101), rest.push_back(0);
  // Two named objects follow, each a class name and a set. The CmString gets its text from the
  // entry "s"; the unknown class has an empty set, which must be passed over for the next entry to
  // line up.
  appendInt32(rest, 2);
  appendString(rest, "CmString");
  appendInt32(rest, 1);
  append(rest, entryHead("s", 8));
  appendInt32(rest, 2);
  rest.push_back('h'), rest.push_back('i');
  appendString(rest, "NoSuchClass");
  appendInt32(rest, 0);
  append(rest, entryHead("state", 2));
  rest.push_back(108), rest.push_back(0);
  appendString(rest, "CmString");
  appendInt32(rest, 1);
  append(rest, entryHead("s", 8));
  appendInt32(rest, 2);
  rest.push_back('y'), rest.push_back('o');
  stream.write(rest.data(), int64_t(rest.size()));
  stream.rewind();
  FBinaryArchive in(&stream, false);
  FAttributes set;
  ASSERT_TRUE(set.readBinary(in));
  EXPECT_EQ(set.getListCount("list"), 2);
  CmObject* first = set.nextObject("list", "X");
  CmObject* second = set.nextObject("list", "Y");
  CmObject* one = set.getObject("one", "Y");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The single object was written as a back reference, so it must be the very instance in the list
  // and not an equal copy.
  EXPECT_EQ(one, second);
  EXPECT_EQ(static_cast<X*>(first)->value, 1);
  CmObject* restored = set.nextObject("states", "CmString");
  ASSERT_NE(restored, nullptr);
  EXPECT_STREQ(static_cast<CmString*>(restored)->text(), "hi");
  CmObject* state = set.getObject("state", "CmString");
  ASSERT_NE(state, nullptr);
  EXPECT_STREQ(static_cast<CmString*>(state)->text(), "yo");
  for (CmObject* o : {first, second, one, restored, state}) o->release();
}

// A memory stream that stays good at its end (as the memory stream does) until it has been
// read past its end three times.
class LenientEndStream : public FMemoryStream {
 public:
  int64_t read(void* bytes, int64_t count) override {
    const int64_t got = FMemoryStream::read(bytes, count);
    if (got < count) ++shortReads;
    return got;
  }
  // A reader that relies on this alone would go on trying after the end; the limit of three keeps
  // such a loop finite so that the test can report it.
  bool isGood() override { return shortReads < 3 && FMemoryStream::isGood(); }
  int shortReads = 0;
};

TEST(KindCodedSet, AnObjectListLongerThanItsStreamEndsAtTheEnd) {
  registerTestClasses();
  // A list of three records with one there: each read at the end takes no byte and fails
  // without the stream saying so; the list ends at the first.
  LenientEndStream stream;
  std::vector<uint8_t> head;
  appendInt32(head, 1);
  append(head, entryHead("list", 2));
  head.push_back(1), head.push_back(0);
  // Three objects are announced and one is written.
  appendInt32(head, 3);
  {
    FBinaryArchive out(&stream, true);
    stream.write(head.data(), int64_t(head.size()));
    X* a = make<X>(1);
    out.writeObject(a);
    a->release();
  }
  stream.rewind();
  FBinaryArchive in(&stream, false);
  FAttributes set;
  EXPECT_FALSE(set.readBinary(in));
  // One short read is enough to know that the list is over. Trying again for each announced object
  // would let a large count cost time without any data behind it.
  EXPECT_EQ(stream.shortReads, 1) << "read on past the end";
}

TEST(KindCodedSet, DeepNestingFailsInsteadOfOverflowing) {
  registerTestClasses();
  std::vector<uint8_t> bytes;
  // Each level is a set of one entry named "m" whose sub-kind 6 is another set, so the next level
  // follows directly without any closing bytes.
  for (int i = 0; i < 5000; ++i) {
    appendInt32(bytes, 1);
    append(bytes, entryHead("m", 2));
    bytes.push_back(6), bytes.push_back(0);
  }
  // The innermost set has no entries, which makes the bytes complete; depth is then the one thing
  // wrong with them.
  appendInt32(bytes, 0);
  FAttributes set;
  readSet(bytes, set);  // the member that is too deep is dropped
  int depth = 0;
  // The top set counts as one, and getMember returns null where the reader stopped.
  for (FAttributes* m = &set; m; m = m->getMember("m")) ++depth;
  EXPECT_LT(depth, 300);
}

// A chain of messages, each the object attribute "m" of the one before.
FMessage* messageChain(int levels) {
  auto* first = new FMessage("0");
  FMessage* last = first;
  for (int i = 1; i < levels; ++i) {
    auto* next = new FMessage(std::to_string(i).c_str());
    // Each message is owned by the one before, so releasing the first frees the chain. The caller
    // gets that one reference.
    last->setObject("m", next, true);
    last = next;
  }
  return first;
}

// Depth counts across every way a reader nests: records in records (both archive forms), sets
// in records in sets (the legacy object form re-enters readObject with a new set reader).
TEST(ArchiveNesting, OneDepthLimitAcrossRecordsSetsAndReEntry) {
  registerTestClasses();
  enum Form { kRecordArchive, kTableArchive, kLegacySets };
  struct Row {
    Form form;
    int levels;
    bool readable;
  };
  // Each form has a short chain that must be read and a long one that must be refused, so a limit
  // that is too strict fails the test as well as one that is missing.
  const Row rows[] = {
      {kRecordArchive, 20, true},  {kRecordArchive, 200, false}, {kTableArchive, 20, true},
      {kTableArchive, 200, false}, {kLegacySets, 10, true},      {kLegacySets, 200, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.form) + " / " + std::to_string(row.levels));
    CmObject* top;
    if (row.form == kLegacySets) {
      auto* nest = new LegacyNest;
      // This gives one set more than levels, since the set at 0 is written too.
      nest->levels = row.levels;
      top = nest;
    } else {
      top = messageChain(row.levels);
    }
    FMemoryStream stream;
    {
      std::unique_ptr<FObjectArchive> out;
      if (row.form == kTableArchive) out.reset(new FObjectTableArchive(&stream, true));
      else out.reset(new FBinaryArchive(&stream, true));
      ASSERT_TRUE(out->writeObject(top));
    }
    top->release();
    stream.rewind();
    std::unique_ptr<FObjectArchive> in;
    if (row.form == kTableArchive) in.reset(new FObjectTableArchive(&stream, false));
    else in.reset(new FBinaryArchive(&stream, false));
    CmObject* back = in->readObject(nullptr);
    EXPECT_EQ(back != nullptr, row.readable);
    // Refusal has its own status, so too deep a chain is told apart from damaged data.
    EXPECT_EQ(in->getStatus(), row.readable ? 0 : FObjectArchive::kTooDeep);
    if (back) back->release();
  }
}

// A record whose attribute refers back to that record (a bare pointer to itself when written)
// is refused: reading it made the message hold itself.
TEST(ArchiveNesting, AReferenceToARecordStillBeingReadIsRefused) {
  registerTestClasses();
  for (bool table : {false, true}) {
    SCOPED_TRACE(table ? "table archive" : "record archive");
    auto* holder = new FMessage("holder");
    auto* self = new FMessage("self");
    // Stored bare, without a reference, or the written message would hold itself and outlive the
    // release of holder.
    self->setObject("self", self, false);
    holder->setObject("m", self, true);
    FMemoryStream stream;
    {
      std::unique_ptr<FObjectArchive> out;
      if (table) out.reset(new FObjectTableArchive(&stream, true));
      else out.reset(new FBinaryArchive(&stream, true));
      ASSERT_TRUE(out->writeObject(holder));
    }
    holder->release();
    stream.rewind();
    std::unique_ptr<FObjectArchive> in;
    if (table) in.reset(new FObjectTableArchive(&stream, false));
    else in.reset(new FBinaryArchive(&stream, false));
    // The failure inside the nested message reaches the outermost call: no half-filled holder is
    // returned, and the status names the cause.
    CmObject* back = in->readObject("FMessage");
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(in->getStatus(), FObjectArchive::kSelfReference);
    if (back) back->release();
  }
}

// Message bodies the message fuzzer found faults with are refused, without a leak (the
// sanitizer's check).
TEST(MessageBody, BodiesTheFuzzerFoundAreRefused) {
  registerTestClasses();
  for (const archive_seeds::Bytes& bytes : archive_seeds::messageFindings()) {
    FMemoryStream stream;
    // The stored bodies are in the opposite byte order, so the stream has to swap while they are
    // read.
    stream.setByteSwap(1);
    stream.write(bytes.data(), int64_t(bytes.size()));
    stream.rewind();
    auto* message = new FMessage;
    {
      FBinaryArchive archive(&stream, false);
      EXPECT_FALSE(message->readBinary(archive));
    }
    // Released after the archive has ended, so a reference left behind by the failed read would
    // show up as a leak.
    message->release();
  }
}

}  // namespace binary_archive_test
