/*
 * Draws a rectangle or line that follows the mouse, and erases it by drawing it a second time.
 * shown_ records whether the picture is on screen, so show and hide each draw only when that state
 * changes. Erasing uses the current rect_, which is why track hides the band, changes the
 * rectangle and then shows it again. The options choose what a mouse step changes: the line's end,
 * the position, or single edges.
 */
#include "framework/editing/RubberBand.h"

#include <algorithm>
#include <utility>

#include "framework/views/Desktop.h"
#include "framework/views/DrawPort.h"

namespace {

constexpr int32_t kUnlimited = 2147483647;

// The top-left coordinate that keeps [x, x + size] inside [low, high]: raised to low, then
// lowered so that the far edge stays at high (which wins when the band is the larger).
int32_t clampStart(int64_t x, int64_t size, int32_t low, int32_t high) {
  // With limits 0 to 100 and size 20, x = 90 becomes 80. With size 150 it becomes -50, past the
  // low limit.
  if (x < low) x = low;
  if (x + size > high) x = int64_t(high) - size;
  return int32_t(std::clamp<int64_t>(x, -kUnlimited - 1, kUnlimited));
}

// One axis of a resize: the edges that follow the mouse take the coordinate; an edge that
// passes the other either stops there or, with flip, the two change places and roles.
void resizeAxis(int32_t& low, int32_t& high, int32_t value, uint16_t& options, uint16_t lowBit,
                uint16_t highBit) {
  const bool flip = (options & URubberBand::kFlip) != 0;
  if (options & lowBit) {
    // With edges 10 and 50 and a value of 60, the low edge stops at 50. With flip the edges become
    // 50 and 60, and the high bit replaces the low one, so the next step moves the high edge.
    low = value;
    if (low > high) {
      if (flip) {
        std::swap(low, high);
        options = uint16_t((options & ~lowBit) | highBit);
      } else {
        low = high;
      }
    }
  } else if (options & highBit) {
    high = value;
    if (high < low) {
      if (flip) {
        std::swap(low, high);
        options = uint16_t((options & ~highBit) | lowBit);
      } else {
        high = low;
      }
    }
  }
}

}  // namespace

URubberBand::URubberBand(UView* view, const URect& rect, const UPoint& point, uint16_t options)
    : view_(view), rect_(rect), limitRect_(-kUnlimited, -kUnlimited, kUnlimited, kUnlimited),
      grabOffset_(point.x - rect.left, point.y - rect.top), options_(options) {}

URubberBand::URubberBand(const URect& rect, const UPoint& point, uint16_t options)
    : rect_(rect), limitRect_(-kUnlimited, -kUnlimited, kUnlimited, kUnlimited), options_(options) {
  if (options_ & kMove) grabOffset_ = UPoint(point.x - rect.left, point.y - rect.top);
}

// The copy draws nothing but takes over the shown state, so only one of the two may hide the
// picture now on screen.
URubberBand::URubberBand(const URubberBand& other)
    : CmObject(), view_(other.view_), rect_(other.rect_), limitRect_(other.limitRect_),
      grabOffset_(other.grabOffset_), lastPoint_(other.lastPoint_), options_(other.options_),
      shown_(other.shown_) {}

// The current rectangle is not refitted; the limits count from the next track.
void URubberBand::setLimits(const URect& rect) { limitRect_ = rect; }

// Without redraw, a band on screen must be hidden beforehand, since a later hide would draw the
// new rectangle, not the old.
void URubberBand::setRect(const URect& rect, const UPoint& point, bool redraw) {
  if (redraw) hide();
  rect_ = rect;
  if (options_ & kMove) grabOffset_ = UPoint(point.x - rect.left, point.y - rect.top);
  if (redraw) show();
}

void URubberBand::track(const UPoint& point) {
  if (point.x == lastPoint_.x && point.y == lastPoint_.y) {
    if (!shown_) show();
    return;
  }
  lastPoint_ = point;
  hide();
  if (options_ & kLine) {
    rect_.right = point.x;
    rect_.bottom = point.y;
  } else if (options_ & kMove) {
    // 64 bits, because the difference of two 32-bit edges may not fit in 32.
    const int64_t width = int64_t(rect_.right) - rect_.left;
    const int64_t height = int64_t(rect_.bottom) - rect_.top;
    const int32_t x = clampStart(int64_t(point.x) - grabOffset_.x, width, limitRect_.left, limitRect_.right);
    const int32_t y = clampStart(int64_t(point.y) - grabOffset_.y, height, limitRect_.top, limitRect_.bottom);
    rect_.set(x, y, int32_t(x + width), int32_t(y + height));
  } else {
    // options_ goes in by reference, so a flip lasts into later steps.
    resizeAxis(rect_.left, rect_.right, point.x, options_, kLeftEdge, kRightEdge);
    resizeAxis(rect_.top, rect_.bottom, point.y, options_, kTopEdge, kBottomEdge);
    rect_.intersect(limitRect_);
  }
  show();
}

void URubberBand::show() {
  // Drawing a shown band again would erase it.
  if (shown_) return;
  // Only a band empty both ways is skipped; one flat in a single direction is still drawn.
  if (rect_.getWidth() == 0 && rect_.getHeight() == 0) return;
  draw();
  shown_ = true;
}

void URubberBand::hide() {
  if (!shown_) return;
  draw();
  shown_ = false;
}

void URubberBand::getRect(URect& out) const { out.set(rect_.left, rect_.top, rect_.right, rect_.bottom); }

void URubberBand::draw() {
  if (view_) {
    UDrawPort port(view_);
    drawOn(port);
  } else {
    UDrawPort port(static_cast<UDesktop*>(nullptr));
    drawOn(port);
  }
}

void URubberBand::drawOn(UDrawPort& port) const {
  UPen pen(0);
  pen.width = 1;
  pen.mode = UPen::kNotXor;
  port.setPen(pen);
  port.setBrushColor(1);
  if (options_ & kLine) {
    port.moveTo(UPoint(rect_.left, rect_.top));
    port.lineTo(UPoint(rect_.right, rect_.bottom));
  } else {
    port.frameRect(rect_);
  }
}
