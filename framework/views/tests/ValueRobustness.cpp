// Randomised robustness run for the stored forms of values and points (libFuzzer does not run
// under Wine): from a fixed seed, the binary forms of every value kind and of points, and the
// XML attribute form of a value list, are mutated and truncated, then read back. It passes when
// nothing crashes or hangs and every integer value read lies inside its range.
//   fw_views_value_robustness [iterations [seed]]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Text.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/tests/Mutator.h"
#include "framework/views/Geometry.h"
#include "framework/views/Registration.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/ValueKinds.h"
#include "framework/views/values/ValueList.h"

namespace {

using robustness::Bytes;
using robustness::mutate;

Bytes contentOf(FMemoryStream& stream) {
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

const char* const kTexts[] = {"Kick", "Snare", "", "Hi-Hat closed", nullptr};

// Every kind as the archive stores it; the class records let the reader create them by name.
std::vector<CmObject*> sampleObjects() {
  auto* list = new UStringListValue(kTexts);
  list->setValue(2);
  auto* recent = new URecentStringListValue(3);
  recent->addString("one");
  recent->addString("two");
  auto* rational = new URationalValue;
  rational->setFraction(-3, 8);
  auto* number = new UFloatValue(-1, 1);
  number->setFloatValue(0.25f);
  auto* integer = new UIntDefValue(-5, 500, 7);
  integer->setValue(99);
  auto* colour = new UColorValue;
  colour->setValue(0xFF8000);
  return {list, recent, rational, number, integer, colour, new UStringValue("text"),
          new UPoint(3, -4), new UValue};
}

std::vector<Bytes> makeSeeds() {
  std::vector<Bytes> seeds;
  std::vector<CmObject*> objects = sampleObjects();
  for (uint16_t swap : {0, 1}) {
    FMemoryStream binary;
    binary.setByteSwap(swap);
    {
      FBinaryArchive out(&binary, true);
      for (CmObject* object : objects) out.writeObject(object);
    }
    seeds.push_back(contentOf(binary));
  }
  UValueList list;
  for (CmObject* object : objects)
    if (object->isKindOf("UValue")) {
      list.addNamed(CmRef<UValue>::retain(static_cast<UValue*>(object)), object->getClassName());
    }
  FAttributes set;
  list.saveAllToAttributes(set);
  for (CmObject* object : objects) set.storeObject(object->getClassName(), object);
  FMemoryStream xml;
  FAttributeArchive(&xml, true).writeDocument("Values", set);
  seeds.push_back(contentOf(xml));
  for (CmObject* object : objects) object->release();
  return seeds;
}

int failures = 0;

void fail(const char* what, const char* className) {
  if (++failures <= 20) fprintf(stderr, "broken rule: %s (%s)\n", what, className);
}

// What every value read must still hold.
void check(CmObject* object) {
  if (!object->isKindOf("UValue")) return;
  auto* value = static_cast<UValue*>(object);
  CmText text;
  value->getText(text);
  if (value->isKindOf("UIntValue") && value->getValue() != value->clamp(value->getValue()))
    fail("integer value outside its range", object->getClassName());
  if (value->isKindOf("UStringListValue")) {
    // The range may come from attributes that disagree with the entries; reads stay inside.
    auto* list = static_cast<UStringListValue*>(value);
    for (int i = -1; i <= list->getCount(); ++i) {
      const char* entry = list->getStringAt(i);
      if ((i >= 0 && i < list->getCount()) != (entry != nullptr))
        fail("list entry access", object->getClassName());
    }
  }
}

void readAll(const Bytes& data) {
  for (uint16_t swap : {0, 1}) {
    FMemoryStream stream;
    stream.setByteSwap(swap);
    stream.write(data.data(), int64_t(data.size()));
    stream.rewind();
    FBinaryArchive archive(&stream, false);
    for (int i = 0; i < 32 && stream.tell() < stream.getSize(); ++i) {
      CmObject* object = archive.readObject(nullptr);
      if (object) {
        check(object);
        object->release();
      }
      if (archive.getStatus() != 0) break;
    }
  }
  // Each kind's own reader straight on the bytes, as a value reads itself inside a record.
  std::vector<CmObject*> objects = sampleObjects();
  for (CmObject* object : objects) {
    FMemoryStream stream;
    stream.write(data.data(), int64_t(data.size()));
    stream.rewind();
    FBinaryArchive archive(&stream, false);
    object->readBinary(archive);
    check(object);
  }
  FMemoryStream xml;
  xml.write(data.data(), int64_t(data.size()));
  xml.rewind();
  FAttributes set;
  FAttributeArchive(&xml, false).readRoot("Values", set);
  UValueList list;
  for (CmObject* object : objects) {
    set.restoreObject(object->getClassName(), object);
    check(object);
    if (object->isKindOf("UValue")) {
      list.addNamed(CmRef<UValue>::retain(static_cast<UValue*>(object)), object->getClassName());
    }
  }
  list.loadAllFromAttributes(set);
  for (CmObject* object : objects) {
    check(object);
    object->release();
  }
  FDependencies::instance()->flushDeferred(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  registerFrameworkViews();
  const int iterations = argc > 1 ? atoi(argv[1]) : 3000;
  const unsigned seed = argc > 2 ? unsigned(strtoul(argv[2], nullptr, 10)) : 37u;
  std::mt19937 random(seed);
  const std::vector<Bytes> seeds = makeSeeds();
  for (const Bytes& s : seeds) readAll(s);
  if (failures) {
    fprintf(stderr, "the unmutated forms break a rule\n");
    return 1;
  }
  for (int i = 0; i < iterations; ++i) readAll(mutate(seeds[random() % seeds.size()], random));
  printf("%d mutated stored forms read (seed %u), %d broken rules\n", iterations, seed, failures);
  return failures ? 1 : 0;
}
