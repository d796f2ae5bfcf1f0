/*
 * Turns typed values into stream bytes and back, and gives attribute sets number, byte and list
 * entries built on plain string and object entries. Multi-byte values, single or in arrays, pass
 * through writeSwapped and readSwapped, which obey one byte-swap flag, so writer and reader must
 * set it alike. The number and byte fallbacks format text for setStringRef and parse what
 * getString returns, while object lists use a private array class that carries its own read
 * position.
 */
#include "framework/base/Persistence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/base/Arrays.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Text.h"

namespace {

void reverseBytes(uint8_t* bytes, int size) {
  for (int i = 0, j = size - 1; i < j; ++i, --j) {
    uint8_t t = bytes[i];
    bytes[i] = bytes[j];
    bytes[j] = t;
  }
}

}  // namespace

// Works on a copy, so the caller's value is never reversed. size may be at most 8, the length of
// the buffer. On a little-endian machine int32 1 goes out as 01 00 00 00, or as 00 00 00 01 with
// the swap flag set.
bool FBinaryIO::writeSwapped(const void* value, int size) {
  uint8_t bytes[8];
  std::memcpy(bytes, value, size);
  if (byteSwap_) reverseBytes(bytes, size);
  return write(bytes, size) == size;
}

bool FBinaryIO::readSwapped(void* value, int size) {
  uint8_t bytes[8] = {};
  // A short read is a failure even if some bytes came; the value is zeroed so that no partial
  // number shows.
  if (read(bytes, size) != size) {
    std::memset(value, 0, size);
    return false;
  }
  if (byteSwap_) reverseBytes(bytes, size);
  std::memcpy(value, bytes, size);
  return true;
}

int64_t FBinaryIO::bytesLeft() {
  int64_t position = tell();
  if (position < 0) return -1;
  // The end is found by seeking there, so the old position must be restored before returning. A
  // failed end seek gives a negative number, which end < position catches.
  int64_t end = seek(0, seekFromEnd);
  if (seek(position, seekFromStart) != position || end < position) return -1;
  return end - position;
}

int64_t FBinaryIO::bytesAvailable() {
  if (!isGood()) return 0;  // a failed stream gives nothing more
  const int64_t left = bytesLeft();
  return left < 0 ? kMaxUnknownLength : left;
}

bool FBinaryIO::writeInt8(int8_t value) { return write(&value, 1) == 1; }
bool FBinaryIO::writeUInt8(uint8_t value) { return write(&value, 1) == 1; }

bool FBinaryIO::readInt8(int8_t& value) {
  // Read into a local so that a failure leaves the caller's value alone, unlike readSwapped, which
  // zeroes it.
  int8_t byte = 0;
  if (read(&byte, 1) != 1) return false;
  value = byte;
  return true;
}

bool FBinaryIO::readUInt8(uint8_t& value) {
  uint8_t byte = 0;
  if (read(&byte, 1) != 1) return false;
  value = byte;
  return true;
}

// The size passed in these calls is the size in the stream; floats and doubles travel as their bit
// patterns through the same path.
bool FBinaryIO::writeInt16(int16_t value) { return writeSwapped(&value, 2); }
bool FBinaryIO::readInt16(int16_t& value) { return readSwapped(&value, 2); }
bool FBinaryIO::writeUInt16(uint16_t value) { return writeSwapped(&value, 2); }
bool FBinaryIO::readUInt16(uint16_t& value) { return readSwapped(&value, 2); }
bool FBinaryIO::writeInt32(int32_t value) { return writeSwapped(&value, 4); }
bool FBinaryIO::readInt32(int32_t& value) { return readSwapped(&value, 4); }
bool FBinaryIO::writeUInt32(uint32_t value) { return writeSwapped(&value, 4); }
bool FBinaryIO::readUInt32(uint32_t& value) { return readSwapped(&value, 4); }
bool FBinaryIO::writeInt64(int64_t value) { return writeSwapped(&value, 8); }
bool FBinaryIO::readInt64(int64_t& value) { return readSwapped(&value, 8); }
bool FBinaryIO::writeUInt64(uint64_t value) { return writeSwapped(&value, 8); }
bool FBinaryIO::readUInt64(uint64_t& value) { return readSwapped(&value, 8); }
bool FBinaryIO::writeFloat(float value) { return writeSwapped(&value, 4); }
bool FBinaryIO::readFloat(float& value) { return readSwapped(&value, 4); }
bool FBinaryIO::writeDouble(double value) { return writeSwapped(&value, 8); }
bool FBinaryIO::readDouble(double& value) { return readSwapped(&value, 8); }
bool FBinaryIO::writeBool(bool value) { return writeInt16(value ? 1 : 0); }

