// FFileStream: the stream on a native file (Win32 handle), made by the native file system. It
// keeps its mode word, the first system error met and an attached progress indicator.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/io/Stream.h"

class FNPath;

class FFileStream : public FStream {
  CM_CLASS(FFileStream, FStream)
 public:
  // Mode bits.
  static constexpr uint32_t kRead = 0x1;
  static constexpr uint32_t kWrite = 0x2;
  static constexpr uint32_t kShareRead = 0x4;
  static constexpr uint32_t kShareWrite = 0x8;
  static constexpr uint32_t kMakeWritable = 0x10;
  static constexpr uint32_t kUnbuffered = 0x20;
  static constexpr uint32_t kSequential = 0x40;

  explicit FFileStream(uint32_t mode = 0) : mode_(mode) {}
  // The copy shares the path (with a reference of its own) and gets its own duplicate of the
  // handle, so either may be closed first.
  FFileStream(const FFileStream& other);
  FFileStream& operator=(const FFileStream&) = delete;
  ~FFileStream() override;
  CmObject* clone() const override { return new FFileStream(*this); }

  int64_t read(void* buffer, int64_t count) override;
  int64_t write(const void* buffer, int64_t count) override;
  int64_t seek(int64_t offset, int32_t mode) override;
  int64_t tell() override;
  void rewind() override;
  void flush() override;
  void setProgress(UProgressIndicator* progress) override { progress_ = progress; }

  int64_t getSize();
  bool isAtEnd();
  bool truncate(int64_t position);

  bool isOpen() const { return handle_ != nullptr; }
  void* getHandle() const { return handle_; }
  // Takes over an open handle (the file system's job); null clears it without closing.
  void setHandle(void* handle) { handle_ = handle; }
  // False when the system reported a failure closing it (the error is recorded).
  bool closeHandle();
  uint32_t getMode() const { return mode_; }
  FNPath* getPath() const { return path_; }
  // Replaces the pointer; no reference is added or dropped.
  void setPath(FNPath* path) { path_ = path; }
  int32_t getBytesPerSector() const { return bytesPerSector_; }
  void setBytesPerSector(int32_t bytes) { bytesPerSector_ = bytes; }

  bool hasError() const { return lastError_ != 0; }
  void clearError() { lastError_ = 0; }
  void setError(uint32_t code) {
    if (code != 0 && lastError_ == 0) lastError_ = code;
  }
  // raw: the system code; else the framework file error code for it.
  int32_t getError(bool raw) const;
  void getErrorText(CmTextBase& text) const;

 private:
  void recordLastError();

  FNPath* path_ = nullptr;
  uint32_t mode_ = 0;
  uint32_t lastError_ = 0;
  void* handle_ = nullptr;
  int32_t bytesPerSector_ = 0;
  UProgressIndicator* progress_ = nullptr;
};

// The sector size a file stream was given for unbuffered access; 0 for any other stream.
int32_t bytesPerSectorOf(FStream& stream);
