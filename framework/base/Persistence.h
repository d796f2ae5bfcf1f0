// The seam to the stream and attribute layer (framework/io). The base layer reads and writes
// only through these three:
//   FBinaryIO       - byte stream primitives, byte-swap flag and the typed binary I/O of every
//                     stream; FStream derives from it.
//   FObjectArchive  - base of the binary object archives: a stream, a status, object records.
//   FAttributeStore - the named string, integer, binary, object and object-list values the base
//                     classes store; FAttributes derives from it and registers under
//                     "FAttributes". The integer, binary and list entries have fallbacks built
//                     on the string and object entries, which the attribute layer replaces.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/base/Object.h"

class CmTextBase;

class FBinaryIO {
 public:
  enum SeekMode : int32_t { seekFromStart = 0, seekFromCurrent = 1, seekFromEnd = 2 };

  virtual ~FBinaryIO() = default;

  // Primitives: counts and positions are 64-bit; negative means failure.
  virtual int64_t read(void* buffer, int64_t count) = 0;
  virtual int64_t write(const void* buffer, int64_t count) = 0;
  virtual int64_t seek(int64_t offset, int32_t mode) = 0;
  virtual int64_t tell() = 0;
  // False once the stream has failed in a way it remembers.
  virtual bool isGood() { return true; }

  // Nonzero: multi-byte values are byte-reversed (big-endian on this machine).
  uint16_t getByteSwap() const { return byteSwap_; }
  void setByteSwap(uint16_t swap) { byteSwap_ = swap; }

  // Bytes between the position and the end; -1 when the stream cannot tell.
  int64_t bytesLeft();
  // What a stream that cannot tell its length (a network frame) may still hold for one value.
  static constexpr int64_t kMaxUnknownLength = 1 << 20;
  // Bytes left, or kMaxUnknownLength when the stream cannot tell: the most a reader may size
  // anything for before the data has arrived. 0 once the stream has failed.
  int64_t bytesAvailable();

  // Writes succeed only when one write takes every byte; reads only when one read delivers
  // every byte, else the value becomes 0 (the one-byte reads leave it as it was). Multi-byte
  // values are little-endian unless the swap flag is set; a bool is an int16 0 or 1.
  bool writeInt8(int8_t value);
  bool readInt8(int8_t& value);
  bool writeUInt8(uint8_t value);
  bool readUInt8(uint8_t& value);
  bool writeInt16(int16_t value);
  bool readInt16(int16_t& value);
  bool writeUInt16(uint16_t value);
  bool readUInt16(uint16_t& value);
  bool writeInt32(int32_t value);
  bool readInt32(int32_t& value);
  bool writeUInt32(uint32_t value);
  bool readUInt32(uint32_t& value);
  bool writeInt64(int64_t value);
  bool readInt64(int64_t& value);
  bool writeUInt64(uint64_t value);
  bool readUInt64(uint64_t& value);
  bool writeFloat(float value);
  bool readFloat(float& value);
  bool writeDouble(double value);
  bool readDouble(double& value);
  bool writeBool(bool value);
  bool readBool(bool& value);  // any nonzero int16 is true

  // Value by value; stop at the first failure (a failed read leaves 0 in that value).
  // A count of 0 or less succeeds at once.
  bool writeInt16Array(const int16_t* values, int32_t count);
  bool readInt16Array(int16_t* values, int32_t count);
  bool writeUInt16Array(const uint16_t* values, int32_t count);
  bool readUInt16Array(uint16_t* values, int32_t count);
  bool writeInt32Array(const int32_t* values, int32_t count);
  bool readInt32Array(int32_t* values, int32_t count);
  bool writeUInt32Array(const uint32_t* values, int32_t count);
  bool readUInt32Array(uint32_t* values, int32_t count);
  bool writeInt64Array(const int64_t* values, int32_t count);
  bool readInt64Array(int64_t* values, int32_t count);
  bool writeUInt64Array(const uint64_t* values, int32_t count);
  bool readUInt64Array(uint64_t* values, int32_t count);
  bool writeFloatArray(const float* values, int32_t count);
  bool readFloatArray(float* values, int32_t count);
  bool writeDoubleArray(const double* values, int32_t count);
  bool readDoubleArray(double* values, int32_t count);

  // int32 length counting the NUL (0 for a null text, then nothing), then the bytes with NUL.
  bool writeString(const char* text);
  // The string form back into text (CmTextBase::readFromStream): a length above 50000 is
  // skipped whole and fails, a negative one fails without moving, 0 gives a null text.
  bool readString(CmTextBase& text);

 protected:
  uint16_t byteSwap_ = 0;

 private:
  bool writeSwapped(const void* value, int size);
  bool readSwapped(void* value, int size);
  template <class T>
  bool writeArray(const T* values, int32_t count);
  template <class T>
  bool readArray(T* values, int32_t count);
};

