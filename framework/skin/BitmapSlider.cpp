/*
 * Draws a slider from a background bitmap and a handle bitmap, with an optional light strip and
 * the value as text. The constructors that take bitmaps go through initBitmaps, which takes the
 * references, sets the handle length in the base class and looks up the strip's colour. When
 * painting, drawTrack picks one way to show the background from the style bits, and drawHandle
 * lays strip, handle and text over it. Both work along one axis, the height of a vertical slider
 * and the width of a horizontal one. A slider with see-through parts is repainted through its
 * window.
 */
#include "framework/skin/BitmapSlider.h"

#include <algorithm>

#include "framework/base/MetaClass.h"
#include "framework/base/Text.h"
#include "framework/controls/TextMeasure.h"
#include "framework/views/Bitmap.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UBitmapSlider, USlider, 0);

namespace bitmap_slider {

// Handle bitmaps stand in with 10 pixels where there is none.
constexpr int32_t kMissingHandle = 10;

int32_t bitmapWidth(UBitmap* bitmap) { return bitmap ? bitmap->getWidth() : 0; }
int32_t bitmapHeight(UBitmap* bitmap) { return bitmap ? bitmap->getHeight() : 0; }

// Empty rectangles are skipped, so callers may pass pieces that came out with no length. The
// bitmap itself isn't checked here: drawTrack and drawHandle test theirs for null before they get
// this far.
void drawIfAny(UDrawPort& port, UBitmap* bitmap, const URect& src, const URect& dst) {
  if (src.isEmpty() || dst.isEmpty()) return;
  port.drawBitmap(bitmap, src, dst, 4);
}

}  // namespace bitmap_slider

// kNoBackground is taken out before the style reaches USlider, so a slider built here starts with
// its background showing. drawTrack still honours the bit if the style contains it later.
UBitmapSlider::UBitmapSlider(const URect& frame, uint32_t style, int32_t value, int32_t minimum, int32_t maximum,
                             UBitmap* handle, UBitmap* background, const UPoint& offset)
    : USlider(frame, style & ~uint32_t(kNoBackground), value, minimum, maximum),
      background_(background), offset_(offset), handle_(handle) {
  initBitmaps();
}

UBitmapSlider::UBitmapSlider(const URect& frame, uint32_t style, UValue* value, UBitmap* handle,
                             UBitmap* background, const UPoint& offset)
    : USlider(frame, style & ~uint32_t(kNoBackground), value), background_(background), offset_(offset),
      handle_(handle) {
  initBitmaps();
}

UBitmapSlider::UBitmapSlider(const URect& frame, uint32_t style, int32_t value, int32_t minimum, int32_t maximum,
                             int32_t defaultValue, UBitmap* handle, UBitmap* background, const UPoint& offset)
    : USlider(frame, style & ~uint32_t(kNoBackground), value, minimum, maximum, defaultValue),
      background_(background), offset_(offset), handle_(handle) {
  initBitmaps();
}

// Takes its references directly and doesn't call initBitmaps, which would look the light strip
// colour up in the scheme again and could replace the one copied from the other slider.
UBitmapSlider::UBitmapSlider(const UBitmapSlider& other)
    : USlider(other), background_(other.background_), offset_(other.offset_), handle_(other.handle_),
      lightStrip_(other.lightStrip_) {
  if (background_) background_->addRef();
  if (handle_) handle_->addRef();
}

UBitmapSlider::~UBitmapSlider() {
  if (background_) background_->release();
  if (handle_) handle_->release();
}

// Text 25 pixels wide gives w = 37, 37 mod 8 = 5 and a length of 42; text of 28 pixels gives 40
// with nothing added. With w = 8k + r the sum is 8k + 2r, so the length is even and drawHandle can
// halve it exactly.
int32_t UBitmapSlider::valueHandleLength(int32_t textWidth) {
  const int32_t w = 12 + textWidth;
  return w + w % 8;
}

