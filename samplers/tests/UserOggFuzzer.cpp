// A user's Ogg file from disk, as the user-samples reader opens it: arbitrary bytes in a
// file, opened, checked, read whole and read again looping.
#include "samplers/AudioFileHandle.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = "user_ogg_fuzz_" + std::to_string(getpid()) + ".ogg";
  if (FILE* f = std::fopen(name.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  {
    AudioFileHandle h;
    if (h.open(name, true) && h.checkFormat()) {
      std::unique_ptr<float[]> left, right;
      h.readAll(left, right);
      h.setLoop(true);
      float l[512], r[512];
      for (int i = 0; i < 8; ++i) h.readFrames(l, r, 512);
    }
  }
  std::remove(name.c_str());
  return 0;
}
