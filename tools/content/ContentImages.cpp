/*
 * Encodes images as PNG files through libpng and as BMP bytes in memory, and reads and writes
 * whole files. writeRgbaPng fills a layout for writePng, which works out the row stride and passes
 * raw pointers on to the function that holds the setjmp. makeBmp builds its headers with put16 and
 * put32, which append little-endian values, and returns bytes that can go to writeAll. The
 * functions share no state.
 */
#include "tools/content/ContentImages.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace content_images {

namespace {

// No object with a destructor lives across the setjmp.
bool writePngRaw(const char* path, const PngLayout& layout, const uint8_t* rows, size_t stride) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by longjmp, so a failure in the calls below lands here and takes the
  // same cleanup. The null tests must come first, since png_jmpbuf needs a valid png.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, layout.width, layout.height, layout.depth, layout.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (layout.palette) {
    // The array is fixed, so a palette may hold at most 256 triples, 768 bytes.
    png_color colours[256];
    const int n = int(layout.palette->size() / 3);
    for (int i = 0; i < n; ++i) colours[i] = png_color{(*layout.palette)[i * 3], (*layout.palette)[i * 3 + 1], (*layout.palette)[i * 3 + 2]};
    png_set_PLTE(png, info, colours, n);
  }
  if (layout.trns) {
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(png, info, layout.trns->data(), int(layout.trns->size()), nullptr);
    } else {
      // Outside palette images the chunk data is one transparent colour: six bytes, high byte
      // first, so 0x01 0x02 gives 0x0102.
      png_color_16 key{};
      key.red = png_uint_16(((*layout.trns)[0] << 8) | (*layout.trns)[1]);
      key.green = png_uint_16(((*layout.trns)[2] << 8) | (*layout.trns)[3]);
      key.blue = png_uint_16(((*layout.trns)[4] << 8) | (*layout.trns)[5]);
      png_set_tRNS(png, info, nullptr, 0, &key);
    }
  }
  png_write_info(png, info);
  for (int y = 0; y < layout.height; ++y) png_write_row(png, rows + stride * size_t(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fclose flushes the last bytes, so its result is part of the success.
  return std::fclose(f) == 0;
}

}  // namespace

bool writePng(const std::string& path, const PngLayout& layout, const std::vector<uint8_t>& pixels) {
  // The stride follows from the data, so height must not be zero: 32 bytes over 2 rows give 16.
  const size_t stride = pixels.size() / size_t(layout.height);
  return writePngRaw(path.c_str(), layout, pixels.data(), stride);
}

// A file that cannot be opened gives the same empty vector as an empty file.
std::vector<uint8_t> readAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

bool writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> makeBmp(int width, int height, int bits, const std::vector<uint8_t>& palette,
                             const std::vector<uint8_t>& topRowsFirst, bool topDown) {
  // BMP rows are padded to 4 bytes: 3 pixels of 24 bits make 72 bits, (72 + 31) / 32 = 3 words, so
  // 12 bytes for 9 of data.
  const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
  const size_t rowBytes = size_t(width) * bits / 8;
  const uint32_t paletteBytes = uint32_t(palette.size());
  const uint32_t offset = 14 + 40 + paletteBytes;
  const uint32_t total = offset + uint32_t(stride * height);
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  put32(b, total);
  put32(b, 0);
  put32(b, offset);
  put32(b, 40);
  put32(b, uint32_t(width));
  // A negative height marks rows stored top-down; the cast keeps its two's complement bits.
  put32(b, uint32_t(topDown ? -height : height));
  put16(b, 1);
  put16(b, uint16_t(bits));
  put32(b, 0);  // BI_RGB
  put32(b, uint32_t(stride * height));
  put32(b, 2835);
  put32(b, 2835);
  // Palette entries take 4 bytes each here, unlike the RGB triples of PngLayout.
  put32(b, bits <= 8 ? paletteBytes / 4 : 0);
  put32(b, 0);
  b.insert(b.end(), palette.begin(), palette.end());
  for (int i = 0; i < height; ++i) {
    const int y = topDown ? i : height - 1 - i;
    const uint8_t* row = topRowsFirst.data() + rowBytes * size_t(y);
    b.insert(b.end(), row, row + rowBytes);
    b.insert(b.end(), stride - rowBytes, 0);
  }
  return b;
}

bool writeRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  return writePng(path, {width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, nullptr, nullptr}, rgba);
}

}  // namespace content_images
