/*
 * Provides image views that animate, scale or swap their picture, and the factory that chooses
 * among the image classes by style bits. UAnimatedImage runs a film strip or another animation and
 * can be started and stopped by a trigger value, which it observes only while in a window.
 * UCustomImage takes a picture file by drag and drop, draws it through a ScaledBitmapCache, stores
 * its path in the defaults on leaving a window and loads it again on entering one. Bitmaps, paths,
 * animations and values are reference counted, mostly through hold.
 */
#include "framework/skin/ImageViews.h"

#include <cstring>

#include "framework/base/Arrays.h"
#include "framework/io/Converter.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileType.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "framework/skin/Animations.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/GraphicFiles.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UAnimatedImage, UImage, 0);
CM_REGISTER_ABSTRACT(UCustomImage, UImage, 0);

namespace {

constexpr uint16_t kRepeatBits = UAnimation::kRepeatMask;
constexpr const char* kPathKey = "Path";

// Replaces a counted pointer. The new object is counted before the old one is released, so holding
// the same object again is harmless: a count of 1 goes to 2 and back to 1. Null just releases.
template <typename T>
void hold(T*& slot, T* object) {
  if (object) object->addRef();
  if (slot) slot->release();
  slot = object;
}

// The item lister's items, at most this many looked at.
constexpr int32_t kMaxDragItems = 4096;

// Uses the path's own type, or one looked up by extension when that isn't valid, and accepts it if
// similar to a registered graphic type. While no types are registered the list is empty and every
// path is refused.
bool isImageFileType(FNPath& path) {
  const FFileType* type = &path.getFileType();
  if (!type->isValid()) {
    CmText extension;
    path.getExtension(extension);
    type = findFileTypeByExtension(extension.text());
  }
  if (!type) return false;
  CmArray types(4, 4);
  collectGraphicFileTypes(types);
  for (int i = 0; i < types.getCount(); ++i)
    if (static_cast<FFileType*>(types.at(i))->isSimilar(*type)) return true;
  return false;
}

// A path with a reference for the caller, or null.
FNPath* firstPathOf(CmObject* package) {
  if (package && package->isKindOf("FNPath")) {
    package->addRef();
    return static_cast<FNPath*>(package);
  }
  // A path found directly among the items wins over a selection, even one listed earlier: for a
  // selection followed by a path, this pass returns the path.
  for (int32_t i = 0; i < kMaxDragItems; ++i) {
    CmObject* item = getDragItem(package, i);
    if (!item) break;
    if (item->isKindOf("FNPath")) {
      item->addRef();
      return static_cast<FNPath*>(item);
    }
  }
  for (int32_t i = 0; i < kMaxDragItems; ++i) {
    CmObject* item = getDragItem(package, i);
    if (!item) break;
    // Only the first selection is tried, and only its first element. If that can't be converted to
    // a path, the search ends with null.
    if (!item->isKindOf("GSelection")) continue;
    CmObject* first = item->isKindOf("CmContainer") ? getDragItem(item, 0) : nullptr;
    CmObject* converted = first ? UConverter::instance().convert(first, "FNPath") : nullptr;
    // The converted object already carries the reference the caller gets, so unlike the paths
    // above it isn't counted again.
    if (converted && converted->isKindOf("FNPath")) return static_cast<FNPath*>(converted);
    if (converted) converted->release();
    return nullptr;
  }
  return nullptr;
}

}  // namespace

