// libFuzzer target: one presence datagram. At most one peer comes of it, at the datagram's
// source address and a port in 1-65535.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/base/String.h"
#include "framework/io/Message.h"
#include "framework/io/NetMessenger.h"
#include "framework/io/Registration.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  registerFrameworkIo();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;  // a datagram is never longer
  const std::vector<char> bytes(data, data + size);
  std::vector<FMessage*> messages =
      NPresence::parse(bytes.data(), int32_t(bytes.size()), "127.0.0.1", "SELF");
  if (messages.size() > 1) abort();
  for (FMessage* message : messages) {
    const int64_t port = message->getInt64("kMsgRemotePort");
    auto* address = static_cast<CmString*>(message->getObject("kMsgRemoteIPAddr"));
    if (port < 1 || port > 65535 || !address || std::strcmp(address->text(), "127.0.0.1") != 0)
      abort();
    message->release();
  }
  return 0;
}
