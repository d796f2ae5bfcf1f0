/*
 * Checks the framework containers' ownership modes, copying, searches, streaming and in-place
 * replacement. Shared test bodies create containers by class name from kKinds and compare
 * reference counts and live-instance counters with values noted beforehand. kNone leaves an
 * element's count alone, kOwning takes over the caller's reference and kShared adds one of its
 * own; the expected numbers follow from that. The stream tests write into a MemoryIO, rewind it,
 * in some cases alter its bytes, and read it through a second archive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContainerFixtures.h"
#include "framework/base/Arrays.h"
#include "framework/base/BTree.h"
#include "framework/base/Dictionary.h"
#include "framework/base/HashTable.h"
#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"

namespace container_test {

struct Kind {
  const char* name;  // created by class name
};

// Classes that accept plain CmObject elements such as TestValue. The intrusive lists need link
// elements and are covered by the ContainerReplace test.
const Kind kKinds[] = {{"CmLinkedList"}, {"CmDLinkedList"}, {"CmStack"},  {"CmQueue"},
                       {"CmArray"},      {"CmOrderedArray"}, {"CmBTree"}, {"CmHashTable"}};

// Gives null for an unregistered name or a class that is not a container. The caller holds the
// reference and ends it with release().
CmContainer* makeContainer(const char* name) {
  return dynamic_cast<CmContainer*>(CmClassRegistry::createObject(name));
}

TEST(ContainerOwnership, ReferenceCountsPerModeAcrossInsertRemoveAndDestruction) {
  for (const Kind& kind : kKinds) {
    // The numbers stand for kNone, kOwning and kShared in that order.
    for (int mode = 0; mode <= 2; ++mode) {
      SCOPED_TRACE(std::string(kind.name) + " mode " + std::to_string(mode));
      int liveBefore = TestValue::live;
      CmContainer* c = makeContainer(kind.name);
      ASSERT_NE(c, nullptr);
      c->setOwnership(mode);
      auto* a = new TestValue(1);
      auto* b = new TestValue(2);
      auto* d = new TestValue(3);
      // Keep an extra reference in mode 1 so removal can be observed without a dangling pointer.
      if (mode == 1) a->addRef();
      ASSERT_TRUE(c->add(a));
      ASSERT_TRUE(c->add(b));
      ASSERT_TRUE(c->add(d));
      EXPECT_EQ(c->getCount(), 3);
      // A new object starts with one reference: modes 0 and 1 leave it at 1, mode 2 raises it to
      // 2.
      EXPECT_EQ(b->getRefCount(), mode == 2 ? 2 : 1);
      // A null element is refused; the count of 2 after the removal below confirms that nothing
      // was stored.
      EXPECT_FALSE(c->add(nullptr));

      EXPECT_TRUE(c->remove(a));
      EXPECT_EQ(c->getCount(), 2);
      EXPECT_FALSE(c->contains(a));
      EXPECT_EQ(a->getRefCount(), 1);  // mode 0: untouched; 1: the container's one dropped; 2: back
      EXPECT_EQ(a->release(), 0);

      // Destruction discards the rest as removeAll does.
      if (mode == 1) b->addRef();
      c->release();
      EXPECT_EQ(b->getRefCount(), 1);
      b->release();
      // In mode 1 the container held d's only reference, so d is already destroyed here.
      if (mode != 1) d->release();
      EXPECT_EQ(TestValue::live, liveBefore);
    }
  }
}

TEST(ContainerOwnership, RemoveAllInSharedModeGivesEachElementItsCountBack) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    // Containers are reference counted, so the deleter calls release() instead of delete.
    std::unique_ptr<CmContainer, void (*)(CmContainer*)> c(makeContainer(kind.name),
                                                           [](CmContainer* x) { x->release(); });
    c->setOwnership(CmContainer::kShared);
    // v lives on the stack, so the container may drop only the reference it added itself; dropping
    // v's first one would try to delete it.
    TestValue v(5);
    c->add(&v);
    EXPECT_EQ(v.getRefCount(), 2);
    c->removeAll();
    EXPECT_EQ(v.getRefCount(), 1);
    EXPECT_TRUE(c->isEmpty());
  }
}

TEST(ContainerCopy, CopyFromAnOwningContainerClonesAndTakesItsMode) {
  CmLinkedList source;
  source.setOwnership(CmContainer::kOwning);
  source.add(new TestValue(1));
  source.add(new TestValue(2));
  TestValue earlier(9);
  CmArray target;
  target.setOwnership(CmContainer::kShared);
  target.add(&earlier);

  // Noted after the originals exist, so the difference is the clones alone.
  int liveBefore = TestValue::live;
  EXPECT_TRUE(target.copyFrom(source));
  EXPECT_EQ(target.getOwnership(), CmContainer::kOwning);
  EXPECT_EQ(TestValue::live, liveBefore + 2);  // clones
  EXPECT_EQ(valuesOf(target), (std::vector<int>{9, 1, 2}));
  // copyFrom appends: the 9 stays at index 0 and the clone of the source's first element lands at
  // index 1.
  EXPECT_NE(target.at(1), source.at(0));
  target.remove(&earlier);  // now releases as mode 1: it was retained in mode 2 before
  EXPECT_EQ(earlier.getRefCount(), 1);
}

TEST(ContainerCopy, AddAllClonesIntoOwningAndSharesIntoModeZero) {
  CmLinkedList source;
  TestValue a(1), b(2);
  source.add(&a);
  source.add(&b);

  CmArray owning;
  owning.setOwnership(CmContainer::kOwning);
  int liveBefore = TestValue::live;
  // addAll goes by the target's mode and leaves it unchanged, whereas copyFrom takes over the
  // source's. The source here has no ownership, yet the owning target still gets clones, because
  // it must not release a and b.
  owning.addAll(source);
  EXPECT_EQ(owning.getOwnership(), CmContainer::kOwning);
  EXPECT_EQ(TestValue::live, liveBefore + 2);
  EXPECT_NE(owning.at(0), &a);

  CmArray plain;
  plain.addAll(source);
  EXPECT_EQ(plain.at(0), &a);
  // The pointer is shared as it is, without a reference being added.
  EXPECT_EQ(a.getRefCount(), 1);
}

TEST(ContainerCopy, CopyConstructorsKeepClassSettings) {
  CmArray array(3, 7);
  array.setOwnership(CmContainer::kOwning);
  array.add(new TestValue(4));
  std::unique_ptr<CmArray> copy(static_cast<CmArray*>(array.clone()));
  EXPECT_EQ(copy->getGrowthStep(), 7);
  EXPECT_EQ(copy->getCapacity(), 3);
  EXPECT_EQ(valuesOf(*copy), std::vector<int>{4});
  EXPECT_NE(copy->at(0), array.at(0));
  // The first release() makes unique_ptr give up the pointer, the second drops the array's
  // reference. Left alone, unique_ptr would delete a counted object directly.
  copy.release()->release();

  CmBTree tree(5);
  CmBTree treeCopy(tree);
  EXPECT_EQ(treeCopy.getOrder(), 5);
}

TEST(ContainerQueries, BaseSearchesAndBoundaries) {
  CmBTree tree;  // uses the base at() and indexOfEqual
  CmLinkedList list;
  TestValue a(1), b(2), c(3);
  // Both containers have no ownership, so the same stack elements can sit in both at once.
  for (CmContainer* container : {static_cast<CmContainer*>(&tree), static_cast<CmContainer*>(&list)}) {
    container->add(&b);
    container->add(&a);
    container->add(&c);
  }
  TestValue probe(2), absent(7);
  for (CmContainer* container : {static_cast<CmContainer*>(&tree), static_cast<CmContainer*>(&list)}) {
    EXPECT_EQ(container->at(-1), nullptr);
    EXPECT_EQ(container->at(container->getCount()), nullptr);
    EXPECT_EQ(container->findEqual(nullptr), nullptr);
    EXPECT_EQ(container->findEqual(&probe), &b);
    EXPECT_EQ(container->indexOfEqual(&absent), -1);
    EXPECT_EQ(container->indexOfEqual(nullptr), -1);
    EXPECT_EQ(container->countEqual(&probe), 1);
    // contains() goes by identity while findEqual goes by isEqual: the probe equals b but was
    // never added.
    EXPECT_FALSE(container->contains(&probe));
    EXPECT_TRUE(container->contains(&b));
  }
  EXPECT_EQ(tree.at(0), &a);  // key order
  EXPECT_EQ(list.at(0), &b);  // insertion order
  // Key order is 1, 2, 3, although 2 was added first.
  EXPECT_EQ(tree.indexOfEqual(&probe), 1);
}

TEST(ContainerQueries, ForEachStopsAfterFirstFalseAndFindLastSearchesFromTheEnd) {
  CmArray array;
  TestValue v[5] = {TestValue(1), TestValue(2), TestValue(3), TestValue(2), TestValue(5)};
  for (auto& x : v) array.add(&x);
  std::vector<int> seen;
  // The element for which the callback returns false has already been visited, so 3 is in the list
  // and the 2 and 5 behind it are not.
  array.forEach([&](CmObject* e) {
    seen.push_back(valueOf(e));
    return valueOf(e) != 3;
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

  auto isTwo = [](CmObject* e, void*) { return valueOf(e) == 2; };
  EXPECT_EQ(array.findFirst(isTwo, nullptr), &v[1]);
  EXPECT_EQ(array.findLast(isTwo, nullptr), &v[3]);
  EXPECT_EQ(array.findLast([](CmObject* e) { return valueOf(e) == 9; }), nullptr);

  TestValue two(2);
  // The result is a new list that the caller must release. It has no ownership, so releasing it
  // leaves the stack elements untouched.
  std::unique_ptr<CmLinkedList> equal(array.selectEqual(&two));
  EXPECT_EQ(equal->getOwnership(), CmContainer::kNone);
  EXPECT_EQ(equal->getCount(), 2);
  EXPECT_EQ(equal->at(1), &v[3]);
  equal.release()->release();

  CmArray remove;
  remove.add(&v[1]);
  remove.add(&v[4]);
  // Removal goes by identity: v[1] and v[4] leave, while v[3] stays although it also holds 2.
  array.removeAllOf(remove);
  EXPECT_EQ(valuesOf(array), (std::vector<int>{1, 3, 2}));
}

// Writes a container, reads it into a fresh one of the same class, and returns the copy.
CmContainer* roundTrip(CmContainer& container, MemoryIO& io) {
  RecordArchive out(io, true);
  EXPECT_TRUE(container.writeBinary(out));
  // Both archives work on the same stream, so reading must start again from the front.
  io.seek(0, FBinaryIO::seekFromStart);
  RecordArchive in(io, false);
  // The caller releases the returned container.
  CmContainer* copy = makeContainer(container.getClassName());
  EXPECT_TRUE(copy->readBinary(in));
  return copy;
}

TEST(ContainerStreaming, BinaryFormRoundTripsEveryContainerClass) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    CmContainer* c = makeContainer(kind.name);
    c->setOwnership(CmContainer::kOwning);
    for (int v : {3, 1, 2}) c->add(new TestValue(v));
    MemoryIO io;
    io.setByteSwap(1);
    CmContainer* copy = roundTrip(*c, io);
    EXPECT_EQ(copy->getOwnership(), CmContainer::kOwning);
    EXPECT_EQ(copy->getCount(), 3);
    std::vector<int> a = valuesOf(*c), b = valuesOf(*copy);
    // The classes keep 3, 1, 2 in different orders, so the values are compared sorted.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    int liveBefore = TestValue::live;
    copy->release();  // owns what it read
    EXPECT_EQ(TestValue::live, liveBefore - 3);
    c->release();
  }
}

// The binary form of a container of the given class without ownership holding count values.
void writeUnowned(MemoryIO& io, const char* kind, int count) {
  // The vector has its full size before any address is taken, because the container keeps pointers
  // into it and a reallocation would leave them dangling.
  std::vector<TestValue> values(size_t(count), TestValue(0));
  for (int i = 0; i < count; ++i) values[size_t(i)].value = i;
  CmContainer* c = makeContainer(kind);
  for (TestValue& v : values) c->add(&v);
  RecordArchive out(io, true);
  EXPECT_TRUE(c->writeBinary(out));
  // The container goes before the vector that holds its elements. By the time the function
  // returns, the live count is back where it was and only the bytes in io remain.
  c->release();
  io.seek(0, FBinaryIO::seekFromStart);
}

TEST(ContainerStreaming, AContainerReadWithoutOwnershipHoldsWhatItReadOnceTheArchiveHasEnded) {
  for (const Kind& kind : kKinds) {
    // The plain archive keeps no reference to what it reads, while the remembering one keeps one
    // per object until it ends. The container must come out the same after both.
    for (bool remembering : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + (remembering ? " remembering" : " plain"));
      const int liveBefore = TestValue::live;
      MemoryIO io;
      writeUnowned(io, kind.name, 3);
      CmContainer* copy = makeContainer(kind.name);
      {
        // The inner block ends the archive before anything is counted; until then a remembering
        // archive would add one to each reference count.
        std::unique_ptr<RecordArchive> in(remembering ? new RememberingArchive(io, false)
                                                      : new RecordArchive(io, false));
        ASSERT_TRUE(copy->readBinary(*in));
      }
      // Nothing else holds the elements now: the container shares them, one reference each.
      EXPECT_EQ(copy->getOwnership(), CmContainer::kShared);
      EXPECT_EQ(TestValue::live, liveBefore + 3);
      std::vector<int> values = valuesOf(*copy);
      std::sort(values.begin(), values.end());
      EXPECT_EQ(values, (std::vector<int>{0, 1, 2}));
      copy->forEach([](CmObject* e) {
        EXPECT_EQ(e->getRefCount(), 1);
        return true;
      });
      copy->release();
      EXPECT_EQ(TestValue::live, liveBefore) << "the container let go of what it read";
    }
  }
}

TEST(ContainerStreaming, AContainerReadWithoutOwnershipReleasesWhatItRemoves) {
  const int liveBefore = TestValue::live;
  MemoryIO io;
  writeUnowned(io, "CmStack", 2);
  CmStack copy;
  {
    RememberingArchive in(io, false);
    ASSERT_TRUE(copy.readBinary(in));
    // One reference is the stack's, the other the archive's, which goes at the end of this block.
    for (CmObject* element : in.read) EXPECT_EQ(element->getRefCount(), 2);
  }
  EXPECT_TRUE(copy.removeAt(0));
  // removeAt dropped the last reference to one of the two elements.
  EXPECT_EQ(TestValue::live, liveBefore + 1);
  CmObject* last = copy.pop();  // handed back with the container's reference
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->release(), 0);
  EXPECT_EQ(TestValue::live, liveBefore);
}

TEST(ContainerStreaming, AnUnknownModeIsRefusedBeforeAnyElementIsRead) {
  // One past kShared, a negative value and the largest int16.
  for (int16_t mode : {int16_t(3), int16_t(-1), int16_t(0x7fff)}) {
    SCOPED_TRACE(mode);
    const int liveBefore = TestValue::live;
    MemoryIO io;
    writeUnowned(io, "CmLinkedList", 2);  // a list's form is the container's alone
    // The mode is the int16 at the front, low byte first: 0x7fff becomes 0xff, 0x7f.
    io.bytes[0] = uint8_t(mode);
    io.bytes[1] = uint8_t(mode >> 8);
    CmLinkedList copy;
    {
      RememberingArchive in(io, false);
      EXPECT_FALSE(copy.readBinary(in));
      EXPECT_TRUE(in.read.empty());
    }
    // The refused read leaves the list as a new one: empty and without ownership.
    EXPECT_EQ(copy.getCount(), 0);
    EXPECT_EQ(copy.getOwnership(), CmContainer::kNone);
    EXPECT_EQ(TestValue::live, liveBefore);
  }
}

TEST(ContainerStreaming, AnAssociationWhoseValueIsMissingGivesItsKeyBack) {
  MemoryIO io;
  {
    // adopt takes over the reference that new gave, so the pair destroys both values at the end of
    // this block.
    CmAssociation pair(CmRef<CmObject>::adopt(new TestValue(1)),
                       CmRef<CmObject>::adopt(new TestValue(2)));
    RecordArchive out(io, true);
    ASSERT_TRUE(pair.writeBinary(out));
  }
  // The value's int32 is the last 4 bytes, so cutting 6 also reaches into the class name in front
  // of it. The key's record stays whole.
  io.bytes.resize(io.bytes.size() - 6);  // cut into the value's record
  io.seek(0, FBinaryIO::seekFromStart);
  int liveBefore = TestValue::live;
  RecordArchive in(io, false);
  CmAssociation back;
  EXPECT_FALSE(back.readBinary(in));
  // The key was read before the value failed. It must be released as well as dropped, which the
  // live count below confirms.
  EXPECT_EQ(back.getKey(), nullptr);
  EXPECT_EQ(TestValue::live, liveBefore);
}

TEST(ContainerStreaming, ModeAndCountAreWrittenInFront) {
  CmLinkedList list;
  list.setOwnership(CmContainer::kShared);
  TestValue v(0x11);
  list.add(&v);
  MemoryIO io;
  RecordArchive out(io, true);
  ASSERT_TRUE(list.writeBinary(out));
  // Two bytes of mode and four of count.
  ASSERT_GE(io.bytes.size(), 6u);
  EXPECT_EQ(io.bytes[0], 2);  // int16 mode
  EXPECT_EQ(io.bytes[2], 1);  // int32 count
  // v was declared after list and is destroyed first, so the list has to let go of it here, or its
  // destructor would touch a dead object.
  list.removeAll();
}

TEST(ContainerStreaming, ArrayKeepsItsGrowthStepAndOrderedArrayWritesNone) {
  CmArray array(0, 17);
  CmOrderedArray ordered(0, 17);
  MemoryIO arrayIO, orderedIO;
  RecordArchive a(arrayIO, true), o(orderedIO, true);
  array.writeBinary(a);
  ordered.writeBinary(o);
  // Four bytes of step, two of mode and four of count; the ordered array lacks the step and has 6.
  EXPECT_EQ(arrayIO.bytes.size(), 10u);  // step, mode, count
  EXPECT_EQ(orderedIO.bytes.size(), 6u);
  arrayIO.seek(0, FBinaryIO::seekFromStart);
  RecordArchive in(arrayIO, false);
  CmArray back;
  EXPECT_TRUE(back.readBinary(in));
  EXPECT_EQ(back.getGrowthStep(), 17);
}

TEST(ContainerStreaming, ArrayGrowsAsElementsArriveWhateverStepTheDataGives) {
  // Steps from data: a huge one, the largest int32, none (0) and a negative one.
  const int32_t steps[] = {1 << 28, INT32_MAX, 0, -5};
  for (int32_t step : steps) {
    SCOPED_TRACE(step);
    CmArray array(0, 4);
    array.setOwnership(CmContainer::kOwning);
    for (int v : {1, 2, 3}) array.add(new TestValue(v));
    MemoryIO io;
    RecordArchive out(io, true);
    ASSERT_TRUE(array.writeBinary(out));
    // Replaces the step of 4 that was written, leaving mode, count and the three records as they
    // were.
    std::memcpy(io.bytes.data(), &step, 4);  // the growth step leads
    io.seek(0, FBinaryIO::seekFromStart);
    RecordArchive in(io, false);
    CmArray back;
    EXPECT_TRUE(back.readBinary(in));
    EXPECT_EQ(valuesOf(back), (std::vector<int>{1, 2, 3}));
    // Whatever step the data gives, capacity and step stay within the class's limit for reading.
    EXPECT_LE(back.getCapacity(), CmArray::kMaxReadGrowthStep);
    EXPECT_LE(back.getGrowthStep(), CmArray::kMaxReadGrowthStep);
  }
}

TEST(ContainerStreaming, CountBeyondWhatTheStreamHoldsIsRefusedUnread) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    CmContainer* source = makeContainer(kind.name);
    ASSERT_NE(source, nullptr);
    source->setOwnership(CmContainer::kOwning);
    for (int v : {1, 2}) source->add(new TestValue(v));
    MemoryIO io;
    RecordArchive out(io, true);
    ASSERT_TRUE(source->writeBinary(out));
    source->release();
    // The count word follows the mode (and an array's step): claim every int32 record.
    int32_t count = 0;
    // The mode takes 2 bytes, and CmArray alone puts its 4-byte step before it, which moves the
    // count from 2 to 6.
    const size_t at = std::string(kind.name) == "CmArray" ? 6 : 2;
    std::memcpy(&count, io.bytes.data() + at, 4);
    ASSERT_EQ(count, 2);
    count = INT32_MAX;
    std::memcpy(io.bytes.data() + at, &count, 4);
    io.seek(0, FBinaryIO::seekFromStart);
    const int liveBefore = TestValue::live;
    RecordArchive in(io, false);
    CmContainer* back = makeContainer(kind.name);
    EXPECT_FALSE(back->readBinary(in));
    // The remaining bytes cannot hold that many records, so the read fails before the first
    // element is created, although two valid records follow.
    EXPECT_EQ(back->getCount(), 0);
    EXPECT_EQ(TestValue::live, liveBefore);
    back->release();
  }
}

TEST(ContainerStreaming, ShortStreamFailsAndKeepsWhatWasRead) {
  CmQueue queue;
  queue.setOwnership(CmContainer::kOwning);
  for (int v : {1, 2, 3}) queue.add(new TestValue(v));
  MemoryIO io;
  RecordArchive out(io, true);
  ASSERT_TRUE(queue.writeBinary(out));
  // Claim five records while only three follow.
  io.bytes[2] = 5;
  io.seek(0, FBinaryIO::seekFromStart);
  RecordArchive in(io, false);
  CmQueue back;
  // Unlike a count the stream could never hold, 5 is only found wrong when the fourth record is
  // missing. By then three elements are stored, and they stay, owned by the queue.
  EXPECT_FALSE(back.readBinary(in));
  EXPECT_EQ(valuesOf(back), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(back.getOwnership(), CmContainer::kOwning);
}

TEST(ContainerStreaming, AttributeFormStoresModeOnlyWhenSet) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    CmLinkedList list;
    list.setOwnership(mode);
    TestValue* a = new TestValue(4);
    list.add(a);
    FAttributes attributes;
    ASSERT_TRUE(list.storeState(attributes));
    // Mode 0 is expressed by leaving the attribute out.
    EXPECT_EQ(attributes.strings.count("ownership"), mode ? 1u : 0u);

    CmLinkedList back;
    ASSERT_TRUE(back.restoreState(attributes));
    // Stored without ownership, the list holds the reference nextObject handed out as shared.
    EXPECT_EQ(back.getOwnership(), mode == 0 ? CmContainer::kShared : mode);
    ASSERT_EQ(back.getCount(), 1);
    EXPECT_EQ(back.at(0), a);
    // Ours (mode 0) or the first list's (mode 1), the attribute list's, the restored list's.
    EXPECT_EQ(a->getRefCount(), 3);
    back.removeAll();
    EXPECT_EQ(a->getRefCount(), 2) << "the restored list released what it held";
    // In mode 0 the first list never took our reference, so we drop it here; in mode 1 the list
    // releases it when it is destroyed.
    if (mode == 0) a->release();
  }
}


int gLiveElements = 0;

// Counts its live instances; Base is CmObject or one of the intrusive links.
template <class Base>
class LiveElement : public Base {
 public:
  LiveElement() { ++gLiveElements; }
  ~LiveElement() override { --gLiveElements; }
  // The clone is a fresh element and copies no links, so it belongs to no list.
  CmObject* clone() const override { return new LiveElement; }
};

// Hides the concrete container and element types behind functions, so that one loop can test
// classes whose replaceAt takes different element types.
struct ReplaceKind {
  const char* name;
  std::function<CmContainer*()> make;
  std::function<CmObject*()> newElement;
  std::function<bool(CmContainer&, int, CmObject*)> replaceAt;
};

template <class Container, class Element>
ReplaceKind replaceKind(const char* name) {
  // The unchecked casts hold because make and newElement of one entry come from the same Container
  // and Element pair. An entry's functions must not be mixed with another's.
  return {name, [] { return new Container; }, [] { return new LiveElement<Element>; },
          [](CmContainer& c, int index, CmObject* e) {
            return static_cast<Container&>(c).replaceAt(index, static_cast<Element*>(e));
          }};
}

// The elements forwards, and backwards when the walk goes both ways; both must agree.
std::vector<CmObject*> walk(const CmContainer& container) {
  std::vector<CmObject*> forward, backward;
  std::unique_ptr<CmIterator> it(container.newIterator());
  while (!it->isDone()) forward.push_back(it->next());
  // An iterator that cannot go backwards is done right after last(), which leaves backward empty.
  // Otherwise each element is put in front, so the backward walk ends up in forward order and also
  // tests the back links.
  it->last();
  while (!it->isDone()) backward.insert(backward.begin(), it->previous());
  EXPECT_TRUE(backward.empty() || backward == forward);
  return forward;
}

TEST(ContainerReplace, ReplacingByItselfChangesNothingAndOthersSwapReferences) {
  const ReplaceKind kinds[] = {replaceKind<CmArray, CmObject>("CmArray"),
                               replaceKind<CmLinkedList, CmObject>("CmLinkedList"),
                               replaceKind<CmDLinkedList, CmObject>("CmDLinkedList"),
                               replaceKind<CmILinkedList, CmILink>("CmILinkedList"),
                               replaceKind<CmIDLinkedList, CmIDLink>("CmIDLinkedList")};
  for (const ReplaceKind& kind : kinds) {
    for (int mode : {CmContainer::kNone, CmContainer::kOwning, CmContainer::kShared}) {
      SCOPED_TRACE(std::string(kind.name) + " mode " + std::to_string(mode));
      int liveBefore = gLiveElements;
      CmContainer* c = kind.make();
      c->setOwnership(mode);
      CmObject* e[3];
      for (CmObject*& element : e) {
        element = kind.newElement();
        ASSERT_TRUE(c->add(element));
      }
      // Owning: the container holds the only reference; shared: ours and the container's.
      const int held = mode == CmContainer::kShared ? 2 : 1;

      // When owning, the container holds the only reference to e[1]. Releasing the old element
      // before securing the new one would destroy the very object being put back.
      EXPECT_TRUE(kind.replaceAt(*c, 1, e[1]));
      EXPECT_EQ(e[1]->getRefCount(), held);
      EXPECT_EQ(walk(*c), (std::vector<CmObject*>{e[0], e[1], e[2]}));
      EXPECT_EQ(gLiveElements, liveBefore + 3);

      CmObject* fresh = kind.newElement();
      EXPECT_TRUE(kind.replaceAt(*c, 1, fresh));
      EXPECT_EQ(fresh->getRefCount(), held);
      // The walk confirms that the neighbours are joined to the new element in both directions
      // where the class allows it.
      EXPECT_EQ(walk(*c), (std::vector<CmObject*>{e[0], fresh, e[2]}));
      if (mode == CmContainer::kOwning) {
        EXPECT_EQ(gLiveElements, liveBefore + 3) << "the replaced element is released";
      } else {
        // Without ownership, or once the shared reference is returned, only our own reference to
        // e[1] is left.
        EXPECT_EQ(e[1]->getRefCount(), 1);
        e[1]->release();
      }

      c->release();
      if (mode != CmContainer::kOwning) {
        // With the container gone, ours is the last reference to each remaining element, so
        // release() reports 0. When owning, the container has already destroyed all three.
        for (CmObject* element : {e[0], fresh, e[2]}) EXPECT_EQ(element->release(), 0);
      }
      EXPECT_EQ(gLiveElements, liveBefore);
    }
  }
}

}  // namespace container_test