void UBitmapSlider::initBitmaps() {
  if (background_) background_->addRef();
  if (handle_) handle_->addRef();
  // Without a handle bitmap the length stays 1, unless the value text below sets it.
  int32_t length = 1;
  if (handle_) length = isVertical() ? handle_->getHeight() : handle_->getWidth();
  const UScheme& scheme = schemeOrPlain(this);
  if ((getStyle() & kShowValue) && (getStyle() & kHorizontal)) {
    CmText low, high;
    // The texts of both range ends are measured and the wider one counts, so the handle keeps one
    // length while the value moves. It replaces the length taken from the bitmap.
    getValue()->getTextForValue(getValue()->getMin(), low);
    getValue()->getTextForValue(getValue()->getMax(), high);
    const UFont& font = scheme.getFont(5);
    length = valueHandleLength(std::max(measureTextWidth(font, low.text()), measureTextWidth(font, high.text())));
  }
  setHandleSize(length);
  scheme.getColorOrPredefined("lightstrip", 15, lightStrip_);
}

// Scaling, tiling and the light strip depend on the slider's size, so a resize invalidates the
// whole view.
void UBitmapSlider::resizeSubViews(const URect&) { invalidate(); }

bool UBitmapSlider::update(const URect& rect) {
  // A missing background counts as see-through. That test has to come first, because the last
  // operand uses background_ without a check of its own.
  const bool transparent = !background_ || (handle_ && handle_->hasKeyColor()) || background_->hasKeyColor();
  UWindow* window = getWindow();
  if (!transparent || !window || !isInShownWindow()) return USlider::update(rect);
  // Through the window, so that what lies behind the see-through parts is drawn first.
  const bool suspended = window->isPaintSuspended();
  // The base class updates while painting is suspended. The saved state is put back before the
  // window paints, so a window that was suspended on entry is suspended again afterwards.
  window->setPaintSuspended(true);
  USlider::update(rect);
  window->setPaintSuspended(suspended);
  invalidateRect(rect);
  window->paint(true);
  return true;
}

// Light strip and handle ----------------------------------------------------------------------

void UBitmapSlider::fillLightStrip(UDrawPort& port, const URect& rect) {
  if (rect.isEmpty()) return;
  port.setBrush(UBrush(lightStrip_));
  port.fillRect(rect);
}

void UBitmapSlider::lightStripRect(const URect& h, URect& out) const {
  // Starts from the whole slider. low and high are references into out, so moving them below trims
  // the rectangle along the track, whichever way the slider lies.
  out.set(0, 0, getWidth(), getHeight());
  const uint32_t style = getStyle();
  const bool vertical = isVertical();
  // Along the track: the strip's ends, the handle's start and the handle bitmap's length.
  int32_t& low = vertical ? out.top : out.left;
  int32_t& high = vertical ? out.bottom : out.right;
  const int32_t start = vertical ? h.top : h.left;
  int32_t length = bitmap_slider::kMissingHandle;
  if (handle_) length = vertical ? handle_->getHeight() : handle_->getWidth();
  // The value's 0 end is the bottom of a vertical slider and the left of a horizontal one.
  if (style & kLightStripLinear) {
    // Covers the 0 end up to the handle. On a horizontal slider 100 wide with the handle at 40 the
    // strip is 0 to 40; on a vertical one it starts just below the handle bitmap and runs to the
    // bottom.
    if (vertical)
      low = start + length;
    else
      high = start;
  } else if (style & kLightStripLinearMax) {
    if (vertical)
      high = start;
    else
      low = h.right;
  } else if (style & kLightStripBilinear) {
    // Runs between the middle of the track and the handle. On a track of 100, m is 50: a handle at
    // 20 with length 10 gives 30 to 50, and a handle at 70 gives 50 to 70.
    const int32_t m = (high - low) / 2 + low;
    if (start < m) {
      low = start + length;
      high = m;
    } else {
      low = m;
      high = start;
    }
  }
  if (vertical) {
    out.insetEdges(2, 0, 2, 0);
    return;
  }
  out.insetEdges(0, 2, 0, 2);
  // Keeps a strip visible on a very low slider: a height of 5 leaves 1 pixel after the insets,
  // which is widened to 2.
  if (out.getHeight() < 2) out.bottom = out.top + 2;
}

