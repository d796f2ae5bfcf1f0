/*
 * Shows a value as a scroll bar made of bitmaps and turns mouse and wheel input into changes of
 * that value. The position lives in the value alone; track length, range and thumb rectangle are
 * derived from it and from the bitmap sizes. Drawing, hit testing and dragging read this geometry,
 * so computeThumbRect must run before them, as drawAll does for an enabled value and onMouseDown
 * does at the press and after each change. Both orientations share the code, which works along one
 * axis and picks bitmap numbers by direction.
 */
#include "framework/skin/BitmapScrollBar.h"

#include <algorithm>
#include <cmath>

#include "framework/base/MetaClass.h"
#include "framework/controls/Knob.h"
#include "framework/controls/UpDownBox.h"
#include "framework/io/Message.h"
#include "framework/views/Bitmap.h"
#include "framework/views/BitmapCollection.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Offscreen.h"
#include "framework/views/Window.h"
#include "framework/views/values/ScrollValue.h"

CM_REGISTER_CLASS(UBitmapScrollBar, UControl, 0);

namespace bitmap_scroll_bar {
// A new scroll value, one reference for the caller.
UValue* makeScrollValue() { return new UScrollValue; }
}  // namespace bitmap_scroll_bar

// The control holds its own reference to the value, so the one from its creation is given back
// here. init is not run, and the member defaults stand.
UBitmapScrollBar::UBitmapScrollBar() : UControl(URect(), "", bitmap_scroll_bar::makeScrollValue()) { getValue()->release(); }

UBitmapScrollBar::UBitmapScrollBar(const URect& frame, const char* name, UBitmapCollection* collection,
                                   int32_t style, UValue* value, bool stretch, int32_t thumbGap,
                                   int32_t drawingMode)
    : UControl(frame, name, value ? value : bitmap_scroll_bar::makeScrollValue()), tiled_(stretch ? 0 : 1),
      thumbGap_(thumbGap), drawingMode_(drawingMode), collection_(collection), style_(style) {
  if (!value) getValue()->release();  // the creation reference; the bar holds its own
  if (collection_) collection_->addRef();
  // Must come last, since it reads the collection and the style. Called from a constructor, the
  // virtual getRange and resetBounds run in this class's versions, not a derived one's.
  init(frame);
}

// The geometry is copied as it stands instead of being derived again. pressedPart_ is left out, so
// a copy made while the mouse is held starts with nothing pressed.
UBitmapScrollBar::UBitmapScrollBar(const UBitmapScrollBar& other)
    : UControl(other), tiled_(other.tiled_), thumbFills_(other.thumbFills_), tooShort_(other.tooShort_),
      vertical_(other.vertical_), trackLength_(other.trackLength_), thumbGap_(other.thumbGap_),
      drawingMode_(other.drawingMode_), collection_(other.collection_), range_(other.range_),
      lineStep_(other.lineStep_), pageStep_(other.pageStep_), thumbLength_(other.thumbLength_),
      arrowLength_(other.arrowLength_), thickness_(other.thickness_), style_(other.style_),
      thumbRect_(other.thumbRect_) {
  if (collection_) collection_->addRef();
}

UBitmapScrollBar::~UBitmapScrollBar() {
  if (collection_) collection_->release();
}

UBitmap* UBitmapScrollBar::partBitmap(int32_t i) const {
  if (!collection_ || i < 0 || i >= collection_->getCount()) return nullptr;
  return collection_->getAt(i);
}

int32_t UBitmapScrollBar::partWidth(int32_t i) const {
  UBitmap* bitmap = partBitmap(i);
  return bitmap ? std::max(0, bitmap->getWidth()) : 0;
}

int32_t UBitmapScrollBar::partHeight(int32_t i) const {
  UBitmap* bitmap = partBitmap(i);
  return bitmap ? std::max(0, bitmap->getHeight()) : 0;
}

