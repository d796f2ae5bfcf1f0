// The sample layer above the decoders from arbitrary bytes: bytes beginning "OggS" are an
// Ogg file, others FLAC; an odd size decodes whole, an even one on demand through the
// library's pool. Two velocity layers of it play as voices do, twice.
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"
#include "samplers/tests/SampleTestKit.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace sample_layer_fuzzer {

// The layer reads files by name: the bytes go to a file of this process's own.
std::string writeInput(const std::uint8_t* data, std::size_t size, bool ogg) {
  const std::string name = "sample_layer_fuzz_" + std::to_string(getpid()) + (ogg ? ".ogg" : ".flac");
  if (FILE* f = std::fopen(name.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return name;
}

void play(SampleLibrary& library, int note) {
  LayeredSample* layered = library.lookup(1, note);
  if (!layered) return;
  for (int i = 0; i < layered->size(); ++i) {
    Sample* s = layered->getSample(i);
    s->addUser();
    SampleFrames f;
    int position = 0;
    for (int n, blocks = 0; blocks < 256 && (n = s->getFrames(position, f, 257)) > 0; ++blocks) {
      volatile float sink = f.leftAt(n - 1) + f.rightAt(n - 1);
      (void)sink;
      position += 256;
    }
    s->releaseUser();
  }
}

}  // namespace sample_layer_fuzzer

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sample_layer_fuzzer;
  const bool ogg = size >= 4 && data[0] == 'O' && data[1] == 'g' && data[2] == 'g' && data[3] == 'S';
  const bool decodeNow = (size & 1) != 0;
  const std::string name = writeInput(data, size, ogg);
  {
    SampleLibrary library("fuzz");
    library.addSample(true, false, -1, 0, 1, 60, name, false, 0.0f, 0.0f, 0, 80, false, 0.5f, decodeNow);
    library.addSample(true, true, -1, 0, 1, 60, name, false, 0.0f, -6.0f, 60, 127, false, 0.0f, decodeNow);
    library.prepareDecodeBuffers(4);
    for (int round = 0; round < 2; ++round) {
      play(library, 60);
      library.reclaimParked();
    }
  }
  std::remove(name.c_str());
  return 0;
}
