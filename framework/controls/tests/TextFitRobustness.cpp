// Randomised robustness run of the text layout and the ellipsis fitting: from a fixed seed,
// random byte texts (single-byte and, in every other round, double-byte Japanese) are laid out
// and fitted at random widths, alignments and modes. Each text ends right at a guard page, so a
// read past its terminator faults. It passes when nothing crashes.
//   fw_controls_text_fit_robustness [iterations [seed]]
//   fw_controls_text_fit_robustness --replay <file>   (the file's bytes as one text, all modes)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "framework/base/Language.h"
#include "framework/base/String.h"
#include "framework/controls/TextMeasure.h"
#include "framework/controls/tests/FixedAdvanceDevice.h"
#include "framework/controls/tests/GuardedBytes.h"

namespace {

using controls_test_support::FixedAdvanceDevice;
using controls_test_support::GuardedBytes;

void exercise(const char* text, int32_t width, int flags, FixedAdvanceDevice& port) {
  UTextLayout layout(text, URect(0, 0, width, 200), UFont());
  layout.maxLineWidth();
  layout.draw(port, flags);
  UPoint size;
  measureWrappedTextSize(text, UFont(), size);
  for (int mode = 0; mode < 3; ++mode) {
    CmText fitted(text);
    fitTextWithEllipsis(port, fitted, URect(0, 0, width, 10), mode);
  }
  port.texts.clear();
}

std::vector<char> randomText(std::mt19937& random, bool doubleByte) {
  std::uniform_int_distribution<int> length(0, 300), pick(0, 15), any(1, 255);
  const char specials[] = {' ', '\t', '\r', '\n', '\\', 'n', 'r', 'a'};
  std::vector<char> out(size_t(length(random)));
  for (char& c : out) {
    const int p = pick(random);
    if (p < 8)
      c = specials[p];
    else if (doubleByte && p < 12)
      c = char(0x81 + p);  // lead bytes, possibly last
    else
      c = char(any(random));
  }
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  FLanguageSettings settings;
  FLanguageSettings::install(&settings);
  auto* device = new FixedAdvanceDevice;
  setMeasuringDevice(device);
  FixedAdvanceDevice port;
  GuardedBytes guard;

  if (argc >= 3 && std::strcmp(argv[1], "--replay") == 0) {
    std::vector<char> bytes;
    if (FILE* file = std::fopen(argv[2], "rb")) {
      int c;
      while ((c = std::fgetc(file)) != EOF) bytes.push_back(c ? char(c) : ' ');
      std::fclose(file);
    }
    for (int language : {0, kLanguageJapanese}) {
      setLanguageOverride(language);
      for (int32_t width : {0, 1, 7, 60, 300})
        for (int flags : {0, 1, 2, 0x12, 0x21}) exercise(guard.place(bytes, true), width, flags, port);
    }
    std::printf("replayed %u bytes\n", unsigned(bytes.size()));
  } else {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 3000;
    const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 4801u;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> width(0, 400);
    std::uniform_int_distribution<int> flags(0, 0x23);
    for (int i = 0; i < iterations; ++i) {
      const bool doubleByte = (i & 1) != 0;
      setLanguageOverride(doubleByte ? kLanguageJapanese : 0);
      const std::vector<char> bytes = randomText(random, doubleByte);
      exercise(guard.place(bytes, true), width(random), flags(random), port);
    }
    std::printf("%d texts laid out and fitted (seed %u)\n", iterations, seed);
  }
  setMeasuringDevice(nullptr);
  device->release();
  FLanguageSettings::install(nullptr);
  return 0;
}