void UBitmapScrollBar::init(const URect& frame) {
  vertical_ = (style_ & kVertical) ? 1 : 0;
  // More than 12 bitmaps means that index 12, the first one past both sets of six, exists. A
  // decoration that is missing has length 0 and is not drawn.
  if (collection_ && collection_->getCount() > 12) style_ |= kEndDecorations;
  // The back arrow's bitmap sets the thickness, even in a bar styled without arrows.
  thickness_ = int16_t(vertical_ ? partWidth(0) : partHeight(6));
  // An arrow bitmap holds the normal and the pressed picture one after the other along the bar, so
  // the arrow is half as long: a bitmap 34 high gives 17.
  arrowLength_ = int16_t((style_ & kNoArrows) ? 0 : (vertical_ ? partHeight(0) / 2 : partWidth(6) / 2));
  URect narrowed(frame);
  // The frame is only ever narrowed to the thickness. A thickness of 0, from a missing bitmap,
  // leaves it as given.
  if (vertical_ && thickness_ > 0 && narrowed.getWidth() > thickness_) narrowed.right = narrowed.left + thickness_;
  if (!vertical_ && thickness_ > 0 && narrowed.getHeight() > thickness_)
    narrowed.bottom = narrowed.top + thickness_;
  // The new frame must be in place first: the bounds and the track length are computed from it.
  setFrameOnly(narrowed);
  resetBounds();
  computeTrack();
  range_ = getRange();
  // Aims at about one pixel of track per step: a range of 1000 on a track of 200 gives line steps
  // of 5 and page steps of 25. Ranges below the track length give 1. computeTrack keeps the
  // divisor at 1 or more.
  lineStep_ = std::max(1, range_ / trackLength_);
  pageStep_ = 5 * lineStep_;
}

// A bar of 100 with arrows of 17 has a track of 66. A bar of 30 would have -4: it is marked too
// short and its track counts as 1, so that divisions by the track length stay defined.
void UBitmapScrollBar::computeTrack() {
  const int32_t length = barLength() - 2 * arrowLength_;
  tooShort_ = length < 0 ? 1 : 0;
  trackLength_ = length <= 0 ? 1 : length;
}

// The difference is taken in 64 bits, as limits of -2000000000 and 2000000000 would overflow 32;
// that range is reported as 2147483647. A maximum below the minimum counts as 0.
int32_t UBitmapScrollBar::getRange() const {
  const int64_t range = int64_t(getValue()->getMax()) - getValue()->getMin();
  return int32_t(std::min<int64_t>(std::max<int64_t>(range, 0), INT32_MAX));
}

// Along the bar the bounds follow the frame, but across it they follow the track bitmap, whose
// horizontal version is 6 indexes further.
void UBitmapScrollBar::resetBounds() {
  const URect& frame = getFrameRect();
  if (vertical_)
    setBounds(URect(0, 0, partWidth(kTrack), frame.getHeight()));
  else
    setBounds(URect(0, 0, frame.getWidth(), partHeight(kTrack + 6)));
}

void UBitmapScrollBar::resizeSubViews(const URect& oldBounds) {
  // The place and length of the thumb depend on the bar's length, so a new size makes the whole
  // picture stale.
  invalidate();
  UControl::resizeSubViews(oldBounds);
}

URect UBitmapScrollBar::span(int32_t a, int32_t b) const {
  return vertical_ ? URect(0, a, thickness_, b) : URect(a, 0, b, thickness_);
}

// The thumb takes the share of the track that the page has in page plus range, and its start is
// the value's share of the remaining way. With range 900, page 100 and track 200 the thumb is 100
// * 200 / 1000 = 20 long; a value 450 above the minimum puts it at 450 * 180 / 900 = 90, and
// arrows of 17 make that 107.
void UBitmapScrollBar::computeThumbRect() {
  computeTrack();
  range_ = getRange();
  int64_t visible = 1;
  UValue* value = getValue();
  // A value that is no UScrollValue, or has a page size below 1, counts as showing one unit.
  if (value->isKindOf("UScrollValue")) visible = std::max(1, static_cast<UScrollValue*>(value)->getPageSize());
  const int64_t track = trackLength_;
  int64_t thumb = range_ == 0 ? track : visible * track / (visible + range_);
  const int64_t least = int64_t(partHeight(kThumbStart)) + thumbGap_ + partHeight(kThumbEnd);
  thumb = std::max(thumb, least);
  thumbRect_ = URect();
  // Without a pixel to move in, the thumb fills the track and its rectangle stays empty, so users
  // of thumbStart must test thumbFills_ first. Past this point the track is at least one pixel
  // longer than the thumb, which dragPosition relies on when it divides by the difference.
  if (track - thumb < 1 || range_ < 1) {
    thumbLength_ = int32_t(track + (track % 2));
    thumbFills_ = 1;
    return;
  }
  thumbFills_ = 0;
  thumbLength_ = int32_t(thumb);
  const double offset = double(int64_t(value->getValue()) - value->getMin()) * double(track - thumb) / range_;
  const int32_t start = int32_t(offset + arrowLength_ + 0.5);
  thumbRect_ = span(start, start + thumbLength_);
}

