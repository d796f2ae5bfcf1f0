/*
 * Converts 16-byte ids between memory and their text forms. FUID keeps the bytes in GUID memory
 * order, so its first three fields are swapped on the way to and from readable digits, while the
 * last eight bytes go through hexOfBytes and bytesOfHex unswapped. CmUID wraps an FUID for
 * storage: archives get the raw bytes as hex, attributes get the toString digits, and the two
 * texts are not interchangeable.
 */
#include "framework/base/Uid.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/base/Text.h"

CM_REGISTER_CLASS(CmUID, CmObject, 0);

namespace {

// The copy ends the number after count characters; without it %x would read on into the next
// field. count must stay below 16 to keep the terminator.
unsigned parseHex(const char* text, int count) {
  char part[16] = {};
  std::memcpy(part, text, size_t(count));
  unsigned value = 0;
  std::sscanf(part, "%x", &value);
  return value;
}

}  // namespace

FUID::FUID(const uint32_t* source) : bytes_{} {
  if (source) std::memcpy(bytes_, source, 16);
}

// Null leaves the id as it is, whereas the constructor turns null into the null id.
void FUID::assignBytes(const void* source) {
  if (source) std::memcpy(bytes_, source, 16);
}

void FUID::toBytes(void* destination) const {
  if (destination) std::memcpy(destination, bytes_, 16);
}

bool FUID::generate() {
  GUID guid;
  if (FAILED(CoCreateGuid(&guid))) return false;
  static_assert(sizeof(GUID) == 16, "GUID layout");
  std::memcpy(bytes_, &guid, 16);
  return true;
}

bool FUID::isValid() const {
  for (uint8_t b : bytes_)
    if (b) return true;
  return false;
}

bool FUID::isEqual(const FUID& other) const { return std::memcmp(bytes_, other.bytes_, 16) == 0; }

// Shifts give the little-endian value on any machine: bytes 78 56 34 12 read as 0x12345678.
uint32_t FUID::data1() const {
  return uint32_t(bytes_[0]) | uint32_t(bytes_[1]) << 8 | uint32_t(bytes_[2]) << 16 |
         uint32_t(bytes_[3]) << 24;
}
uint16_t FUID::data2() const { return uint16_t(bytes_[4] | bytes_[5] << 8); }
uint16_t FUID::data3() const { return uint16_t(bytes_[6] | bytes_[7] << 8); }

uint32_t FUID::getLong1() const { return data1(); }
uint32_t FUID::getLong2() const { return uint32_t(data2()) << 16 | data3(); }
uint32_t FUID::getLong3() const {
  return uint32_t(bytes_[8]) << 24 | uint32_t(bytes_[9]) << 16 | uint32_t(bytes_[10]) << 8 |
         bytes_[11];
}
uint32_t FUID::getLong4() const {
  return uint32_t(bytes_[12]) << 24 | uint32_t(bytes_[13]) << 16 | uint32_t(bytes_[14]) << 8 |
         bytes_[15];
}

void FUID::toString(char* buffer) const {
  if (!buffer) return;
  char tail[17];
  hexOfBytes(8, tail, bytes_, 16);
  std::snprintf(buffer, kStringSize, "%08X%04X%04X%s", unsigned(data1()), unsigned(data2()),
                unsigned(data3()), tail);
}

// A wrong length returns before any byte is written. The first three fields are stored low byte
// first, so "12345678" becomes bytes 78 56 34 12.
bool FUID::fromString(const char* text) {
  if (!text || std::strlen(text) != 32) return false;
  uint32_t d1 = parseHex(text, 8);
  uint16_t d2 = uint16_t(parseHex(text + 8, 4));
  uint16_t d3 = uint16_t(parseHex(text + 12, 4));
  for (int i = 0; i < 4; ++i) bytes_[i] = uint8_t(d1 >> (8 * i));
  bytes_[4] = uint8_t(d2);
  bytes_[5] = uint8_t(d2 >> 8);
  bytes_[6] = uint8_t(d3);
  bytes_[7] = uint8_t(d3 >> 8);
  bytesOfHex(8, text + 16, bytes_, 16);
  return true;
}

void FUID::toRegistryString(char* buffer) const {
  if (!buffer) return;
  char a[5], b[13];
  hexOfBytes(8, a, bytes_, 10);
  hexOfBytes(10, b, bytes_, 16);
  std::snprintf(buffer, kRegistryStringSize, "{%08X-%04X-%04X-%s-%s}", unsigned(data1()),
                unsigned(data2()), unsigned(data3()), a, b);
}

bool FUID::fromRegistryString(const char* text) {
  if (!text || std::strlen(text) != 38) return false;
  // Fixed offsets step over the brace and the dashes: the fields start at 1, 10, 15, 20 and 25.
  uint32_t d1 = parseHex(text + 1, 8);
  uint16_t d2 = uint16_t(parseHex(text + 10, 4));
  uint16_t d3 = uint16_t(parseHex(text + 15, 4));
  for (int i = 0; i < 4; ++i) bytes_[i] = uint8_t(d1 >> (8 * i));
  bytes_[4] = uint8_t(d2);
  bytes_[5] = uint8_t(d2 >> 8);
  bytes_[6] = uint8_t(d3);
  bytes_[7] = uint8_t(d3 >> 8);
  bytesOfHex(8, text + 20, bytes_, 10);
  bytesOfHex(10, text + 25, bytes_, 16);
  return true;
}

