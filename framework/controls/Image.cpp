/*
 * Draws bitmaps in views and reports mouse events to a target. Every draw passes through
 * drawWithPort, which opens a port and calls the virtual drawInto, where each class places the
 * current bitmap in its own way: natural size, scaled, tiled or cut by margins. The bitmap list
 * owns one reference per entry, and the current bitmap is merely a pointer into it. Two
 * replaceable functions are shared by the whole program: one builds blocks of repeated tiles, the
 * other reads items from drag packages.
 */
#include "framework/controls/Image.h"

#include "framework/base/Container.h"
#include "framework/io/Message.h"
#include "framework/views/Bitmap.h"
#include "framework/views/DrawPort.h"
#include "framework/views/ImageDrawing.h"

CM_REGISTER_CLASS(UImage, UView, 0);
CM_REGISTER_CLASS(UScaledImage, UImage, 0);
CM_REGISTER_CLASS(URepeatedImage, UImage, 0);
CM_REGISTER_CLASS(UTiledMarginImage, UImage, 0);
CM_REGISTER_CLASS(UTiledBorderImage, UTiledMarginImage, 0);

namespace {

// Tiles narrower or lower than this are drawn as a block of copies about this long.
constexpr int32_t kMosaicLength = 128;

URepeatedImage::MosaicMaker gMosaicMaker = nullptr;

// The elements of containers; other packages list nothing.
CmObject* listContainerItem(CmObject* package, int32_t index) {
  if (!package || !package->isKindOf("CmContainer")) return nullptr;
  auto* container = static_cast<CmContainer*>(package);
  return index >= 0 && index < container->getCount() ? container->at(index) : nullptr;
}

UDragItemLister gItemLister = &listContainerItem;

bool meets(const URect& area, const URect& update) {
  URect overlap(area);
  return overlap.intersect(update);
}

}  // namespace

// The frame must be final before resetBounds derives the bounds from it. A frame of (10, 10, 10,
// 10) with a 32 x 16 bitmap becomes (10, 10, 42, 26). With a null bitmap the frame stays as given,
// even when empty.
UImage::UImage(const URect& frame, UBitmap* bitmap) : UView(frame, nullptr) {
  if (!bitmap) return;
  URect sized(frame);
  if (sized.getWidth() <= 0) sized.right = sized.left + bitmap->getWidth();
  if (sized.getHeight() <= 0) sized.bottom = sized.top + bitmap->getHeight();
  setFrameOnly(sized);
  resetBounds();
  addBitmap(bitmap);
}

UImage::UImage(const URect& frame, int32_t firstId, int16_t count, HMODULE module)
    : UView(frame, nullptr) {
  for (int16_t i = 0; i < count; ++i) addBitmapResource(firstId + i, module);
}

UImage::UImage(const UImage& other)
    : UView(other), target_(other.target_), drawMode_(other.drawMode_) {
  for (UBitmap* bitmap : other.bitmaps_) {
    bitmap->addRef();
    bitmaps_.push_back(bitmap);
    // Set by matching rather than copied outright, which keeps the rule that current_ is null or
    // an entry of this image's own list.
    if (bitmap == other.current_) current_ = bitmap;
  }
}

UImage::~UImage() {
  for (UBitmap* bitmap : bitmaps_) bitmap->release();
}

void UImage::makeCurrent(UBitmap* bitmap, bool redrawAlways) {
  const bool changed = bitmap != current_;
  current_ = bitmap;
  if (changed || redrawAlways) invalidate();
}

bool UImage::addBitmap(UBitmap* bitmap) {
  if (!bitmap) return false;
  bitmap->addRef();
  bitmaps_.push_back(bitmap);
  // The front of the list is chosen, not the bitmap just added. They differ after selectBitmap was
  // given an index out of range: the next addition brings back the first bitmap.
  if (!current_) makeCurrent(bitmaps_.front(), false);
  return true;
}

