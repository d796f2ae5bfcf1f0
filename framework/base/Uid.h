// FUID: 16-byte id in GUID memory order, with its text forms.
// CmUID: an FUID as a framework object (containers, archives, attributes).
#pragma once

#include <cstdint>

#include "framework/base/Object.h"

class CmTextBase;

class FUID {
 public:
  static constexpr int kStringSize = 33;          // 32 digits + NUL
  static constexpr int kRegistryStringSize = 39;  // {8-4-4-4-12} + NUL

  constexpr FUID() : bytes_{} {}
  // Copies 16 bytes from an id in memory; null gives the null id.
  explicit FUID(const uint32_t* source);
  // long1 = data1, long2 = data2:data3, long3/long4 = data4 read big-endian.
  constexpr FUID(uint32_t long1, uint32_t long2, uint32_t long3, uint32_t long4)
      : bytes_{uint8_t(long1), uint8_t(long1 >> 8), uint8_t(long1 >> 16), uint8_t(long1 >> 24),
               uint8_t(long2 >> 16), uint8_t(long2 >> 24), uint8_t(long2), uint8_t(long2 >> 8),
               uint8_t(long3 >> 24), uint8_t(long3 >> 16), uint8_t(long3 >> 8), uint8_t(long3),
               uint8_t(long4 >> 24), uint8_t(long4 >> 16), uint8_t(long4 >> 8), uint8_t(long4)} {}

  void assignBytes(const void* source);
  void toBytes(void* destination) const;
  const uint8_t* bytes() const { return bytes_; }

  bool generate();  // new system GUID; false and unchanged on failure
  bool isValid() const;
  bool isEqual(const FUID& other) const;
  bool operator==(const FUID& other) const { return isEqual(other); }
  bool operator!=(const FUID& other) const { return !isEqual(other); }

  uint32_t getLong1() const;
  uint32_t getLong2() const;
  uint32_t getLong3() const;
  uint32_t getLong4() const;

  void toString(char* buffer) const;           // 32 upper-case hex digits
  bool fromString(const char* text);           // exactly 32 characters
  void toRegistryString(char* buffer) const;   // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  bool fromRegistryString(const char* text);   // exactly 38 characters
  // Source-code form of the four words; a null buffer sends it to the debugger.
  void print(char* buffer, int style) const;

 private:
  uint32_t data1() const;
  uint16_t data2() const;
  uint16_t data3() const;

  uint8_t bytes_[16];
};
static_assert(sizeof(FUID) == 16, "FUID is the 16 bytes of a GUID");

// Appends "%02X" of bytes[first..end-1] to buffer, which it first empties.
void hexOfBytes(int first, char* buffer, const uint8_t* bytes, int end);
// Parses consecutive character pairs of text into bytes[first..end-1].
void bytesOfHex(int first, const char* text, uint8_t* bytes, int end);

class CmUID : public CmObject {
  CM_CLASS(CmUID, CmObject)
 public:
  static constexpr int kBase32Size = 27;  // 26 characters + NUL

  CmUID() = default;
  explicit CmUID(const uint32_t* source) : id_(source) {}
  CmUID(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) : id_(l1, l2, l3, l4) {}
  explicit CmUID(const FUID& id) : id_(id) {}
  CmUID(const CmUID& other) : CmObject(), id_(other.id_) {}

  CmObject* clone() const override { return new CmUID(*this); }
  bool isEqual(const CmObject* other) const override;

  FUID& id() { return id_; }
  const FUID& id() const { return id_; }

  void toText(CmTextBase& text) const;  // FUID::toString digits
  void toRawHex(char* buffer) const;    // the 16 bytes in memory order
  bool fromRawHex(const char* text);
  void toBase32(char* buffer) const;
  bool fromBase32(const char* text);

  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

 private:
  FUID id_;
};
