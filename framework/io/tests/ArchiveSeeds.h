// Valid inputs of the archive readers, written by the writers: an XML settings document, an
// XML object document, and binary and object-table archives in both byte orders. The
// robustness run mutates them; the fuzzers' seed corpora are written from them.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Buffer.h"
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

}  // namespace archive_seeds
