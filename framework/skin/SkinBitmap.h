// USkinBitmap: the bitmap a skin names, found in the loaded skin and found again after every
// skin reload (or nothing, when the new skin lacks the name). USkinBitmapCollection: the same
// for a named collection of the skin.
#pragma once

#include "framework/base/Text.h"
#include "framework/skin/Wizard.h"
#include "framework/views/Bitmap.h"
#include "framework/views/BitmapCollection.h"

// The constructors set the name, and resolve then changes only the bitmap behind it. Code that
// must survive a reload should therefore hold this object and not the result of getResolved.
class USkinBitmap : public UBitmap, public UIWizardClient {
  CM_CLASS(USkinBitmap, UBitmap)
 public:
  USkinBitmap() : USkinBitmap(nullptr) {}
  explicit USkinBitmap(const char* name);
  USkinBitmap(const USkinBitmap& other);
  ~USkinBitmap() override;
  // Duplicates the name but no pixels: both objects refer to the same resolved bitmap.
  CmObject* clone() const override { return new USkinBitmap(*this); }

  const CmText& getName() const { return name_; }
  // Lent, without an added reference. A later resolve releases the bitmap, so a caller that keeps
  // it needs a reference of its own.
  UBitmap* getResolved() const { return resolved_; }
  // Looks the name up again in the wizard's description (with the mask applied).
  void resolve();
  void descriptionReloaded() override { resolve(); }

  // Tells whether the look-up found something; the found bitmap's own isAvailable is not asked.
  bool isAvailable() override { return resolved_ != nullptr; }
  HBITMAP getHandle() override;
  void getRect(URect& out) override;
  int32_t getWidth() override;
  int32_t getHeight() override;
  int32_t getBitsPerPixel() override;
  void setKeyColor(const UColor& colour) override;
  void clearKeyColor() override;
  bool hasKeyColor() override;
  const UColor* getKeyColor() override;
  bool createHandle() override;
  bool copyFromDevice(UPhysicalDrawDevice& device, const URect& src, const URect& dst) override;
  bool copyFromBitmap(UBitmap* bitmap, const URect& src, const URect& dst) override;
  UBitmap* copyPart(const URect& rect) override;
  bool draw(UPhysicalDrawDevice& device, const URect& src, const URect& dst, int mode) override;
  bool resize(const UPoint& size) override;
  bool getPixels(UPixelAccess& out) override;

 private:
  CmText name_;
  // Holds one reference of its own, or null when nothing was found.
  UBitmap* resolved_ = nullptr;
};

// The collection is looked up as a whole, and its bitmaps are then reached through it by index or
// as the current one.
class USkinBitmapCollection : public UBitmapCollection, public UIWizardClient {
  CM_CLASS(USkinBitmapCollection, UBitmapCollection)
 public:
  USkinBitmapCollection() : USkinBitmapCollection(nullptr) {}
  explicit USkinBitmapCollection(const char* name);
  USkinBitmapCollection(const USkinBitmapCollection& other);
  ~USkinBitmapCollection() override;
  CmObject* clone() const override { return new USkinBitmapCollection(*this); }

  const CmText& getName() const { return name_; }
  UBitmapCollection* getResolved() const { return resolved_; }
  // Drops the held collection before the look-up, so isAvailable turns false when the new look-up
  // yields none.
  void resolve();
  void descriptionReloaded() override { resolve(); }

  bool isAvailable() override { return resolved_ != nullptr; }
  bool addResource(int id, HMODULE module) override;
  bool add(UBitmap* bitmap) override;
  UBitmap* select(int32_t index) override;
  int32_t getCount() override;
  UBitmap* getAt(int32_t index) override;
  UBitmap* getCurrent() override;

 private:
  CmText name_;
  UBitmapCollection* resolved_ = nullptr;
};
