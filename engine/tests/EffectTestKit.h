// Effect sources for tests: entries held in memory, or the fixture archives packed at
// build time (relative to the test's working folder); and a source swapped in for a scope.
#pragma once

#include "engine/content/DbFileWrapper.h"
#include "engine/content/DiskImage.h"
#include "engine/content/EffectCipher.h"
#include "engine/effects/EffectFile.h"
#include "engine/graph/CompoundModule.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace et {

inline const std::string kArchives = "effect_fixtures/archives";

class MemorySource : public EffectSource {
 public:
  bool openEntry(const std::string& path, std::unique_ptr<DbFileWrapper>& file,
                 std::string& error) override {
    ++opens;
    if (storeFails) {
      error = "no content folder";
      return false;
    }
    auto it = entries.find(path);
    if (it == entries.end()) return true;
    const auto size = static_cast<std::int32_t>(it->second.size());
    auto wrapper = std::make_unique<DbFileWrapper>(true, path, size);
    std::unique_ptr<unsigned char[]> block(new unsigned char[it->second.size() + 1]);
    std::memcpy(block.get(), it->second.data(), it->second.size());
    wrapper->adoptData(std::move(block), size);
    file = std::move(wrapper);
    return true;
  }
  bool getDefaultEffectPath(std::string& path, std::string& error) override {
    if (entries.count(kDefault)) {
      path = kDefault;
      return true;
    }
    error = "Could not find default algorithm\n[" + kDefault + "]\nPlease reinstall Rhyvex 3.";
    return false;
  }
  void add(const std::string& path, const std::string& text) { entries[path] = text; }
  void addEnciphered(const std::string& path, const std::string& text) {
    entries[path] = encipherEffect(text);
  }

  static inline const std::string kDefault = "install/default.pub";
  std::map<std::string, std::string> entries;
  bool storeFails = false;
  int opens = 0;
};

class ArchiveSource : public EffectSource {
 public:
  explicit ArchiveSource(const std::string& folder = kArchives) : store_(folder) {}
  bool openEntry(const std::string& path, std::unique_ptr<DbFileWrapper>& file,
                 std::string&) override {
    file = store_.openEntry(path);
    return true;
  }
  const DiskImageStore& store() const { return store_; }

 private:
  DiskImageStore store_;
};

// Modules in a graph: every child, and what nested compounds hold.
inline int countModules(const CompoundModule& compound) {
  int count = 0;
  for (ADspModule* child : compound.getChildren()) {
    ++count;
    if (auto* nested = dynamic_cast<const CompoundModule*>(child)) count += countModules(*nested);
  }
  return count;
}

// Puts a source in place for the life of the object.
class UseSource {
 public:
  explicit UseSource(EffectSource& source) : previous_(EffectSource::setCurrent(&source)) {}
  ~UseSource() { EffectSource::setCurrent(previous_); }
  UseSource(const UseSource&) = delete;
  UseSource& operator=(const UseSource&) = delete;

 private:
  EffectSource* previous_;
};

}  // namespace et
