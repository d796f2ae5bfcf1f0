/*
 * Draws for one view in that view's own coordinates: a drawing call maps its points and rectangles
 * through the port's UTransform2D and hands them to the physical device the port holds.
 * Construction obtains the device, starts drawing on it, saves its clip and narrows it to what is
 * visible of the view; destruction undoes this in reverse and, for an attached offscreen, copies
 * the picture to the parent's device or the window. The transform, portClip_ and savedClip_ are
 * the state the methods share: portClip_ is in port coordinates, savedClip_ in the device's.
 * Without a device, drawing calls do nothing and queries answer empty or zero values.
 */
#include "framework/views/DrawPort.h"
#include "framework/views/Desktop.h"
#include "framework/views/WindowKinds.h"

#include "framework/base/MetaClass.h"
#include "framework/views/Offscreen.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UTransform2D, CmObject, 0);

UTransform2D& UTransform2D::operator=(const UTransform2D& other) {
  xOffset = other.xOffset;
  yOffset = other.yOffset;
  xScale = other.xScale;
  yScale = other.yScale;
  return *this;
}

void UTransform2D::transformRect(URectCoords& r) const {
  r.left = mapX(r.left);
  r.top = mapY(r.top);
  r.right = mapX(r.right);
  r.bottom = mapY(r.bottom);
}

// Takes the offset off first, then divides: with offset 10 and scale 2, 50 becomes 40, then 20. A
// scale of 0 counts as 1, which avoids a division by zero; the integer division drops fractions
// toward zero.
void UTransform2D::inverseTransformRect(URectCoords& r) const {
  auto back = [](int32_t v, int32_t offset, int32_t scale) {
    v -= offset;
    return scale == 1 || scale == 0 ? v : v / scale;
  };
  r.left = back(r.left, xOffset, xScale);
  r.top = back(r.top, yOffset, yScale);
  r.right = back(r.right, xOffset, xScale);
  r.bottom = back(r.bottom, yOffset, yScale);
}

namespace {
// The order is the opposite of inverseTransformRect: with scale 2 and offset 10, 50 becomes 25,
// then 15, not 20. The two agree while the scale is 1.
int32_t divideThenSubtract(int32_t v, int32_t scale, int32_t offset) {
  return (scale == 1 || scale == 0 ? v : v / scale) - offset;
}
}  // namespace

void UTransform2D::untransformPoint(UPoint& p) const {
  p.x = divideThenSubtract(p.x, xScale, xOffset);
  p.y = divideThenSubtract(p.y, yScale, yOffset);
}

void UTransform2D::untransformRect(URectCoords& r) const {
  r.left = divideThenSubtract(r.left, xScale, xOffset);
  r.top = divideThenSubtract(r.top, yScale, yOffset);
  r.right = divideThenSubtract(r.right, xScale, xOffset);
  r.bottom = divideThenSubtract(r.bottom, yScale, yOffset);
}

// --- construction ---

UDrawPort::UDrawPort(UView* view) : view_(view) {
  takeViewDevice();
  // begin uses device_ and view_ unchecked, so it runs only once a device was found.
  if (device_) begin(nullptr);
}

UDrawPort::UDrawPort(UView* view, CmRef<UOffscreen> held, const URect* update, int copyMode)
    : view_(view), update_(update), copyMode_(copyMode) {
  // From here the reference is the port's to settle: either device_ keeps it until the destructor
  // releases it, or it is released below once the area has been read.
  UOffscreen* offscreen = held.detach();
  if (view && offscreen && offscreen->attachSharedBitmap()) {
    device_ = offscreen;
    offscreenAttached_ = true;
    UPoint offset;
    view->getWindowOffset(offset);
    transform_ = UTransform2D(offset);
    begin(nullptr);
    return;
  }
  URect area;
  if (offscreen) {
    area = offscreen->getArea();
    offscreen->release();
  }
  takeViewDevice();
  // With no shared bitmap the port draws straight to the view's device, but stays inside the area
  // the offscreen was meant to cover.
  if (device_) begin(&area);
}

UDrawPort::UDrawPort(UDesktop* desktop) {
  // The desktop's own device (the whole display), clipped to the desktop's screen rectangle.
  UDesktop& target = desktop ? *desktop : UDesktop::get();
  UPoint offset;
  device_ = target.getDrawDevice(offset);
  device_->beginDraw();
  // Here the saved clip is the screen rectangle, not the clip the device had, so the destructor
  // leaves the device clipped to the screen.
  savedClip_ = UDesktop::getScreenRect();
  portClip_ = savedClip_;
  device_->setClipRect(portClip_);
}

