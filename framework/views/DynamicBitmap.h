// UDynamicBitmap: a picture drawn to any size around fixed corners (nine-slice drawing): the
// parts outside its centre rectangle keep their size, the edges and the centre are stretched or
// tiled to fill the rest. Tiled pieces of a picture whose pixels it can read are drawn from a
// kept sheet of the piece repeated, made again when the picture or the way of drawing changes.
#pragma once

#include <vector>

#include "framework/views/DelegatedBitmap.h"

class UDynamicBitmap : public UDelegatedBitmap {
  CM_CLASS(UDynamicBitmap, UDelegatedBitmap)
 public:
  static constexpr int32_t kTileVertically = 0x1;
  static constexpr int32_t kTileHorizontally = 0x2;

  UDynamicBitmap() = default;
  // centre: in the delegate's pixels; flags: kTileVertically | kTileHorizontally.
  UDynamicBitmap(UBitmap* delegate, int32_t flags, const URect& centre);
  // The copy keeps no sheets.
  UDynamicBitmap(const UDynamicBitmap& other);
  ~UDynamicBitmap() override;
  UDynamicBitmap& operator=(const UDynamicBitmap&) = delete;
  CmObject* clone() const override { return new UDynamicBitmap(*this); }

  const URect& getCenter() const { return centre_; }
  int32_t getFlags() const { return flags_; }
  bool tilesHorizontally() const { return (flags_ >> 1) & 1; }
  bool tilesVertically() const { return flags_ & 1; }

  // Nine-slice drawing of the src part of the picture into dst; pieces of no area draw nothing.
  bool draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode) override;

  // The sheets kept (tests and timing figures).
  int countSheets() const { return int(sheets_.size()); }

 private:
  struct Sheet;
  void dropSheets();

  URect centre_;
  int32_t flags_ = 0;
  std::vector<Sheet*> sheets_;
};
