// FEncryptionKey: the key bytes of a keyed compression engine. FKeyStore: named keys loaded
// from key files in a folder or from the values of a registry key.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Text.h"

class FFileType;
class FNPath;

class FEncryptionKey : public CmObject {
  CM_CLASS(FEncryptionKey, CmObject)
 public:
  FEncryptionKey() = default;
  FEncryptionKey(const void* bytes, int32_t length) { setBytes(bytes, length); }
  FEncryptionKey(const FEncryptionKey& other) : CmObject(), bytes_(other.bytes_) {}
  CmObject* clone() const override { return new FEncryptionKey(*this); }
  // Another key with the same bytes.
  bool isEqual(const CmObject* other) const override;

  // A negative length reads up to the first zero byte.
  void setBytes(const void* bytes, int32_t length);
  void assign(const FEncryptionKey& other) { bytes_ = other.bytes_; }
  // Two lower-case digits per byte.
  void toHex(CmTextBase& out) const;
  // A negative length takes the whole text; (length - 1) / 2 + 1 bytes.
  void fromHex(const char* text, int32_t length);
  // digits / 2 random bytes (32 digits when digits < 1).
  void generate(int32_t digits);

  const uint8_t* data() const { return bytes_.data(); }
  int32_t size() const { return int32_t(bytes_.size()); }
  bool isEmpty() const { return bytes_.empty(); }

 private:
  std::vector<uint8_t> bytes_;
};

class FKeyStore {
 public:
  static constexpr int32_t kMaxKeyBytes = 4096;

  explicit FKeyStore(const char* name = nullptr);
  FKeyStore(const FKeyStore&) = delete;
  FKeyStore& operator=(const FKeyStore&) = delete;
  ~FKeyStore();

  // "Key File", "KEY", "key"; registered with the file types once.
  static const FFileType& getKeyFileType();

  FEncryptionKey* find(const char* name) const;
  // Replaces a key of that name with a copy of key.
  void add(const char* name, const FEncryptionKey& key);
  int32_t getCount() const { return int32_t(keys_.size()); }
  // Each key file of at most 4096 bytes under its base name; the number of keys held.
  int32_t loadFromFolder(FNPath* folder);
  // "Software\<company>\<store name>" of the current user: each non-empty value.
  int32_t loadFromRegistry(const char* companyName);
  const char* getName() const { return name_.text(); }

 private:
  struct Entry {
    CmText name;
    FEncryptionKey* key;
  };
  std::vector<Entry> keys_;
  CmText name_;
};
