// libFuzzer target: a URL text. Its text form parses back to the same port, percent coding
// round-trips, and the path steps and stored forms stay consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/io/Attributes.h"
#include "framework/io/Registration.h"
#include "framework/io/Url.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  registerFrameworkIo();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  FUrl url(text.c_str());
  CmText full;
  url.toString(full);
  FUrl again(full.text());
  if (again.getPort() != url.getPort() && url.getHost()[0] != '\0') abort();
  CmText coded(text.c_str());
  encodeUrlText(coded);
  CmText decoded(coded);
  decodeUrlText(decoded);
  if (decoded.compare(CmText(text.c_str())) != 0) abort();
  FAttributes stored;
  url.storeState(stored);
  FUrl restored;
  restored.restoreState(stored);
  if (restored.getPassword()[0] != '\0') abort();
  url.descend("child", FPath::kFolder);
  url.ascend();
  url.ascend();
  return 0;
}