bool UImage::addBitmapResource(int32_t id, HMODULE module) {
  // The new object's first reference passes to the list, so there is no addRef as in addBitmap.
  UBitmap* bitmap = new UBitmapResource(id, module);
  bitmaps_.push_back(bitmap);
  if (!current_) makeCurrent(bitmaps_.front(), false);
  return true;
}

// The replacement goes to the end of the list, so indexes shift: with A, B, C and A current,
// setting D leaves B, C, D, and index 0 now selects B. Null leaves no bitmap current even if
// others remain in the list.
bool UImage::setBitmap(UBitmap* bitmap) {
  UBitmap* old = current_;
  if (old) {
    for (auto it = bitmaps_.begin(); it != bitmaps_.end(); ++it)
      if (*it == old) {
        // Erasing the entry does not give up its reference; the release below does.
        bitmaps_.erase(it);
        break;
      }
  }
  current_ = nullptr;
  if (bitmap) {
    bitmap->addRef();
    bitmaps_.push_back(bitmap);
  }
  // The old bitmap goes after the new one is held: both may be the same.
  if (old) old->release();
  if (bitmap != old || !bitmap) invalidate();
  current_ = bitmap;
  return true;
}

bool UImage::selectBitmap(int16_t index) {
  UBitmap* chosen = index >= 0 && index < int32_t(bitmaps_.size()) ? bitmaps_[size_t(index)]
                                                                    : nullptr;
  makeCurrent(chosen, false);
  return true;
}

bool UImage::draw(const URect& updateRect) { return drawWithPort(updateRect); }

bool UImage::drawWithPort(const URect& updateRect) {
  // The drawInto overrides use the current bitmap without a null check and rely on this test.
  if (!current_) return false;
  UDrawPort port(this);
  port.prepare();
  drawInto(port, updateRect);
  return true;
}

void UImage::drawNatural(UDrawPort& port, UBitmap* bitmap, const URect& updateRect) {
  // One rectangle serves as source and destination, so nothing is scaled.
  const URect at(0, 0, bitmap->getWidth(), bitmap->getHeight());
  if (!meets(at, updateRect)) return;
  port.drawBitmap(bitmap, at, at, drawMode_);
}

void UImage::drawInto(UDrawPort& port, const URect& updateRect) {
  drawNatural(port, current_, updateRect);
}

// The message lives on the stack and exists only during the notify call.
void UImage::sendMouse(const char* name, const UPoint& point) {
  if (!target_) return;
  FMessage message(name);
  message.setObject("Where", new UPoint(point), true);
  message.setObject("View", this, false);
  target_->notify(message);
}

bool UImage::onMouseDown(const UPoint& point) {
  sendMouse("MouseDown", point);
  return UView::onMouseDown(point);
}

bool UImage::onMouseUp(const UPoint& point) {
  sendMouse("MouseUp", point);
  return UView::onMouseUp(point);
}

bool UImage::onMouseMove(const UPoint& point) {
  sendMouse("MouseMove", point);
  return UView::onMouseMove(point);
}

bool UImage::onMouseEnter(const UPoint&) { return target_ != nullptr; }

void UScaledImage::drawInto(UDrawPort& port, const URect&) {
  UBitmap* bitmap = getBitmap();
  const URect bounds(getBounds());
  if (style_ & kKeepAspect) {
    drawScaledToFit(port, bitmap, bounds, false);
    return;
  }
  const URect whole(0, 0, bitmap->getWidth(), bitmap->getHeight());
  port.drawBitmap(bitmap, whole, bounds, getDrawMode());
}

void UScaledImage::resizeSubViews(const URect& oldBounds) {
  // The scale depends on the whole bounds, so a resize changes every pixel and not just the newly
  // exposed strip.
  if (!getBounds().equals(oldBounds)) invalidate();
  UImage::resizeSubViews(oldBounds);
}

