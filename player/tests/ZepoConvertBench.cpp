// Timing figures: float blocks into every driver sample type, block sizes 32-2048, 2 and 8
// channels. Not a test; run it by hand. Goal: 8 channels x 512 frames in any type under 20 us.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "player/ZepoSampleConvert.h"

int main() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const int32_t types[] = {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27};
  std::printf("type frames channels  us/block\n");
  for (int32_t type : types) {
    const ZepoConverter c = zepoConverterFor(type);
    for (int32_t frames = 32; frames <= 2048; frames *= 2)
      for (int32_t channels : {2, 8}) {
        std::vector<std::vector<float>> in(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
        std::vector<std::vector<uint8_t>> out(static_cast<size_t>(channels), std::vector<uint8_t>(static_cast<size_t>(frames) * 4));
        const int rounds = 2000;
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        for (int r = 0; r < rounds; ++r)
          for (int32_t ch = 0; ch < channels; ++ch) {
            for (int32_t i = 0; i < frames; ++i) in[size_t(ch)][size_t(i)] = float(i % 97) / 50.0f - 0.9f;
            zepoConvertBlock(in[size_t(ch)].data(), out[size_t(ch)].data(), frames, c);
          }
        QueryPerformanceCounter(&t1);
        const double us = double(t1.QuadPart - t0.QuadPart) * 1e6 / double(frequency.QuadPart) / rounds;
        std::printf("%4d %6d %8d %9.2f\n", type, frames, channels, us);
      }
  }
  return 0;
}
