// FRegistry: registry values addressed by a root index (0 HKLM, 1 HKCU, 2 HKCR; any other is
// refused) and an FNPath (a folder names a key's default value, a file names a value).
// FResourceRef: a cursor or raw-data resource of a module, by number or by name.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"

class FNPath;
class FMemoryStream;

class FRegistry {
 public:
  virtual ~FRegistry() = default;
  static FRegistry& instance();

  // Bytes read (at most size), or 0; expectedType -1 accepts any type.
  int32_t registryQueryValue(int root, const FNPath& location, void* buffer, int32_t size,
                             int32_t expectedType);
  int32_t registryMaxValueSize(int root, const FNPath& location);
  // Creates the key when needed; size on success, 0 on failure.
  int32_t registryWriteValue(int root, const FNPath& location, const void* data, int32_t size,
                             uint32_t type);
  // REG_SZ only; the text is terminated whether or not the stored value was.
  bool readRegistryString(int root, const FNPath& location, CmTextBase& out);
  bool writeRegistryString(int root, const FNPath& location, const char* text);
  int32_t readRegistryBinary(int root, const FNPath& location, void* buffer, int32_t size);
  int32_t writeRegistryBinary(int root, const FNPath& location, const void* data, int32_t size);
  bool readRegistryDword(int root, const FNPath& location, uint32_t& value);
  bool writeRegistryDword(int root, const FNPath& location, uint32_t value);
  // Values (values true) or subkeys of the key named by the location's full text.
  int32_t registryCountEntries(int root, const FNPath& location, bool values);
  bool registryEnumEntry(FNPath& out, int root, const FNPath& key, int32_t index, bool values);
  bool deleteValue(int root, const FNPath& location);
  // The key named by the location's full text, with its subkeys.
  bool deleteKey(int root, const FNPath& location);
};

class FResourceRef {
 public:
  enum Kind { kCursor = 1, kData = 2 };

  // module: an HMODULE, null for the program's own.
  FResourceRef(int32_t id, int kind, void* module = nullptr)
      : kind_(kind), id_(id), module_(module) {}
  FResourceRef(const char* name, int kind, void* module = nullptr)
      : kind_(kind), id_(-1), name_(name), module_(module) {}
  virtual ~FResourceRef() = default;

  void* loadCursor() const;  // an HCURSOR, or null
  int32_t getSize();
  // A new stream over the module's bytes (not copied, not owned), or null.
  FMemoryStream* openStream();

 private:
  void* find() const;  // the HRSRC of the raw data

  int kind_;
  int32_t id_;
  const char* name_ = nullptr;  // borrowed
  void* module_;
  int32_t size_ = 0;
};
