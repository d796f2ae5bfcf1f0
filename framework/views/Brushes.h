// UBrush: fill settings (colour, pattern bitmap, mode, alpha). UPen: line settings (colour,
// width, dotted, raster mode, alpha). Both are small value objects that devices, schemes,
// controls and skins keep.
#pragma once

#include <cstdint>

#include "framework/views/Colors.h"

class UBitmap;

class UBrush : public CmObject {
  CM_CLASS(UBrush, CmObject)
 public:
  UBrush();  // white
  explicit UBrush(int predefinedColor);
  explicit UBrush(const UColor& colour);
  explicit UBrush(UBitmap* pattern);  // takes one reference; black
  UBrush(const UBrush& other);
  UBrush& operator=(const UBrush& other) { return assign(other); }
  ~UBrush() override;
  CmObject* clone() const override { return new UBrush(*this); }

  UBrush& assign(const UBrush& other);
  // Null allowed; the brush holds one reference to the new bitmap and drops the old one.
  void setPatternBitmap(UBitmap* bitmap);
  UBitmap* getPatternBitmap() const { return pattern_; }
  const UColor& getColor() const { return color; }

  // Colour, int16 mode, int16 pattern, float alpha, bool antialias (read from version 2 on).
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;
  // "Color" (member set), "Mode", "Pattern", "Alpha", "Antialias"; a missing name keeps its field.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  int16_t mode = 0;
  int16_t pattern = 1;
  UColor color;
  float alpha = 1.0f;
  int32_t antialias = 0;

 private:
  UBitmap* pattern_ = nullptr;
};

class UPen : public CmObject {
  CM_CLASS(UPen, CmObject)
 public:
  enum Mode : int16_t { kCopy = 0, kMerge = 1, kNotXor = 2 };

  UPen();  // black
  explicit UPen(int predefinedColor);
  explicit UPen(const UColor& colour);
  UPen(const UPen& other);
  UPen& operator=(const UPen& other) { return assign(other); }
  CmObject* clone() const override { return new UPen(*this); }

  UPen& assign(const UPen& other);
  const UColor& getColor() const { return color; }

  // Colour, int16 mode, int16 dotted, int32 width, float alpha, bool antialias.
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;

  int16_t mode = kCopy;
  int16_t dotted = 0;
  int32_t width = 1;  // pixels
  UColor color;
  float alpha = 1.0f;
  int32_t antialias = 0;
};
