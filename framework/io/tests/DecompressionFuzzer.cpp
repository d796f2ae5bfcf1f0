// libFuzzer target: compressed data as an archive entry holds it. The first byte chooses how it
// is read: bit 0 with a told size (the next three bytes, little end first), bit 1 through the
// uncompressed view, bit 2 with a seek back to the start half-way. A read never delivers more
// than the told size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/io/Compression.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Registration.h"

namespace {

constexpr int64_t kReadLimit = 16 << 20;  // keeps a bomb's run short

void readAll(FCompressionStream& stream, int64_t told, bool seekBack) {
  char buffer[4096];
  int64_t total = 0;
  bool sought = false;
  for (;;) {
    const int64_t n = stream.read(buffer, int64_t(sizeof buffer));
    if (n <= 0) break;
    total += n;
    if (told >= 0 && total > told) abort();
    if (total >= kReadLimit) break;
    if (seekBack && !sought && total >= 8192) {
      sought = true;
      if (stream.seek(0, FBinaryIO::seekFromStart) == 0) total = 0;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  registerFrameworkIo();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t mode = data[0];
  const int64_t told =
      (mode & 1) ? int64_t(data[1]) | (int64_t(data[2]) << 8) | (int64_t(data[3]) << 16) : -1;
  auto* source = new FMemoryStream;
  source->write(data + 4, int64_t(size - 4));
  source->rewind();
  auto* engine = new FZlibEngine;
  auto* stream = new FCompressionStream(source, engine);
  if (stream->openForRead(told)) {
    if (mode & 2) {
      FUncompressedView view(stream, kReadLimit);
      if (!view.failed() && told >= 0 && view.getStream()->bytesLeft() > told) abort();
    } else {
      readAll(*stream, told, (mode & 4) != 0);
    }
  }
  stream->release();
  engine->release();
  source->release();
  return 0;
}