bool FBinaryIO::readBool(bool& value) {
  int16_t v = 0;
  bool ok = readInt16(v);
  value = v != 0;
  return ok;
}

template <class T>
bool FBinaryIO::writeArray(const T* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!writeSwapped(&values[i], int(sizeof(T)))) return false;
  return true;
}

template <class T>
bool FBinaryIO::readArray(T* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!readSwapped(&values[i], int(sizeof(T)))) return false;
  return true;
}

bool FBinaryIO::writeInt16Array(const int16_t* v, int32_t n) { return writeArray(v, n); }
bool FBinaryIO::readInt16Array(int16_t* v, int32_t n) { return readArray(v, n); }
bool FBinaryIO::writeUInt16Array(const uint16_t* v, int32_t n) { return writeArray(v, n); }
bool FBinaryIO::readUInt16Array(uint16_t* v, int32_t n) { return readArray(v, n); }
bool FBinaryIO::writeInt32Array(const int32_t* v, int32_t n) { return writeArray(v, n); }
bool FBinaryIO::readInt32Array(int32_t* v, int32_t n) { return readArray(v, n); }
bool FBinaryIO::writeUInt32Array(const uint32_t* v, int32_t n) { return writeArray(v, n); }
bool FBinaryIO::readUInt32Array(uint32_t* v, int32_t n) { return readArray(v, n); }
bool FBinaryIO::writeInt64Array(const int64_t* v, int32_t n) { return writeArray(v, n); }
bool FBinaryIO::readInt64Array(int64_t* v, int32_t n) { return readArray(v, n); }
bool FBinaryIO::writeUInt64Array(const uint64_t* v, int32_t n) { return writeArray(v, n); }
bool FBinaryIO::readUInt64Array(uint64_t* v, int32_t n) { return readArray(v, n); }
bool FBinaryIO::writeFloatArray(const float* v, int32_t n) { return writeArray(v, n); }
bool FBinaryIO::readFloatArray(float* v, int32_t n) { return readArray(v, n); }
bool FBinaryIO::writeDoubleArray(const double* v, int32_t n) { return writeArray(v, n); }
bool FBinaryIO::readDoubleArray(double* v, int32_t n) { return readArray(v, n); }

bool FBinaryIO::readString(CmTextBase& text) { return text.readFromStream(*this); }

bool FBinaryIO::writeString(const char* text) {
  if (!text) return writeInt32(0);
  // The NUL is counted, so "abc" writes the length 4 and then 4 bytes, and an empty text writes 1,
  // which keeps it apart from the 0 of a null text. A length too big for int32 is refused before
  // anything is written.
  size_t length = std::strlen(text) + 1;
  if (length > size_t(INT32_MAX)) return false;
  if (!writeInt32(int32_t(length))) return false;
  return write(text, int64_t(length)) == int64_t(length);
}

int32_t FObjectArchive::getStatus() {
  // A stream failure is recorded only while no other status is set, so an earlier, more specific
  // code such as kWrongClass survives.
  if (status_ == 0 && stream_ && !stream_->isGood()) status_ = kStreamFailed;
  return status_;
}

FAttributeStore* FAttributeStore::create() {
  CmObject* object = CmClassRegistry::createObject("FAttributes");
  if (!object) return nullptr;
  // The class registered under that name need not be an FAttributeStore; the new object's one
  // reference is then given back.
  if (auto* store = dynamic_cast<FAttributeStore*>(object)) return store;
  object->release();
  return nullptr;
}

namespace {

// The fallback object list: elements in append order and a read position.
class FObjectListAttribute : public CmArray {
  CM_CLASS_NAME(FObjectListAttribute, CmArray)
 public:
  // The flag is remembered for appendObject to compare; the elements are held as kShared whichever
  // way it is set.
  explicit FObjectListAttribute(bool owned) : CmArray(0, 10), owned_(owned) {
    setOwnership(kShared);
  }
  bool isOwned() const { return owned_; }
  // Lends the element without adding a reference. The cursor lives in the list and only moves
  // forward, so everyone reading the same list shares one position.
  CmObject* takeNext() { return cursor_ < getCount() ? at(cursor_++) : nullptr; }

 private:
  bool owned_;
  int32_t cursor_ = 0;
};

// Digits of a named hex string; false when missing or malformed.
bool binaryText(FAttributeStore& store, const char* name, CmText& text) {
  if (!store.getString(name, text)) return false;
  int n = text.length();
  // Two digits make one byte, so an odd length is malformed. Checking every digit here lets
  // copyBinary combine them without testing for -1. An empty text passes as zero bytes.
  if (n % 2) return false;
  for (int i = 0; i < n; ++i)
    if (hexDigitValue(text.text()[i], -1) < 0) return false;
  return true;
}

}  // namespace