// Copies the tile's pixels side by side into a new bitmap that the caller must release. It takes
// only 24- or 32-bit tiles without a mask, and a result of at most 4096 pixels each way: a
// 64-pixel tile fits 64 times across, but 65 would need 4160 and gives null. The products are
// 64-bit so that large counts can't overflow past the limit.
UBitmap* makeBitmapMosaic(UBitmap* tile, int32_t across, int32_t down) {
  if (!tile || !tile->isKindOf("UDIBitmap") || across < 1 || down < 1) return nullptr;
  auto* source = static_cast<UDIBitmap*>(tile);
  const int depth = source->getBitsPerPixel();
  const int32_t width = source->getWidth(), height = source->getHeight();
  if ((depth != 24 && depth != 32) || source->getMask() || !source->getBits() || width <= 0 ||
      height <= 0 || int64_t(width) * across > 4096 || int64_t(height) * down > 4096)
    return nullptr;
  auto* mosaic = new UDIBitmap(UPoint(width * across, height * down), depth, nullptr);
  if (!mosaic->getBits()) {
    mosaic->release();
    return nullptr;
  }
  // GDI may still have queued drawing for the bitmap; it must be finished before the pixels are
  // read directly from memory.
  GdiFlush();
  // Pixel bytes only, without row padding. A 24-bit tile 5 pixels wide has 15 bytes here although
  // its DIB row takes 16, and copying the padding would shift the next tile.
  const size_t rowBytes = size_t(width) * size_t(depth / 8);
  for (int32_t y = 0; y < height * down; ++y) {
    // Wraps around the tile: with a height of 10, row 23 is copied from row 3.
    const uint8_t* from = source->rowAt(y % height);
    uint8_t* to = mosaic->rowAt(y);
    for (int32_t i = 0; i < across; ++i) std::memcpy(to + size_t(i) * rowBytes, from, rowBytes);
  }
  mosaic->setAlpha(source->getAlpha());
  // The key colour as the picture has it, without converting the copied pixels again.
  if (const UColor* key = source->getKeyColor()) mosaic->UBitmap::setKeyColor(*key);
  mosaic->pixelsChanged();
  return mosaic;
}

// The returned path carries a reference that the caller releases; a path that is no image file is
// released here.
FNPath* imagePathFromDrag(CmObject* package) {
  FNPath* path = firstPathOf(package);
  if (path && !isImageFileType(*path)) {
    path->release();
    path = nullptr;
  }
  return path;
}

// --- animated image ---

UAnimatedImage::UAnimatedImage(const URect& frame, UBitmap* bitmap, int32_t flags,
                               UValue* trigger, int32_t animationMode)
    : UImage(frame, bitmap), flags_(flags) {
  makeAnimation(bitmap, animationMode);
  // The value is only held here. Observing it starts in attachedToWindow, or in setTriggerValue
  // when there is already a window.
  hold(trigger_, trigger);
}

UAnimatedImage::UAnimatedImage(const UAnimatedImage& other)
    : UImage(other), flags_(other.flags_) {
  if (other.animation_) {
    animation_ = static_cast<UAnimation*>(other.animation_->clone());
    if (animation_->isKindOf("UFilmStripAnimation")) {
      // The copy animates itself, not the original.
      UFilmStrip* strip = static_cast<UFilmStripAnimation*>(animation_)->getStrip();
      const uint16_t mode = animation_->getFlags();
      animation_->release();
      animation_ = new UFilmStripAnimation(this, strip);
      // The copy keeps the original's mode but not its stopped state.
      animation_->setFlags(uint16_t(mode & ~UAnimation::kStopped));
    }
  }
  hold(trigger_, other.trigger_);
}

UAnimatedImage::~UAnimatedImage() {
  // The animation is stopped and the trigger told to forget this view before the references go, so
  // neither can call back into a destroyed view.
  if (animation_) animation_->stop();
  if (trigger_ && depending_) trigger_->removeDependent(this);
  hold(animation_, static_cast<UAnimation*>(nullptr));
  hold(trigger_, static_cast<UValue*>(nullptr));
}

// Only a film strip gets an animation; with another bitmap the view draws as a plain image. The
// repeat bits come from animationMode and the remaining flags stay as the animation set them, so
// other bits in the mode have no effect.
void UAnimatedImage::makeAnimation(UBitmap* bitmap, int32_t animationMode) {
  if (!bitmap || !bitmap->isKindOf("UFilmStrip")) return;
  animation_ = new UFilmStripAnimation(this, static_cast<UFilmStrip*>(bitmap));
  const uint16_t own = animation_->getFlags();
  animation_->setFlags(uint16_t((own & ~kRepeatBits) | (uint16_t(animationMode) & kRepeatBits)));
}

