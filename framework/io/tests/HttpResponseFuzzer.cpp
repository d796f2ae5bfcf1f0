// libFuzzer target: an HTTP response header as a server sends it. Whatever the bytes, the kept
// header stays within its limit and an error status never leads to a body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/io/HttpHandler.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Registration.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  registerFrameworkIo();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FMemoryStream stream;
  stream.write(data, int64_t(size));
  stream.rewind();
  FHttpResponse response;
  readHttpResponse(stream, response);
  if (response.header.length() > kMaxHttpHeader) abort();
  if (response.action == FHttpResponse::kBody && response.status >= 400 && response.status <= 599)
    abort();
  return 0;
}
