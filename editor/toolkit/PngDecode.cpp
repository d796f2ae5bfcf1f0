/*
 * Decodes a PNG held in memory straight into the pixel memory of a bitmap. libpng pulls its input
 * through a callback that moves a cursor over the caller's buffer; transforms chosen from the
 * header bring each pixel to four bytes, and the rows are written in place and then premultiplied.
 * A libpng error, or one raised here with png_error, lands at the single setjmp point, which frees
 * what exists and answers null.
 */
#include "editor/toolkit/PngDecode.h"

#include "editor/toolkit/KgBitmap.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

// libpng reports errors by longjmp: nothing in this file that is alive across
// setjmp has a destructor, and what changes after it is volatile.

namespace {

struct MemoryBlock {
  const unsigned char* data;
  size_t position;
  size_t length;
};

// Errors jump back to the decoder quietly; warnings are dropped.
void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

void readFromBlock(png_structp png, png_bytep out, size_t count) {
  auto* block = static_cast<MemoryBlock*>(png_get_io_ptr(png));
  // The subtraction cannot wrap, as position never passes length, while position + count could.
  // With length 10 and position 8 a request for 4 fails; png_error does not return, so nothing is
  // copied.
  if (count > block->length - block->position) png_error(png, "read past the end of the data");
  std::memcpy(out, block->data + block->position, count);
  block->position += count;
}

HBITMAP makeSection(int width, int height, unsigned char** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // positive: bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* p = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
  *bits = static_cast<unsigned char*>(p);
  return section;
}

// The shift divides by 256, not 255: 200 at alpha 128 gives 100, but 255 at alpha 255 gives 254. A
// colour never ends up above its alpha, as blending needs.
void premultiply(unsigned char* bits, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, bits += 4) {
    const unsigned a = bits[3];
    if (a == 0) {
      bits[0] = bits[1] = bits[2] = 0;
    } else {
      bits[0] = static_cast<unsigned char>((bits[0] * a) >> 8);
      bits[1] = static_cast<unsigned char>((bits[1] * a) >> 8);
      bits[2] = static_cast<unsigned char>((bits[2] * a) >> 8);
    }
  }
}

}  // namespace

const char* kgPngVersion() { return PNG_LIBPNG_VER_STRING; }

// The caller owns the bitmap and frees it with DeleteObject(); on failure both sizes stay 0.
HBITMAP kgDecodePng(const unsigned char* data, size_t length, int* width, int* height) {
  *width = *height = 0;
  if (!data || length == 0) return nullptr;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  MemoryBlock block{data, 0, length};
  HBITMAP volatile section = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    if (section) DeleteObject(section);
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  png_set_read_fn(png, &block, readFromBlock);
  png_set_user_limits(png, KgBitmap::kMaxSide, KgBitmap::kMaxSide);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colourType = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
  if (w == 0 || h == 0 || w > png_uint_32(KgBitmap::kMaxSide) || h > png_uint_32(KgBitmap::kMaxSide))
    png_error(png, "image size out of bounds");

  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  // Supplies the fourth byte: alpha from a tRNS chunk, or else 255. The filler leaves rows with
  // their own alpha channel as they are.
  if (png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_tRNS_to_alpha(png);
  else
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  if (depth == 16) {
    png_set_swap(png);
    png_set_strip_16(png);
  }
  // Palette images too: the section's bytes are blue, green, red, alpha.
  if (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_RGB_ALPHA ||
      colourType == PNG_COLOR_TYPE_PALETTE)
    png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // png_read_row() writes this many bytes, so a wider layout would run past the section's rows.
  if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "unexpected row layout");

  unsigned char* bits = nullptr;
  section = makeSection(int(w), int(h), &bits);
  if (!section || !bits) png_error(png, "no memory for the image");
  // Four bytes per pixel need no row padding. PNG rows come top first: with h = 3, row 0 goes to
  // section row 2. An interlaced image repeats the loop over the same rows, each pass adding
  // pixels.
  const size_t stride = size_t(w) * 4;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, bits + stride * (h - 1 - y), nullptr);
  png_read_end(png, nullptr);
  premultiply(bits, size_t(w) * h);
  png_destroy_read_struct(&png, &info, nullptr);
  *width = int(w);
  *height = int(h);
  return section;
}
