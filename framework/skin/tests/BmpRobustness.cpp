// Reads mutated BMP fixtures through UDIBitmap(stream): seeded, a fixed number of rounds, or one
// file replayed. The reader must not crash or hang, a picture must match its header, and no
// picture may exceed the reader's size cap.
//   fw_skin_bmp_robustness ROUNDS [SEED]    fw_skin_bmp_robustness --replay FILE
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/GraphicFiles.h"
#include "framework/skin/tests/BmpFixtures.h"

namespace bmp_robustness {

// False when a loaded picture breaks the reader's limits.
bool readOnce(std::vector<uint8_t> bytes) {
  FMemoryStream stream(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()));
  auto* bitmap = new UDIBitmap(stream, 0);
  bool sound = true;
  if (bitmap->getBits()) {
    const int64_t size = UDIBitmap::rowBytesFor(bitmap->getBitsPerPixel(), bitmap->getWidth()) *
                         bitmap->getHeight();
    sound = bitmap->getWidth() >= 1 && bitmap->getWidth() <= 32767 && bitmap->getHeight() >= 1 &&
            bitmap->getHeight() <= 32767 && size <= kMaxBitmapBytes;
  }
  bitmap->release();
  return sound;
}

}  // namespace bmp_robustness

int main(int argc, char** argv) {
  using namespace bmp_robustness;
  if (argc == 3 && std::string(argv[1]) == "--replay") {
    std::FILE* f = std::fopen(argv[2], "rb");
    if (!f) return 2;
    std::vector<uint8_t> bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
    return readOnce(bytes) ? 0 : 1;
  }
  if (argc < 2) {
    std::fputs("usage: fw_skin_bmp_robustness ROUNDS [SEED] | --replay FILE\n", stderr);
    return 2;
  }
  std::vector<std::vector<uint8_t>> fixtures;
  for (const char* name : {"depth1.bmp", "core4.bmp", "depth8.bmp", "used16.bmp", "depth16.bmp",
                           "depth24.bmp", "depth32.bmp"}) {
    fixtures.push_back(readFixture(name));
    if (fixtures.back().empty()) {
      std::fprintf(stderr, "missing fixture %s\n", name);
      return 2;
    }
  }
  const long rounds = std::atol(argv[1]);
  std::mt19937 random(argc > 2 ? uint32_t(std::atol(argv[2])) : 4242u);
  long loaded = 0;
  for (long round = 0; round < rounds; ++round) {
    std::vector<uint8_t> bytes = fixtures[random() % fixtures.size()];
    const int edits = 1 + int(random() % 6);
    for (int i = 0; i < edits; ++i) {
      const size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0: bytes[at] = uint8_t(random()); break;
        case 1:  // a header field set to an extreme
          if (at + 4 <= bytes.size() && at < 70) {
            const uint32_t extremes[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000u,
                                         0xFFFFFFFFu, 12, 40, 64, 108};
            const uint32_t v = extremes[random() % (sizeof extremes / sizeof extremes[0])];
            std::memcpy(&bytes[at], &v, 4);
          }
          break;
        case 2: bytes.resize(at); break;
        default: bytes.insert(bytes.begin() + long(at), uint8_t(random())); break;
      }
      if (bytes.empty()) bytes.push_back('B');
    }
    if (!readOnce(bytes)) {
      char name[64];
      std::snprintf(name, sizeof name, "bmp-failure-%ld.bmp", round);
      if (std::FILE* out = std::fopen(name, "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
      }
      std::fprintf(stderr, "round %ld broke the limits; kept as %s\n", round, name);
      return 1;
    }
    ++loaded;
  }
  std::printf("%ld rounds\n", loaded);
  return 0;
}
