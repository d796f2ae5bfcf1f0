/*
 * Moves data through a compression engine in blocks, with a stream class that compresses on write
 * and decompresses on read. The two copy functions and the ratio estimate build such a stream,
 * open it for one direction, loop over blocks and release it, so the engine's own objects are
 * handled by the stream alone. While reading, position, failure flag and end check together decide
 * what the next read, seek or rewind may do. The view at the end drains a stream of known size
 * into memory and offers that instead.
 */
#include "framework/io/Compression.h"

#include <algorithm>
#include <vector>

#include "framework/base/Buffer.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Progress.h"
#include "framework/io/StreamAdapters.h"

namespace {

constexpr int32_t kCopyBlock = 65536;
constexpr int32_t kEstimateBytes = 8192;

// Adds the bytes to the total and shows it; false when the user cancelled.
bool reportProgress(UProgressIndicator* progress, int64_t& total, int64_t bytes) {
  // The total counts uncompressed bytes and is scaled by the indicator's divisor to fit an
  // int32_t: with a divisor of 1024, 65536 bytes show as 64. Without an indicator the copy cannot
  // be cancelled.
  total += bytes;
  if (!progress) return true;
  progress->setValue(int32_t(total / progress->getDivisor()));
  return !progress->isAborted();
}

}  // namespace

bool FCompressionEngine::hasClassId(const FUID& id) const {
  FUID own;
  getClassId(own);
  return own == id;
}

// A given engine gets an extra reference, while the default engine already arrives with one for
// this stream. Either way the destructor releases exactly one. The engine may still be null
// afterwards, which the open methods check.
FCompressionStream::FCompressionStream(FStream* stream, FCompressionEngine* engine)
    : stream_(stream), engine_(engine) {
  if (stream_) stream_->addRef();
  if (engine_) {
    engine_->addRef();
  } else {
    engine_ = findDefaultEngine();
  }
}

FCompressionStream::FCompressionStream(FStream* stream, const FUID& engineClassId)
    : stream_(stream) {
  if (stream_) stream_->addRef();
  engine_ = createEngine(engineClassId);
}

FCompressionStream::~FCompressionStream() {
  if (engine_) engine_->release();
  // Closing may still write the tail of the compressed data, so it has to happen before stream_ is
  // released. The result of close() is lost here; a caller who needs it calls finish() first.
  if (compressor_) {
    compressor_->close();
    delete compressor_;
  }
  if (decompressor_) {
    decompressor_->close();
    delete decompressor_;
  }
  if (stream_) stream_->release();
}

// The copy starts unopened at position 0 and shares the source stream, so reading through both
// would move the same source.
CmObject* FCompressionStream::clone() const { return new FCompressionStream(stream_, engine_); }

bool FCompressionStream::openForWrite(float parameter) {
  // An existing compressor blocks a second open; finish() removes it.
  if (!engine_ || !stream_ || compressor_) return false;
  compressor_ = engine_->createCompressor();
  return compressor_ && compressor_->open(stream_, parameter);
}

bool FCompressionStream::openForRead(int64_t size) {
  size_ = size;
  if (!engine_ || !stream_ || decompressor_) return false;
  decompressor_ = engine_->createDecompressor();
  return decompressor_ && decompressor_->open(stream_);
}

int64_t FCompressionStream::read(void* buffer, int64_t count) {
  if (!decompressor_ || failed_) return -1;
  // A told size is the end: damaged data never delivers more than its owner announced.
  if (size_ >= 0) count = std::min(count, size_ - position_);
  // A count of 0 normally ends here, but at a told end that is not yet checked the call goes on.
  // That way a told size of 0 still has its end verified.
  if (count <= 0 && !(size_ >= 0 && position_ == size_ && !endChecked_)) return 0;
  int32_t result = count > 0 ? decompressor_->read(buffer, int32_t(count)) : 0;
  if (result < 0 || (result == 0 && size_ >= 0 && position_ < size_)) {
    failed_ = true;  // damaged, or shorter than told
    return -1;
  }
  // With a told size of 100 and position 90, a request for 50 is cut to 10. Delivering those 10
  // brings the position to 100 and triggers the end check below.
  position_ += result;
  if (size_ >= 0 && position_ == size_ && !endChecked_) {
    // The data must end here, with its check sum, and hold no more than told.
    endChecked_ = true;
    uint8_t extra = 0;
    // Both other answers fail: 1 means there is more data than told, -1 means damage found at the
    // end. The caller gets -1 although the buffer was already filled.
    if (decompressor_->read(&extra, 1) != 0) {
      failed_ = true;
      return -1;
    }
  }
  return result;
}

bool FCompressionStream::finish() {
  if (!compressor_) return false;
  const bool ok = compressor_->close();
  delete compressor_;
  compressor_ = nullptr;
  return ok;
}

// All or nothing: a refused block returns 0 and leaves the position alone. The position counts
// uncompressed bytes.
int64_t FCompressionStream::write(const void* buffer, int64_t count) {
  if (!compressor_) return -1;
  if (!compressor_->write(buffer, int32_t(count))) return 0;
  position_ += int32_t(count);
  return int32_t(count);
}

// Moves by decompressing and discarding, as read() keeps position_ and the end check up to date.
// 10000 bytes go as 4096, 4096 and 1808. False means the data ended or failed first.
bool FCompressionStream::skipForward(int64_t count) {
  uint8_t scratch[4096];
  while (count > 0) {
    int64_t got = read(scratch, std::min<int64_t>(count, sizeof scratch));
    if (got <= 0) return false;
    count -= got;
  }
  return true;
}