bool FAttributeStore::setInt(const char* name, int64_t value) {
  // The lowest int64 takes 20 characters plus the NUL. The buffer is local, so setStringRef must
  // copy it, hence borrow is false.
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  return setStringRef(name, digits, false);
}

bool FAttributeStore::getInt64(const char* name, int64_t& value) {
  CmText text;
  if (!getString(name, text) || text.isEmpty()) return false;
  char* end = nullptr;
  long long parsed = std::strtoll(text.text(), &end, 10);
  // Parsing must end at the NUL: "12" is accepted, "12x" is refused and value stays unchanged.
  if (!end || *end != '\0') return false;
  value = parsed;
  return true;
}

bool FAttributeStore::setFloat(const char* name, double value) {
  char digits[40];
  // 17 significant digits are enough to get the same double back: 0.1 is stored as
  // 0.10000000000000001.
  std::snprintf(digits, sizeof digits, "%.17g", value);
  return setStringRef(name, digits, false);
}

bool FAttributeStore::getDouble(const char* name, double& value) {
  CmText text;
  if (!getString(name, text) || text.isEmpty()) return false;
  char* end = nullptr;
  double parsed = std::strtod(text.text(), &end);
  if (!end || *end != '\0') return false;
  value = parsed;
  return true;
}

bool FAttributeStore::getInt16(const char* name, int16_t& value) {
  int64_t v = 0;
  if (!getInt64(name, v)) return false;
  value = int16_t(v);
  return true;
}

bool FAttributeStore::getInt32(const char* name, int32_t& value) {
  int64_t v = 0;
  if (!getInt64(name, v)) return false;
  value = int32_t(v);
  return true;
}

bool FAttributeStore::setBinary(const char* name, const void* bytes, int32_t length) {
  if (length < 0 || (length > 0 && !bytes)) return false;
  static const char kDigits[] = "0123456789ABCDEF";
  CmText text;
  if (length > 0 && !text.resize(length * 2)) return false;
  char* out = const_cast<char*>(text.text());
  const auto* in = static_cast<const uint8_t*>(bytes);
  for (int32_t i = 0; i < length; ++i) {
    // High half first: the byte 0x1F becomes the digits 1 and F, and copyBinary rebuilds it as 1
    // << 4 | 15.
    out[2 * i] = kDigits[in[i] >> 4];
    out[2 * i + 1] = kDigits[in[i] & 15];
  }
  return setStringRef(name, text.text(), false);
}

int32_t FAttributeStore::getBinarySize(const char* name) {
  CmText text;
  return binaryText(*this, name, text) ? text.length() / 2 : 0;
}

bool FAttributeStore::copyBinary(const char* name, void* destination, int32_t length) {
  CmText text;
  if (!binaryText(*this, name, text)) return false;
  int32_t n = text.length() / 2;
  // Tested before the first byte is copied, so a buffer that is too short stays untouched; a null
  // destination is accepted for an empty value.
  if (length < n || (n > 0 && !destination)) return false;
  auto* out = static_cast<uint8_t*>(destination);
  const char* in = text.text();
  for (int32_t i = 0; i < n; ++i)
    out[i] = uint8_t(hexDigitValue(in[2 * i], -1) << 4 | hexDigitValue(in[2 * i + 1], -1));
  return true;
}

bool FAttributeStore::appendObject(const char* name, CmObject* object, bool owned) {
  if (!object) return false;
  CmObject* existing = getObject(name, nullptr);
  auto* list = dynamic_cast<FObjectListAttribute*>(existing);
  if (existing && !list) {
    existing->release();
    return false;
  }
  if (!list) {
    list = new (std::nothrow) FObjectListAttribute(owned);
    if (!list) return false;
    if (!setObject(name, list, false)) {
      list->release();
      return false;
    }
  }
  // When the flags differ or the add fails, the caller still holds its reference, because the
  // release below depends on ok.
  bool ok = list->isOwned() == owned && list->add(object);
  if (ok && owned) object->release();  // the list holds its own reference now
  list->release();
  return ok;
}

CmObject* FAttributeStore::nextObject(const char* name, const char* className) {
  CmObject* existing = getObject(name, nullptr);
  auto* list = dynamic_cast<FObjectListAttribute*>(existing);
  CmObject* object = list ? list->takeNext() : nullptr;
  if (object && className && !object->isKindOf(className)) object = nullptr;
  // Must come before the list is released: that release may be the list's last and would take the
  // element with it.
  if (object) object->addRef();
  if (existing) existing->release();
  return object;
}
