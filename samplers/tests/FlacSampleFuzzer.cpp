// FLAC sample data from arbitrary bytes: metadata, then every frame into whole-length buffers.
#include "samplers/SampleData.h"
#include "samplers/tests/SampleTestKit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes the input twice into the same two buffers, so the second pass runs on the state
// rewindFlac leaves; input that makeFlacReady refuses is dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SampleData sample("Samples/fuzz.flac",
                    sample_test_kit::memoryFile("Samples/fuzz.flac", std::string(reinterpret_cast<const char*>(data), size)));
  if (!sample.makeFlacReady()) return 0;
  // A frame count outside 1 to 1,048,575 becomes 65,536, which bounds the buffers whatever the
  // input claims.
  const int frames = sample.getFrames() > 0 && sample.getFrames() < (1 << 20) ? sample.getFrames() : 1 << 16;
  std::vector<float> left(static_cast<std::size_t>(frames) + 1), right(left.size());
  for (int round = 0; round < 2; ++round) {
    int decoded = 0;
    // The room passed shrinks with each frame; zero or a negative result ends the pass.
    for (int n; decoded < frames && (n = sample.decodeFlacFrame(left.data() + decoded, right.data() + decoded,
                                                                 frames - decoded)) > 0;)
      decoded += n;
    sample.rewindFlac();
  }
  return 0;
}
