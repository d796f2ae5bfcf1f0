// The WAV/AIFF reader on an archive entry, named .aif when the bytes begin "FORM", else .wav.
#include "samplers/AudioFileHandle.h"
#include "samplers/tests/SampleTestKit.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool aiff = size >= 4 && std::memcmp(data, "FORM", 4) == 0;
  const char* name = aiff ? "Samples/fuzz.aif" : "Samples/fuzz.wav";
  AudioFileHandle h;
  if (!h.openWithFile(sample_test_kit::memoryFile(name, std::string(reinterpret_cast<const char*>(data), size))))
    return 0;
  const bool usable = h.checkFormat();
  std::vector<float> left(4096), right(4096);
  // These reads run even when checkFormat refused the entry. A handle loops by default, so a read
  // may never give 0 and the count of four ends them.
  for (int i = 0; i < 4; ++i)
    if (h.readFrames(left.data(), right.data(), 4096) == 0) break;
  // readAll takes the whole file at once, so the cap of 1048576 frames bounds the memory and time
  // of one run.
  if (usable && h.getFrameCount() < (1 << 20)) {
    std::unique_ptr<float[]> l, r;
    h.readAll(l, r);
  }
  return 0;
}