void UBitmapSlider::drawHandle(UDrawPort& port, const URect& h, bool) {
  const uint32_t style = getStyle();
  // The strip comes first so that the handle and text lie over it, and before the null test so
  // that it also shows without a handle bitmap.
  if (style & kLightStripMask) {
    URect strip;
    lightStripRect(h, strip);
    fillLightStrip(port, strip);
  }
  if (!handle_) return;
  const int32_t hw = handle_->getWidth(), hh = handle_->getHeight();
  if (!(style & kShowValue) || !(style & (kHorizontal | kVertical))) {
    port.drawBitmapAt(handle_, UPoint(h.left, h.top), 4);
    return;
  }
  CmText text;
  getValue()->getText(text);
  // A local font takes the strip's colour, leaving the scheme's font as it is. It is font 5, the
  // one initBitmaps measured with, so the handle length suits the text.
  UFont font(schemeOrPlain(this).getFont(5));
  font.setColor(lightStrip_);
  port.setFont(font);
  if (style & kHorizontal) {
    // The two ends of the bitmap stretch it to the handle's computed length.
    const int32_t g = h.getWidth() / 2;
    // With a handle 40 wide and a bitmap 30 wide, g is 20: bitmap columns 0 to 20 go to the left
    // half and 10 to 30 to the right half. Both ends keep their pixels unscaled, and the columns
    // between are used twice.
    bitmap_slider::drawIfAny(port, handle_, URect(0, 0, std::min(g, hw), hh), URect(h.left, h.top, h.left + std::min(g, hw), h.top + hh));
    const int32_t tail = std::min(g, hw);
    bitmap_slider::drawIfAny(port, handle_, URect(hw - tail, 0, hw, hh), URect(h.left + g, h.top, h.left + g + tail, h.top + hh));
    port.drawStringInRect(text.text(), URect(h.left, h.top, h.right, h.top + hh), 0, 0);
    return;
  }
  port.drawBitmapAt(handle_, UPoint(h.left, h.top), 4);
  // Without a background the text takes the slider's width.
  const int32_t width = background_ ? background_->getWidth() : getWidth();
  port.drawStringInRect(text.text(), URect(h.left, h.top, h.left + width, h.bottom), 0, 0);
}

// Track ---------------------------------------------------------------------------------------

void UBitmapSlider::drawPart(UDrawPort& port, const URect& image, int32_t from, int32_t to) {
  if (to <= from) return;
  if (isVertical()) {
    // Clamped to the image's length, so drawSplit may pass an end far past the track or a start
    // below 0. Position a in the image lands at position a in the view, with no scaling.
    const int32_t a = std::max(from, int32_t(0)), b = std::min(to, image.getHeight());
    bitmap_slider::drawIfAny(port, background_, URect(image.left, image.top + a, image.right, image.top + b),
                             URect(0, a, image.getWidth(), b));
  } else {
    const int32_t a = std::max(from, int32_t(0)), b = std::min(to, image.getWidth());
    bitmap_slider::drawIfAny(port, background_, URect(image.left + a, image.top, image.left + b, image.bottom),
                             URect(a, 0, b, image.getHeight()));
  }
}

// Needs a background, which drawTrack has checked. The bitmap's two ends are drawn once as caps,
// and the part between them is repeated to fill the track.
void UBitmapSlider::drawTiled(UDrawPort& port) {
  const bool vertical = isVertical();
  const int32_t bw = background_->getWidth(), bh = background_->getHeight();
  const int32_t length = vertical ? bh : bw;
  const int32_t track = vertical ? getHeight() : getWidth();
  int32_t c = 0;  // no handle bitmap: no caps
  if (handle_) c = (vertical ? handle_->getHeight() : handle_->getWidth()) / 2;
  // Limits each cap to half the bitmap, so that a long handle can't make the caps overlap in the
  // source.
  c = std::min(c, length / 2);
  auto piece = [&](int32_t srcFrom, int32_t srcTo, int32_t at) {
    if (vertical)
      bitmap_slider::drawIfAny(port, background_, URect(0, srcFrom, bw, srcTo), URect(0, at, bw, at + srcTo - srcFrom));
    else
      bitmap_slider::drawIfAny(port, background_, URect(srcFrom, 0, srcTo, bh), URect(at, 0, at + srcTo - srcFrom, bh));
  };
  piece(0, c, 0);
  const int32_t middle = length - 2 * c;
  // With bitmap length 64, cap 10 and track 150, the middle is 44 long: pieces go to 10, 54 and
  // 98, the last cut to 42 so that it stops at 140, where the end cap starts. A middle of 0 must
  // not enter the loop, since `at` would never advance.
  if (middle > 0) {
    for (int32_t at = c; at < track - c; at += middle) piece(c, c + std::min(middle, track - c - at), at);
  }
  piece(length - c, length, track - c);
}

