// UDisplayCaps: what the colour space reads of the display (tests inject their own).
// UColorSpace: the display's colour depth, and on displays of 256 colours or fewer the screen
// palette that devices realize and 8-bit resource bitmaps are mapped to.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "framework/base/Object.h"

class UAbstractPalette;

struct UDisplayCaps {
  bool palette = false;      // a palette device (RC_PALETTE)
  int32_t paletteSize = 0;   // SIZEPALETTE of a palette device
  int32_t bitsPerPixel = 0;  // of other devices
  PALETTEENTRY systemPalette[256] = {};
};

class UColorSpace : public CmObject {
  CM_CLASS(UColorSpace, CmObject)
 public:
  // The palette kind the screen uses; the skin library installs it.
  using PaletteMaker = UAbstractPalette* (*)(int32_t count);
  static void setPaletteMaker(PaletteMaker maker);

  // Reads the display and becomes the program's colour space.
  UColorSpace();
  explicit UColorSpace(const UDisplayCaps& caps);
  // Gives the palette up; the predefined colours are plain RGB again.
  ~UColorSpace() override;
  UColorSpace& operator=(const UColorSpace&) = delete;
  // Same fields, the palette shared; the copy is not the program's colour space.
  CmObject* clone() const override;

  static UColorSpace* instance();
  static void readDisplayCaps(UDisplayCaps& out);

  // System palette size, 2^bits, or -1 from 32 bits on.
  int32_t getColorCount() const { return colorCount_; }
  UAbstractPalette* getPalette() const { return palette_; }
  int32_t getBitsPerPixel() const { return bitsPerPixel_; }
  // The realized palette's handle, null without a palette.
  HPALETTE getPaletteHandle();

  // Colours are 0x00RRGGBB.
  int32_t allocateColor(uint32_t value);
  int32_t releaseColor(uint32_t value);
  void displayChanged() {}
  void releaseBitmapColors(HBITMAP) {}

  // An 8-bit DIB (40-byte header, colour table, pixels) of length bytes as a new block (delete[])
  // of header, DIB_PAL_COLORS indexes and pixels mapped to the screen palette; null when the
  // DIB is not such a picture or there is no palette.
  uint8_t* mapDibToPalette(const uint8_t* dib, size_t length, size_t* outLength = nullptr);

 private:
  UColorSpace(const UColorSpace& other);
  void setUp(const UDisplayCaps& caps);

  UAbstractPalette* palette_ = nullptr;
  int32_t colorCount_ = 0;
  int32_t bitsPerPixel_ = 0;
};
