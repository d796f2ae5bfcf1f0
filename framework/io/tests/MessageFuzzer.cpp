// libFuzzer target: a message body as the messenger's frames carry it (a byte-swapped binary
// archive). A message read whole is copied and written again, as delivery and forwarding do.
#include <cstddef>
#include <cstdint>

#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"
#include "framework/io/Registration.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  registerFrameworkIo();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FMemoryStream stream;
  stream.setByteSwap(1);
  stream.write(data, int64_t(size));
  stream.rewind();
  auto* message = new FMessage;
  bool read;
  {
    FBinaryArchive archive(&stream, false);
    read = message->readBinary(archive);
  }
  if (read) {
    CmObject* copy = message->clone();
    FMemoryStream out;
    out.setByteSwap(1);
    FBinaryArchive archive(&out, true);
    message->writeBinary(archive);
    if (copy) copy->release();
  }
  message->release();
  return 0;
}