// Drawing ---------------------------------------------------------------------------------------

void UBitmapScrollBar::tileVertical(UDrawPort& port, UBitmap* bitmap, const URect& area) {
  const int32_t h = bitmap->getHeight(), w = bitmap->getWidth();
  // With a height of 0 the loop below would not advance.
  if (h <= 0) return;
  UBitmapDrawBatch batch(bitmap);  // the copies share one source context
  for (int32_t y = area.top; y < area.bottom; y += h) {
    // The last copy is cut, not squeezed: a bitmap 16 high fills an area of 40 with 16, 16 and 8
    // rows.
    const int32_t part = std::min(h, area.bottom - y);
    port.drawBitmap(bitmap, URect(0, 0, w, part), URect(area.left, y, area.right, y + part), drawingMode_);
  }
}

void UBitmapScrollBar::tileHorizontal(UDrawPort& port, UBitmap* bitmap, const URect& area) {
  const int32_t h = bitmap->getHeight(), w = bitmap->getWidth();
  if (w <= 0) return;
  UBitmapDrawBatch batch(bitmap);
  for (int32_t x = area.left; x < area.right; x += w) {
    const int32_t part = std::min(w, area.right - x);
    port.drawBitmap(bitmap, URect(0, 0, part, h), URect(x, area.top, x + part, area.bottom), drawingMode_);
  }
}

// The select argument marks the parts that may be tiled, the track and the thumb's middle. Other
// parts are drawn once, stretched to their area. An empty area or a missing bitmap draws nothing,
// so callers can pass lengths of 0.
void UBitmapScrollBar::drawPart(UDrawPort& port, int32_t i, const URect& area, bool select) {
  if (area.getWidth() <= 0 || area.getHeight() <= 0) return;
  UBitmap* bitmap = partBitmap(i);
  if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) return;
  if (select) collection_->select(i);
  if (tiled_ && select) {
    if (vertical_)
      tileVertical(port, bitmap, area);
    else
      tileHorizontal(port, bitmap, area);
    return;
  }
  URect whole;
  bitmap->getRect(whole);
  port.drawBitmap(bitmap, whole, area, drawingMode_);
}

void UBitmapScrollBar::drawArrow(UDrawPort& port, int32_t which, const URect& area) {
  const int32_t i = index(which == 0 ? kArrowBack : kArrowForward);
  UBitmap* bitmap = partBitmap(i);
  if (!bitmap || area.getWidth() <= 0 || area.getHeight() <= 0) return;
  const int32_t w = bitmap->getWidth(), h = bitmap->getHeight();
  const bool pressed = pressedPart_ == (which == 0 ? kLineBack : kLineForward);
  URect source = vertical_ ? URect(0, 0, w, h / 2) : URect(0, 0, w / 2, h);
  // The second half runs to the bitmap's end, so it takes the odd pixel: a height of 35 splits
  // into 17 and 18.
  if (pressed) source = vertical_ ? URect(0, h / 2, w, h) : URect(w / 2, 0, w, h);
  if (source.getWidth() <= 0 || source.getHeight() <= 0) return;
  port.drawBitmap(bitmap, source, area, drawingMode_);
}

