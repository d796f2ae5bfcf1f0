// FCompressor / FDecompressor / FCompressionEngine: what a compression engine component offers.
// FCompressionStream: a stream that compresses into or decompresses from another stream through
// an engine. compressStream / decompressStream / estimateCompressionRatio: copies through it.
// FUncompressedView: a compression stream of known size read whole into memory.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"
#include "framework/io/Stream.h"

class CmBuffer;
class FEncryptionKey;
class FMemoryStream;
class UProgressIndicator;

class FCompressor {
 public:
  virtual ~FCompressor() = default;
  virtual bool open(FStream* destination, float parameter) = 0;
  // True when every byte was taken.
  virtual bool write(const void* bytes, int32_t count) = 0;
  // Completes the compressed data on the destination; false when that failed.
  virtual bool close() = 0;
};

class FDecompressor {
 public:
  virtual ~FDecompressor() = default;
  virtual bool open(FStream* source) = 0;
  // Bytes delivered (never more than asked); 0 at the end of the data; -1 from the first
  // damaged byte, wrong check sum or early end on (the data is not to be trusted).
  virtual int32_t read(void* bytes, int32_t count) = 0;
  virtual void close() = 0;
  virtual bool canSeek() { return false; }
  virtual int64_t seek(int64_t /*offset*/, int32_t /*mode*/) { return -1; }
};

// Engines are found through the component registry under kCategory. Flags 1: a default engine;
// flags 2: a keyed engine, whose key archives carry across a rewrite.
class FCompressionEngine : public CmObject {
  CM_CLASS_NAME(FCompressionEngine, CmObject)
 public:
  static constexpr const char* kCategory = "Compression Engine";
  enum : int32_t { kDefaultEngine = 1, kKeyedEngine = 2 };

  // New objects the caller deletes, or null.
  virtual FCompressor* createCompressor() = 0;
  virtual FDecompressor* createDecompressor() = 0;
  virtual void getClassId(FUID& id) const = 0;
  virtual int32_t getFlags() const = 0;
  virtual void setKey(const FEncryptionKey& /*key*/) {}
  virtual void getKey(FEncryptionKey& /*key*/) const {}

  bool hasClassId(const FUID& id) const;
};

class FCompressionStream : public FStream {
  CM_CLASS_NAME(FCompressionStream, FStream)
 public:
  // Both references are taken; without an engine the default engine is looked up.
  FCompressionStream(FStream* stream, FCompressionEngine* engine);
  // The registry's component of that class id, kept when it is an engine.
  FCompressionStream(FStream* stream, const FUID& engineClassId);
  FCompressionStream(const FCompressionStream&) = delete;
  FCompressionStream& operator=(const FCompressionStream&) = delete;
  ~FCompressionStream() override;
  // Copying a stream in use is not offered: the copy is a stream on the same two objects.
  CmObject* clone() const override;

  bool openForWrite(float parameter);
  // size: the uncompressed size when the caller knows it (reads end there), else -1.
  bool openForRead(int64_t size);

  // -1 once the data proved damaged (bad bytes, wrong check sum, an end before the told
  // size, more than the told size): the stream stays failed until it is rewound.
  int64_t read(void* buffer, int64_t count) override;
  int64_t write(const void* buffer, int64_t count) override;
  // Completes the compressed data (closes the compressor); false when that failed.
  bool finish();
  bool hasFailed() const { return failed_; }
  // Without a seeking decompressor only reading forward moves: a target behind the position
  // rewinds and then reads forward to it.
  int64_t seek(int64_t offset, int32_t mode) override;
  int64_t tell() override { return position_; }
  void rewind() override;

  int64_t getUncompressedSize() const { return size_; }
  FStream* getStream() const { return stream_; }
  FCompressionEngine* getEngine() const { return engine_; }

  // The first engine of the category whose flags are exactly 1 (one reference), or null.
  static FCompressionEngine* findDefaultEngine();

 private:
  // The engine of that class id (one reference), or null.
  static FCompressionEngine* createEngine(const FUID& classId);
  bool skipForward(int64_t count);

  FStream* stream_ = nullptr;
  FCompressionEngine* engine_ = nullptr;
  FCompressor* compressor_ = nullptr;
  FDecompressor* decompressor_ = nullptr;
  int64_t size_ = -1;
  int64_t position_ = 0;
  bool failed_ = false;
  bool endChecked_ = false;  // the end after a told size was read
};

bool compressStream(FStream& source, FStream& destination, FCompressionEngine* engine,
                    float parameter, UProgressIndicator* progress);
// blockSize <= 0: 65536.
bool decompressStream(FStream& source, FStream& destination, FCompressionEngine* engine,
                      UProgressIndicator* progress, int32_t blockSize);
// Compressed bytes / bytes read over at most the first 8192 bytes; 1.0 when nothing could be
// measured.
float estimateCompressionRatio(FStream& source, FCompressionEngine* engine, float parameter);

class FUncompressedView {
 public:
  // A compression stream reporting a size above 0 is read into memory; a reported size above
  // limit is not read and fails the view, and so does damaged data or data shorter than it
  // said. The memory grows with the bytes really read, so a size that lies costs nothing.
  explicit FUncompressedView(FStream* stream, int64_t limit = INT32_MAX);
  FUncompressedView(const FUncompressedView&) = delete;
  FUncompressedView& operator=(const FUncompressedView&) = delete;
  ~FUncompressedView();
  // The memory stream over the bytes read, or the stream given when none was made.
  FStream* getStream() const;
  bool failed() const { return failed_; }

 private:
  FStream* given_;
  FMemoryStream* memory_ = nullptr;
  std::vector<uint8_t> bytes_;
  bool failed_ = false;
};

// The program's built-in engine over zlib (flags 1). The parameter p becomes the zlib level
// 1 + round(10 p), clamped to 1..9 (0.5 gives 6).
class FZlibEngine : public FCompressionEngine {
  CM_CLASS_NAME(FZlibEngine, FCompressionEngine)
 public:
  static const FUID kClassId;
  static constexpr const char* kName = "Zlib Compression";

  FZlibEngine() = default;
  CmObject* clone() const override { return new FZlibEngine; }
  FCompressor* createCompressor() override;
  FDecompressor* createDecompressor() override;
  void getClassId(FUID& id) const override { id = kClassId; }
  int32_t getFlags() const override { return kDefaultEngine; }

  static int levelOf(float parameter);
  // Adds the engine to the component registry (repeating changes nothing).
  static void registerEngine();
};
