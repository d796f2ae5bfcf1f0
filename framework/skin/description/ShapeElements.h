// Window shapes made of areas, the region maker the description builds them with, and the
// animation element that keeps its attributes for the animation factory.
#pragma once

#include <cstdint>

#include "framework/base/Ref.h"
#include "framework/skin/description/Elements.h"

class CmObject;

// Makes window regions from bitmap masks; the layout views install one. Without one no shape
// gets a region.
class UIShapeMaker {
 public:
  // A new empty region (one reference), or null.
  virtual CmObject* makeRegion() = 0;
  // Adds the pixels of the bitmap that differ from the mask colour, at (0, 0) with their own
  // size, moved to the region's right or bottom edge by the attach flags, then by the offset.
  virtual void addMask(CmObject* region, UBitmap* bitmap, const UColor& mask, int16_t attach,
                       const UPoint& offset) = 0;

  static UIShapeMaker* getInstalled();
  static void install(UIShapeMaker* maker);  // null uninstalls

 protected:
  ~UIShapeMaker() = default;
};

class UIShapeElement : public UIElementOf<UIShapeElement, UIDescriptionElement, 18> {
 public:
  UIShapeElement() = default;
  ~UIShapeElement() override { setRegion(nullptr); }
  // Null allowed; releases the one held.
  void setRegion(CmRef<CmObject> region);
  CmObject* getRegion() const { return region_; }

 private:
  CmObject* region_ = nullptr;
};

class UIAreaElement : public UIElementOf<UIAreaElement, UIDescriptionElement, 19> {
 public:
  // "offset" only when both numbers are there.
  void readAttributes(const UIAttributeList& attributes) override;
  void writeAttributes(UIAttributeList& attributes) const override;
  bool isComplete() const override { return !bitmapName.isEmpty(); }
  CmText bitmapName;
  UPoint offset;
  int32_t attach = 0;
};

// The "mode" words of animations: "once", "repeat", "forward", "backward", "interrupt",
// "done-draw-nothing", "done-draw-disable".
int32_t parseAnimationMode(const char* text);

class UIAnimationElement : public UIElementOf<UIAnimationElement, UIDescriptionElement, 15> {
 public:
  static constexpr int32_t kRepeat = 0x001;
  static constexpr int32_t kForward = 0x010;
  static constexpr int32_t kBackward = 0x020;
  static constexpr int32_t kInterrupt = 0x040;
  static constexpr int32_t kDoneDrawDisable = 0x100;
  static constexpr int32_t kDoneDrawNothing = 0x200;
  UIAnimationElement() = default;
  ~UIAnimationElement() override;
  // The mode words, and a copy of every attribute (replacing an earlier copy).
  void readAttributes(const UIAttributeList& attributes) override;
  // The kept attributes, and "bitmap" and "mode" empty when they are not among them.
  void writeAttributes(UIAttributeList& attributes) const override;
  // The kept "bitmap"; false when it is empty.
  bool getBitmapName(CmTextBase& out) const;
  const UIAttributeList* getAttributes() const { return attributes_; }

  int32_t mode = 0;

 private:
  UIAttributeList* attributes_ = nullptr;  // owned
};