void UAnimatedImage::setAnimation(UAnimation* animation) {
  if (animation_ && animation != animation_) animation_->stop();
  hold(animation_, animation);
}

void UAnimatedImage::setTriggerValue(UValue* value) {
  if (value == trigger_) return;
  // Has to happen before hold, which may release the last reference to the old value. depending_
  // records whether registration succeeded, so removal is done only when there is something to
  // remove.
  if (trigger_ && depending_) trigger_->removeDependent(this);
  depending_ = false;
  hold(trigger_, value);
  if (trigger_ && getWindow()) depending_ = trigger_->addDependent(this);
}

void UAnimatedImage::startAnimation() {
  if (animation_) animation_->start();
}

void UAnimatedImage::stopAnimation() {
  invalidate();
  if (animation_) animation_->stop();
}

void UAnimatedImage::update(CmObject* changed, int32_t) {
  // The null test matters: without it a null sender would match a missing trigger and the next
  // line would use it.
  if (!trigger_ || changed != trigger_) return;
  if (trigger_->getValue() != 0)
    startAnimation();
  else
    stopAnimation();
}

// Passes the end of the animation on to the view's target. It counts as handled even without a
// target.
int UAnimatedImage::notify(FMessage& message) {
  if (message.isName("AnimationDone")) {
    if (CmObject* target = getTarget()) target->notify(message);
    return 1;
  }
  return CmObject::notify(message);
}

bool UAnimatedImage::draw(const URect& updateRect) { return drawWithPort(updateRect); }

void UAnimatedImage::drawInto(UDrawPort& port, const URect& updateRect) {
  if (animation_) {
    const URect bounds(getBounds());
    // An animation that answers false has drawn nothing usable, so the still image is painted
    // instead.
    if (animation_->draw(&port, updateRect, bounds)) return;
  }
  UImage::drawInto(port, updateRect);
}

bool UAnimatedImage::show() {
  if (animation_ && isStartWhenShown()) startAnimation();
  return UImage::show();
}

bool UAnimatedImage::hide() {
  if (animation_) animation_->stop();
  return UImage::hide();
}

bool UAnimatedImage::attachedToWindow(UView* parent) {
  // A view attached while hidden doesn't start here; show() starts it later.
  if (animation_ && isStartWhenShown() && isVisible()) startAnimation();
  if (trigger_ && !depending_) depending_ = trigger_->addDependent(this);
  return UImage::attachedToWindow(parent);
}

bool UAnimatedImage::detachedFromWindow(UView* parent) {
  if (animation_) animation_->stop();
  if (trigger_ && depending_) trigger_->removeDependent(this);
  depending_ = false;
  return UImage::detachedFromWindow(parent);
}

// --- scaled bitmap cache ---

ScaledBitmapCache::ScaledBitmapCache(UBitmap* source) {
  hold(source_, source);
  if (source_) wanted_ = UPoint(source_->getWidth(), source_->getHeight());
}

ScaledBitmapCache::~ScaledBitmapCache() {
  hold(scaled_, static_cast<UBitmap*>(nullptr));
  hold(source_, static_cast<UBitmap*>(nullptr));
}

