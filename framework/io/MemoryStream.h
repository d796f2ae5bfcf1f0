// FMemoryStream: the in-memory stream, over a growing buffer it owns or over borrowed bytes.
// FBufferStream: a stream over a CmBuffer that it does not own.
#pragma once

#include "framework/io/Stream.h"

class CmBuffer;

// The memory stream's creation interface: only the three COM-style operations; components ask
// it for the stream interface.
class FMemoryStreamUnknown : public FUnknown {
 protected:
  ~FMemoryStreamUnknown() = default;
};

class FMemoryStream : public FStream, public FMemoryStreamUnknown {
  CM_CLASS(FMemoryStream, FStream)
 public:
  static const FUID kClassId;  // {0E7533ED-80DA-4E2B-9DC3-6529C304A5DF}
  static constexpr int64_t kGrowStep = 4096;

  // Empty and owning.
  FMemoryStream() = default;
  // A window over length borrowed bytes: it reads and writes them but never grows.
  FMemoryStream(void* bytes, int32_t length);
  // A copy of the other's bytes, owned; the position ends at the end.
  FMemoryStream(const FMemoryStream& other);
  FMemoryStream(FMemoryStream&& other) noexcept;
  FMemoryStream& operator=(const FMemoryStream& other);
  ~FMemoryStream() override;
  CmObject* clone() const override { return new FMemoryStream(*this); }

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }

  // Moves the other's buffer, sizes, position and swap flag here; the other becomes empty.
  void takeOver(FMemoryStream& other);

  uint8_t* getBuffer() const { return buffer_; }
  int64_t getSize() const { return size_; }
  int64_t getCapacity() const { return capacity_; }
  bool ownsBuffer() const { return owns_; }
  // n <= 0 empties the stream; otherwise the capacity grows in 4096-byte steps (never shrinks
  // here). Borrowed bytes cannot grow: the stream fails instead. The position stays.
  void setSize(int64_t n);
  // Capacity = size; false for borrowed bytes.
  bool shrinkToFit();
  // Size = position, then shrinkToFit.
  bool truncate();

  int64_t read(void* buffer, int64_t count) override;
  // Bytes between the old end and a position beyond it become zeros.
  int64_t write(const void* buffer, int64_t count) override;
  // Mode 2 never passes the end; other modes are not bounded.
  int64_t seek(int64_t offset, int32_t mode) override;
  int64_t tell() override { return position_; }
  void rewind() override { position_ = 0; }
  bool isGood() override { return !failed_; }
  // All bytes in one write.
  bool writeTo(FStream& destination) override;

  // int32 count, then the bytes.
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;
  // Binary attribute "Data"; storing refers to this stream's bytes without copying them.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

 private:
  void freeBuffer();

  uint8_t* buffer_ = nullptr;
  int64_t capacity_ = 0;
  int64_t size_ = 0;
  bool owns_ = true;
  bool failed_ = false;
  int64_t position_ = 0;
};

// The buffer's used size is the position and its capacity the end for reading. A buffer
// stream without a buffer (made by class name) reads and writes nothing.
class FBufferStream : public FStream {
  CM_CLASS(FBufferStream, FStream)
 public:
  FBufferStream() = default;
  explicit FBufferStream(CmBuffer* buffer) : buffer_(buffer) {}
  FBufferStream(const FBufferStream& other) : FStream(other), buffer_(other.buffer_) {}
  CmObject* clone() const override { return new FBufferStream(*this); }

  int64_t read(void* buffer, int64_t count) override;
  // Appends; 0 when the block cannot grow.
  int64_t write(const void* buffer, int64_t count) override;
  int64_t seek(int64_t offset, int32_t mode) override;
  int64_t tell() override;
  void rewind() override;
  CmBuffer* getBuffer() const { return buffer_; }

 private:
  CmBuffer* buffer_ = nullptr;  // not owned
};