void UBitmapSlider::drawSplit(UDrawPort& port) {
  const uint32_t style = getStyle();
  const bool vertical = isVertical();
  const int32_t bw = background_->getWidth(), bh = background_->getHeight();
  // Two images: side by side on vertical sliders, stacked on horizontal ones.
  const URect first = vertical ? URect(0, 0, bw / 2, bh) : URect(0, 0, bw, bh / 2);
  const URect second = vertical ? URect(bw / 2, 0, bw, bh) : URect(0, bh / 2, bw, bh);
  const int32_t length = vertical ? bh : bw;
  const int32_t handleLength = handle_ ? (vertical ? handle_->getHeight() : handle_->getWidth()) : 0;
  // s is the handle's centre, measured on the background bitmap and not on the view. With length
  // 200 and handle 20, travel is 180 and c is 10: a horizontal slider at 0.5 gives 100, and a
  // vertical one at 0.25 gives 180 - 45 + 10 = 145, counted from the top.
  const int32_t travel = length - handleLength, c = handleLength / 2;
  const float n = getValue()->getNormalized();
  int32_t s = vertical ? int32_t(float(travel) - float(travel) * n + float(c)) : int32_t(n * float(travel) + float(c));
  if (style & kHorizontalSmallReversed) s = bw - s;
  const int32_t end = 1 << 20;  // past any track
  if (style & kSplitCentered) {
    // The second image covers the stretch between the centre and s, over a complete first image.
    // With length 200 and s at 150 on a horizontal slider it runs from 97 to 153; the widening
    // leaves a mark of 6 pixels even when s is at the centre.
    const int32_t centre = length / 2, widen = vertical ? 2 : 3;
    drawPart(port, first, 0, end);
    drawPart(port, second, std::min(centre, s) - widen, std::max(centre, s) + widen);
    return;
  }
  const bool reversed = (style & kSplitReversed) != 0;
  // The image before s along the track, and the one after it.
  const bool secondFirst = vertical ? reversed : !reversed;
  // Unless reversed, the second image lies on the value's 0 end: left of s on a horizontal slider
  // and below s on a vertical one.
  drawPart(port, secondFirst ? second : first, 0, s);
  drawPart(port, secondFirst ? first : second, s, end);
}

void UBitmapSlider::drawTrack(UDrawPort& port, const URect& rect, bool force) {
  const uint32_t style = getStyle();
  // force overrides only the style bit; a missing bitmap still draws nothing. Of the modes below
  // the first match wins, so kScale beats kTiled, which beats kSplit and kSegments.
  if (!background_ || ((style & kNoBackground) && !force)) return;
  if (style & kScale) {
    bitmap_slider::drawIfAny(port, background_, URect(0, 0, background_->getWidth(), background_->getHeight()),
                             URect(0, 0, getWidth(), getHeight()));
  } else if (style & kTiled) {
    drawTiled(port);
  } else if (style & kSplit) {
    drawSplit(port);
  } else if ((style & kSegments) && !isVertical()) {
    const int32_t bw = background_->getWidth(), bh = background_->getHeight();
    // The lower half of the bitmap shows up to the value and the upper half after it: a bitmap 200
    // wide at 0.25 changes over at 50.
    const int32_t at = int32_t(float(bw) * getValue()->getNormalized());
    drawPart(port, URect(0, bh / 2, bw, bh), 0, at);
    drawPart(port, URect(0, 0, bw, bh / 2), at, getWidth());
  } else {
    // Vertical "segments" too: the plain offset background.
    URect src(rect);
    // The bitmap may be larger than the slider: offset_ says which point of it lies at the view's
    // origin. With offset (100, 40), the view's pixel (5, 0) shows the bitmap's (105, 40).
    src.offset(offset_.x, offset_.y);
    bitmap_slider::drawIfAny(port, background_, src, rect);
  }
}