void UBitmapScrollBar::drawAll(UDrawPort& port) {
  computeTrack();
  const int32_t length = barLength();
  if (tooShort_) {
    // Rounded up so that the arrows leave no gap: at a length of 31 they cover 0 to 16 and 15 to
    // 31.
    const int32_t half = (length + 1) / 2;
    drawArrow(port, 0, span(0, half));
    drawArrow(port, 1, span(length - half, length));
    return;
  }
  int32_t trackStart = arrowLength_, trackEnd = length - arrowLength_;
  if (style_ & kEndDecorations) {
    const int32_t first = vertical_ ? 12 : 14, second = first + 1;
    const int32_t a = partLength(first), b = partLength(second);
    drawPart(port, first, span(trackStart, trackStart + a), false);
    drawPart(port, second, span(trackEnd - b, trackEnd), false);
    // The decorations shorten only the painted track; the thumb is still placed from the arrow's
    // end.
    trackStart += a;
    trackEnd -= b;
  }
  const bool enabled = getValue()->isEnabled();
  if (enabled) computeThumbRect();
  const int32_t track = index(kTrack);
  // For a disabled value computeThumbRect was not called, so thumbFills_ may be old; enabled has
  // to be tested as well.
  const bool thumbShown = enabled && !thumbFills_;
  // Painting in two pieces leaves out the area under the thumb, and when tiled the second piece
  // starts its pattern at the thumb's end, so it shifts as the thumb moves. kTrackOnce paints one
  // piece with a fixed pattern.
  if (!thumbShown || (style_ & kTrackOnce)) {
    drawPart(port, track, span(trackStart, trackEnd), true);
  } else {
    drawPart(port, track, span(trackStart, thumbStart()), true);
    drawPart(port, track, span(thumbStart() + thumbLength_, trackEnd), true);
  }
  if (enabled) {
    // A filling thumb has no rectangle, so its start and length come from the arrow and the track.
    const int32_t start = thumbFills_ ? arrowLength_ : thumbStart();
    const int32_t end = start + (thumbFills_ ? trackLength_ : thumbLength_);
    const int32_t a = partLength(index(kThumbStart)), b = partLength(index(kThumbEnd));
    drawPart(port, index(kThumbStart), span(start, start + a), false);
    drawPart(port, index(kThumbEnd), span(end - b, end), false);
    drawPart(port, index(kThumbMiddle), span(start + a, end - b), true);
  }
  drawArrow(port, 0, span(0, arrowLength_));
  drawArrow(port, 1, span(length - arrowLength_, length));
}

bool UBitmapScrollBar::draw(const URect& /*updateRect*/) {
  UDrawPort port(this);
  drawAll(port);
  return true;
}

bool UBitmapScrollBar::update(const URect& rect) {
  if (!isVisible()) return true;
  if (isPaintSuspended()) {
    invalidateRect(rect);
    return true;
  }
  UBitmap* track = partBitmap(index(kTrack));
  // A track with a key colour does not cover what lies behind the bar, so it is not drawn through
  // the offscreen below, which receives the bar alone.
  if (track && track->hasKeyColor()) return repaintViewNow(*this, rect);
  UDrawPort port(this, CmRef<UOffscreen>::adopt(new UOffscreen(this, rect)), &rect, 0);
  drawAll(port);
  return true;
}

// Values, wheel and mouse -----------------------------------------------------------------------

void UBitmapScrollBar::update(CmObject* sender, int32_t hint) {
  UValue* value = getValue();
  if (sender == value && value->isKindOf("UScrollValue")) {
    auto* scroll = static_cast<UScrollValue*>(value);
    const int32_t line = scroll->getLineStep(), page = scroll->getPageStep();
    // Steps of 0 or less leave the bar's current ones in force.
    if (line > 0) lineStep_ = line;
    if (page > 0) pageStep_ = page;
  }
  onValueChanged(sender, hint);
}

int UBitmapScrollBar::notify(FMessage& message) {
  if (!message.isName("Wheel")) return onWheel(message);
  UValue* value = getValue();
  if (!value->isEnabled() || value->getStyle() == UValue::kSwitch) return 1;
  int64_t d = message.getInt64("Distance");
  if (value->getStyle() == UValue::kReversed) d = -d;
  if (vertical_) d = -d;
  // Small ranges move one step per message, whatever the distance. Larger ones move by 1 % of the
  // normalized range per unit of distance, or 0.2 % with the modifier held, and stop at 0 and 1.
  if (int64_t(value->getMax()) - value->getMin() <= 149) {
    if (d < 0)
      value->decrement();
    else
      value->increment();
    return 1;
  }
  UController* controller = UController::get();
  const bool shift = controller && (controller->getModifiers() & 1) != 0;
  float n = value->getNormalized() + float(d) * (shift ? 0.002f : 0.01f);
  n = std::min(1.0f, std::max(0.0f, n));
  value->setNormalized(n);
  value->setValueUpdating(value->getValue(), true);
  return 1;
}

// Needs a current thumb rectangle. In a bar 234 long with arrows of 17 and a thumb from 107 to
// 127, position 10 is the back arrow, 50 pages back, 150 pages forward and 220 is the forward
// arrow. When the thumb fills the track, everything between the arrows counts as thumb.
int32_t UBitmapScrollBar::partAt(const UPoint& p) const {
  const int32_t at = along(p);
  if (!thumbFills_ && thumbRect_.containsPoint(p)) return kThumb;
  if (at < arrowLength_) return kLineBack;
  if (at >= barLength() - arrowLength_) return kLineForward;
  if (thumbFills_) return kThumb;
  return at < thumbStart() ? kPageBack : kPageForward;
}