// Keeps one scaled copy for the last size asked for. From a 100 by 50 source, asking for 200 by
// 100 builds a copy, asking again returns the same one, and 100 by 50 drops it and shares the
// source. The result is borrowed and may be gone after the next get or setSource. An empty size or
// a failed copy gives null.
UBitmap* ScaledBitmapCache::get(const UPoint& size) {
  wanted_ = size;
  if (scaled_ && scaled_->getWidth() == size.x && scaled_->getHeight() == size.y) return scaled_;
  hold(scaled_, static_cast<UBitmap*>(nullptr));
  if (!source_ || size.x <= 0 || size.y <= 0) return nullptr;
  const int32_t width = source_->getWidth(), height = source_->getHeight();
  if (width == size.x && height == size.y) {
    // The source takes a second reference in the scaled slot, so both slots can be released alike.
    hold(scaled_, source_);
    return scaled_;
  }
  auto* made = new UDIBitmap(size, 24, nullptr);
  if (!made->getBits() || width <= 0 || height <= 0 ||
      !made->copyFromBitmap(source_, URect(0, 0, width, height), URect(0, 0, size.x, size.y))) {
    made->release();
    return nullptr;
  }
  scaled_ = made;
  return scaled_;
}

void ScaledBitmapCache::setSource(UBitmap* source) {
  // Counted first, because the new source may be the very bitmap released in the next two lines.
  if (source) source->addRef();
  hold(scaled_, static_cast<UBitmap*>(nullptr));
  hold(source_, static_cast<UBitmap*>(nullptr));
  source_ = source;
  // Rebuilds at the last wanted size straight away, so after a draw at 200 by 100 a new picture is
  // scaled before the next draw needs it.
  if (source_ && wanted_.x > 0 && wanted_.y > 0) get(wanted_);
}

// --- custom image ---

UCustomImage::UCustomImage(const URect& frame, UBitmap* bitmap, int32_t style, const char* key)
    : UImage(frame, bitmap), key_(key ? key : ""), style_(style), cache_(bitmap) {}

UCustomImage::UCustomImage(const UCustomImage& other)
    : UImage(other), UIWizardClient(), key_(other.key_), style_(other.style_),
      cache_(other.cache_.getSource()) {
  hold(path_, other.path_);
}

UCustomImage::~UCustomImage() { hold(path_, static_cast<FNPath*>(nullptr)); }

// Builds the defaults key from the skin name and the nearest ancestor that is exactly a UBaseView:
// skin "Blue" and view "Mixer" give UCustomImage\Blue\Mixer. Empty parts are left out, and the
// search stops at that ancestor even if it has no name. It walks the parents, so it runs on
// attaching, and only when no key was given.
void UCustomImage::makeKey() {
  key_.assign("UCustomImage");
  CmText skinName;
  UIWizard* wizard = UIWizard::existingInstance();
  UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
  if (description && description->getInfo("Skin-Name", skinName) && !skinName.isEmpty())
    key_.append("\\").append(skinName);
  for (UView* view = getParent(); view; view = view->getParent()) {
    if (!view->isEqualClass("UBaseView")) continue;
    if (view->getName().length() > 0) key_.append("\\").append(view->getName().text());
    break;
  }
}

bool UCustomImage::attachedToWindow(UView* parent) {
  const bool result = UImage::attachedToWindow(parent);
  if (key_.isEmpty()) makeKey();
  if (FDefaults* group = FDefaultPool::global().getGroup(key_.text(), 0, false)) {
    CmObject* stored = group->getObject(kPathKey, "FNPath");
    // A stored file that can't be read leaves the current picture in place.
    if (stored) loadPath(static_cast<FNPath*>(stored));
  }
  return result;
}

bool UCustomImage::detachedFromWindow(UView* parent) {
  // path_ is set only after a successful load, so an unreadable file is never stored. The defaults
  // get a clone, independent of this view's path.
  if (path_ && !key_.isEmpty()) {
    if (FDefaults* group = FDefaultPool::global().getGroup(key_.text(), 0, true))
      group->setObject(kPathKey, CmRef<CmObject>::adopt(path_->clone()));
  }
  return UImage::detachedFromWindow(parent);
}

