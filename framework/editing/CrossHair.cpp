/*
 * Draws a cross-hair over a view by invalidating the bands around its lines and letting the view's
 * own drawing call back into the cursor. State and position are changed first, then invalidate
 * marks the bands and may paint at once, which leads back to draw. Pen, brush and mask width are
 * copies taken by loadPreferences, so later changes to the shared settings reach a cursor at its
 * next load. The preview feeds its mouse events to a cursor of its own.
 */
#include "framework/editing/CrossHair.h"

#include <algorithm>

#include "framework/views/DrawPort.h"
#include "framework/views/Window.h"

UCrossHairSettings& crossHairSettings() {
  static UCrossHairSettings settings;
  return settings;
}

// The 64-bit parameter lets a large value be clamped before it is narrowed: 4294967298 gives 3,
// where narrowing first would give 2.
int32_t clampCrossHairMaskWidth(int64_t width) {
  return int32_t(std::clamp<int64_t>(width, UCrossHairSettings::kMinMaskWidth,
                                     UCrossHairSettings::kMaxMaskWidth));
}

bool isCrossHairEnabled() { return crossHairSettings().enabled; }
void setCrossHairEnabled(bool on) { crossHairSettings().enabled = on; }
int32_t getCrossHairMaskWidth() { return crossHairSettings().maskWidth; }
uint32_t getCrossHairMaskColor() { return crossHairSettings().maskColor; }
uint32_t getCrossHairLineColor() { return crossHairSettings().lineColor; }
int32_t getCrossHairLineStyle() { return crossHairSettings().lineStyle; }

// ---------------------------------------------------------------- UCrossHairCursor

UCrossHairCursor::UCrossHairCursor(UView* view, bool verticalOnly)
    : view_(view), verticalOnly_(verticalOnly ? 1 : 0) {}

// The copy points at the same view and takes over the shown state without invalidating anything.
UCrossHairCursor::UCrossHairCursor(const UCrossHairCursor& other)
    : CmObject(), position_(other.position_), view_(other.view_), state_(other.state_),
      verticalOnly_(other.verticalOnly_), pen_(other.pen_), brush_(other.brush_),
      maskWidth_(other.maskWidth_) {}

void UCrossHairCursor::loadPreferences() {
  const UCrossHairSettings& settings = crossHairSettings();
  pen_.color = UColor::UColorFromRGB(settings.lineColor);
  pen_.dotted = settings.lineStyle != 0 ? 1 : 0;
  brush_.color = UColor::UColorFromRGB(settings.maskColor);
  maskWidth_ = clampCrossHairMaskWidth(settings.maskWidth);
}

// With w = 2, position (50, 100) and a visible part of 0, 0, 400, 300, the horizontal band is 0,
// 98, 400, 104 and the vertical one 48, 0, 54, 300. The bands reach a little beyond what draw
// fills, so invalidating them covers both mask and line.
void UCrossHairCursor::getBands(URect bands[2]) const {
  URect visible;
  if (view_) view_->getVisibleRect(visible);
  const int32_t w = maskWidth_;
  if (verticalOnly_)
    bands[0].setEmpty();
  else
    bands[0].set(visible.left, position_.y - w, visible.right, position_.y + 2 * w);
  bands[1].set(position_.x - w, visible.top, position_.x + 2 * w, visible.bottom);
}

bool UCrossHairCursor::overlaps(const URect& rect) const {
  URect bands[2];
  getBands(bands);
  return bands[0].overlaps(rect) || bands[1].overlaps(rect);
}

void UCrossHairCursor::invalidate(int32_t flags) {
  if (!view_) return;
  URect bands[2];
  getBands(bands);
  // Same order as the bands: index 0 horizontal, index 1 vertical.
  const int32_t skips[2] = {kKeepHorizontal, kKeepVertical};
  bool any = false;
  for (int i = 0; i < 2; ++i) {
    if ((flags & skips[i]) || bands[i].isEmpty()) continue;
    view_->invalidateRect(bands[i]);
    any = true;
  }
  // Painting waits until both bands are marked, so one paint covers them, and is left out when
  // neither was marked.
  if (any && !(flags & kNoUpdate))
    if (UWindow* window = view_->getWindow()) window->paint(true);
}

int UCrossHairCursor::show() {
  if (state_ & kShown) return 1;
  // Set before invalidating, because the immediate paint reaches draw, which does nothing while
  // the flag is clear.
  state_ |= kShown;
  invalidate(0);
  return 0;
}

void UCrossHairCursor::hide() {
  if (!(state_ & kShown)) return;
  // Cleared first so that the repaint leaves the lines out. The repaint itself waits for the
  // window's next update.
  state_ &= ~kShown;
  invalidate(kNoUpdate);
}

void UCrossHairCursor::moveTo(const UPoint& point) {
  if (point.x == position_.x && point.y == position_.y) return;
  // A line stays in place when the other coordinate changes: from (10, 20) to (15, 20) y is equal,
  // so the horizontal band is kept and just the vertical one is repainted.
  const int32_t keep = (point.y == position_.y ? kKeepHorizontal : 0) |
                       (point.x == position_.x ? kKeepVertical : 0);
  const bool wasShown = (state_ & kShown) != 0;
  // The old bands and the new ones are repainted together: the kept line is drawn whole over
  // both.
  if (wasShown) invalidate(keep | kNoUpdate);
  // A hidden cursor still takes the new position, ready for the next show.
  position_ = point;
  if (wasShown) invalidate(keep);
}

void UCrossHairCursor::draw(const URect& updateRect) {
  if (!view_ || !(state_ & kShown) || !overlaps(updateRect)) return;
  UDrawPort port(view_);
  port.setPen(pen_);
  port.setBrush(brush_);
  const int32_t w = maskWidth_, x = position_.x, y = position_.y;
  URect visible;
  view_->getVisibleRect(visible);
  auto line = [&port](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    port.moveTo(UPoint(x0, y0));
    port.lineTo(UPoint(x1, y1));
  };
  // Both masks are filled before either line is drawn, otherwise the second mask would cover the
  // first line at the crossing. With w = 2 and x = 50 the fill runs from 49 to 52.
  port.fillRect(URect(x - w + 1, visible.top, x + w, visible.bottom));
  if (!verticalOnly_) port.fillRect(URect(visible.left + 1, y - w + 1, visible.right, y + w));
  line(x, visible.top, x, visible.bottom);
  if (!verticalOnly_) line(visible.left, y, visible.right, y);
}

// ---------------------------------------------------------------- UCrossHairPreview

UCrossHairPreview::UCrossHairPreview(const URect& frame)
    : UView(frame, nullptr), cursor_(new UCrossHairCursor(this, false)) {}

UCrossHairPreview::~UCrossHairPreview() { cursor_->release(); }

bool UCrossHairPreview::draw(const URect& updateRect) {
  UView::draw(updateRect);
  cursor_->draw(updateRect);
  return true;
}

bool UCrossHairPreview::onMouseEnter(const UPoint& point) {
  // Moved while still hidden, so the first paint is already at the pointer and not at the place it
  // last left.
  cursor_->moveTo(point);
  cursor_->show();
  return true;
}

bool UCrossHairPreview::onMouseMove(const UPoint& point) {
  cursor_->moveTo(point);
  return true;
}

bool UCrossHairPreview::onMouseLeave(const UPoint& /*point*/) {
  cursor_->hide();
  return true;
}
