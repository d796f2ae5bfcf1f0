// Portable helpers of the settings-file tests, robustness run and fuzzer: a settings object
// that takes a state only when all of it reads, and its saved forms written to memory the way
// the settings files write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"

namespace settings_fixtures {

using Bytes = std::vector<uint8_t>;

constexpr const char* kRoot = "Settings";

class Settings : public CmObject {
 public:
  bool storeState(FAttributeStore& attributes) override {
    attributes.setInt("Width", width);
    attributes.setInt("Level", level);
    attributes.setStringRef("Title", title.c_str());
    auto* window = new FAttributes;
    window->setInt("X", x);
    attributes.setObject("Window", window, true);
    return true;
  }
  bool restoreState(FAttributeStore& attributes) override {
    int32_t w = 0, px = 0;
    int64_t l = 0;
    CmText t;
    CmObject* window = attributes.getObject("Window", "FAttributes");
    bool ok = window && static_cast<FAttributes*>(window)->getInt32("X", px) &&
              attributes.getInt32("Width", w) && attributes.getInt64("Level", l) &&
              attributes.getString("Title", t);
    if (window) window->release();
    if (!ok) return false;
    width = w;
    level = l;
    title = t.text();
    x = px;
    return true;
  }
  bool writeBinary(FObjectArchive& archive) override {
    FBinaryIO& s = *archive.getStream();
    return s.writeInt32(width) && s.writeInt64(level) &&
           CmText(title.c_str()).writeToStream(s) && s.writeInt32(x);
  }
  bool readBinary(FObjectArchive& archive) override {
    FBinaryIO& s = *archive.getStream();
    int32_t w = 0, px = 0;
    int64_t l = 0;
    CmText t;
    if (!s.readInt32(w) || !s.readInt64(l) || !t.readFromStream(s) || !s.readInt32(px))
      return false;
    width = w;
    level = l;
    title = t.text();
    x = px;
    return true;
  }
  bool atDefaults() const { return width == 100 && level == 7 && title == "none" && x == -1; }

  int32_t width = 100;
  int64_t level = 7;
  std::string title = "none";
  int32_t x = -1;
};

// Holds one object in its binary form: written as make() returns it (the holder releases it),
// read back when the reader allows its class.
class ObjectHolder : public CmObject {
 public:
  explicit ObjectHolder(CmObject* (*make)()) : make_(make) {}
  bool readBinary(FObjectArchive& archive) override {
    CmObject* object = archive.readObject(nullptr);
    made = object != nullptr;
    if (object) object->release();
    return archive.getStatus() == 0;
  }
  bool writeBinary(FObjectArchive& archive) override {
    CmObject* object = make_();
    bool ok = archive.writeObject(object);
    object->release();
    return ok;
  }
  bool made = false;

 private:
  CmObject* (*make_)();
};

// The state the robustness run and the fuzzer seeds save.
inline void fillSample(Settings& settings) {
  settings.width = 640;
  settings.level = int64_t(1) << 40;
  settings.title = "A & B <C>";
  settings.x = 12;
}

inline Bytes contentOf(FMemoryStream& stream) {
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

// N.xml as a save writes it; empty when the object refuses.
inline Bytes xmlOf(CmObject& object, const char* root = kRoot) {
  FMemoryStream stream;
  auto* set = new FAttributes;
  bool ok = object.storeState(*set) && FAttributeArchive(&stream, true).writeDocument(root, *set);
  set->release();
  return ok ? contentOf(stream) : Bytes();
}

// N.bin as a save writes it; empty when the object refuses.
inline Bytes binaryOf(CmObject& object) {
  FMemoryStream stream;
  FBinaryArchive archive(&stream, true);
  bool ok = object.writeBinary(archive) && archive.getStatus() == 0;
  return ok ? contentOf(stream) : Bytes();
}

// ---- documents shaped like the defaults store (the reading's scaling test and benchmark)

constexpr const char* kPoolRoot = "Defaults";

// A group as the defaults store keeps one: a name and its values, sorted when restored.
class Group : public CmObject {
 public:
  bool storeState(FAttributeStore& attributes) override {
    attributes.setStringRef("Group", name.c_str());
    auto* set = dynamic_cast<FAttributes*>(&attributes);
    return set && set->storeAdditionalAttributes(values, "Values");
  }
  bool restoreState(FAttributeStore& attributes) override {
    CmText text;
    attributes.getString("Group", text);
    name = text.text() ? text.text() : "";
    auto* set = dynamic_cast<FAttributes*>(&attributes);
    return set && set->restoreAdditionalAttributes(values, "Values");
  }
  std::string name;
  FAttributeTable values;
};

// Groups under "Entries", as the defaults store saves and loads them.
class Pool : public CmObject {
 public:
  ~Pool() override { clear(); }
  void clear() {
    for (Group* group : groups) group->release();
    groups.clear();
  }
  bool storeState(FAttributeStore& attributes) override {
    auto* set = dynamic_cast<FAttributes*>(&attributes);
    if (!set) return false;
    for (Group* group : groups) set->appendStoredObject("Entries", group, false);
    return true;
  }
  bool restoreState(FAttributeStore& attributes) override {
    clear();
    auto* set = dynamic_cast<FAttributes*>(&attributes);
    if (!set) return false;
    for (;;) {
      auto* group = new Group;
      if (!set->restoreNextObject("Entries", group)) {
        group->release();
        break;
      }
      groups.push_back(group);
    }
    return true;
  }
  std::vector<Group*> groups;
};

// A saved pool of `groups` groups of `values` values each ("Key<v>" = g * 1000 + v).
inline Bytes documentOf(int groups, int values) {
  Pool pool;
  for (int g = 0; g < groups; ++g) {
    auto* group = new Group;
    group->name = "Group " + std::to_string(g);
    FAttributeTableFiller filler(group->values);
    for (int v = 0; v < values; ++v)
      if (FStringIDAttribute* entry = filler.create(("Key" + std::to_string(v)).c_str())) entry->setInt64(g * 1000 + v);
    pool.groups.push_back(group);
  }
  return xmlOf(pool, kPoolRoot);
}

}  // namespace settings_fixtures
