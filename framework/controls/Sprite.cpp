/*
 * Paints a movable face over existing pixels and restores them afterwards. show saves the pixels
 * under rect_ before the callback draws, and hide copies them back, so rect_ must stay the same
 * between the two. moveTo either runs hide, setPosition and show, or updates just the changed
 * strips through a second buffer that trades places with the first.
 */
#include "framework/controls/Sprite.h"

#include <utility>

#include "framework/views/Bitmap.h"
#include "framework/views/DrawPort.h"

CM_REGISTER_CLASS(USprite, CmObject, 0);

namespace {

constexpr int kCopyMode = 4;

// A 32-bit bitmap of the sprite's size, or null for an empty size.
UBitmap* makeBuffer(const URect& rect) {
  if (rect.getWidth() <= 0 || rect.getHeight() <= 0) return nullptr;
  return UBitmap::createDibSection(rect.getWidth(), rect.getHeight());
}

// Clearing the pointer lets makeBuffers and the destructor call this repeatedly without a second
// release.
void releaseBuffer(UBitmap*& bitmap) {
  if (bitmap) bitmap->release();
  bitmap = nullptr;
}

}  // namespace

// The grab offset keeps the pointer at the same spot of the sprite: left 100 grabbed at 110 gives
// 10, so moving to 150 puts left at 140.
USprite::USprite(UView*, const URect& rect, int32_t spriteFlags, DrawCallback drawCallback,
                 const UPoint& grabPoint, int32_t userData)
    : drawCallback_(drawCallback),
      rect_(rect),
      grabOffset_(grabPoint.x - rect.left, grabPoint.y - rect.top),
      userData_(userData),
      spriteFlags_(spriteFlags) {
  makeBuffers();
}

// Frees the buffers without restoring the screen; call hide first if the sprite is still shown.
USprite::~USprite() {
  releaseBuffer(background_);
  releaseBuffer(spareBackground_);
}

void USprite::makeBuffers() {
  releaseBuffer(background_);
  background_ = makeBuffer(rect_);
  if (spriteFlags_ & kIncremental) {
    releaseBuffer(spareBackground_);
    spareBackground_ = makeBuffer(rect_);
  }
}

URect USprite::local(const URect& r) const {
  URect out(r);
  out.offset(-rect_.left, -rect_.top);
  return out;
}

// The source goes through the port's transform to reach device coordinates, while the target is
// relative to origin. origin is a parameter because an incremental move saves for the new position
// before rect_ changes.
void USprite::saveFromDevice(UDrawPort* port, UBitmap* into, const URect& area,
                             const URect& origin) {
  UPhysicalDrawDevice* device = port ? port->getDevice() : nullptr;
  if (!device || !into) return;
  URect source(area);
  port->getTransform().transformRect(source);
  URect target(area);
  target.offset(-origin.left, -origin.top);
  into->copyFromDevice(*device, source, target);
}

// The clip confines whatever the callback draws to the area given, and the port's earlier clip is
// restored afterwards.
void USprite::drawFace(UDrawPort* port, const URect& clip) {
  if (!drawCallback_ || !port) return;
  URect old;
  port->getClipRect(old);
  port->setClipRect(clip);
  drawCallback_(port, this);
  port->setClipRect(old);
}

// shown_ is set even when nothing is visible or there is no buffer, so a later moveTo still tries
// to show the sprite at its new place.
void USprite::show(UDrawPort* port, const URect& clip) {
  shown_ = true;
  if (!background_ || !port) return;
  URect r(rect_);
  if (!r.intersect(clip)) return;
  URect portClip;
  port->getClipRect(portClip);
  if (!r.intersect(portClip)) return;
  // Must come before drawFace, or the face itself would be saved as background.
  saveFromDevice(port, background_, r, rect_);
  URect faceClip(rect_);
  faceClip.intersect(clip);
  faceClip.intersect(portClip);
  drawFace(port, faceClip);
}

void USprite::hide(UDrawPort* port) {
  if (!shown_) return;
  shown_ = false;
  if (background_ && port)
    port->drawBitmap(background_, URect(0, 0, rect_.getWidth(), rect_.getHeight()), rect_,
                     kCopyMode);
}

