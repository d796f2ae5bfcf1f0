// rxcursor: writes a 32 x 32 monochrome cursor file with its hot spot at (5, 9). The AND mask
// is opaque (0) in the top-left 16 x 16 square and transparent elsewhere; the XOR image is
// white on the diagonal x == y and black elsewhere. Rows are given top-down here and stored
// bottom-up, as the format has them.
//   rxcursor OUTPUT.cur
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSize = 32;
constexpr int kRowBytes = kSize / 8;
constexpr int kHotX = 5;
constexpr int kHotY = 9;

void put16(std::vector<unsigned char>& b, unsigned v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

bool andBit(int x, int y) { return !(x < 16 && y < 16); }
bool xorBit(int x, int y) { return x == y; }

void putPlane(std::vector<unsigned char>& b, bool (*bit)(int, int)) {
  for (int row = kSize - 1; row >= 0; --row) {
    for (int byte = 0; byte < kRowBytes; ++byte) {
      unsigned value = 0;
      for (int i = 0; i < 8; ++i)
        if (bit(byte * 8 + i, row)) value |= 0x80u >> i;
      b.push_back(static_cast<unsigned char>(value));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rxcursor OUTPUT.cur\n");
    return 2;
  }
  std::vector<unsigned char> image;
  put32(image, 40);         // header size
  put32(image, kSize);      // width
  put32(image, kSize * 2);  // height: XOR image and AND mask
  put16(image, 1);          // planes
  put16(image, 1);          // bits per pixel
  for (int i = 0; i < 6; ++i) put32(image, 0);
  put32(image, 0x000000);  // black
  put32(image, 0xFFFFFF);  // white
  putPlane(image, xorBit);
  putPlane(image, andBit);

  std::vector<unsigned char> file;
  put16(file, 0);  // reserved
  put16(file, 2);  // cursor
  put16(file, 1);  // one image
  file.push_back(kSize);
  file.push_back(kSize);
  file.push_back(0);  // colours
  file.push_back(0);
  put16(file, kHotX);
  put16(file, kHotY);
  put32(file, static_cast<std::uint32_t>(image.size()));
  put32(file, 22);  // the image follows the directory
  file.insert(file.end(), image.begin(), image.end());

  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  ok = std::fclose(out) == 0 && ok;
  return ok ? 0 : 1;
}
