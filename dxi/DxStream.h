// The wrapper's streams: DxStream (typed reads and writes in a selectable byte order
// over three primitives), DxMemoryStream (growable, in committed memory) and
// DxComStreamReader (over a host's IStream).
#pragma once

#include <objidl.h>

#include <cstddef>
#include <cstdint>

class DxStream {
 public:
  DxStream() = default;
  virtual ~DxStream();
  DxStream(const DxStream&) = delete;
  DxStream& operator=(const DxStream&) = delete;

  // A name for a file stream; the wrapper's streams have no file.
  virtual bool setPath(const char* path);
  virtual bool open(int32_t /*mode*/) { return false; }
  virtual void close() {}
  virtual int64_t position() = 0;
  virtual void rewind() { seek(0, 0); }
  // origin 0 start, 1 current, 2 end; answers the new position.
  virtual int64_t seek(int64_t offset, int32_t origin) = 0;
  virtual void flush() {}
  virtual bool setEnd(int64_t /*position*/) { return false; }
  virtual int64_t size() = 0;
  // 0: the machine's order (little-endian); non-zero: multi-byte values big-endian.
  virtual void setByteOrder(int16_t flag) { byteOrder_ = flag; }
  virtual int16_t byteOrder() { return byteOrder_; }
  virtual bool writeText(const char* text, bool withTerminator);
  virtual bool writeItems(const void* data, int64_t size, int64_t count);
  virtual bool writeInt64(int64_t value);
  virtual bool writeInt32(int32_t value);
  virtual bool writeFloat(float value);
  virtual bool writeInt16(int16_t value);
  virtual bool writeByte(uint8_t value);
  virtual bool writeLine(const char* text);
  // Characters up to a zero, carriage return or line feed (consumed, not stored), at
  // most size - 1 of them, then a zero; answers the bytes consumed. Nothing for size <= 0.
  virtual int64_t readText(char* buffer, int32_t size);
  virtual bool readItems(void* data, int64_t size, int64_t count);
  virtual bool readInt64(int64_t& value);
  virtual bool readFloat(float& value);
  virtual bool readInt32(int32_t& value);
  virtual bool readInt16(int16_t& value);
  virtual bool readByte(uint8_t& value);
  virtual bool readLine(char* buffer, int32_t size) { return readText(buffer, size) > 0; }
  // The primitives: bytes moved.
  virtual int64_t read(void* bytes, int64_t count) = 0;
  virtual int64_t write(const void* bytes, int64_t count) = 0;
  virtual bool isValid() = 0;
  virtual void setBuffered(bool /*on*/) {}

  const char* path() const { return path_; }

 protected:
  bool writeOrdered(const void* value, int bytes);
  bool readOrdered(void* value, int bytes);

  int16_t byteOrder_ = 0;
  char* path_ = nullptr;  // at most 1023 characters
};

class DxMemoryStream : public DxStream {
 public:
  // Where the buffer's memory comes from; tests put a failing source here.
  using Allocate = void* (*)(size_t bytes);
  using Release = void (*)(void* memory);
  static void setMemorySource(Allocate allocate, Release release);

  explicit DxMemoryStream(int64_t growthStep = 16384);
  ~DxMemoryStream() override;

  int64_t position() override { return position_; }
  int64_t seek(int64_t offset, int32_t origin) override;
  int64_t size() override { return size_; }
  int64_t read(void* bytes, int64_t count) override;
  int64_t write(const void* bytes, int64_t count) override;
  bool isValid() override { return !failed_; }

  const uint8_t* data() const { return buffer_; }
  int64_t capacity() const { return capacity_; }
  bool failed() const { return failed_; }

 private:
  bool grow(int64_t needed);
  void fail();

  uint8_t* buffer_ = nullptr;
  int64_t capacity_ = 0;
  int64_t size_ = 0;
  int64_t position_ = 0;
  int64_t growthStep_;
  bool ownsBuffer_ = true;
  bool failed_ = false;
};

class DxComStreamReader : public DxStream {
 public:
  // The stream stays the caller's.
  explicit DxComStreamReader(IStream* stream) : stream_(stream) {}

  int64_t position() override;
  int64_t seek(int64_t offset, int32_t origin) override;
  int64_t size() override;
  int64_t read(void* bytes, int64_t count) override;
  int64_t write(const void* bytes, int64_t count) override;
  bool isValid() override { return stream_ != nullptr; }

 private:
  IStream* stream_;
};
