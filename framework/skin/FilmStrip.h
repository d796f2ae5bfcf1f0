// UBitmapSection: a rectangle of another bitmap that behaves as a bitmap of its own.
// UFilmStrip: a bitmap of N equal frames side by side or stacked, standing for its current
// frame. Neither copies pixels.
#pragma once

#include "framework/views/DelegatedBitmap.h"

class UDrawDevice;

// Callers use coordinates that start at (0, 0), whatever the position of section_ in the
// underlying bitmap.
class UBitmapSection : public UDelegatedBitmap {
  CM_CLASS(UBitmapSection, UDelegatedBitmap)
 public:
  UBitmapSection(UBitmap* bitmap, const URect& rect);
  UBitmapSection(const UBitmapSection& other);
  CmObject* clone() const override { return new UBitmapSection(*this); }

  const URect& getSection() const { return section_; }
  void getRect(URect& out) override;
  int32_t getWidth() override { return section_.getWidth(); }
  int32_t getHeight() override { return section_.getHeight(); }
  bool copyFromDevice(UPhysicalDrawDevice& device, const URect& src, const URect& dst) override;
  bool copyFromBitmap(UBitmap* bitmap, const URect& src, const URect& dst) override;
  bool draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode) override;
  // Refuses direct pixel access, so callers have to go through draw and the copy methods.
  bool getPixels(UPixelAccess&) override { return false; }

 private:
  URect section_;
};

// Sizes are those of one frame, while handle, colour depth and key colour are those of the whole
// source. Without a source the sizes and depth are 0, the handle is null, and drawing and copying
// report failure.
class UFilmStrip : public UBitmap {
  CM_CLASS(UFilmStrip, UBitmap)
 public:
  UFilmStrip(UBitmap* source, int32_t frames, int32_t horizontal, int32_t interval,
             int32_t firstFrame);
  UFilmStrip(const UFilmStrip& other);
  ~UFilmStrip() override;
  // The clone refers to the same source bitmap but has its own current frame.
  CmObject* clone() const override { return new UFilmStrip(*this); }

  UBitmap* getSource() const { return source_; }
  int32_t getFrameCount() const { return frames_; }
  int32_t isHorizontal() const { return horizontal_; }
  int32_t getFrame() const { return frame_; }
  int32_t getInterval() const { return interval_; }
  const UPoint& getOffset() const { return offset_; }

  void setFrame(int32_t index);
  void getFrameRect(int32_t index, URect& out) const;
  void getFrameRectForValue(double value, URect& out) const;
  bool drawFrame(UDrawDevice& device, const UPoint& at, int32_t index, int mode);
  bool drawFrameForValue(UDrawDevice& device, const UPoint& at, double value, int mode);

  // This is the handle of the entire strip; code that uses it directly must add getOffset() to
  // reach the current frame.
  HBITMAP getHandle() override { return source_ ? source_->getHandle() : nullptr; }
  void getRect(URect& out) override;
  int32_t getWidth() override;
  int32_t getHeight() override;
  int32_t getBitsPerPixel() override { return source_ ? source_->getBitsPerPixel() : 0; }
  // Changes the source itself, so other strips on the same source are affected too.
  void setKeyColor(const UColor& colour) override;
  void clearKeyColor() override;
  bool hasKeyColor() override { return source_ && source_->hasKeyColor(); }
  const UColor* getKeyColor() override { return source_ ? source_->getKeyColor() : nullptr; }
  // There is nothing to make, because getHandle borrows the source's handle.
  bool createHandle() override { return true; }
  bool copyFromDevice(UPhysicalDrawDevice& device, const URect& src, const URect& dst) override;
  bool copyFromBitmap(UBitmap* bitmap, const URect& src, const URect& dst) override;
  UBitmap* copyPart(const URect& rect) override;
  bool draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode) override;
  // The size follows from the source and the frame count, so it cannot be set here.
  bool resize(const UPoint&) override { return false; }
  bool getPixels(UPixelAccess&) override { return false; }

 private:
  int32_t sourceWidth() const;
  int32_t sourceHeight() const;
  URect moved(const URect& rect) const;

  // A counted reference, or null; taken by both constructors and released by the destructor.
  UBitmap* source_ = nullptr;
  // At least 1, because the constructor turns zero and negative counts into 1; the divisions by it
  // depend on that.
  int32_t frames_ = 1;
  // Non-zero means side by side, so the width is divided; zero means stacked, so the height is
  // divided.
  int32_t horizontal_ = 0;
  int32_t frame_ = 0;
  int32_t interval_ = 0;
  // Top left corner of the current frame in the source; setFrame computes it and moved() adds it.
  UPoint offset_;
};
