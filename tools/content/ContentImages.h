// Image files of the content tools: PNGs through libpng and BMPs written byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace content_images {

struct PngLayout {
  int width;
  int height;
  int depth;
  int colourType;                      // a PNG_COLOR_TYPE_* value
  const std::vector<uint8_t>* palette;  // RGB triples, or null
  const std::vector<uint8_t>* trns;     // raw tRNS chunk data, or null
};

// Rows packed as libpng expects them for the depth and colour type.
bool writePng(const std::string& path, const PngLayout& layout, const std::vector<uint8_t>& pixels);
// An 8-bit RGBA image, rows top first.
bool writeRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

// A BMP file: rows given top row first as BGR(A) or palette indices; topDown stores them so.
std::vector<uint8_t> makeBmp(int width, int height, int bits, const std::vector<uint8_t>& palette,
                             const std::vector<uint8_t>& topRowsFirst, bool topDown);

std::vector<uint8_t> readAll(const std::string& path);
bool writeAll(const std::string& path, const std::vector<uint8_t>& bytes);

void put16(std::vector<uint8_t>& b, uint16_t v);
void put32(std::vector<uint8_t>& b, uint32_t v);

}  // namespace content_images
