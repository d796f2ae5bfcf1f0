// The stored forms of colour sets as bytes, for tests and robustness programs: a writer of the
// binary form's pieces, both forms of a set, reading a set back from bytes of either form, the
// invariants a read must leave and seed forms to mutate.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/skin/ColorSet.h"

namespace color_set_forms {

using FormBytes = std::vector<uint8_t>;

// The pieces of the binary form, little-endian: a text is an int32 length counting the NUL
// (0 for null) and the bytes with the NUL; a bool is an int16 0 or 1.
struct BinaryWriter {
  FormBytes bytes;
  void u32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
  }
  void text(const char* value) {
    if (!value) {
      u32(0);
      return;
    }
    const size_t length = std::strlen(value) + 1;
    u32(uint32_t(length));
    bytes.insert(bytes.end(), value, value + length);
  }
  void boolean(bool value) {
    bytes.push_back(value ? 1 : 0);
    bytes.push_back(0);
  }
};

inline FormBytes contentOf(FMemoryStream& stream) {
  return FormBytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

inline FormBytes binaryForm(UColorSet& set) {
  FMemoryStream stream;
  FBinaryArchive archive(&stream, true);
  set.writeBinary(archive);
  return contentOf(stream);
}

// Attributes as an XML document under rootName.
inline FormBytes xmlDocument(FAttributes& attributes, const char* rootName) {
  FMemoryStream stream;
  FAttributeArchive(&stream, true).writeDocument(rootName, attributes);
  return contentOf(stream);
}

inline FormBytes attributeForm(UColorSet& set, const char* rootName) {
  FAttributes attributes;
  set.storeState(attributes);
  return xmlDocument(attributes, rootName);
}

// Reads the set from bytes of the binary form (its own reader) or of an XML attribute document
// under rootName; what the read answered.
inline bool readForm(UColorSet& set, const FormBytes& bytes, bool binary,
                     const char* rootName = "ColorSet") {
  FMemoryStream stream;
  if (!bytes.empty()) stream.write(bytes.data(), int64_t(bytes.size()));
  stream.rewind();
  if (binary) {
    FBinaryArchive archive(&stream, false);
    return set.readBinary(archive);
  }
  FAttributes attributes;
  FAttributeArchive(&stream, false).readRoot(rootName, attributes);
  return set.restoreState(attributes);
}

// What any read must leave: every entry reachable with a 24-bit colour and a name, the
// defaults restorable, no change bit pending outside a deferral.
inline bool holdsTogether(UColorSet& set) {
  if (set.getCount() < 0 || set.getDefaultCount() < 0) return false;
  for (int32_t i = 0; i < set.getCount(); ++i)
    if (set.getColorValue(i) > 0xFFFFFF || !set.getColorName(i)) return false;
  if (!(set.getFlags() & UColorSet::kDeferred) && (set.getFlags() & UColorSet::kChangeBits))
    return false;
  auto* copy = static_cast<UColorSet*>(set.clone());
  const int32_t defaults = copy->getDefaultCount();
  copy->restoreDefaults();
  const bool restored = copy->getCount() == defaults;
  copy->release();
  return restored;
}

// Forms to mutate: (bytes, binary) of a few sets, named and unnamed, fixed and not.
struct Seed {
  FormBytes bytes;
  bool binary;
};
inline std::vector<Seed> seedForms() {
  std::vector<Seed> seeds;
  auto* set = new UColorSet("Track");
  const char* const names[] = {"Red", "Green", "", "Blue", "Red"};
  uint32_t colour = 0x102030;
  for (const char* name : names)
    set->insertColor(name, UColor::UColorFromRGB(colour += 0x0F1E2D), -1);
  set->saveAsDefault();
  set->removeAt(1);
  set->setFixedSize(true);
  auto* unnamed = new UColorSet;
  for (UColorSet* each : {set, unnamed}) {
    seeds.push_back({binaryForm(*each), true});
    seeds.push_back({attributeForm(*each, "ColorSet"), false});
  }
  set->release();
  unnamed->release();
  return seeds;
}

}  // namespace color_set_forms