// Picture and path change together or not at all: when the file yields no pixels, both stay as
// they were. The cache takes its own reference, so the local one is released either way.
bool UCustomImage::loadPath(FNPath* path) {
  if (!path) return false;
  auto* bitmap = new UDIBitmap(*path, 24);
  const bool read = bitmap->getBits() != nullptr;
  if (read) {
    cache_.setSource(bitmap);
    hold(path_, path);
  }
  bitmap->release();
  return read;
}

// True when the view under the cursor is something other than this view, an image or a frame, so a
// control lying on top of the picture keeps drags away from it.
bool UCustomImage::pointerBlocked() const {
  UWindow* window = getWindow();
  if (!window) return false;
  UPoint point;
  if (UController* controller = UController::get()) controller->getCursorPos(point);
  window->screenToLocal(point);
  UView* under = window->findView(point, true);
  return under && under != this && !under->isKindOf("UImage") && !under->isKindOf("UFrame");
}

bool UCustomImage::acceptDrag(const UPoint&, CmObject* package) {
  if (pointerBlocked()) return false;
  FNPath* path = imagePathFromDrag(package);
  if (!path) return false;
  path->release();
  return true;
}

bool UCustomImage::dragOver(const UPoint&, CmObject*) { return !pointerBlocked(); }

// Answers 2 for any image path, even when the file couldn't be read and the old picture stays; 0
// means there was no such path.
int UCustomImage::drop(const UPoint&, CmObject* package) {
  FNPath* path = imagePathFromDrag(package);
  if (!path) return 0;
  if (loadPath(path)) invalidate();
  path->release();
  return 2;
}

void UCustomImage::drawInto(UDrawPort& port, const URect& updateRect) {
  // Asking with the current size on each draw makes the cache follow a resized view without a
  // separate resize hook.
  UBitmap* picture = (style_ & kScaleToView) ? cache_.get(UPoint(getWidth(), getHeight()))
                                             : cache_.getSource();
  if (picture) drawNatural(port, picture, updateRect);
}

// --- factory ---

UView* createImageView(const URect& frame, UBitmap* bitmap, int32_t style) {
  using namespace image_style;
  // The low eight bits choose the class, and unlisted combinations fall through to a plain UImage.
  // Higher bits don't affect the choice: kHRepeat with 0x100 added still makes a URepeatedImage,
  // which receives the full style.
  switch (style & 0xFF) {
    case kScale:
      return new UScaledImage(frame, bitmap, style & ~0xFF);
    case kHRepeat:
    case kVRepeat:
    case kHRepeat | kVRepeat:
      return new URepeatedImage(frame, bitmap, style);
    case kAnimate:
      return new UAnimatedImage(frame, bitmap, UAnimatedImage::kStartWhenShown, nullptr, 17);
    case kCustom:
    case kCustom | kScale:
      // A custom image needs a starting bitmap, so callers must expect null here.
      return bitmap ? new UCustomImage(frame, bitmap, style, nullptr) : nullptr;
    case kTiledMargin:
      return new UTiledMarginImage(frame, bitmap, style, kDefaultMargin);
    case kTiledBorder:
      return new UTiledBorderImage(frame, bitmap, style, kDefaultMargin);
    default:
      return new UImage(frame, bitmap);
  }
}

namespace {

// Adds what createImageView can't take: the direction bits from the view's flags and the trigger
// value. An animated view whose bitmap is no film strip has no animation, so only the trigger is
// set.
UView* makeImage(const UIViewMaking& making) {
  UView* view = createImageView(making.rect, making.bitmap, making.style);
  if (view && view->isKindOf("UAnimatedImage")) {
    auto* animated = static_cast<UAnimatedImage*>(view);
    if (UAnimation* animation = animated->getAnimation())
      animation->setFlags(uint16_t((animation->getFlags() & ~UAnimation::kDirectionMask) |
                                   (making.flags & UAnimation::kDirectionMask)));
    animated->setTriggerValue(making.value);
  }
  return view;
}

}  // namespace

void registerImageViewCreator() { registerViewCreator("UImage", &makeImage); }
