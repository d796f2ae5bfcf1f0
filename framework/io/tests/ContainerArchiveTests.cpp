// Containers through the binary archives: what a list read from an archive holds once the
// archive has ended, in every ownership mode and archive form; old archives that meet one
// association or link twice; containers restored from states stored without ownership; and
// damaged records that would have the archive read a record twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveSeeds.h"
#include "ContainerWalk.h"
#include "framework/base/Dictionary.h"
#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Registration.h"

namespace container_archive_test {

// An int32 that counts its live instances.
class CountedValue : public CmObject {
  CM_CLASS(CountedValue, CmObject)
 public:
  static int live;
  explicit CountedValue(int32_t v = 0) : value(v) { ++live; }
  ~CountedValue() override { --live; }
  CmObject* clone() const override { return new CountedValue(value); }
  bool writeBinary(FObjectArchive& a) override { return a.getStream()->writeInt32(value); }
  bool readBinary(FObjectArchive& a) override { return a.getStream()->readInt32(value); }
  int32_t value;
};
int CountedValue::live = 0;
CM_REGISTER_CLASS(CountedValue, CmObject, 0);

// Intrusive links that count their live instances.
template <class Link>
class Counted : public Link {
 public:
  Counted() { ++CountedValue::live; }
  ~Counted() override { --CountedValue::live; }
};
class CountedLink : public Counted<CmILink> {
  CM_CLASS(CountedLink, CmILink)
 public:
  CmObject* clone() const override { return new CountedLink; }
};
class CountedDLink : public Counted<CmIDLink> {
  CM_CLASS(CountedDLink, CmIDLink)
 public:
  CmObject* clone() const override { return new CountedDLink; }
};
CM_REGISTER_CLASS(CountedLink, CmILink, 0);
CM_REGISTER_CLASS(CountedDLink, CmIDLink, 0);

void registerClasses() {
  registerFrameworkIo();
  static const bool done = CmClassRegistry::registerClasses(
      {&CountedValue::kMetaClass, &CountedLink::kMetaClass, &CountedDLink::kMetaClass});
  (void)done;
}

struct Form {
  const char* name;
  bool table;
  uint16_t swap;
};
const Form kForms[] = {{"binary", false, 0},
                       {"binary byte-swapped", false, 1},
                       {"object table", true, 0},
                       {"object table byte-swapped", true, 1}};

std::unique_ptr<FObjectArchive> archiveOn(const Form& form, FMemoryStream& stream, bool writing) {
  stream.setByteSwap(form.swap);
  if (form.table) return std::make_unique<FObjectTableArchive>(&stream, writing);
  return std::make_unique<FBinaryArchive>(&stream, writing);
}

// Reads one list from the stream in the given form; the archive ends before this returns.
// heldElsewhere: a list holding the same values comes first and is let go at once.
CmLinkedList* readList(const Form& form, FMemoryStream& stream, bool heldElsewhere) {
  stream.rewind();
  auto in = archiveOn(form, stream, false);
  if (heldElsewhere) {
    CmObject* other = in->readObject("CmLinkedList");
    EXPECT_NE(other, nullptr);
    if (other) other->release();
  }
  return static_cast<CmLinkedList*>(in->readObject("CmLinkedList"));
}

// The value in every slot, in order: each element is used.
std::vector<int32_t> valuesOf(const CmContainer& list) {
  std::vector<int32_t> values;
  list.forEach([&values](CmObject* e) {
    values.push_back(static_cast<CountedValue*>(e)->value);
    return true;
  });
  return values;
}

// Each element holds one reference for each slot it fills, and nothing else holds it.
void expectOneReferencePerSlot(const CmContainer& list) {
  std::vector<CmObject*> slots;
  list.forEach([&slots](CmObject* e) {
    slots.push_back(e);
    return true;
  });
  for (CmObject* e : slots)
    EXPECT_EQ(e->getRefCount(), int(std::count(slots.begin(), slots.end(), e)));
}

TEST(ListsReadFromArchives, HoldEveryElementOnceTheArchiveHasEndedAndWriteBackWhole) {
  registerClasses();
  struct Elements {
    const char* name;
    std::vector<int> slots;  // which of three values fills each slot
    bool heldElsewhere;      // another list of the archive holds the same values
  };
  const Elements kElements[] = {{"fresh", {0, 1, 2}, false},
                                {"shared", {0, 1, 2}, true},
                                {"repeated", {0, 1, 0, 2, 0}, false}};
  for (const Form& form : kForms) {
    for (int16_t mode : {CmContainer::kNone, CmContainer::kOwning, CmContainer::kShared}) {
      for (const Elements& elements : kElements) {
        SCOPED_TRACE(std::string(form.name) + ", mode " + std::to_string(mode) + ", " +
                     elements.name);
        const int liveBefore = CountedValue::live;
        std::vector<int32_t> expected;
        FMemoryStream stream;
        {
          CmLinkedList list, other;
          // Both hold their own references while written; the mode written is the case's.
          list.setOwnership(CmContainer::kShared);
          other.setOwnership(CmContainer::kShared);
          CountedValue* values[3] = {new CountedValue(10), new CountedValue(20),
                                     new CountedValue(30)};
          for (int slot : elements.slots) {
            list.add(values[slot]);
            expected.push_back(values[slot]->value);
          }
          for (CountedValue* v : values) {
            other.add(v);
            v->release();
          }
          auto out = archiveOn(form, stream, true);
          if (elements.heldElsewhere) {
            EXPECT_TRUE(out->writeObject(&other));
          }
          list.setOwnership(mode);
          EXPECT_TRUE(out->writeObject(&list));
          list.setOwnership(CmContainer::kShared);
        }
        ASSERT_EQ(CountedValue::live, liveBefore);

        CmLinkedList* read = readList(form, stream, elements.heldElsewhere);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(valuesOf(*read), expected);
        // Stored without ownership, the list holds what it read as a shared one.
        EXPECT_EQ(read->getOwnership(),
                  mode == CmContainer::kNone ? int16_t(CmContainer::kShared) : mode);
        expectOneReferencePerSlot(*read);
        EXPECT_EQ(CountedValue::live, liveBefore + 3);

        FMemoryStream back;
        EXPECT_TRUE(archiveOn(form, back, true)->writeObject(read));
        const int16_t readMode = read->getOwnership();
        read->release();
        EXPECT_EQ(CountedValue::live, liveBefore) << "the list let go of what it held";

        CmLinkedList* again = readList(form, back, false);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(valuesOf(*again), expected);
        EXPECT_EQ(again->getOwnership(), readMode);
        expectOneReferencePerSlot(*again);
        again->release();
        EXPECT_EQ(CountedValue::live, liveBefore);
      }
    }
  }
}

// The value a dictionary of any kind answers for a key; null for what is no dictionary.
CmObject* valueIn(CmObject* object, const CmObject* key) {
  if (auto* d = dynamic_cast<CmDictionary*>(object)) return d->get(key);
  if (auto* d = dynamic_cast<CmBTreeDictionary*>(object)) return d->get(key);
  if (auto* d = dynamic_cast<CmHashDictionary*>(object)) return d->get(key);
  return nullptr;
}

// Walks every object and uses each dictionary: each association's key finds its value.
void useAll(const std::vector<CmObject*>& objects) {
  for (CmObject* object : objects) {
    EXPECT_EQ(container_walk::useEveryElement(object).unheld, 0);
    auto* container = dynamic_cast<CmContainer*>(object);
    if (!container) continue;
    container->forEach([object](CmObject* element) {
      if (auto* pair = dynamic_cast<CmAssociation*>(element)) {
        auto* value = static_cast<CountedValue*>(pair->getValue());
        EXPECT_EQ(static_cast<CountedValue*>(pair->getKey())->value, 1);
        EXPECT_EQ(value->value, 10);
        if (!object->isKindOf("CmLinkedList")) {
          EXPECT_EQ(valueIn(object, pair->getKey()), value);
        }
      }
      return true;
    });
  }
}

TEST(OldArchives, WhatTheyMeetTwiceIsHeldOnceOrTheRecordIsRefused) {
  registerClasses();
  const archive_seeds::Leaves counted = {
      [](int32_t n) -> CmObject* { return new CountedValue(n); },
      []() -> CmILink* { return new CountedLink; },
      []() -> CmIDLink* { return new CountedDLink; }};
  for (const Form& form : kForms) {
    for (const archive_seeds::MetTwice& c : archive_seeds::metTwice()) {
      for (int16_t mode : {CmContainer::kNone, CmContainer::kOwning, CmContainer::kShared}) {
        SCOPED_TRACE(std::string(form.name) + ", " + c.name + ", mode " + std::to_string(mode));
        const int liveBefore = CountedValue::live;
        FMemoryStream stream;
        c.write(*archiveOn(form, stream, true), mode, counted);
        ASSERT_EQ(CountedValue::live, liveBefore);

        std::vector<CmObject*> read;
        std::string readable;
        {
          stream.rewind();
          auto in = archiveOn(form, stream, false);
          for (size_t i = 0; i < std::strlen(c.readable); ++i) {
            in->setStatus(0);
            CmObject* object = in->readObject(nullptr);
            readable += object ? '1' : '0';
            if (object) read.push_back(object);
          }
        }
        // A list whose link points at itself would never end a walk: stop here then.
        ASSERT_EQ(readable, c.readable);
        useAll(read);
        // Each let go while the others are used: none may free what another holds.
        while (!read.empty()) {
          read.front()->release();
          read.erase(read.begin());
          useAll(read);
        }
        EXPECT_EQ(CountedValue::live, liveBefore) << "everything read was released once";
      }
    }
  }
}

TEST(OldStates, AContainerStoredWithoutOwnershipHoldsWhatItRestored) {
  registerClasses();
  for (bool xml : {true, false}) {
    for (const char* className : {"CmArray", "CmLinkedList", "CmDLinkedList", "CmHashTable"}) {
      SCOPED_TRACE(std::string(className) + (xml ? " in an XML object document"
                                                 : " in an attribute set's binary form"));
      const archive_seeds::Bytes bytes = archive_seeds::unownedContainerState(className, xml);
      FMemoryStream stream;
      stream.write(bytes.data(), int64_t(bytes.size()));
      stream.rewind();
      CmObject* object = nullptr;
      if (xml) {
        FAttributeArchive reader(&stream, false);
        ASSERT_TRUE(reader.readObjectDocument("Project"));
        object = reader.getRootObject("a", "CmContainer");
      } else {
        FAttributes set;
        {
          FBinaryArchive in(&stream, false);
          ASSERT_TRUE(set.readBinary(in));
        }
        object = set.getObject("a", "CmContainer");
      }
      ASSERT_NE(object, nullptr);
      auto* container = static_cast<CmContainer*>(object);
      EXPECT_EQ(container->getOwnership(), CmContainer::kShared);
      ASSERT_EQ(container->getCount(), 1);
      CmObject* element = container->at(0);
      EXPECT_TRUE(element->isKindOf("CmString"));
      element->addRef();
      object->release();
      EXPECT_EQ(element->release(), 0) << "the container released what it restored";
    }
  }
}

TEST(DamagedRecords, ARecordThatReadsPastItsLengthFailsAndWhatItReadIsNotReadAgain) {
  registerClasses();
  for (int16_t mode : {CmContainer::kNone, CmContainer::kOwning, CmContainer::kShared}) {
    SCOPED_TRACE(mode);
    const archive_seeds::Bytes bytes = archive_seeds::cutStackArchive(mode);
    FMemoryStream stream;
    stream.write(bytes.data(), int64_t(bytes.size()));
    stream.rewind();
    FBinaryArchive in(&stream, false);
    EXPECT_EQ(in.readObject(nullptr), nullptr);
    EXPECT_EQ(in.getStatus(), FObjectArchive::kReadFailed);
    // The stream stands at the end the stack's count gave: the record it held, already read.
    in.setStatus(0);
    EXPECT_EQ(in.readObject(nullptr), nullptr);
    EXPECT_EQ(in.getStatus(), FObjectArchive::kNoObject);
    EXPECT_EQ(stream.tell(), stream.getSize());
  }
}

TEST(DamagedRecords, WhatIsReadBesideADamagedRecordHoldsNothingFreed) {
  registerClasses();
  struct Case {
    const char* name;
    archive_seeds::Bytes bytes;
    bool inPlace;  // the bare list form, read as a column list reads its columns
  };
  const Case kCases[] = {{"stack", archive_seeds::cutStackArchive(), false},
                         {"stack in a list", archive_seeds::cutStackInList(), false},
                         {"stack in a list read in place", archive_seeds::cutStackInList(true),
                          true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FMemoryStream stream;
    stream.write(c.bytes.data(), int64_t(c.bytes.size()));
    stream.rewind();
    std::vector<CmObject*> read;
    {
      FBinaryArchive in(&stream, false);
      if (c.inPlace) {
        auto* list = new CmLinkedList;
        EXPECT_FALSE(list->readBinary(in));
        read.push_back(list);
      }
      // As a reader that goes on past failures: record after record to the end.
      for (int i = 0; i < 16 && stream.tell() < stream.getSize(); ++i) {
        in.setStatus(0);
        if (CmObject* object = in.readObject(nullptr)) read.push_back(object);
      }
      // Looked at while the archive lives.
      for (CmObject* object : read) EXPECT_EQ(container_walk::useEveryElement(object).unheld, 0);
    }
    // And once it has ended.
    for (CmObject* object : read) {
      EXPECT_EQ(container_walk::useEveryElement(object).unheld, 0);
      object->release();
    }
  }
}

}  // namespace container_archive_test