int32_t UBitmapScrollBar::sideOfThumb(int32_t position) const {
  if (thumbFills_) return 0;
  if (position < thumbStart()) return -1;
  return position >= thumbStart() + thumbLength_ ? 1 : 0;
}

// The reverse of computeThumbRect: with range 900, track 200, thumb 20, arrows of 17 and a minimum
// of 0, a mouse at 112 that grabbed the thumb 5 pixels in gives (112 - 5 - 17) * 900 / 180 = 450.
int32_t UBitmapScrollBar::dragPosition(int32_t mouse, int32_t grab) const {
  UValue* value = getValue();
  if (thumbFills_) return value->getMin() + range_ / 2;
  const double span = double(trackLength_ - thumbLength_);
  const double n = double(value->getMin()) + double(mouse - grab - arrowLength_) * range_ / span;
  // floor(n + 0.5) rounds to the nearest number for negative values too, and the bounds are
  // applied before the cast because a mouse far outside could exceed 32 bits.
  const double bounded = std::min(double(INT32_MAX), std::max(double(INT32_MIN), std::floor(n + 0.5)));
  return value->clamp(int32_t(bounded));
}

void UBitmapScrollBar::tell(const char* name) {
  if (UWindow* window = getWindow()) {
    FMessage message(name);
    window->notify(message);
  }
}

bool UBitmapScrollBar::onMouseDown(const UPoint& point) {
  UValue* value = getValue();
  if (!value->isEnabled()) return true;
  // The value may have changed since the last painting, so the thumb is placed anew before the hit
  // test.
  computeThumbRect();
  int32_t part = partAt(point);
  // The distance from the thumb's start to the mouse is kept during a drag, so the thumb does not
  // jump to the pointer.
  int32_t grab = along(point) - (thumbFills_ ? arrowLength_ : thumbStart());
  int32_t side = part == kPageBack || part == kLineBack ? -1 : 1;
  pressedPart_ = part;
  tell(vertical_ ? "VerticalScroll" : "HorizontalScroll");
  UController* controller = UController::get();
  if (controller) controller->setInMouseHandler(true);
  int32_t lastSet = value->getValue();
  bool firstStep = true;
  URect all;
  getSizeRect(all);
  uint32_t turnStart = controlClock();
  for (;;) {
    UPoint mouse;
    getMousePosition(mouse);
    int32_t n;
    switch (part) {
      case kLineBack: n = value->getValue() - lineStep_; break;
      case kLineForward: n = value->getValue() + lineStep_; break;
      case kPageBack: n = value->getValue() - pageStep_; break;
      case kPageForward: n = value->getValue() + pageStep_; break;
      default: n = dragPosition(along(mouse), grab); break;
    }
    // Only a new number is sent. If the value stays at its limit, the same n comes up each turn
    // and is not sent again.
    if (n != lastSet) {
      value->setValueUpdating(n, true);
      lastSet = n;
      computeThumbRect();
    }
    // Without a controller there is no tracking, and the press ends after one step.
    if (!controller || !controller->trackMouseStep()) break;
    getMousePosition(mouse);
    // Arrows are excluded: they repeat wherever the mouse goes. Paging stops once the thumb has
    // reached the mouse or gone past it.
    if (part != kThumb && part >= kPageBack && sideOfThumb(along(mouse)) != side) {
      // The thumb passed under the mouse: it is dragged from here on.
      part = pressedPart_ = kThumb;
      grab = along(mouse) - (thumbFills_ ? arrowLength_ : thumbStart());
    }
    if (part == kThumb) {
      if (!isMouseButtonDown()) break;
      continue;
    }
    // Painted before the wait, so that the pressed arrow and the moved thumb show during the
    // delay.
    update(all);
    const uint32_t delay = firstStep ? kFirstRepeat : kRepeat;
    firstStep = false;
    bool held = true;
    while ((held = isMouseButtonDown() != 0) && controlClock() - turnStart < delay) controller->trackMouseStep();
    if (!held) break;
    // Adding the delay instead of reading the clock keeps lateness from piling up: steps fall due
    // at 0, 500, 520 and 540 ms, and after a slow painting the next turns wait less.
    turnStart += delay;  // the next turn begins when the delay has passed
  }
  if (controller) controller->setInMouseHandler(false);
  // Cleared before painting, so that the arrow is drawn released.
  pressedPart_ = kNoPart;
  update(all);
  tell("ScrollDone");
  return true;
}