void FUID::print(char* buffer, int style) const {
  const char* form;
  switch (style) {
    case 0: form = "INLINE_UID (0x%08X, 0x%08X, 0x%08X, 0x%08X)"; break;
    case 1: form = "DECLARE_UID (0x%08X, 0x%08X, 0x%08X, 0x%08X)"; break;
    case 2: form = "FUID (0x%08X, 0x%08X, 0x%08X, 0x%08X)"; break;
    default: form = "DECLARE_CLASS_IID (Interface, 0x%08X, 0x%08X, 0x%08X, 0x%08X)"; break;
  }
  char local[128];
  char* out = buffer ? buffer : local;
  // The caller's buffer holds at least the longest form (78 characters and NUL).
  std::snprintf(out, 128, form, unsigned(getLong1()), unsigned(getLong2()), unsigned(getLong3()),
                unsigned(getLong4()));
  if (!buffer) {
    OutputDebugStringA(local);
    OutputDebugStringA("\n");
  }
}

// Each snprintf ends the text and the next pair overwrites that NUL, so the buffer needs 2 * (end
// - first) + 1 characters.
void hexOfBytes(int first, char* buffer, const uint8_t* bytes, int end) {
  if (!buffer) return;
  buffer[0] = 0;
  char* out = buffer;
  for (int i = first; i < end; ++i, out += 2) std::snprintf(out, 3, "%02X", unsigned(bytes[i]));
}

// first is an index into bytes only; text is read from its own start.
void bytesOfHex(int first, const char* text, uint8_t* bytes, int end) {
  for (int i = first; i < end; ++i, text += 2) {
    unsigned value = 0;
    char pair[3] = {text[0], text[0] ? text[1] : char(0), 0};
    std::sscanf(pair, "%2x", &value);
    bytes[i] = uint8_t(value);
  }
}

bool CmUID::isEqual(const CmObject* other) const {
  return other && other->isKindOf("CmUID") && static_cast<const CmUID*>(other)->id_ == id_;
}

void CmUID::toText(CmTextBase& text) const {
  char digits[FUID::kStringSize];
  id_.toString(digits);
  text.assign(digits);
}

// Differs from toText in the first eight bytes: a data1 of 0x12345678 starts "78563412" here but
// "12345678" there.
void CmUID::toRawHex(char* buffer) const { hexOfBytes(0, buffer, id_.bytes(), 16); }

bool CmUID::fromRawHex(const char* text) {
  if (!text) return true;
  uint8_t bytes[16];
  // Starting from the current bytes, a short text changes only the leading ones: "ABC" sets byte 0
  // to AB and byte 1 to C0 and keeps the rest.
  id_.toBytes(bytes);
  int length = int(std::strlen(text));
  int limit = length < 32 ? length : 32;
  for (int i = 0; i < limit; i += 2)  // text[i + 1] is at worst the terminator
    bytes[i / 2] = uint8_t(hexDigitValue(text[i], 0) << 4 | hexDigitValue(text[i + 1], 0));
  id_.assignBytes(bytes);
  return true;
}

void CmUID::toBase32(char* buffer) const {
  if (!buffer) return;
  const uint8_t* bytes = id_.bytes();
  // 26 characters span 130 bits, so the last one carries only bits 125 to 127. Bytes 41 00 (hex)
  // give 1 for bits 0-4 and 2 for bits 5-9, hence "12"; values from 10 up become A to V.
  for (int c = 0; c < 26; ++c) {
    unsigned v = 0;
    for (int b = 0; b < 5; ++b) {
      int bit = c * 5 + b;  // bits from byte 0, least significant first
      if (bit < 128 && (bytes[bit / 8] >> (bit % 8) & 1)) v |= 1u << b;
    }
    buffer[c] = char(v < 10 ? '0' + v : v + 55);
  }
  buffer[26] = 0;
}

bool CmUID::fromBase32(const char* text) {
  if (!text) return false;
  // Bits without a character stay 0, so unlike fromRawHex a short text replaces the whole id.
  uint8_t bytes[16] = {};
  for (int c = 0; c < 26 && text[c]; ++c) {
    // The mask folds lower case onto upper: 'a' gives 97 - 55 = 42, and 42 & 31 is 10, the same as
    // 'A'.
    unsigned v = unsigned(text[c] < 'A' ? text[c] - 48 : text[c] - 55) & 31u;
    for (int b = 0; b < 5; ++b) {
      int bit = c * 5 + b;
      if (bit < 128 && (v >> b & 1)) bytes[bit / 8] |= uint8_t(1u << (bit % 8));
    }
  }
  id_.assignBytes(bytes);
  return true;
}

bool CmUID::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  char hex[33];
  toRawHex(hex);
  stream->writeString(hex);
  return true;
}

bool CmUID::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  CmText text;
  // Without a stream or after a failed read the text is emptied, so fromRawHex keeps the id as it
  // was.
  if (!stream || !text.readFromStream(*stream)) text.resize(0);
  fromRawHex(text.text());
  return true;
}

bool CmUID::storeState(FAttributeStore& attributes) {
  char digits[FUID::kStringSize];
  id_.toString(digits);
  attributes.setStringRef("GUID", digits, false);
  return true;
}

bool CmUID::restoreState(FAttributeStore& attributes) {
  CmText text;
  // A missing attribute becomes an empty text, which fromString rejects, so the id stays unchanged
  // and the result is false.
  if (!attributes.getString("GUID", text)) text.resize(0);
  return id_.fromString(text.text());
}
