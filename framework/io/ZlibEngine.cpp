// The built-in compression engine: zlib's deflate and inflate, registered with the component
// registry as a class of the program.
#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "framework/io/Compression.h"

namespace {

// Compresses and decompresses zlib streams in bounded memory, moving data between the caller's
// buffers and an FStream in pieces of at most kChunk bytes. Each direction keeps a z_stream plus
// flags that stop further work after a failure. A compressor needs open, any number of writes,
// then close, since only close emits the end of the stream; a decompressor pulls input as read
// asks for output.
constexpr int kChunk = 16384;

class ZlibCompressor final : public FCompressor {
 public:
  ~ZlibCompressor() override { end(); }

  bool open(FStream* destination, float parameter) override {
    // Must come before zs_ is cleared, or the deflate state of an earlier open would leak.
    end();
    destination_ = destination;
    zs_ = z_stream{};
    started_ = deflateInit(&zs_, FZlibEngine::levelOf(parameter)) == Z_OK;
    failed_ = !started_ || !destination_;
    return !failed_;
  }

  bool write(const void* bytes, int32_t count) override {
    if (failed_ || count < 0) return false;
    zs_.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    zs_.avail_in = uInt(count);
    while (zs_.avail_in > 0 && !failed_) pump(Z_NO_FLUSH);
    return !failed_;
  }

  bool close() override {
    if (!started_) return false;
    if (!failed_) {
      zs_.avail_in = 0;
      // One call yields at most kChunk bytes, so finishing repeats: 40000 pending bytes take three
      // calls (16384, 16384, 7232).
      while (!failed_ && pump(Z_FINISH) != Z_STREAM_END) {
      }
    }
    end();
    return !failed_;
  }

 private:
  int pump(int flush) {
    Bytef out[kChunk];
    zs_.next_out = out;
    zs_.avail_out = kChunk;
    int result = deflate(&zs_, flush);
    // Z_BUF_ERROR is let through, as it only means that no progress was possible.
    if (result == Z_STREAM_ERROR) {
      failed_ = true;
      return result;
    }
    int64_t produced = kChunk - zs_.avail_out;
    if (produced > 0 && destination_->write(out, produced) != produced) failed_ = true;
    return result;
  }

  void end() {
    if (started_) deflateEnd(&zs_);
    started_ = false;
  }

  z_stream zs_{};
  FStream* destination_ = nullptr;
  bool started_ = false;
  bool failed_ = true;
};

class ZlibDecompressor final : public FDecompressor {
 public:
  ~ZlibDecompressor() override { close(); }

  bool open(FStream* source) override {
    close();
    source_ = source;
    zs_ = z_stream{};
    started_ = inflateInit(&zs_) == Z_OK;
    done_ = !started_ || !source_;
    failed_ = false;
    return !done_;
  }

  int32_t read(void* bytes, int32_t count) override {
    if (failed_) return -1;
    if (done_ || count <= 0) return 0;
    zs_.next_out = static_cast<Bytef*>(bytes);
    zs_.avail_out = uInt(count);
    while (zs_.avail_out > 0 && !done_) {
      // Refills only once the last piece is used up; input left over from one read serves the
      // next.
      if (zs_.avail_in == 0) {
        int64_t got = source_->read(input_, kChunk);
        if (got <= 0) {
          fail();  // the data ends before its end mark, or cannot be read
          break;
        }
        zs_.next_in = input_;
        zs_.avail_in = uInt(got);
      }
      int result = inflate(&zs_, Z_NO_FLUSH);
      if (result == Z_STREAM_END)
        done_ = true;  // the check sum matched
      else if (result != Z_OK && result != Z_BUF_ERROR)
        fail();  // damaged data or a wrong check sum
    }
    // A failure discards the count, even if some bytes were already decoded; a short count means
    // the stream ended.
    return failed_ ? -1 : count - int32_t(zs_.avail_out);
  }

  void close() override {
    if (started_) inflateEnd(&zs_);
    started_ = false;
    done_ = true;
    failed_ = false;
  }

 private:
  void fail() {
    failed_ = true;
    done_ = true;
  }

  z_stream zs_{};
  FStream* source_ = nullptr;
  // A member rather than a local, because zs_.next_in points into it between reads.
  Bytef input_[kChunk];
  bool started_ = false;
  bool done_ = true;
  bool failed_ = false;
};

}  // namespace

const FUID FZlibEngine::kClassId(0x6B2E41D0, 0x3F7A4C19, 0x9E05B8A2, 0x51C7D3F4);

FCompressor* FZlibEngine::createCompressor() { return new ZlibCompressor; }
FDecompressor* FZlibEngine::createDecompressor() { return new ZlibDecompressor; }

int FZlibEngine::levelOf(float parameter) {
  // Written as a negation so that NaN also gives level 1.
  if (!(parameter > 0.0f)) return 1;
  // For example, 0.5 gives 1 + 5 = 6, while 1.0 gives 11, clamped to 9.
  return std::clamp(1 + int(std::lround(parameter * 10.0f)), 1, 9);
}
