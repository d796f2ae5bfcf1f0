// The image views that need skin types: UAnimatedImage plays a film strip (started when shown
// or by a trigger value), UCustomImage shows a picture the user dropped on it and remembers
// its path in the defaults store. createImageView picks an image class from the "image"
// element's style words; the skin factory's "UImage" creator calls it.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/controls/Image.h"
#include "framework/skin/Wizard.h"

class FNPath;
class UAnimation;
class UBitmap;
class UValue;

// Style words of an "image" element.
namespace image_style {
constexpr int32_t kScale = 0x1;
constexpr int32_t kHRepeat = 0x2;
constexpr int32_t kVRepeat = 0x4;
constexpr int32_t kAnimate = 0x8;
constexpr int32_t kCustom = 0x10;
constexpr int32_t kTiledMargin = 0x20;
constexpr int32_t kTiledBorder = 0x40;
constexpr int32_t kKeepAspect = 0x100;
constexpr int32_t kDefaultMargin = 18;
}  // namespace image_style

class UAnimatedImage : public UImage {
  CM_CLASS(UAnimatedImage, UImage)
 public:
  static constexpr int32_t kStartWhenShown = 0x1;

  UAnimatedImage() = default;
  // A film strip bitmap gets an animation whose mode keeps its own low four bits and takes the
  // rest from animationMode. The trigger value (may be null) gets a reference.
  UAnimatedImage(const URect& frame, UBitmap* bitmap, int32_t flags, UValue* trigger,
                 int32_t animationMode);
  // Flags and trigger value; a new animation of the copy's own for a film strip.
  UAnimatedImage(const UAnimatedImage& other);
  ~UAnimatedImage() override;
  CmObject* clone() const override { return new UAnimatedImage(*this); }

  void update(CmObject* changed, int32_t hint) override;
  int notify(FMessage& message) override;
  bool draw(const URect& updateRect) override;
  bool show() override;
  bool hide() override;
  bool detachedFromWindow(UView* parent) override;
  bool attachedToWindow(UView* parent) override;

  UAnimation* getAnimation() const { return animation_; }  // lent
  // Releases the old, references the new (null allowed).
  void setAnimation(UAnimation* animation);
  void setTriggerValue(UValue* value);
  UValue* getTriggerValue() const { return trigger_; }  // lent
  void setStartWhenShown(bool on) { flags_ = on ? (flags_ | kStartWhenShown) : (flags_ & ~kStartWhenShown); }
  bool isStartWhenShown() const { return (flags_ & kStartWhenShown) != 0; }
  void startAnimation();
  // Redraws the whole view, then stops.
  void stopAnimation();

 protected:
  void drawInto(UDrawPort& port, const URect& updateRect) override;

 private:
  void makeAnimation(UBitmap* bitmap, int32_t animationMode);

  UAnimation* animation_ = nullptr;  // one reference
  int32_t flags_ = 0;
  UValue* trigger_ = nullptr;        // one reference
  bool depending_ = false;           // a dependant of trigger_
};

// A source bitmap and a copy of it scaled to a wanted size, made when first asked for.
class ScaledBitmapCache {
 public:
  // The cache takes its own reference to the source (may be null).
  explicit ScaledBitmapCache(UBitmap* source = nullptr);
  ~ScaledBitmapCache();
  ScaledBitmapCache(const ScaledBitmapCache&) = delete;
  ScaledBitmapCache& operator=(const ScaledBitmapCache&) = delete;

  // The source stretched to the size (the source itself when it has that size); lent, null
  // without a source or for an empty size.
  UBitmap* get(const UPoint& size);
  // Releases both bitmaps, holds the new source and rebuilds for the remembered size.
  void setSource(UBitmap* source);
  UBitmap* getSource() const { return source_; }  // lent

 private:
  UBitmap* source_ = nullptr;
  UBitmap* scaled_ = nullptr;
  UPoint wanted_;
};

class UCustomImage : public UImage, public UIWizardClient {
  CM_CLASS(UCustomImage, UImage)
 public:
  static constexpr int32_t kScaleToView = 0x1;

  // key: the defaults group of the remembered picture; null or empty: made when attached.
  UCustomImage(const URect& frame, UBitmap* bitmap, int32_t style, const char* key);
  // Frame, bitmaps, style, key and the shown picture (the loaded path is shared).
  UCustomImage(const UCustomImage& other);
  ~UCustomImage() override;
  CmObject* clone() const override { return new UCustomImage(*this); }

  bool acceptDrag(const UPoint& point, CmObject* package) override;
  bool dragOver(const UPoint& point, CmObject* package) override;
  // 2 when the package names an image file (a file that cannot be read changes nothing),
  // else 0.
  int drop(const UPoint& point, CmObject* package) override;
  bool detachedFromWindow(UView* parent) override;
  bool attachedToWindow(UView* parent) override;
  void descriptionReloaded() override { invalidate(); }

  // Reads the file as the picture; false (nothing changed) when it gives no pixels.
  bool loadPath(FNPath* path);
  FNPath* getLoadedPath() const { return path_; }  // lent
  const CmText& getKey() const { return key_; }
  int32_t getStyle() const { return style_; }
  UBitmap* getPicture() const { return cache_.getSource(); }  // lent

 protected:
  void drawInto(UDrawPort& port, const URect& updateRect) override;

 private:
  void makeKey();
  bool pointerBlocked() const;

  CmText key_;
  int32_t style_ = 0;
  FNPath* path_ = nullptr;  // one reference; null while the skin's bitmap shows
  mutable ScaledBitmapCache cache_;
};

// The image path a drag carries (one reference for the caller) when it names a file one of the
// registered image readers takes, else null: the package itself when it is a path, else its
// first path item, else the first element of its first selection that converts to a path.
FNPath* imagePathFromDrag(CmObject* package);

// The picture (a 24- or 32-bit UDIBitmap without a mask) repeated across x down times as one
// UDIBitmap of the same kind (one reference for the caller), or null for other pictures. The
// repeated images draw small tiles through it.
UBitmap* makeBitmapMosaic(UBitmap* tile, int32_t across, int32_t down);

// A new image view for the style's low byte (null for a custom image without a bitmap).
UView* createImageView(const URect& frame, UBitmap* bitmap, int32_t style);
// Registers the factory creator "UImage".
void registerImageViewCreator();
