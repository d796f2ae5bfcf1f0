// libFuzzer target: the binary archive readers and the attribute set's binary form. The first
// byte picks the reader (bit 0: byte-swapped stream, bit 1: object-table archive); the rest is
// the archive. Every object read is kept until the archive has ended, then walked through the
// containers it holds.
#include <cstddef>
#include <cstdint>

#include "BinaryArchiveRead.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Registration.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  registerFrameworkIo();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  FMemoryStream stream;
  stream.setByteSwap(mode & 1);
  stream.write(data + 1, int64_t(size - 1));
  stream.rewind();
  readBinaryArchives(stream, (mode & 2) != 0);
  return 0;
}