// Mosaics already built stay in use while some maker is set, until their picture changes;
// tileToDraw does not compare makers.
URepeatedImage::MosaicMaker URepeatedImage::setMosaicMaker(MosaicMaker maker) {
  MosaicMaker old = gMosaicMaker;
  gMosaicMaker = maker;
  return old;
}

URepeatedImage::~URepeatedImage() {
  if (mosaic_) mosaic_->release();
  if (mosaicOf_) mosaicOf_->release();
}

// Returns a lent bitmap: the tile itself or a cached block of copies. The block is a whole number
// of tiles in each direction, so it repeats with the same pattern. A 16 x 8 tile repeated both
// ways gives (128 + 15) / 16 = 8 across and (128 + 7) / 8 = 16 down.
UBitmap* URepeatedImage::tileToDraw(UBitmap* bitmap) {
  const int32_t width = bitmap->getWidth(), height = bitmap->getHeight();
  if (!gMosaicMaker || width <= 0 || height <= 0) return bitmap;
  const int32_t across = (style_ & kHorizontal) ? (kMosaicLength + width - 1) / width : 1;
  // With neither style bit set the tile repeats downwards, matching the last branch of drawInto.
  const int32_t down = (style_ & kVertical) || !(style_ & kHorizontal)
                           ? (kMosaicLength + height - 1) / height
                           : 1;
  // One or two copies save too little to build a block: a 100 pixel wide tile in a row gives 227 /
  // 100 = 2 and is drawn directly.
  if (across * down <= 2) return bitmap;
  // Holding a reference to mosaicOf_ means its address cannot be reused by another bitmap, so
  // comparing pointers is enough. The change count catches edits to the same bitmap.
  if (mosaic_ && mosaicOf_ == bitmap && mosaicChange_ == bitmap->getChangeCount()) return mosaic_;
  if (mosaic_) mosaic_->release();
  if (mosaicOf_) mosaicOf_->release();
  mosaic_ = gMosaicMaker(bitmap, across, down);
  bitmap->addRef();
  mosaicOf_ = bitmap;
  mosaicChange_ = bitmap->getChangeCount();
  // If the maker answers null, the plain tile is drawn and the maker is asked again at the next
  // draw.
  return mosaic_ ? mosaic_ : bitmap;
}

void URepeatedImage::drawInto(UDrawPort& port, const URect& updateRect) {
  UBitmap* bitmap = tileToDraw(getBitmap());
  const URect bounds(getBounds());
  const bool across = (style_ & kHorizontal) != 0, down = (style_ & kVertical) != 0;
  if (across && down)
    tileArea(port, bitmap, bounds, updateRect);
  else if (across)
    tileRow(port, bitmap, bounds, updateRect);
  else
    tileColumn(port, bitmap, bounds, updateRect);
}

void UTiledMarginImage::resetBounds() {
  const URect old(getBounds());
  UImage::resetBounds();
  // The edge pieces move with the bounds, so old ones would otherwise remain inside an enlarged
  // view.
  if (!getBounds().equals(old)) invalidate();
}

void UTiledMarginImage::drawInto(UDrawPort& port, const URect&) {
  drawTiledMargins(port, URect(getBounds()), getBitmap(), margins_);
}

void UTiledBorderImage::drawInto(UDrawPort& port, const URect&) {
  drawTiledBorder(port, URect(getBounds()), getBitmap(), getMargins());
}

UDragItemLister setDragItemLister(UDragItemLister lister) {
  UDragItemLister old = gItemLister;
  // gItemLister is never null, which lets getDragItem call it unchecked.
  gItemLister = lister ? lister : &listContainerItem;
  return old;
}

CmObject* getDragItem(CmObject* package, int32_t index) {
  if (!package) return nullptr;
  // A container is listed by its elements whatever lister is installed.
  if (package->isKindOf("CmContainer")) return listContainerItem(package, index);
  return gItemLister(package, index);
}
