// rxbank: writes a kit bank (a Kzo "FxBk" bank of 128 "FxCk" programs of 64 big-endian
// float parameters, every value 0.5) with the values given on the command line.
//   rxbank OUTPUT.fxb [PROGRAM:PARAM=VALUE ...]
#include "tools/content/KitBank.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: rxbank OUTPUT.fxb [PROGRAM:PARAM=VALUE ...]\n");
    return 2;
  }
  std::vector<kit_bank::Value> values;
  for (int i = 2; i < argc; ++i) {
    kit_bank::Value v{-1, -1, 0.0f};
    if (std::sscanf(argv[i], "%d:%d=%f", &v.program, &v.param, &v.value) != 3 || !kit_bank::inRange(v)) {
      std::fprintf(stderr, "rxbank: bad value %s\n", argv[i]);
      return 2;
    }
    values.push_back(v);
  }
  const std::vector<unsigned char> bank = kit_bank::make(values);
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(bank.data(), 1, bank.size(), f) != bank.size()) {
    std::fprintf(stderr, "rxbank: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fclose(f);
  return 0;
}
