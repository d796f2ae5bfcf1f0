// rxbank: writes a kit bank (a Kzo "FxBk" bank of 128 "FxCk" programs of 64 big-endian
// float parameters, every value 0.5) with the values given on the command line.
//   rxbank OUTPUT.fxb [PROGRAM:PARAM=VALUE ...]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kPrograms = 128;
constexpr int kParams = 64;
constexpr int kBankHeader = 156;
constexpr int kProgramHeader = 56;
constexpr int kProgramBytes = kProgramHeader + 4 * kParams;

void putBe(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

void putId(std::vector<unsigned char>& b, std::size_t at, const char* id) { std::memcpy(&b[at], id, 4); }

void putFloat(std::vector<unsigned char>& b, std::size_t at, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  putBe(b, at, bits);
}

std::size_t valueAt(int program, int param) {
  return static_cast<std::size_t>(kBankHeader + kProgramBytes * program + kProgramHeader + 4 * param);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: rxbank OUTPUT.fxb [PROGRAM:PARAM=VALUE ...]\n");
    return 2;
  }
  const std::size_t total = static_cast<std::size_t>(kBankHeader + kPrograms * kProgramBytes);
  std::vector<unsigned char> bank(total, 0);
  putId(bank, 0, "CcnK");
  putBe(bank, 4, static_cast<std::uint32_t>(total - 8));
  putId(bank, 8, "FxBk");
  putBe(bank, 12, 1);
  putId(bank, 16, "Rx3K");
  putBe(bank, 20, 1);
  putBe(bank, 24, kPrograms);
  for (int p = 0; p < kPrograms; ++p) {
    const std::size_t at = static_cast<std::size_t>(kBankHeader + kProgramBytes * p);
    putId(bank, at, "CcnK");
    putBe(bank, at + 4, kProgramBytes - 8);
    putId(bank, at + 8, "FxCk");
    putBe(bank, at + 12, 1);
    putId(bank, at + 16, "Rx3K");
    putBe(bank, at + 20, 1);
    putBe(bank, at + 24, kParams);
    for (int k = 0; k < kParams; ++k) putFloat(bank, valueAt(p, k), 0.5f);
  }
  for (int i = 2; i < argc; ++i) {
    int program = -1, param = -1;
    float value = 0.0f;
    if (std::sscanf(argv[i], "%d:%d=%f", &program, &param, &value) != 3 || program < 0 ||
        program >= kPrograms || param < 0 || param >= kParams) {
      std::fprintf(stderr, "rxbank: bad value %s\n", argv[i]);
      return 2;
    }
    putFloat(bank, valueAt(program, param), value);
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(bank.data(), 1, bank.size(), f) != bank.size()) {
    std::fprintf(stderr, "rxbank: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fclose(f);
  return 0;
}
