// PlainFileStream: a binary file stream outside the FStream family, with the typed operations
// of FBinaryIO, a byte-swap flag and an optional 64 KiB read-ahead buffer. PlainFile: the Win32
// file handle beneath it (32-bit positions).
#pragma once

#include <cstdint>

#include "framework/base/Persistence.h"
#include "framework/base/Text.h"

class PlainFileStream;

class PlainFile {
 public:
  static constexpr uint32_t kRead = 0x1;
  static constexpr uint32_t kWrite = 0x2;
  static constexpr uint32_t kDirect = 0x20;

  explicit PlainFile(PlainFileStream* owner) : owner_(owner) {}
  ~PlainFile();
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;

  // Writing opens an existing file without emptying it, or creates one.
  bool open(uint32_t mode);
  bool truncate(uint32_t position);
  uint32_t size();
  uint32_t tell();
  void rewind();
  uint32_t seek(int32_t offset, int32_t mode);  // 0xFFFFFFFF on failure
  uint32_t write(const void* bytes, uint32_t count);
  uint32_t read(void* bytes, uint32_t count);
  uint32_t getLastError() const { return lastError_; }

 private:
  void record();

  PlainFileStream* owner_;
  void* handle_ = nullptr;
  uint32_t lastError_ = 0;
};

// Makes and opens a file for the stream; null when it does not open.
PlainFile* openPlainFile(PlainFileStream* stream, uint32_t mode);

class PlainFileStream : public FBinaryIO {
 public:
  static constexpr int kBufferSize = 65536;

  explicit PlainFileStream(const char* path = nullptr) { setPath(path); }
  ~PlainFileStream() override;
  PlainFileStream(const PlainFileStream&) = delete;
  PlainFileStream& operator=(const PlainFileStream&) = delete;

  void setPath(const char* path) {
    if (path) path_.assign(path);
  }
  const char* getPath() const { return path_.text(); }
  bool open(uint32_t mode);
  void close();
  bool isOpen() const { return file_ != nullptr; }
  void setBuffered(bool buffered);

  int64_t read(void* bytes, int64_t count) override;
  int64_t write(const void* bytes, int64_t count) override;
  int64_t seek(int64_t offset, int32_t mode) override;
  int64_t tell() override;
  void rewind();
  void flush();
  bool truncate(int64_t position);
  int64_t size();

  int64_t writeText(const char* text, bool withTerminator);
  bool writeLine(const char* text);
  bool writeBlock(const void* bytes, int64_t count) { return write(bytes, count) == count; }
  bool readBlock(void* bytes, int64_t count) { return read(bytes, count) == count; }
  int64_t writeItems(const void* bytes, int64_t itemSize, int64_t count);
  int64_t readItems(void* bytes, int64_t itemSize, int64_t count);
  // One byte at a time; stops at LF, CR, NUL or a failed read; a full buffer ends with the
  // terminator in its last byte. The text's length.
  int64_t readLine(char* buffer, int64_t size);
  bool readLineOk(char* buffer, int64_t size) { return readLine(buffer, size) > 0; }
  static constexpr int32_t preferredBlockSize() { return 16384; }

 private:
  CmText path_;
  PlainFile* file_ = nullptr;
  uint8_t* buffer_ = nullptr;
  int64_t remaining_ = 0;
  int64_t filled_ = 0;  // bytes loaded by the last refill
};