UDrawPort::UDrawPort(const UDrawPort& other)
    : UDrawDevice(), view_(other.view_), prepared_(other.prepared_),
      offscreenAttached_(other.offscreenAttached_), savedClip_(other.savedClip_),
      portClip_(other.portClip_), transform_(other.transform_), device_(other.device_),
      update_(other.update_), copyMode_(other.copyMode_) {
  // Each port releases device_ when destroyed, so a copy needs a reference of its own.
  if (device_) device_->addRef();
}

// Sets device_ and the transform that leads from the view to it. An offscreen uses the view's
// offset in its window instead of the one getDrawDevice gave. For a transparent window's device
// the host parent's offset is taken off as well: a view at (30, 40) with that parent at (10, 15)
// gets (20, 25).
void UDrawPort::takeViewDevice() {
  if (!view_) return;
  UPoint offset;
  device_ = view_->getDrawDevice(offset);
  if (!device_) return;
  if (device_->isKindOf("UOffscreen")) {
    offset = UPoint();
    view_->getWindowOffset(offset);
  } else if (UView* owner = device_->getWindow()) {
    // A transparent window drawing for a view of another window: relative to the host's parent.
    UWindow* window = owner->getWindow();
    if (window && window != view_->getWindow() && window->isKindOf("UTransparentWindow")) {
      offset = UPoint();
      view_->getWindowOffset(offset);
      UView* host = static_cast<UTransparentWindow*>(window)->getHost();
      UPoint hostOffset;
      if (host && host->getParent()) host->getParent()->getWindowOffset(hostOffset);
      offset.x -= hostOffset.x;
      offset.y -= hostOffset.y;
    }
  }
  transform_ = UTransform2D(offset);
}

void UDrawPort::begin(const URect* limit) {
  device_->beginDraw();
  device_->getClipRect(savedClip_);
  URect visible;
  view_->getVisibleRect(visible);
  URect within(savedClip_);
  // The limit is in device coordinates like the saved clip, so it must be applied before the shift
  // into the view's coordinates. With offset 80, a clip from 100 to 300 becomes 20 to 220; a view
  // visible from 0 to 150 then keeps 20 to 150.
  if (limit) within.intersect(*limit);
  within.offset(-transform_.xOffset, -transform_.yOffset);
  visible.intersect(within);
  // Must be set before the call below, because setClipRect cuts its argument down to portClip_.
  portClip_ = visible;
  setClipRect(portClip_);
}

UDrawPort::~UDrawPort() {
  if (!device_) return;
  // The copy and endDraw still need the device, so the release comes last.
  device_->setClipRect(savedClip_);
  if (offscreenAttached_) copyOffscreenToWindow();
  device_->endDraw();
  device_->release();
}

void UDrawPort::copyOffscreenToWindow() {
  // The cast holds because offscreenAttached_ is set only where device_ became a UOffscreen, and
  // reattach clears it.
  auto* offscreen = static_cast<UOffscreen*>(device_);
  UPhysicalDrawDevice* target = nullptr;
  if (UView* parent = view_->getParent()) {
    UPoint unused;
    target = parent->getDrawDevice(unused);
  } else if (UWindow* window = view_->getWindow()) {
    // A window's own screen device would be the offscreen now serving it: use a new one.
    target = new UScreen(window, nullptr);
    window->setServingDevice(offscreen);
  }
  if (!target) return;
  URect targetClip;
  target->getClipRect(targetClip);
  // The port keeps only the caller's pointer and reads it here, during destruction, so the update
  // rectangle must outlive the port.
  if (update_) {
    const URect area = mapped(*update_);
    offscreen->copyTo(target, &area, copyMode_);
  } else {
    target->setClipRect(mapped(portClip_));
    target->applyClip();
    offscreen->copyTo(target, nullptr, copyMode_);
  }
  // The target may be a device the parent also uses for other drawing, so its clip is put back
  // before the reference is given up.
  target->setClipRect(targetClip);
  target->release();
}

// --- mapping ---

URect UDrawPort::mapped(const URect& rect) const {
  URect r(rect);
  transform_.transformRect(r);
  return r;
}

UPoint UDrawPort::mapped(const UPoint& point) const {
  UPoint p(point);
  transform_.transformPoint(p);
  return p;
}

void UDrawPort::lineTo(const UPoint& point) {
  if (device_) device_->lineTo(mapped(point));
}

void UDrawPort::moveTo(const UPoint& point) {
  if (device_) device_->moveTo(mapped(point));
}

void UDrawPort::moveBy(const UPoint& delta) {
  // A distance is only scaled, since the pen position already contains the offset: with scale 2, a
  // move by 5 becomes 10 whatever the offset.
  if (device_) device_->moveBy(UPoint(delta.x * transform_.xScale, delta.y * transform_.yScale));
}