// Changes coordinates without painting; moveTo wraps it in hide and show when the sprite is
// visible.
void USprite::setPosition(const UPoint& point) {
  if (point.x == position_.x && point.y == position_.y) return;
  position_ = point;
  rect_.moveTopLeftTo(UPoint(point.x - grabOffset_.x, point.y - grabOffset_.y));
}

void USprite::moveTo(UDrawPort* port, const UPoint& point) {
  if (point.x == position_.x && point.y == position_.y) return;
  // Hidden, the buffers hold nothing current: the strips are not put back.
  if ((spriteFlags_ & kIncremental) && shown_ && moveIncrementally(port, point)) return;
  const bool was = shown_;
  if (was) hide(port);
  setPosition(point);
  if (was) show(port, rect_);
}

// The top-left corner stays put. Resize while hidden, since the new buffers do not hold the pixels
// under the sprite.
void USprite::setSize(const UPoint& size) {
  if (size.x == rect_.getWidth() && size.y == rect_.getHeight()) return;
  rect_.right = rect_.left + size.x;
  rect_.bottom = rect_.top + size.y;
  makeBuffers();
}

// False is returned before anything has been touched, so moveTo can fall back to hide and show.
bool USprite::moveIncrementally(UDrawPort* port, const UPoint& point) {
  URect next(rect_);
  next.moveTopLeftTo(UPoint(point.x - grabOffset_.x, point.y - grabOffset_.y));
  if (!rect_.overlaps(next) || !port || !background_ || !spareBackground_) return false;
  URect oldRow, oldColumn, overlap, newRow, newColumn;
  // The first split finds what the move uncovers, the second what it newly covers. A 20 x 20
  // sprite going from (0, 0) to (5, 3) uncovers (0, 0, 20, 3) and (0, 3, 5, 20); the overlap is
  // (5, 3, 20, 20) both times.
  splitRect(rect_, next, oldRow, oldColumn, overlap);
  splitRect(next, rect_, newRow, newColumn, overlap);
  for (const URect* strip : {&oldRow, &oldColumn})
    if (!strip->isEmpty()) port->drawBitmap(background_, local(*strip), *strip, kCopyMode);
  // On screen the overlap shows the face, so its background has to come from the old buffer.
  if (!overlap.isEmpty()) {
    URect to(overlap);
    to.offset(-next.left, -next.top);
    spareBackground_->copyFromBitmap(background_, local(overlap), to);
  }
  for (const URect* strip : {&newRow, &newColumn})
    if (!strip->isEmpty()) saveFromDevice(port, spareBackground_, *strip, next);
  // Follows every use of local, which still relies on the old rect_; the old buffer becomes the
  // next spare.
  std::swap(background_, spareBackground_);
  position_ = point;
  rect_ = next;
  drawFace(port, rect_);
  return true;
}

void USprite::splitRect(const URect& a, const URect& b, URect& row, URect& column,
                        URect& overlap) {
  row.setEmpty();
  column.setEmpty();
  overlap = a;
  // Returning here leaves overlap equal to a, even when the two do not meet, so callers must test
  // for overlap themselves.
  if (!a.overlaps(b) || (a.left == b.left && a.top == b.top)) return;
  const int32_t dy = b.top - a.top, dx = b.left - a.left;
  if (dy >= 0) {
    // The row takes the full width and the column just the remaining height, so no corner is
    // counted twice. With dy = 0 the row has no height and callers skip it.
    row.set(a.left, a.top, a.right, b.top);
    if (dx >= 0) {
      column.set(a.left, b.top, b.left, a.bottom);
      overlap.set(b.left, b.top, a.right, a.bottom);
    } else {
      column.set(b.right, b.top, a.right, a.bottom);
      overlap.set(a.left, b.top, b.right, a.bottom);
    }
  } else {
    // Here b lies higher, so the uncovered row is at the bottom of a.
    row.set(a.left, b.bottom, a.right, a.bottom);
    if (dx >= 0) {
      column.set(a.left, a.top, b.left, b.bottom);
      overlap.set(b.left, a.top, a.right, b.bottom);
    } else {
      column.set(b.right, a.top, a.right, b.bottom);
      overlap.set(a.left, a.top, b.right, b.bottom);
    }
  }
}
