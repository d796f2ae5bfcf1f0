#include "framework/views/ColorSpace.h"

#include <cstring>
#include <new>

#include "framework/base/MetaClass.h"
#include "framework/views/Colors.h"
#include "framework/views/GdiHandles.h"
#include "framework/views/Palette.h"

CM_REGISTER_CLASS(UColorSpace, CmObject, 0);

namespace {

UColorSpace* gColorSpace = nullptr;
UColorSpace::PaletteMaker gPaletteMaker = nullptr;

uint32_t entryToRGB(const PALETTEENTRY& e) {
  return uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
}

// Win32 colour words carry red in the low byte.
uint32_t colorRefToRGB(uint32_t word) {
  return (word & 0xFF) << 16 | (word & 0xFF00) | ((word >> 16) & 0xFF);
}

int allocateForPredefined(uint32_t colorRef) {
  return gColorSpace ? gColorSpace->allocateColor(colorRefToRGB(colorRef)) : 0;
}

}  // namespace

void UColorSpace::setPaletteMaker(PaletteMaker maker) { gPaletteMaker = maker; }

UColorSpace* UColorSpace::instance() { return gColorSpace; }

UColorSpace::UColorSpace() {
  UDisplayCaps caps;
  readDisplayCaps(caps);
  setUp(caps);
}

UColorSpace::UColorSpace(const UDisplayCaps& caps) { setUp(caps); }

UColorSpace::UColorSpace(const UColorSpace& other)
    : CmObject(), palette_(other.palette_), colorCount_(other.colorCount_),
      bitsPerPixel_(other.bitsPerPixel_) {
  if (palette_) palette_->addRef();
}

CmObject* UColorSpace::clone() const { return new UColorSpace(*this); }

UColorSpace::~UColorSpace() {
  if (gColorSpace == this) {
    gColorSpace = nullptr;
    if (palette_) UColor::resetPredefined();
  }
  if (palette_) palette_->release();
}

void UColorSpace::readDisplayCaps(UDisplayCaps& out) {
  const UWindowDC screen(nullptr);
  if (!screen.get()) return;
  out.palette = (GetDeviceCaps(screen.get(), RASTERCAPS) & RC_PALETTE) != 0;
  if (out.palette) {
    out.paletteSize = GetDeviceCaps(screen.get(), SIZEPALETTE);
    GetSystemPaletteEntries(screen.get(), 0, 256, out.systemPalette);
  } else {
    out.bitsPerPixel = GetDeviceCaps(screen.get(), BITSPIXEL) * GetDeviceCaps(screen.get(), PLANES);
  }
}

void UColorSpace::setUp(const UDisplayCaps& caps) {
  gColorSpace = this;
  if (caps.palette) {
    colorCount_ = caps.paletteSize;
  } else {
    bitsPerPixel_ = caps.bitsPerPixel;
    colorCount_ = caps.bitsPerPixel >= 32 ? -1 : int32_t(1) << caps.bitsPerPixel;
  }
  if (colorCount_ < 0 || colorCount_ > 256 || !gPaletteMaker) return;
  palette_ = gPaletteMaker(256);
  if (!palette_) return;
  for (int32_t i = 0; i < 256; ++i) {
    const bool reserved = i < UPalette::kFirstFree || i > UPalette::kLastFree;
    palette_->setColorAndUse(entryToRGB(caps.systemPalette[i]), i, reserved ? 1 : 0);
  }
  UColor::mapPredefinedToPalette(&allocateForPredefined);
}

HPALETTE UColorSpace::getPaletteHandle() { return palette_ ? palette_->getHandle() : nullptr; }

int32_t UColorSpace::allocateColor(uint32_t value) {
  return palette_ ? palette_->allocateColor(value) : -1;
}

int32_t UColorSpace::releaseColor(uint32_t value) {
  return palette_ ? palette_->releaseColor(value) : -1;
}

uint8_t* UColorSpace::mapDibToPalette(const uint8_t* dib, size_t length, size_t* outLength) {
  BITMAPINFOHEADER header;
  if (!palette_ || !dib || length < sizeof header) return nullptr;
  memcpy(&header, dib, sizeof header);
  if (header.biSize != sizeof header || header.biBitCount != 8 || header.biCompression != BI_RGB)
    return nullptr;
  const uint32_t used = header.biClrUsed ? header.biClrUsed : 256;
  if (used > 256) return nullptr;
  const size_t tableBytes = size_t(used) * 4;
  // Uncompressed pictures may leave the image size 0.
  const int64_t rows = header.biHeight < 0 ? -int64_t(header.biHeight) : int64_t(header.biHeight);
  const size_t pixels = header.biSizeImage ? header.biSizeImage
                        : header.biWidth > 0 && header.biWidth <= 65535 && rows <= 65535
                            ? size_t((int64_t(header.biWidth) * 8 + 31) / 32 * 4 * rows)
                            : 0;
  if (pixels == 0 || length - sizeof header < tableBytes ||
      length - sizeof header - tableBytes < pixels)
    return nullptr;
  const int32_t count = colorCount_ > 0 ? colorCount_ : 256;
  const size_t outTable = size_t(count) * 4;
  const size_t total = sizeof header + outTable + pixels;
  auto* out = new (std::nothrow) uint8_t[total]();
  if (!out) return nullptr;
  const uint8_t* table = dib + sizeof header;
  const uint8_t* source = table + tableBytes;

  BITMAPINFOHEADER mapped = header;
  mapped.biClrUsed = DWORD(count);
  memcpy(out, &mapped, sizeof mapped);
  uint8_t* indexes = out + sizeof mapped;
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t index = uint16_t(i);
    memcpy(indexes + 2 * i, &index, 2);
  }
  int32_t paletteIndex[256];
  for (int32_t& v : paletteIndex) v = -1;
  uint8_t* target = indexes + outTable;
  for (size_t p = 0; p < pixels; ++p) {
    const uint8_t colour = source[p];
    if (paletteIndex[colour] < 0) {
      const uint8_t* entry = table + 4 * size_t(colour < used ? colour : 0);
      const uint32_t value = uint32_t(entry[0]) | uint32_t(entry[1]) << 8 | uint32_t(entry[2]) << 16;
      const int32_t exact = palette_->findColor(value);
      if (exact >= 0) {
        palette_->addUse(exact);
        paletteIndex[colour] = exact;
      } else {
        paletteIndex[colour] = palette_->allocateColor(value);
      }
    }
    target[p] = uint8_t(paletteIndex[colour]);
  }
  if (outLength) *outLength = total;
  return out;
}
