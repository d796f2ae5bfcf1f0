#include "framework/base/Persistence.h"

#include <cstring>

#include "framework/base/MetaClass.h"

namespace {

void reverseBytes(uint8_t* bytes, int size) {
  for (int i = 0, j = size - 1; i < j; ++i, --j) {
    uint8_t t = bytes[i];
    bytes[i] = bytes[j];
    bytes[j] = t;
  }
}

}  // namespace

bool FBinaryIO::writeSwapped(const void* value, int size) {
  uint8_t bytes[8];
  std::memcpy(bytes, value, size);
  if (byteSwap_) reverseBytes(bytes, size);
  return write(bytes, size) == size;
}

bool FBinaryIO::readSwapped(void* value, int size) {
  uint8_t bytes[8] = {};
  if (read(bytes, size) != size) {
    std::memset(value, 0, size);
    return false;
  }
  if (byteSwap_) reverseBytes(bytes, size);
  std::memcpy(value, bytes, size);
  return true;
}

bool FBinaryIO::writeInt16(int16_t value) { return writeSwapped(&value, 2); }
bool FBinaryIO::readInt16(int16_t& value) { return readSwapped(&value, 2); }
bool FBinaryIO::writeUInt16(uint16_t value) { return writeSwapped(&value, 2); }
bool FBinaryIO::readUInt16(uint16_t& value) { return readSwapped(&value, 2); }
bool FBinaryIO::writeInt32(int32_t value) { return writeSwapped(&value, 4); }
bool FBinaryIO::readInt32(int32_t& value) { return readSwapped(&value, 4); }
bool FBinaryIO::writeUInt32(uint32_t value) { return writeSwapped(&value, 4); }
bool FBinaryIO::readUInt32(uint32_t& value) { return readSwapped(&value, 4); }

bool FBinaryIO::writeString(const char* text) {
  if (!text) return writeInt32(0);
  size_t length = std::strlen(text) + 1;
  if (length > size_t(INT32_MAX)) return false;
  if (!writeInt32(int32_t(length))) return false;
  return write(text, int64_t(length)) == int64_t(length);
}

int32_t FObjectArchive::getStatus() {
  if (status_ == 0 && stream_ && !stream_->isGood()) status_ = kStreamFailed;
  return status_;
}

FAttributeStore* FAttributeStore::create() {
  CmObject* object = CmClassRegistry::createObject("FAttributes");
  if (!object) return nullptr;
  if (auto* store = dynamic_cast<FAttributeStore*>(object)) return store;
  object->release();
  return nullptr;
}