void UDrawPort::drawLineSegments(int32_t* coords, int32_t count) {
  if (!device_ || !coords) return;
  // The mapping overwrites the caller's array, which holds device coordinates afterwards; passing
  // it again unchanged would map it twice. An odd last integer is left unmapped.
  for (int32_t i = 0; i + 1 < count; i += 2) {
    coords[i] = transform_.mapX(coords[i]);
    coords[i + 1] = transform_.mapY(coords[i + 1]);
  }
  device_->drawLineSegments(coords, count);
}

void UDrawPort::eraseRect(const URect& rect) {
  if (!device_) return;
  // The background brush stays selected in the device afterwards. Without a view or window, the
  // current brush does the erasing.
  if (UWindow* window = view_ ? view_->getWindow() : nullptr)
    device_->setBrush(window->getBackgroundBrush());
  fillRect(rect);
}

void UDrawPort::frameRect(const URect& rect) {
  if (device_) device_->frameRect(mapped(rect));
}

void UDrawPort::fillRect(const URect& rect) {
  if (device_) device_->fillRect(mapped(rect));
}

void UDrawPort::fillRoundRect(const URect& rect, int32_t corner) {
  if (device_) device_->fillRoundRect(mapped(rect), corner);
}

void UDrawPort::invertRect(const URect& rect) {
  if (device_) device_->invertRect(mapped(rect));
}

void UDrawPort::frameEllipse(const URect& rect) {
  if (device_) device_->frameEllipse(mapped(rect));
}

void UDrawPort::fillEllipse(const URect& rect) {
  if (device_) device_->fillEllipse(mapped(rect));
}

namespace {

// Works on a copy so the caller's polygon keeps its coordinates. Only the points are mapped; the
// copy's bounds are still those of the original. If there was no memory for the copy it has no
// points, and the loop does nothing.
UPolygon mappedPolygon(const UPolygon& polygon, const UTransform2D& transform) {
  UPolygon copy(polygon);
  int32_t* c = copy.getCoords();
  for (int32_t i = 0; i < copy.getPointCount(); ++i) {
    c[2 * i] = transform.mapX(c[2 * i]);
    c[2 * i + 1] = transform.mapY(c[2 * i + 1]);
  }
  return copy;
}

}  // namespace

void UDrawPort::framePolygon(const UPolygon& polygon) {
  if (device_) device_->framePolygon(mappedPolygon(polygon, transform_));
}

void UDrawPort::fillPolygon(const UPolygon& polygon) {
  if (device_) device_->fillPolygon(mappedPolygon(polygon, transform_));
}

void UDrawPort::drawPolyline(const UPolygon& polygon) {
  if (device_) device_->drawPolyline(mappedPolygon(polygon, transform_));
}

void UDrawPort::setPenColor(int predefinedColor) {
  if (device_) device_->getPen()->assign(UPen(predefinedColor));
}

// The answer is the device's own pen, not a copy. Pen, brush and font settings outlast the port,
// as the destructor puts back only the clip.
UPen* UDrawPort::setPen(const UPen& pen) {
  return device_ ? &device_->getPen()->assign(pen) : nullptr;
}

void UDrawPort::setBrushColor(int predefinedColor) {
  if (device_) device_->getBrush()->assign(UBrush(predefinedColor));
}

UBrush* UDrawPort::setBrush(const UBrush& brush) {
  return device_ ? &device_->getBrush()->assign(brush) : nullptr;
}

void UDrawPort::setFont(const UFont& font) {
  if (!device_) return;
  // Text follows the vertical scale alone: size 12 at yScale 2 is set as 24. A font set before a
  // call to scale keeps its old size until it is set again.
  if (transform_.yScale == 1) device_->setFont(font);
  else device_->setFont(UFont(font, font.getSize() * transform_.yScale));
}

void UDrawPort::drawString(const char* text, const UPoint& point) {
  if (device_) device_->drawString(text, mapped(point));
}

void UDrawPort::drawStringInRect(const char* text, const URect& rect, int align, int margin) {
  if (device_) device_->drawStringInRect(text, mapped(rect), align, margin);
}

void UDrawPort::drawChar(char ch, const UPoint& point) {
  if (device_) device_->drawChar(ch, mapped(point));
}

int32_t UDrawPort::getStringWidth(const char* text) {
  // Text measures come back in device units and are not divided by the scale.
  return device_ ? device_->getStringWidth(text) : 0;
}

void UDrawPort::getStringBox(const char* text, URect& out) {
  if (device_) device_->getStringBox(text, out);
  else out.setEmpty();
}

void UDrawPort::getFontMetrics(UFontMetrics& out) {
  if (device_) device_->getFontMetrics(out);
  else out = UFontMetrics();
}

void UDrawPort::drawBitmap(UBitmap* bitmap, const URect& src, const URect& dst, int mode) {
  // Only the destination is mapped; the source rectangle refers to the bitmap's own pixels.
  if (device_) device_->drawBitmap(bitmap, src, mapped(dst), mode);
}

