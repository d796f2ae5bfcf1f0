// Ogg sample data from arbitrary bytes: stream information, then chunks into whole-length buffers.
#include "samplers/SampleData.h"
#include "samplers/tests/SampleTestKit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Takes sample data through its Ogg calls in the order open, decode chunk by chunk, rewind; bytes
// that openOgg refuses end the run before any buffer is made.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SampleData sample("Samples/fuzz.ogg",
                    sample_test_kit::memoryFile("Samples/fuzz.ogg", std::string(reinterpret_cast<const char*>(data), size)));
  if (!sample.openOgg()) return 0;
  // A stated length of 2^20 frames or more gets buffers of 65536 + 1100 frames, which bounds the
  // memory; 1000 frames get 2100.
  const int frames = (sample.getFrames() < (1 << 20) ? sample.getFrames() : 1 << 16) + 1100;
  std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
  int decoded = 0;
  for (int n; decoded < frames &&
              (n = sample.decodeOggChunk(left.data() + decoded, right.data() + decoded, frames - decoded)) > 0;)
    decoded += n;
  sample.rewindOgg();
  return 0;
}
