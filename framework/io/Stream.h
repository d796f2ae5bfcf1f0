// FStreamInterface: the COM-style stream interface handed to components.
// FStream: the abstract byte stream (CmObject + typed I/O + FStreamInterface) with copying,
// comparing, line reading and a file type.
// FSizedChunk: an int32 size in front of a chunk body, patched when the body is written.
// FInterfaceIO: typed I/O on a stream interface that a component hands in.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Persistence.h"
#include "framework/base/Uid.h"
#include "framework/io/FileType.h"

class CmBuffer;
class UProgressIndicator;

constexpr FResult kInvalidArgument = int32_t(0x80070057u);  // E_INVALIDARG

// Results: 0 success, 1 failure. The slots keep COM order; the C++ names differ from FBinaryIO's
// primitives so that a stream class can override those without hiding these.
class FStreamInterface : public FUnknown {
 public:
  static const FUID kInterfaceId;  // {C3BF6EA2-3099-4752-9B6B-F9901EE33E9B}

  virtual FResult FW_COMCALL readBytes(void* buffer, int32_t count, int32_t* done) = 0;
  virtual FResult FW_COMCALL writeBytes(const void* buffer, int32_t count, int32_t* done) = 0;
  virtual FResult FW_COMCALL seekTo(int64_t offset, int32_t mode, int64_t* position) = 0;
  virtual FResult FW_COMCALL tellPosition(int64_t* position) = 0;

 protected:
  ~FStreamInterface() = default;
};

class FStream : public CmObject, public FBinaryIO, public virtual FStreamInterface {
  CM_CLASS(FStream, CmObject)
 public:
  static constexpr int32_t kMaxStringLength = 50000;
  static constexpr int kCopyBlock = 1024;

  FStream() = default;
  // The file type and the swap flag are copied.
  FStream(const FStream& other);
  FStream& operator=(const FStream& other);
  ~FStream() override = default;

  // The stream interface id gives this stream's FStreamInterface (one reference added).
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  CmObject* clone() const override = 0;

  virtual void rewind() = 0;
  virtual void flush() {}
  // isGood comes from FBinaryIO: true unless the stream remembers a failure.
  // Copies this whole stream into destination (destination.copyFrom(*this)).
  virtual bool writeTo(FStream& destination);
  // One line into buffer (size >= 1): stops after LF or NUL, on a failed read or when size
  // bytes are stored; CR LF is removed, a lone LF kept; the result is the text's length.
  virtual int64_t readLine(char* buffer, int64_t size);
  // The characters of text, and its NUL when asked; the bytes written.
  virtual int64_t writeText(const char* text, bool withTerminator);
  virtual void setProgress(UProgressIndicator* /*progress*/) {}

  // Rewinds the source when needed, then copies it in 1024-byte blocks to its end; false when
  // a write took fewer bytes than read.
  bool copyFrom(FStream& source);
  // count bytes in 1024-byte blocks (count >> 10 full blocks, then the rest); false when fewer
  // than count bytes were copied.
  bool copyFrom(FStream& source, uint32_t count);
  bool copyTo(FStream& destination, uint32_t count);
  // Rewinds both when needed; true when they hold the same bytes.
  bool equals(FStream& other);

  // Byte block: int32 n, n bytes. The result is a new[] block the caller deletes, or null for
  // n <= 0, an unreadable count or a block that is not all there.
  uint8_t* readBlock(int32_t* count = nullptr);
  bool writeBlock(const void* bytes, int32_t count);
  // Bytes a non-null text takes in the string form: its length + 5.
  static int32_t stringSize(const char* text);

  // Mode 0 keeps the line, mode 1 drops leading and trailing blanks and tabs. Following empty
  // lines are consumed. False only when the first read fails (the line is then unchanged).
  bool readTextLine(CmBuffer& line, int32_t mode);

  const FFileType& getFileType() const { return fileType_; }
  void setFileType(const FFileType& type) { fileType_.assign(type); }

  // FStreamInterface.
  FResult FW_COMCALL readBytes(void* buffer, int32_t count, int32_t* done) override;
  FResult FW_COMCALL writeBytes(const void* buffer, int32_t count, int32_t* done) override;
  FResult FW_COMCALL seekTo(int64_t offset, int32_t mode, int64_t* position) override;
  FResult FW_COMCALL tellPosition(int64_t* position) override;

 private:
  bool copyCounted(FStream& from, FStream& to, uint32_t count);

  FFileType fileType_;
};

class FSizedChunk {
 public:
  FSizedChunk() = default;
  explicit FSizedChunk(FBinaryIO* stream) : stream_(stream) {}

  void init(FBinaryIO* stream) {
    stream_ = stream;
    position_ = -1;
  }
  // Notes the position and writes a zero count.
  bool beginWrite();
  // Patches the count with the body's size and returns it; 0 without beginWrite.
  int32_t endWrite();
  // Reads the count and notes where the body ends; 0 when the count cannot be read. A negative
  // count is treated as 0 (the chunk ends right after it).
  int32_t beginRead();
  // Seeks to the end of the chunk body (after beginRead) or to the count (after beginWrite).
  bool skipToEnd();
  int64_t getPosition() const { return position_; }

 private:
  FBinaryIO* stream_ = nullptr;
  int64_t position_ = -1;
};

class FInterfaceIO : public FBinaryIO {
 public:
  explicit FInterfaceIO(FStreamInterface* stream) : stream_(stream) {}

  int64_t read(void* buffer, int64_t count) override;
  int64_t write(const void* buffer, int64_t count) override;
  int64_t seek(int64_t offset, int32_t mode) override;
  int64_t tell() override;
  FStreamInterface* getInterface() const { return stream_; }

 private:
  FStreamInterface* stream_;  // not owned
};
