// Reads mutated BMP fixtures through UDIBitmap(stream): seeded, a fixed number of rounds, or one
// file replayed. The reader must not crash or hang, a picture must match its header, and no
// picture may exceed the reader's size cap. Then a quarter as many nine-slice draws with random
// pictures, centres, flags, source and destination rectangles: no crash, no hang, and no more
// copies than the canvas can show. Each draw's case is kept in nine-slice-case.txt until the run
// ends well; `--replay` takes that file as well as a kept BMP.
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
#include "framework/views/DrawDevice.h"
#include "framework/views/DynamicBitmap.h"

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

// One nine-slice draw: the picture (-1: the nine-piece fixture, else a blank picture of that
// size), flags, mode, centre, source and destination.
struct NineCase {
  int32_t w, h, flags, mode;
  int32_t v[12];
};

constexpr const char* kNineCaseFile = "nine-slice-case.txt";
constexpr int kCanvas = 48;

// Counts the copies the nine-slice drawing asks of its picture.
class CountingPicture : public UDelegatedBitmap {
 public:
  explicit CountingPicture(UBitmap* picture) : UDelegatedBitmap(picture) {}
  bool draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode) override {
    ++copies;
    return UDelegatedBitmap::draw(device, src, dst, mode);
  }
  long copies = 0;
};

bool writeNineCase(const NineCase& c, const char* name) {
  std::FILE* f = std::fopen(name, "w");
  if (!f) return false;
  std::fprintf(f, "nine-slice %d %d %d %d", c.w, c.h, c.flags, c.mode);
  for (int32_t v : c.v) std::fprintf(f, " %d", v);
  std::fputc('\n', f);
  std::fclose(f);
  return true;
}

bool readNineCase(const std::vector<uint8_t>& bytes, NineCase& c) {
  const std::string text(bytes.begin(), bytes.end());
  if (text.compare(0, 11, "nine-slice ") != 0) return false;
  const char* at = text.c_str() + 11;
  int32_t* fields[] = {&c.w, &c.h, &c.flags, &c.mode};
  char* end = nullptr;
  for (int32_t* field : fields) {
    *field = int32_t(std::strtol(at, &end, 10));
    at = end;
  }
  for (int32_t& v : c.v) {
    v = int32_t(std::strtol(at, &end, 10));
    at = end;
  }
  return true;
}

// False when the drawing asked for more copies than nine pieces can show on the canvas.
bool drawNineCase(const NineCase& c, UBitmap* fixture) {
  UBitmap* picture = c.w < 0 ? fixture : new UDIBitmap(UPoint(c.w, c.h), 32, nullptr);
  if (picture == fixture) picture->addRef();
  auto* counting = new CountingPicture(picture);
  UDynamicBitmap nine(counting, c.flags, URect(c.v[0], c.v[1], c.v[2], c.v[3]));
  UBitmap* canvas = UBitmap::createDibSection(kCanvas, kCanvas);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, canvas->getHandle());
  {
    UPhysicalDrawDevice device(dc);
    nine.draw(device, URect(c.v[4], c.v[5], c.v[6], c.v[7]), URect(c.v[8], c.v[9], c.v[10], c.v[11]),
              c.mode);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  canvas->release();
  const bool sound = counting->copies <= 9L * (kCanvas + 1) * (kCanvas + 1);
  counting->release();
  picture->release();
  return sound;
}

NineCase randomNineCase(std::mt19937& random) {
  NineCase c;
  c.w = random() % 4 == 0 ? -1 : int32_t(random() % 41);
  c.h = c.w < 0 ? -1 : int32_t(random() % 41);
  c.flags = int32_t(random() % 4);
  const int modes[] = {0, 3, 5};
  c.mode = modes[random() % 3];
  auto coordinate = [&](int32_t lo, int32_t hi) {
    if (random() % 40 == 0) return int32_t(random() % 2 ? (1 << 28) : -(1 << 28));
    return lo + int32_t(random() % uint32_t(hi - lo + 1));
  };
  for (int i = 0; i < 8; ++i) c.v[i] = coordinate(-10, 45);      // centre, source
  for (int i = 8; i < 12; ++i) c.v[i] = coordinate(-30, 80);     // destination
  return c;
}

UBitmap* loadNineFixture() {
  std::vector<uint8_t> bytes = readFixture("nine30.bmp");
  FMemoryStream stream(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()));
  return new UDIBitmap(stream, 0);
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
    NineCase nineCase;
    if (readNineCase(bytes, nineCase)) {
      ensureBitmapFileHandler();
      UBitmap* fixture = loadNineFixture();
      const bool sound = drawNineCase(nineCase, fixture);
      fixture->release();
      return sound ? 0 : 1;
    }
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
  ensureBitmapFileHandler();
  UBitmap* fixture = loadNineFixture();
  if (fixture->getWidth() != 30) {
    std::fputs("missing fixture nine30.bmp\n", stderr);
    return 2;
  }
  long drawn = 0;
  for (long round = 0; round < rounds / 4; ++round) {
    const NineCase nineCase = randomNineCase(random);
    writeNineCase(nineCase, kNineCaseFile);
    if (!drawNineCase(nineCase, fixture)) {
      std::fprintf(stderr, "nine-slice round %ld drew too many copies; kept as %s\n", round,
                   kNineCaseFile);
      return 1;
    }
    ++drawn;
  }
  fixture->release();
  std::remove(kNineCaseFile);
  std::printf("%ld rounds, %ld nine-slice draws\n", loaded, drawn);
  return 0;
}
