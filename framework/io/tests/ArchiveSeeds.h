// Valid inputs of the archive readers, written by the writers: an XML settings document, an
// XML object document, and binary and object-table archives in both byte orders. The
// robustness run mutates them; the fuzzers' seed corpora are written from them.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Buffer.h"
#include "framework/base/Lists.h"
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
