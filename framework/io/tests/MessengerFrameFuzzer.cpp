// libFuzzer target: one frame as a peer sends it to the messenger (receiver name, a zero word,
// a message). A frame read whole is written again as forwarding does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/base/Text.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"
#include "framework/io/NetMessenger.h"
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
  CmText receiver;
  FMessage* message = nullptr;
  const bool read = NMessenger::readFrame(stream, receiver, message);
  if (read != (message != nullptr)) abort();
  if (message) {
    FMemoryStream out;
    out.setByteSwap(1);
    NMessenger::writeFrame(out, receiver.text(), message);
    message->release();
  }
  return 0;
}