class FObjectArchive {
 public:
  // Status codes.
  static constexpr int32_t kReadFailed = -97;     // an object's readBinary returned false
  static constexpr int32_t kNoObject = -98;       // unknown class or unreadable record
  static constexpr int32_t kStreamFailed = -99;   // the stream is no longer good
  static constexpr int32_t kWrongClass = -100;    // not of the class asked for
  static constexpr int32_t kTooDeep = -101;       // records and sets nested deeper than kMaxDepth
  static constexpr int32_t kSelfReference = -102; // a reference to a record still being read
  // Object records and attribute sets inside one another, counted across every reader that
  // works on this archive (a set reader re-entering readObject keeps counting).
  static constexpr int32_t kMaxDepth = 64;
  // The fewest bytes one object record takes (its int32 head): a count of records is bounded by
  // the bytes available over this.
  static constexpr int64_t kMinRecordBytes = 4;

  FObjectArchive(FBinaryIO* stream, bool writing) : stream_(stream), writing_(writing) {}
  virtual ~FObjectArchive() = default;  // the stream is not owned
  FObjectArchive(const FObjectArchive&) = delete;
  FObjectArchive& operator=(const FObjectArchive&) = delete;

  // One object record; the result carries one reference for the caller. With a class name the
  // object must be of that kind. remember: objects read or written before are shared by reference.
  virtual CmObject* readObject(const char* className, bool remember = true) = 0;
  virtual bool writeObject(CmObject* object, bool remember = true) = 0;
  virtual int16_t getVersion() const { return version_; }
  virtual int16_t getClassVersion(const char* /*className*/) { return 0; }
  // Reading: the archive adds a reference of its own to the object and holds it until it ends;
  // false when it keeps nothing.
  virtual bool keepObject(CmObject* /*object*/) { return false; }
  virtual bool writeClass(const CmMetaClass* /*metaClass*/) { return false; }
  virtual const CmMetaClass* readClass() { return nullptr; }
  // Reading: whether the reader may make an object of the named class (every class unless the
  // archive was given a list).
  virtual bool allowsClass(const char* /*className*/) { return true; }

  // 0 while good; becomes kStreamFailed when the stream reports failure.
  int32_t getStatus();
  void setStatus(int32_t status) { status_ = status; }
  FBinaryIO* getStream() const { return stream_; }
  bool isWriting() const { return writing_; }
  // One level deeper; false (status kTooDeep) past kMaxDepth. Each true pairs with leaveNested.
  bool enterNested() {
    if (depth_ >= kMaxDepth) {
      status_ = kTooDeep;
      return false;
    }
    ++depth_;
    return true;
  }
  void leaveNested() { --depth_; }
  // Whether key names a record still being read (reading: the open records, innermost last);
  // a reference to one is refused with kSelfReference.
  template <class Key>
  static bool isBeingRead(const std::vector<Key>& reading, Key key) {
    return std::find(reading.begin(), reading.end(), key) != reading.end();
  }
  // Statuses that end the whole read: no reader skips past them.
  static bool isFatal(int32_t status) { return status == kTooDeep || status == kSelfReference; }

 protected:
  FBinaryIO* stream_;
  bool writing_;
  int32_t status_ = 0;
  int16_t version_ = 0;
  int32_t depth_ = 0;
};

class FAttributeStore : public CmObject {
 public:
  // A named string value, copied unless borrow is set (then text must outlive the set).
  virtual bool setStringRef(const char* name, const char* text, bool borrow = false) = 0;
  // Copies a named string value into out; false when missing or not a string.
  virtual bool getString(const char* name, CmTextBase& out) = 0;
  // owned: the set takes over the caller's reference; else it keeps a bare pointer, and the
  // object must outlive the entry.
  virtual bool setObject(const char* name, CmObject* object, bool owned) = 0;
  // The named object (of className when given) with a reference added; null when missing.
  virtual CmObject* getObject(const char* name, const char* className) = 0;

  // A named integer (fallback: a base-10 string).
  virtual bool setInt(const char* name, int64_t value);
  // False when missing or not a number; value is then left as it was.
  virtual bool getInt64(const char* name, int64_t& value);
  bool getInt16(const char* name, int16_t& value);
  bool getInt32(const char* name, int32_t& value);

  // A named double (fallback: a decimal string that reads back to the same double).
  virtual bool setFloat(const char* name, double value);
  // False when missing or not a number; value is then left as it was.
  virtual bool getDouble(const char* name, double& value);

  // A named byte string (fallback: a string of hex digits).
  virtual bool setBinary(const char* name, const void* bytes, int32_t length);
  // Byte length of a named binary value, 0 when absent.
  virtual int32_t getBinarySize(const char* name);
  // Copies a named binary value into a buffer of at least its length; false when absent or
  // the buffer is too short.
  virtual bool copyBinary(const char* name, void* destination, int32_t length);

  // Appends to the named object list, creating it on first use with the owned flag (owned:
  // the list takes over the caller's reference; else it keeps a bare pointer in the attribute
  // layer, while the fallback here adds a reference). False when an existing list has the
  // other owned flag.
  virtual bool appendObject(const char* name, CmObject* object, bool owned);
  // The next object of the named list (of className when given), with a reference added for the
  // caller; null when the list is missing or exhausted.
  virtual CmObject* nextObject(const char* name, const char* className);

  // A new, empty attribute set made by the registered "FAttributes" class; null when none is
  // registered (the attribute layer is not linked).
  static FAttributeStore* create();
};