void UDrawPort::drawBitmapAt(UBitmap* bitmap, const UPoint& point, int mode) {
  if (device_) device_->drawBitmapAt(bitmap, mapped(point), mode);
}

void UDrawPort::scrollRect(const URect& rect, const UPoint& delta) {
  if (device_) device_->scrollRect(mapped(rect), delta);
}

void UDrawPort::drawBitmapAlpha(UBitmap* bitmap, const URect& src, const URect& dst, int alpha,
                                int16_t mode) {
  if (device_) device_->drawBitmapAlpha(bitmap, src, mapped(dst), alpha, mode);
}

namespace {

// A path builds itself directly in the device context, so the port cannot map its points and hands
// over the numbers instead. They stay in the path after the call.
void givePathTransform(UDrawPath* path, const UTransform2D& t) {
  if (!path) return;
  path->transform[0] = t.xOffset;
  path->transform[1] = t.yOffset;
  path->transform[2] = t.xScale;
  path->transform[3] = t.yScale;
}

}  // namespace

void UDrawPort::strokePath(UDrawPath* path, bool build) {
  if (!device_) return;
  givePathTransform(path, transform_);
  device_->strokePath(path, build);
}

void UDrawPort::fillPath(UDrawPath* path, bool build) {
  if (!device_) return;
  givePathTransform(path, transform_);
  device_->fillPath(path, build);
}

void UDrawPort::reservedPathOp(UDrawPath* path) {
  if (device_) device_->reservedPathOp(path);
}

void UDrawPort::clipToPath(UDrawPath* path) {
  if (!device_) return;
  givePathTransform(path, transform_);
  device_->clipToPath(path);
}

void UDrawPort::setClipRect(const URect& rect) {
  if (!device_) return;
  URect r(rect);
  // A caller can narrow the clip but never widen it beyond portClip_; passing a larger rectangle
  // brings the whole of portClip_ back.
  r.intersect(portClip_);
  device_->setClipRect(mapped(r));
}

void UDrawPort::getClipRect(URect& out) {
  if (!device_) {
    out.setEmpty();
    return;
  }
  device_->getClipRect(out);
  transform_.inverseTransformRect(out);
}

// --- the port's own ---

void UDrawPort::prepare() {
  // The flag keeps a second call from shifting the origin twice. unprepare shifts back by the
  // bounds it finds then, so the view's bounds origin must not change in between. Both need a port
  // made for a view.
  if (prepared_ || !device_) return;
  prepared_ = true;
  const URect& bounds = view_->getBounds();
  transform_.translate(UPoint(-bounds.left, -bounds.top));
  URect visible;
  view_->getVisibleFrameRect(visible);
  UPoint corner(savedClip_.left, savedClip_.top);
  clipToSavedWithin(visible, view_->windowToContent(corner));
}

void UDrawPort::unprepare() {
  if (!prepared_ || !device_) return;
  prepared_ = false;
  const URect& bounds = view_->getBounds();
  transform_.translate(UPoint(bounds.left, bounds.top));
  URect visible;
  view_->getVisibleRect(visible);
  UPoint corner(savedClip_.left, savedClip_.top);
  clipToSavedWithin(visible, view_->windowToLocal(corner));
}

// Only the corner of the saved clip is converted by the caller; the rectangle is then moved there
// at its old size. A saved clip of (100, 50)-(300, 150) with corner (20, 10) becomes (20,
// 10)-(220, 110).
void UDrawPort::clipToSavedWithin(const URect& visible, const UPoint& savedCorner) {
  URect saved(savedClip_);
  saved.moveTopLeftTo(savedCorner);
  portClip_ = visible;
  portClip_.intersect(saved);
  setClipRect(portClip_);
}

// Factors accumulate: scaling by 2 twice gives 4. The offset and portClip_ stay, and the device's
// clip changes only at the next setClipRect, which maps with the new scale.
void UDrawPort::scale(const UPoint& factors) {
  transform_.xScale *= factors.x;
  transform_.yScale *= factors.y;
}

void UDrawPort::getScale(UPoint& out) const {
  out.x = transform_.xScale;
  out.y = transform_.yScale;
}

void UDrawPort::reattach() {
  if (device_) {
    device_->endDraw();
    device_->release();
    // takeViewDevice returns without touching device_ when there is no view, so the released
    // pointer must be cleared first.
    device_ = nullptr;
  }
  transform_.reset();
  prepared_ = false;
  // Drawing now goes to the view's device, so the destructor must not copy an offscreen any more.
  offscreenAttached_ = false;
  takeViewDevice();
  if (!device_) return;
  device_->beginDraw();
  URect visible;
  view_->getVisibleRect(visible);
  portClip_ = visible;
  setClipRect(portClip_);
}
