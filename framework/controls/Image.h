// Image views: UImage shows one bitmap of its list at its natural size in the top-left corner
// and tells a target about the mouse; UScaledImage stretches or fits it, URepeatedImage tiles
// it along a row, a column or both, UTiledMarginImage and UTiledBorderImage cut it by margins
// into nine pieces.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "framework/views/View.h"

class UBitmap;
class UDrawPort;

class UImage : public UView {
  CM_CLASS(UImage, UView)
 public:
  static constexpr int16_t kDefaultDrawMode = 4;

  UImage() = default;
  // The image takes its own reference to the bitmap (may be null). A frame of no width
  // (height) takes the bitmap's width (height).
  UImage(const URect& frame, UBitmap* bitmap);
  // Bitmaps from the module's resources first .. first + count - 1.
  UImage(const URect& frame, int32_t firstId, int16_t count, HMODULE module);
  // Frame, flags, bitmaps (each with a reference), current bitmap, target and draw mode.
  UImage(const UImage& other);
  ~UImage() override;
  UImage& operator=(const UImage&) = delete;
  CmObject* clone() const override { return new UImage(*this); }

  bool draw(const URect& updateRect) override;
  bool onMouseDown(const UPoint& point) override;
  bool onMouseUp(const UPoint& point) override;
  bool onMouseMove(const UPoint& point) override;
  // True only while a target is set, so that only such images are hover-tracked.
  bool onMouseEnter(const UPoint& point) override;

  // Adds a reference; the first bitmap becomes current.
  bool addBitmap(UBitmap* bitmap);
  bool addBitmapResource(int32_t id, HMODULE module);
  // Drops the current bitmap; a given one (own reference) becomes current.
  bool setBitmap(UBitmap* bitmap);
  // Out-of-range indexes make no bitmap current.
  bool selectBitmap(int16_t index);
  UBitmap* getBitmap() const { return current_; }  // lent
  int32_t countBitmaps() const { return int32_t(bitmaps_.size()); }
  // Not referenced; null: no messages.
  void setTarget(CmObject* target) { target_ = target; }
  CmObject* getTarget() const { return target_; }
  void setDrawMode(int16_t mode) { drawMode_ = mode; }
  int16_t getDrawMode() const { return drawMode_; }

 protected:
  // Opens a port on the view and calls drawInto; false without a current bitmap.
  bool drawWithPort(const URect& updateRect);
  virtual void drawInto(UDrawPort& port, const URect& updateRect);
  // The bitmap at its natural size at the view's origin, when that meets the update.
  void drawNatural(UDrawPort& port, UBitmap* bitmap, const URect& updateRect);

 private:
  void sendMouse(const char* name, const UPoint& point);
  void makeCurrent(UBitmap* bitmap, bool redrawAlways);

  UBitmap* current_ = nullptr;       // one of bitmaps_, no reference of its own
  std::vector<UBitmap*> bitmaps_;    // one reference each
  CmObject* target_ = nullptr;       // not referenced
  int16_t drawMode_ = kDefaultDrawMode;
};

class UScaledImage : public UImage {
  CM_CLASS(UScaledImage, UImage)
 public:
  static constexpr int32_t kKeepAspect = 0x100;

  UScaledImage() = default;
  UScaledImage(const URect& frame, UBitmap* bitmap, int32_t style)
      : UImage(frame, bitmap), style_(style) {}
  CmObject* clone() const override { return new UScaledImage(*this); }
  void resizeSubViews(const URect& oldBounds) override;
  int32_t getStyle() const { return style_; }

 protected:
  void drawInto(UDrawPort& port, const URect& updateRect) override;

 private:
  int32_t style_ = 0;
};

class URepeatedImage : public UImage {
  CM_CLASS(URepeatedImage, UImage)
 public:
  static constexpr int32_t kHorizontal = 0x2;
  static constexpr int32_t kVertical = 0x4;

  // A new bitmap (one reference for the caller) that draws exactly as the tile repeated across
  // x down times, or null when the tile's kind cannot be copied so. The skin installs one for
  // its bitmaps; without it every tile is drawn on its own. Answers the one replaced.
  using MosaicMaker = UBitmap* (*)(UBitmap* tile, int32_t across, int32_t down);
  static MosaicMaker setMosaicMaker(MosaicMaker maker);

  URepeatedImage() = default;
  URepeatedImage(const URect& frame, UBitmap* bitmap, int32_t style)
      : UImage(frame, bitmap), style_(style) {}
  // The style; the copy makes its own mosaic.
  URepeatedImage(const URepeatedImage& other) : UImage(other), style_(other.style_) {}
  ~URepeatedImage() override;
  URepeatedImage& operator=(const URepeatedImage&) = delete;
  CmObject* clone() const override { return new URepeatedImage(*this); }
  int32_t getStyle() const { return style_; }

 protected:
  void drawInto(UDrawPort& port, const URect& updateRect) override;

 private:
  // Small tiles are drawn as a block of copies made once per picture (fewer device calls).
  UBitmap* tileToDraw(UBitmap* bitmap);

  int32_t style_ = 0;
  UBitmap* mosaic_ = nullptr;       // one reference; made from mosaicOf_
  UBitmap* mosaicOf_ = nullptr;     // one reference: the picture the mosaic copies
  uint32_t mosaicChange_ = 0;
};

// margins: left, top, right and bottom widths in pixels.
class UTiledMarginImage : public UImage {
  CM_CLASS(UTiledMarginImage, UImage)
 public:
  UTiledMarginImage() = default;
  UTiledMarginImage(const URect& frame, UBitmap* bitmap, int32_t style, const URect& margins)
      : UImage(frame, bitmap), margins_(margins), style_(style) {}
  UTiledMarginImage(const URect& frame, UBitmap* bitmap, int32_t style, int32_t margin)
      : UImage(frame, bitmap), margins_(margin, margin, margin, margin), style_(style) {}
  CmObject* clone() const override { return new UTiledMarginImage(*this); }
  // A size change redraws the whole view.
  void resetBounds() override;
  const URect& getMargins() const { return margins_; }
  int32_t getStyle() const { return style_; }

 protected:
  void drawInto(UDrawPort& port, const URect& updateRect) override;

 private:
  URect margins_;
  int32_t style_ = 0;
};

// As UTiledMarginImage without the centre piece.
class UTiledBorderImage : public UTiledMarginImage {
  CM_CLASS(UTiledBorderImage, UTiledMarginImage)
 public:
  using UTiledMarginImage::UTiledMarginImage;
  UTiledBorderImage() = default;
  CmObject* clone() const override { return new UTiledBorderImage(*this); }

 protected:
  void drawInto(UDrawPort& port, const URect& updateRect) override;
};

// The item of a drag package at the index (lent), null past the end, as the images that take
// drops read packages. The default lists the elements of containers; a library with a package
// class of its own installs one that also knows it (null restores the default). Answers the
// one replaced.
using UDragItemLister = CmObject* (*)(CmObject* package, int32_t index);
UDragItemLister setDragItemLister(UDragItemLister lister);
CmObject* getDragItem(CmObject* package, int32_t index);
