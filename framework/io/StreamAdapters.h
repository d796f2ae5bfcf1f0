// FStreamProxy: a window onto an inner stream. FStreamCounter: a sink that only counts.
// FBufferedStream: a block cache over an inner stream. FBlockStreamReader: reads its inner
// stream in fixed blocks.
#pragma once

#include <cstdint>

#include "framework/io/Stream.h"

class CmBuffer;
class CmBufferPool;

class FStreamProxy : public FStream {
  CM_CLASS(FStreamProxy, FStream)
 public:
  FStreamProxy() = default;
  // The inner stream is borrowed: its owner keeps it alive longer than the proxy. A length of
  // 0 or less runs the window to the inner stream's end.
  FStreamProxy(FStream* inner, int64_t start, int64_t length);
  FStreamProxy(const FStreamProxy& other) = default;
  CmObject* clone() const override { return new FStreamProxy(*this); }

  int64_t read(void* buffer, int64_t count) override;
  int64_t write(const void* buffer, int64_t count) override;
  int64_t seek(int64_t offset, int32_t mode) override;
  int64_t tell() override;
  void rewind() override { current_ = start_; }
  void flush() override;

  FStream* getInner() const { return inner_; }
  int64_t getStart() const { return start_; }
  int64_t getLength() const { return length_; }

 private:
  // Cuts count to the window; -1 without an inner stream.
  int64_t transferCount(int64_t count) const;

  FStream* inner_ = nullptr;
  int64_t start_ = 0;
  int64_t current_ = 0;
  int64_t length_ = 0;
};

class FStreamCounter : public FStream {
  CM_CLASS(FStreamCounter, FStream)
 public:
  FStreamCounter() = default;
  FStreamCounter(const FStreamCounter& other) = default;
  CmObject* clone() const override { return new FStreamCounter(*this); }

  int64_t read(void*, int64_t) override { return 0; }
  int64_t write(const void* buffer, int64_t count) override;
  // Mode 2 counts back from the end.
  int64_t seek(int64_t offset, int32_t mode) override;
  int64_t tell() override { return position_; }
  void rewind() override { position_ = size_ = 0; }

  int32_t getSize() const { return int32_t(size_); }
  int64_t getSize64() const { return size_; }

 private:
  int64_t size_ = 0;
  int64_t position_ = 0;
};

// Without writeBack, writes go straight to the inner stream (the cached block is dropped);
// with it they stay in the block until the position leaves it or flush. The destructor does
// not flush: an owner that wrote calls flush before releasing.
class FBufferedStream : public FStream {
  CM_CLASS(FBufferedStream, FStream)
 public:
  FBufferedStream() = default;
  FBufferedStream(FStream* inner, int32_t blockSize, bool writeBack, CmBufferPool* pool);
  FBufferedStream(const FBufferedStream& other);
  FBufferedStream& operator=(const FBufferedStream&) = delete;
  ~FBufferedStream() override;
  CmObject* clone() const override { return new FBufferedStream(*this); }

  void setStream(FStream* inner);
  FStream* getStream() const { return inner_; }
  int64_t read(void* buffer, int64_t count) override;
  int64_t write(const void* buffer, int64_t count) override;
  int64_t seek(int64_t offset, int32_t mode) override;
  int64_t tell() override { return position_; }
  void rewind() override { seek(0, seekFromStart); }
  void flush() override;
  void setProgress(UProgressIndicator* progress) override { progress_ = progress; }

 private:
  bool cancelled() const;
  int32_t blockSize() const;
  int64_t blockOffset() const { return int64_t(blockIndex_) * blockSize(); }
  void dropBlock();
  bool usable() const { return inner_ && block_ && blockSize() > 0; }

  FStream* inner_ = nullptr;
  CmBuffer* block_ = nullptr;
  int32_t dirtyStart_ = 0;
  int32_t blockIndex_ = 0;
  int64_t position_ = 0;
  bool writeBack_ = false;
  bool dirty_ = false;
  bool loaded_ = false;  // the block's bytes up to its used size came from the inner stream
  UProgressIndicator* progress_ = nullptr;
  CmBufferPool* pool_ = nullptr;
  int32_t blockSize_ = 0;
};

class FBlockStreamReader : public FStream {
  CM_CLASS(FBlockStreamReader, FStream)
 public:
  FBlockStreamReader() = default;
  FBlockStreamReader(FStream* inner, int32_t blockSize);
  FBlockStreamReader(const FBlockStreamReader& other);
  FBlockStreamReader& operator=(const FBlockStreamReader&) = delete;
  ~FBlockStreamReader() override;
  CmObject* clone() const override { return new FBlockStreamReader(*this); }

  int64_t read(void* buffer, int64_t count) override;
  int64_t write(const void*, int64_t) override { return 0; }
  int64_t seek(int64_t offset, int32_t mode) override;
  int64_t tell() override { return position_; }
  void rewind() override { seek(0, seekFromStart); }
  void flush() override;

 private:
  int32_t blockSize() const;

  FStream* inner_ = nullptr;
  CmBuffer* block_ = nullptr;
  int64_t position_ = 0;
  int32_t cursor_ = 0;
  int32_t remaining_ = 0;
  int32_t blockSize_ = 0;
};