// Returns the position really reached, which lies short of the target when the data ends early.
// From 5000, a target of 8000 reads 3000 bytes on, while a target of 3000 rewinds and reads 3000
// from the start.
int64_t FCompressionStream::seek(int64_t offset, int32_t mode) {
  if (decompressor_ && decompressor_->canSeek()) {
    position_ = decompressor_->seek(offset, mode);
    return position_;
  }
  if (mode == seekFromCurrent && offset > 0) {
    skipForward(offset);
  } else if (mode == seekFromStart && offset >= 0) {
    // rewind() sets position_ to 0, so the difference on the next line must be taken after it.
    if (offset < position_) rewind();
    skipForward(offset - position_);
  }
  return position_;
}

void FCompressionStream::rewind() {
  if (position_ == 0 && !failed_ && !endChecked_) return;
  if (decompressor_) {
    if (decompressor_->canSeek()) position_ = decompressor_->seek(0, seekFromStart);
    // The decompressor is reopened when seeking did not bring it back to 0 or when it had failed.
    // The source is rewound first, since the decompressor starts over on it.
    if (position_ != 0 || failed_) {
      decompressor_->close();
      stream_->rewind();
      decompressor_->open(stream_);
    }
  }
  position_ = 0;
  failed_ = false;
  endChecked_ = false;
}

bool compressStream(FStream& source, FStream& destination, FCompressionEngine* engine,
                    float parameter, UProgressIndicator* progress) {
  auto* stream = new FCompressionStream(&destination, engine);
  bool ok = stream->openForWrite(parameter);
  if (ok) {
    std::vector<uint8_t> block(kCopyBlock);
    int64_t total = 0;
    for (;;) {
      int64_t got = source.read(block.data(), kCopyBlock);
      if (got < 0) ok = false;  // a source that fails is not copied as if it ended
      if (got <= 0) break;
      ok = stream->write(block.data(), got) == got;
      if (ok && !reportProgress(progress, total, got)) ok = false;
      if (!ok) break;
    }
    // finish() stands first so that it runs even after a failed or cancelled copy.
    ok = stream->finish() && ok;
  }
  stream->release();
  return ok;
}

// The size is passed on as unknown, so the decompressor's own end stops the loop. Blocks written
// before damage shows up stay in the destination, so a false result means its content is
// incomplete.
bool decompressStream(FStream& source, FStream& destination, FCompressionEngine* engine,
                      UProgressIndicator* progress, int32_t blockSize) {
  if (blockSize <= 0) blockSize = kCopyBlock;
  auto* stream = new FCompressionStream(&source, engine);
  bool ok = stream->openForRead(-1);
  if (ok) {
    std::vector<uint8_t> block(static_cast<size_t>(blockSize));
    int64_t total = 0;
    for (;;) {
      int64_t got = stream->read(block.data(), blockSize);
      if (got < 0) ok = false;  // damaged data is a failure, not an end
      if (got <= 0) break;
      ok = destination.write(block.data(), got) == got;
      if (ok && !reportProgress(progress, total, got)) ok = false;
      if (!ok) break;
    }
  }
  stream->release();
  return ok;
}

// Compresses a sample into a counting stream. The sampled bytes are consumed: the source is not
// moved back afterwards.
float estimateCompressionRatio(FStream& source, FCompressionEngine* engine, float parameter) {
  auto* counter = new FStreamCounter;
  auto* stream = new FCompressionStream(counter, engine);
  bool opened = stream->openForWrite(parameter);
  int64_t total = 0;
  bool lastWriteWhole = true;
  if (opened) {
    uint8_t block[kEstimateBytes];
    while (total < kEstimateBytes && lastWriteWhole) {
      int64_t got = source.read(block, kEstimateBytes);
      if (got <= 0) break;
      total += got;
      lastWriteWhole = stream->write(block, got) == got;
    }
  }
  // Releasing the stream closes the compressor, which may put out its remaining bytes, so the
  // counter is read after this. 8192 bytes read and 2048 counted give 0.25.
  stream->release();
  float ratio = 1.0f;
  if (opened && total > 0 && lastWriteWhole) ratio = float(counter->tell()) / float(total);
  counter->release();
  return ratio;
}

FUncompressedView::FUncompressedView(FStream* stream, int64_t limit) : given_(stream) {
  if (!stream || !stream->isKindOf("FCompressionStream")) return;
  auto* compressed = static_cast<FCompressionStream*>(stream);
  const int64_t size = compressed->getUncompressedSize();
  if (size <= 0) return;
  // FMemoryStream takes its length as int32_t, hence the second bound whatever limit the caller
  // passes.
  if (size > limit || size > INT32_MAX) {
    failed_ = true;
    return;
  }
  constexpr int64_t kStep = 65536;
  int64_t total = 0;
  while (total < size) {
    const int64_t want = std::min(kStep, size - total);
    // Room is added just before each read: a size of 150000 is read in steps of 65536, 65536 and
    // 18928.
    bytes_.resize(size_t(total + want));
    const int64_t got = compressed->read(bytes_.data() + total, want);
    if (got < 0) {
      // Damaged, or shorter than it said: nothing of it is handed on.
      bytes_.clear();
      failed_ = true;
      return;
    }
    if (got == 0) break;
    total += got;
  }
  // Trimming may move the bytes, so it comes before the memory stream is given their address.
  bytes_.resize(size_t(total));
  bytes_.shrink_to_fit();
  memory_ = new FMemoryStream(bytes_.data(), int32_t(total));
}

// The given stream is neither referenced nor released by the view and must outlive it.
FUncompressedView::~FUncompressedView() {
  if (memory_) memory_->release();
}

// A failed view also returns the given stream, which may be partly read by then, so callers check
// failed() first.
FStream* FUncompressedView::getStream() const {
  return memory_ ? static_cast<FStream*>(memory_) : given_;
}
