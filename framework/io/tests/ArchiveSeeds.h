// Valid inputs of the archive readers, written by the writers: an XML settings document, an
// XML object document, and binary and object-table archives in both byte orders. The
// robustness run mutates them; the fuzzers' seed corpora are written from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/Buffer.h"
#include "framework/base/Dictionary.h"
#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"

namespace archive_seeds {

using Bytes = std::vector<uint8_t>;

inline Bytes contentOf(FMemoryStream& stream) {
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

inline FAttributes* sampleSet() {
  auto* set = new FAttributes;
  set->setInt("Width", 640);
  set->setFloat("Gain", 0.5);
  set->setString("Title", "A & B \xE9");
  auto* member = new FAttributes;
  member->setInt("X", 10);
  set->setObject("Window", member, true);
  set->appendInt("Sizes", 1);
  set->appendFloat("Floats", 2.5);
  set->appendString("Names", "n");
  auto* item = new FAttributes;
  item->setString("k", "v");
  set->appendAttributes("Sets", item);
  const uint8_t data[] = {1, 0xAB, 0x33};
  set->setBinary("Data", data, 3, true);
  auto* text = new CmString("shared");
  text->addRef();
  set->setObject("one", text, true);
  set->appendObject("list", text, true);
  return set;
}

// The XML documents come first (kXmlSeeds), then per byte order (0, then 1) a binary archive
// and an object-table archive.
constexpr size_t kXmlSeeds = 2;

inline std::vector<Bytes> makeSeeds() {
  std::vector<Bytes> seeds;
  FAttributes* set = sampleSet();
  FMemoryStream xml;
  FAttributeArchive(&xml, true).writeDocument("Settings", *set);
  seeds.push_back(contentOf(xml));
  FMemoryStream objects;
  {
    FAttributeArchive writer(&objects, true);
    writer.addRootObject("a", set);
    writer.addRootState("s", set);
    writer.writeObjectDocument("Project");
  }
  seeds.push_back(contentOf(objects));
  for (uint16_t swap : {0, 1}) {
    FMemoryStream binary;
    binary.setByteSwap(swap);
    {
      FBinaryArchive out(&binary, true);
      CmString s("x");
      CmBuffer b("bytes", 5);
      out.writeObject(&s);
      out.writeObject(set);
      out.writeObject(&b);
      out.writeObject(&s);
    }
    seeds.push_back(contentOf(binary));
    FMemoryStream table;
    table.setByteSwap(swap);
    {
      FObjectTableArchive out(&table, true);
      CmString s("x");
      out.writeObject(&s);
      out.writeObject(set);
      out.writeObject(&s);
    }
    seeds.push_back(contentOf(table));
  }
  set->release();
  return seeds;
}

// A binary archive of one list without ownership (mode 0) holding count strings; reading it
// once leaked every element.
inline Bytes unownedListArchive(int count) {
  FMemoryStream stream;
  std::vector<CmString*> strings;
  {
    FBinaryArchive out(&stream, true);
    CmLinkedList list;
    for (int i = 0; i < count; ++i) {
      strings.push_back(new CmString("x"));
      list.add(strings.back());
    }
    out.writeObject(&list);
  }
  for (CmString* string : strings) string->release();
  return contentOf(stream);
}

// A stack that notes where its body starts as the archive writes it (readers see a CmStack).
class NotedStack : public CmStack {
 public:
  bool writeBinary(FObjectArchive& archive) override {
    bodyAt = archive.getStream()->tell();
    return CmStack::writeBinary(archive);
  }
  int64_t bodyAt = -1;
};

// Sets the little-endian int32 at the given place.
inline void patchInt32(Bytes& bytes, int64_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[size_t(at + i)] = uint8_t(uint32_t(value) >> (8 * i));
}

// Damaged binary archives (little-endian) whose records read past their stored length: a stack
// without ownership whose byte count ends after its mode and count, so the records it holds lie
// beyond its end, where the reader would be sent back to read them again.
//   cutStackArchive: that stack holding one empty stack.
//   cutStackInList: a list without ownership holding that stack (with a string inside) and one
//   more string, the way a column list holds its columns.
// listOnly leaves out the list's record head: the bare list form a reader reads in place.
inline Bytes cutStackArchive(int16_t mode = CmContainer::kNone) {
  FMemoryStream stream;
  NotedStack outer;
  CmStack inner;
  outer.add(&inner);
  outer.setOwnership(mode);  // the mode written; the stack holds a bare pointer
  {
    FBinaryArchive out(&stream, true);
    out.writeObject(&outer);
  }
  outer.setOwnership(CmContainer::kNone);
  Bytes bytes = contentOf(stream);
  patchInt32(bytes, outer.bodyAt - 4, 6);
  return bytes;
}

inline Bytes cutStackInList(bool listOnly = false) {
  FMemoryStream stream;
  CmString inside("inside"), after("after");
  NotedStack stack;
  stack.add(&inside);
  CmLinkedList list;
  list.add(&stack);
  list.add(&after);
  {
    FBinaryArchive out(&stream, true);
    if (listOnly) list.writeBinary(out);
    else out.writeObject(&list);
  }
  Bytes bytes = contentOf(stream);
  patchInt32(bytes, stack.bodyAt - 4, 6);
  return bytes;
}

// Old archives that meet one object twice, written by the containers' own writers: where a
// class now refuses what is stored, a list stands in under its name (every list and dictionary
// has the container form).
class WrittenAs : public CmLinkedList {
 public:
  explicit WrittenAs(const CmMetaClass& shown) : shown_(&shown) {
    setOwnership(CmContainer::kShared);
  }
  const CmMetaClass* getMetaClass() const override { return shown_; }

 private:
  const CmMetaClass* shown_;
};

// The objects the cases are made of; each maker hands out a new reference.
struct Leaves {
  CmObject* (*value)(int32_t n);
  CmILink* (*link)();
  CmIDLink* (*dlink)();
};

struct MetTwice {
  const char* name;
  // Writes the case's records, each container stored with the given mode.
  void (*write)(FObjectArchive& out, int16_t mode, const Leaves& leaves);
  const char* readable;  // per record: '1' read, '0' refused
};

// Writes the containers with the mode of the case; they hold shared references meanwhile.
inline void writeWithMode(FObjectArchive& out, int16_t mode,
                          std::initializer_list<CmContainer*> containers) {
  for (CmContainer* c : containers) {
    c->setOwnership(mode);
    out.writeObject(c);
    c->setOwnership(CmContainer::kShared);
  }
}

inline CmAssociation* newPair(const Leaves& leaves, CmObject* key, int32_t value) {
  return new CmAssociation(CmRef<CmObject>::retain(key),
                           CmRef<CmObject>::adopt(leaves.value(value)));
}

template <class Dictionary>
void writeSharedAssociation(FObjectArchive& out, int16_t mode, const Leaves& leaves) {
  Dictionary first, second;
  first.setOwnership(CmContainer::kShared);
  second.setOwnership(CmContainer::kShared);
  CmRef<CmObject> key = CmRef<CmObject>::adopt(leaves.value(1));
  CmAssociation* pair = newPair(leaves, key.get(), 10);
  first.add(pair);
  second.add(pair);
  pair->release();
  writeWithMode(out, mode, {&first, &second});
}

inline CmILink* newLink(const Leaves& leaves, CmILinkedList*) { return leaves.link(); }
inline CmIDLink* newLink(const Leaves& leaves, CmIDLinkedList*) { return leaves.dlink(); }

// A link and a back-reference to it in one list, or the link in two lists.
template <class List, bool kTwoLists>
void writeLinkTwice(FObjectArchive& out, int16_t mode, const Leaves& leaves) {
  auto* link = newLink(leaves, static_cast<List*>(nullptr));
  WrittenAs second(List::kMetaClass);
  second.add(link);
  if (kTwoLists) {
    List first;
    first.setOwnership(CmContainer::kShared);
    first.add(link);
    writeWithMode(out, mode, {&first, &second});
    first.removeAll();
  } else {
    second.add(link);
    writeWithMode(out, mode, {&second});
  }
  link->release();
}

inline const std::vector<MetTwice>& metTwice() {
  static const std::vector<MetTwice> cases = {
      {"two CmDictionary sharing an association", &writeSharedAssociation<CmDictionary>, "11"},
      {"two CmBTreeDictionary sharing an association", &writeSharedAssociation<CmBTreeDictionary>,
       "11"},
      {"two CmHashDictionary sharing an association", &writeSharedAssociation<CmHashDictionary>,
       "11"},
      {"an association in a list",
       [](FObjectArchive& out, int16_t mode, const Leaves& leaves) {
         CmLinkedList list;
         list.setOwnership(CmContainer::kShared);
         CmRef<CmObject> key = CmRef<CmObject>::adopt(leaves.value(1));
         CmAssociation* pair = newPair(leaves, key.get(), 10);
         list.add(pair);
         pair->release();
         writeWithMode(out, mode, {&list});
       },
       "1"},
      {"a dictionary holding a key twice",
       [](FObjectArchive& out, int16_t mode, const Leaves& leaves) {
         WrittenAs dictionary(CmDictionary::kMetaClass);
         CmRef<CmObject> key = CmRef<CmObject>::adopt(leaves.value(1));
         for (int32_t value : {10, 20}) {
           CmAssociation* pair = newPair(leaves, key.get(), value);
           dictionary.add(pair);
           pair->release();
         }
         writeWithMode(out, mode, {&dictionary});
       },
       "0"},
      {"a link twice in one CmILinkedList", &writeLinkTwice<CmILinkedList, false>, "0"},
      {"a link in two CmILinkedList", &writeLinkTwice<CmILinkedList, true>, "10"},
      {"a link twice in one CmIDLinkedList", &writeLinkTwice<CmIDLinkedList, false>, "0"},
      {"a link in two CmIDLinkedList", &writeLinkTwice<CmIDLinkedList, true>, "10"},
  };
  return cases;
}

// The framework's own classes, for the seeds: empty stacks as keys and values.
inline const Leaves& frameworkLeaves() {
  static const Leaves leaves = {[](int32_t) -> CmObject* { return new CmStack; },
                                [] { return new CmILink; }, [] { return new CmIDLink; }};
  return leaves;
}

// A case as a binary archive (little-endian).
inline Bytes metTwiceArchive(const MetTwice& c, int16_t mode) {
  FMemoryStream stream;
  {
    FBinaryArchive out(&stream, true);
    c.write(out, mode, frameworkLeaves());
  }
  return contentOf(stream);
}

// A container of the named class stored without ownership, holding one string, as the root
// object "a" of an XML object document (xml) or as an entry "a" of an attribute set's binary
// form in its older stored-state form (object kind 108: class name, then the state), which restores
// the object as the set is read.
inline Bytes unownedContainerState(const char* className, bool xml) {
  auto* container = static_cast<CmContainer*>(CmClassRegistry::createObject(className));
  if (!container) return {};
  auto* text = new CmString("element");
  container->setOwnership(CmContainer::kOwning);
  if (!container->add(text)) text->release();  // a class that holds no strings is stored empty
  container->setOwnership(CmContainer::kNone);
  FMemoryStream stream;
  if (xml) {
    FAttributeArchive writer(&stream, true);
    writer.addRootObject("a", container);
    writer.writeObjectDocument("Project");
  } else {
    auto* state = new FAttributes;
    container->storeState(*state);
    FBinaryArchive out(&stream, true);
    stream.writeInt32(1);
    writeStreamString(stream, "a");
    stream.writeUInt16(FAttributeValue::kObject);
    stream.writeUInt16(108);
    writeStreamString(stream, className);
    state->writeBinary(out);
    state->release();
  }
  container->setOwnership(CmContainer::kOwning);
  container->release();
  return contentOf(stream);
}

// The inputs above that name container classes, as seeds: binary archives (read as a binary
// archive, then as an attribute set's binary form) and XML object documents.
struct NamedSeed {
  std::string name;
  Bytes bytes;
  bool xml;
};

inline std::vector<NamedSeed> containerSeeds() {
  std::vector<NamedSeed> seeds;
  const std::vector<MetTwice>& cases = metTwice();
  for (size_t i = 0; i < cases.size(); ++i)
    for (int16_t mode : {CmContainer::kNone, CmContainer::kOwning, CmContainer::kShared})
      seeds.push_back({"met-twice" + std::to_string(i) + "-mode" + std::to_string(mode) + ".bin",
                       metTwiceArchive(cases[i], mode), false});
  for (const char* className : {"CmArray", "CmLinkedList", "CmDLinkedList", "CmStack", "CmQueue",
                                "CmHashTable", "CmBTree", "CmDictionary", "CmILinkedList"}) {
    seeds.push_back({std::string("unowned-") + className + ".xml",
                     unownedContainerState(className, true), true});
    seeds.push_back({std::string("unowned-") + className + "-state.bin",
                     unownedContainerState(className, false), false});
  }
  return seeds;
}

// Message bodies as the messenger's frames carry them (byte-swapped binary archives): a plain
// message, one with a set and an object, and one holding another message.
inline std::vector<Bytes> makeMessageSeeds() {
  std::vector<Bytes> seeds;
  auto body = [&](FMessage& message) {
    FMemoryStream stream;
    stream.setByteSwap(1);
    {
      FBinaryArchive archive(&stream, true);
      message.writeBinary(archive);
    }
    seeds.push_back(contentOf(stream));
  };
  FMessage plain("hello");
  plain.setInt64("n", 7);
  plain.setText("t", "text");
  body(plain);
  FMessage rich("state");
  rich.setObject("set", sampleSet(), true);
  rich.setObject("s", new CmString("string"), true);
  body(rich);
  FMessage outer("forward");
  outer.setObject("inner", new FMessage(plain), true);
  body(outer);
  return seeds;
}

// Message bodies the message fuzzer found faults with, kept as seeds and read by the tests.
// 445 bytes: a record whose object list referred back to the record while it was being read;
// the record then held itself and leaked.
inline const uint8_t kMessageFinding0[] = {
    0x00, 0x00, 0x00, 0x06, 0x73, 0x74, 0x61, 0x74, 0x65, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x04, 0x73, 0x65, 0x74, 0x00, 0x00, 0x22, 0xff, 0xff, 0xff, 0xfe, 0x00, 0x00, 0x00, 0x09, 0x43, 0x6d,
    0x4f, 0x62, 0x6a, 0x65, 0x63, 0x74, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x0b,
    0x41, 0x74, 0x74, 0x72, 0x69, 0x62, 0x75, 0x74, 0x65, 0x73, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x3a,
    0x00, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x06, 0x57, 0x69, 0x64, 0x74, 0x68, 0x00, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x80, 0x00, 0x00, 0x00, 0x05, 0x47, 0x61, 0x69, 0x6e, 0x00, 0x00,
    0x04, 0x3f, 0xe0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x54, 0x69, 0x74, 0x6c,
    0x65, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x07, 0x41, 0x20, 0x26, 0x20, 0x42, 0x20, 0xe9, 0x00, 0x00,
    0x00, 0x07, 0x57, 0x69, 0x6e, 0x64, 0x6f, 0x77, 0x00, 0x00, 0x02, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x02, 0x58, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0a, 0x00,
    0x00, 0x00, 0x06, 0x53, 0x69, 0x7a, 0x65, 0x73, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x46, 0x6c, 0x6b, 0x61, 0x74,
    0x73, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x06, 0x4e, 0x61, 0x6d, 0x65, 0x73, 0x00, 0x00, 0x02, 0x00, 0x04, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x6e, 0x00, 0x00, 0x00, 0x00, 0x05, 0x53, 0x65, 0x74, 0x73, 0x00,
    0x00, 0x02, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x6b,
    0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x76, 0x00, 0x00, 0x00, 0x05, 0x44, 0x61, 0x74, 0x61, 0x00,
    0x00, 0x02, 0x00, 0x07, 0x00, 0x00, 0x00, 0x03, 0x01, 0xab, 0x33, 0x00, 0x00, 0x00, 0x04, 0x6f, 0x6e,
    0x65, 0x00, 0x00, 0x02, 0x00, 0x14, 0x00, 0x00, 0x00, 0x09, 0x43, 0x6d, 0x53, 0x74, 0x72, 0x69, 0x6e,
    0x00, 0x67, 0x00, 0x00, 0x60, 0x30, 0x00, 0x00, 0x1e, 0x10, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
    0x02, 0x73, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x06, 0x73, 0x68, 0x61, 0x72, 0x65, 0x64, 0x00, 0x00,
    0x00, 0x05, 0x6c, 0x69, 0x73, 0x74, 0x00, 0x00, 0x02, 0x00, 0xc9, 0x00, 0x00, 0x00, 0x01, 0x00, 0x15,
    0x00, 0x00, 0x60, 0x30, 0x00, 0x00, 0x1e, 0x10, 0x00, 0x00, 0x00, 0x02, 0x73, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x22, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x09, 0x43, 0x6d, 0x53, 0x74, 0x72, 0x69,
    0x6e, 0x67, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x07, 0x73, 0x74, 0x72, 0x69,
    0x6e, 0x67, 0x00,
};

inline std::vector<Bytes> messageFindings() {
  return {Bytes(kMessageFinding0, kMessageFinding0 + sizeof kMessageFinding0)};
}

}  // namespace archive_seeds
