/*
 * Shows one content view through a clipping client and scrolls it by way of two values, one per
 * direction, which hold the positions. Paging, wheel, dragging and the scroller write to these
 * values; the scroll view is their dependent, so a change comes back through update(sender, hint)
 * to scrollContent, which moves the content's frame and then the pixels on screen. Changes of
 * size, content or steps go through updateBarVisibility, which adds or removes automatic bars and
 * recomputes the values' ranges. Layout reads the bar bits in style_, so they have to be set
 * before a rectangle is asked for.
 */
#include "framework/views/ScrollView.h"

#include <windows.h>

#include <algorithm>

#include "framework/base/Dependencies.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/views/Controller.h"
#include "framework/views/Cursor.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/ScrollValue.h"

CM_REGISTER_CLASS(UScrollClient, UView, 0);
CM_REGISTER_CLASS(UScrollView, UView, 0);
CM_REGISTER_CLASS(UScroller, CmObject, 0);

namespace {

// The current scheme's metric, or a new scheme's value while there is none.
int32_t schemeMetric(int index, int32_t fallback) {
  UScheme* scheme = UScheme::getCurrent();
  return scheme ? scheme->getMetric(index) : fallback;
}

// The class is checked before the cast, so null and values of other classes both give null, and
// callers then fall back or do nothing.
UScrollValue* asScrollValue(UValue* value) {
  return value && value->isKindOf("UScrollValue") ? static_cast<UScrollValue*>(value) : nullptr;
}

// Units of a pixel length: whole steps when there is a step.
// The program's registry is made on first use, so a view made before any change still hears.
void dependOn(UValue* value, CmObject* dependent) {
  FDependencies::instance()->addDependent(value, dependent);
}

// A step of 0 or less means that one unit is one pixel. The division truncates: 100 pixels at a
// step of 16 are 6 units.
int32_t unitsOf(int32_t pixels, int32_t step) { return step > 0 ? pixels / step : pixels; }

// Moves the view's visible pixels in its window by (dx, dy); the uncovered strip is invalidated.
// False when the old and new visible areas do not overlap (nothing moved).
bool movePixels(UView& view, UWindow& window, int32_t dx, int32_t dy) {
  URect visible;
  // With nothing visible there are no pixels to keep, and true spares the caller its redraw.
  if (!view.getVisibleRect(visible)) return true;
  // A shift by the whole width or height leaves nothing to reuse. At a width of 200, a dx of 199
  // still keeps one column of pixels, while 200 or -200 makes the caller redraw.
  if (dx >= visible.getWidth() || -dx >= visible.getWidth() || dy >= visible.getHeight() ||
      -dy >= visible.getHeight())
    return false;
  HWND native = window.getNativeWindow();
  if (!native) return true;
  UPoint topLeft(visible.left, visible.top);
  view.localToWindow(topLeft);
  RECT clip{topLeft.x, topLeft.y, topLeft.x + visible.getWidth(), topLeft.y + visible.getHeight()};
  // The same rectangle is scroll area and clip, so pixels outside the view neither move nor get
  // overwritten. The uncovered strip is only marked here; scrollContent paints it afterwards with
  // the window.
  ScrollWindowEx(native, dx, dy, &clip, &clip, nullptr, nullptr, SW_INVALIDATE);
  return true;
}

}  // namespace

// Client ------------------------------------------------------------------------------------

UScrollClient::UScrollClient(const URect& frame) : UView(frame, nullptr) {}

// Looked up on each call instead of being stored. The result is null while the client has no
// parent or one of another class, and the callers allow for that.
UScrollView* UScrollClient::scrollView() const {
  UView* parent = getParent();
  return parent && parent->isKindOf("UScrollView") ? static_cast<UScrollView*>(parent) : nullptr;
}

bool UScrollClient::draw(const URect& rect) {
  UScrollView* view = scrollView();
  const uint32_t style = view ? view->getStyle() : 0;
  UView* content = view ? view->getContentView() : nullptr;
  if ((style & UScrollView::kFillAroundContent) && content) {
    const URect& c = content->getFrameRect();
    UDrawPort port(this);
    port.setBrush(brush_);
    // The strips may overlap at the corners, which is harmless with one brush. For a rect of
    // (0,0,100,100) and content at (10,20,60,100) they are x 0 to 10, y 0 to 20, x 60 to 100, and
    // a bottom strip of no height that is skipped.
    const URect strips[4] = {URect(rect.left, rect.top, std::min(rect.right, c.left), rect.bottom),
                             URect(rect.left, rect.top, rect.right, std::min(rect.bottom, c.top)),
                             URect(std::max(rect.left, c.right), rect.top, rect.right, rect.bottom),
                             URect(rect.left, std::max(rect.top, c.bottom), rect.right, rect.bottom)};
    for (const URect& strip : strips) {
      if (!strip.isEmpty()) port.fillRect(strip);
    }
  } else if (!(style & UScrollView::kNoBackground)) {
    UDrawPort port(this);
    port.setBrush(brush_);
    port.fillRect(rect);
  }
  return UView::draw(rect);
}

// Without a background the client does not draw on its own here; the area is invalidated and left
// to a later paint. A suspended client does the same, so that the request is not lost.
bool UScrollClient::update(const URect& rect) {
  UScrollView* view = scrollView();
  if (view && (view->getStyle() & UScrollView::kNoBackground)) {
    invalidateRect(rect);
    return true;
  }
  if (!isVisible()) return true;
  if (isPaintSuspended()) {
    invalidateRect(rect);
    return true;
  }
  return draw(rect);
}

// The parent is told before the client's own sub-views are laid out.
void UScrollClient::resizeSubViews(const URect& oldBounds) {
  if (UView* parent = getParent()) {
    FMessage message("UpdateSize");
    parent->notify(message);
  }
  UView::resizeSubViews(oldBounds);
}

// Only a context menu asked for on the client itself goes up to the parent. A request based on
// some other view ends here with 0.
int UScrollClient::notify(FMessage& message) {
  if (message.isName("ContextMenu") && message.getObject("BaseView") == this && getParent())
    return getParent()->notify(message);
  return 0;
}

// A new content frame can change both the need for bars and the ranges, so they are checked after
// each call. UScrollView moves the content through UView::setSubViewFrame by name to bypass this
// override; otherwise scrollContent and hideBars would enter updateBarVisibility while half done.
bool UScrollClient::setSubViewFrame(UView* subView, const URect& rect, bool redraw) {
  const bool done = UView::setSubViewFrame(subView, rect, redraw);
  if (UScrollView* view = scrollView()) view->updateBarVisibility();
  return done;
}

// Scroll view -------------------------------------------------------------------------------

UScrollView::UScrollView() { construct(nullptr); }

UScrollView::UScrollView(const URect& frame, uint32_t style, uint32_t barStyle, UView* content,
                         int32_t headerHeight)
    : UView(frame, nullptr), style_(style), barStyle_(barStyle), headerHeight_(headerHeight) {
  construct(content);
}

// Builds the client first, then the content inside it, then the values, and the bars last, because
// createBar hands the values to the controls and reads the client's position. The content's
// reference passes to the client; content_ is a plain pointer beside it.
void UScrollView::construct(UView* content) {
  // A negative height asks for the scheme's metric 15, or 16 when there is no scheme.
  if (headerHeight_ < 0) headerHeight_ = schemeMetric(15, 16);
  resetBounds();
  URect clientRect;
  getClientRect(clientRect);
  client_ = new UScrollClient(clientRect);
  client_->setAttachment(kAttachMask);
  addSubView(CmRef<UView>::adopt(client_));
  content_ = content;
  if (content_) client_->addSubView(CmRef<UView>::adopt(content_));
  // The view keeps the reference that comes with each new value until replaceValue or the
  // destructor releases it.
  hValue_ = new UScrollValue;
  vValue_ = new UScrollValue;
  dependOn(hValue_, this);
  dependOn(vValue_, this);
  const uint32_t bars = style_ & (kHorizontalBar | kVerticalBar);
  style_ &= ~bars;
  if (bars) showBars(bars, 0);
  updateBarVisibility();
}

UScrollView::UScrollView(const UScrollView& other)
    : UView(other),
      UScrollTarget(),
      style_(other.style_),
      barStyle_(other.barStyle_),
      cornerCovered_(other.cornerCovered_),
      // The view copy has no sub-views: client, content, header and bars stay the original's.
      headerHeight_(other.headerHeight_),
      margins_(other.margins_),
      hValue_(other.hValue_),
      vValue_(other.vValue_),
      lastHOffset_(other.lastHOffset_),
      lastVOffset_(other.lastVOffset_),
      hStep_(other.hStep_),
      vStep_(other.vStep_),
      hWheelStep_(other.hWheelStep_),
      vWheelStep_(other.vWheelStep_) {
  // The values are shared with the original, so both views read the same positions. Each view
  // needs its own reference and its own dependency, because each destructor drops one of both.
  for (UValue* value : {hValue_, vValue_}) {
    if (!value) continue;
    value->addRef();
    dependOn(value, this);
  }
}

UScrollView::~UScrollView() {
  for (UValue* value : {hValue_, vValue_}) {
    if (!value) continue;
    // The dependency goes before the reference: release may free the value, and a value that lives
    // on elsewhere must not keep a pointer to a destroyed view.
    value->removeDependent(this);
    value->release();
  }
}

int32_t UScrollView::barThickness() const { return schemeMetric(6, 18); }

// The former content goes back to the caller, who then owns it; the result is null if there was
// none. A null view leaves the client empty, and range updates and scrolling then return early.
CmRef<UView> UScrollView::setContentView(CmRef<UView> view) {
  CmRef<UView> old;
  if (content_ && client_) old = client_->takeSubView(content_);
  content_ = view.detach();
  if (content_ && client_) client_->addSubView(CmRef<UView>::adopt(content_));
  updateBarVisibility();
  return old;
}

// Without kHasHeader the view is refused, and the reference passed in ends with the call. A null
// view just removes the present header.
bool UScrollView::setHeaderView(CmRef<UView> view) {
  if (!(style_ & kHasHeader)) return false;
  if (header_) {
    removeSubView(header_);
  }
  header_ = view.detach();
  if (header_) addSubView(CmRef<UView>::adopt(header_));
  return true;
}

void UScrollView::setHeaderHeight(int32_t height) {
  headerHeight_ = height;
  // The client is resized before the bars and ranges are checked, since both are worked out from
  // its size. The vertical bar follows because its top edge starts at the header height.
  if (client_) {
    URect rect;
    getClientRect(rect);
    setSubViewFrame(client_, rect, false);
  }
  updateBarVisibility();
  placeBar(true);
}

// Swaps the value in slot, with its reference and dependency. The same value returns at once, as
// the release could otherwise free it before addRef. Null is allowed: the position getters then
// answer 0 and the setters do nothing.
void UScrollView::replaceValue(UValue*& slot, UView* bar, UValue* value) {
  if (value == slot) return;
  if (slot) {
    slot->removeDependent(this);
    slot->release();
  }
  slot = value;
  if (slot) {
    slot->addRef();
    dependOn(slot, this);
  }
  if (bar) {
    // The bar follows the value through its own dependency.
    FMessage message("SetValue");
    message.setObject("Value", value, false);
    bar->notify(message);
  }
  updateBarVisibility();
}

int32_t UScrollView::getHorizontalPosition() const { return hValue_ ? hValue_->getValue() : 0; }
int32_t UScrollView::getVerticalPosition() const { return vValue_ ? vValue_->getValue() : 0; }
void UScrollView::setHorizontalPosition(int32_t units) {
  if (hValue_) hValue_->setValue(units);
}
void UScrollView::setVerticalPosition(int32_t units) {
  if (vValue_) vValue_->setValue(units);
}

// A step is the number of pixels per unit of position. The ranges are recomputed, but the
// positions are not converted: position 10 stands for 10 pixels without a step and for 160 pixels
// at a step of 16.
bool UScrollView::setScrollSteps(int32_t horizontal, int32_t vertical) {
  hStep_ = horizontal;
  vStep_ = vertical;
  updateBarVisibility();
  return true;
}

// Given in pixels per unit of wheel distance, not in scroll steps. With 0 or less, wheel() takes a
// fifth of the client's size instead.
void UScrollView::setWheelSteps(int32_t horizontal, int32_t vertical) {
  hWheelStep_ = horizontal;
  vWheelStep_ = vertical;
}

// A number below -1 leaves that side as it is. Both -1 and 0 are stored but take no room, since
// the bar rectangles subtract only margins above 0.
void UScrollView::setHorizontalMargins(int32_t left, int32_t right) {
  if (left >= -1) margins_.left = left;
  if (right >= -1) margins_.right = right;
  placeBar(false);
  updateBarVisibility();
}

void UScrollView::setVerticalMargins(int32_t top, int32_t bottom) {
  if (top >= -1) margins_.top = top;
  if (bottom >= -1) margins_.bottom = bottom;
  placeBar(true);
  updateBarVisibility();
}

// Directions 1 and -1 are horizontal, all others vertical, and the sign gives the way: 2 is a page
// down, -1 a page to the left. Only a UScrollValue has a page step, so any other value gives
// false.
bool UScrollView::scrollByPage(int direction) {
  UScrollValue* value = asScrollValue(direction == 1 || direction == -1 ? hValue_ : vValue_);
  if (!value) return false;
  value->setValue(value->getValue() + (direction > 0 ? 1 : -1) * value->getPageStep());
  return true;
}

// Takes the same directions as scrollByPage. updateScrollRanges sets the line step to one unit
// when there is a scroll step, and otherwise to a fifth of the client in pixels.
bool UScrollView::scrollByLine(int direction) {
  UScrollValue* value = asScrollValue(direction == 1 || direction == -1 ? hValue_ : vValue_);
  if (!value) return false;
  value->setValue(value->getValue() + (direction > 0 ? 1 : -1) * value->getLineStep());
  return true;
}

// Rectangles --------------------------------------------------------------------------------

void UScrollView::getClientRect(URect& out) const {
  // Bar room is taken by the style bits, not by whether hBar_ and vBar_ exist. showBars and
  // hideBars therefore change style_ before they ask for this rectangle.
  out.set(0, (style_ & kHasHeader) ? headerHeight_ : 0, getWidth(), getHeight());
  if (style_ & kHorizontalBar) out.bottom -= barThickness();
  if (style_ & kVerticalBar) out.right -= barThickness();
}

void UScrollView::updateCorner() {
  cornerCovered_ = false;
  UWindow* window = getWindow();
  if (!window || !(window->getStyleFlags() & UWindow::kSizeGrip)) return;
  UPoint corner(getWidth(), getHeight());
  localToWindow(corner);
  const int32_t t = barThickness();
  // The corner is covered when the view ends less than a bar's thickness from the window's lower
  // right corner on both axes. With a thickness of 18 and a window of 400 by 300, a view ending at
  // (390,290) is covered, one ending at (380,290) is not.
  cornerCovered_ = window->getWidth() - corner.x < t && window->getHeight() - corner.y < t;
}

// The corner state is refreshed first because it decides the bar's length. In a view of 200 by 100
// with both bars 18 thick and no margins, the result is (0,82,182,100).
void UScrollView::getHorizontalBarRect(URect& out) {
  updateCorner();
  const int32_t t = barThickness();
  out.set(0, getHeight(), getWidth(), getHeight());
  if (style_ & kHorizontalBar) out.top -= t;
  if ((style_ & kVerticalBar) || cornerCovered_) out.right -= t;
  if (margins_.right > 0) out.right -= margins_.right;
  if (margins_.left > 0) out.left += margins_.left;
}

// Mirrors the horizontal case but starts below the header. With the same 200 by 100 view and a
// header of 16, the result is (182,16,200,82).
void UScrollView::getVerticalBarRect(URect& out) {
  updateCorner();
  const int32_t t = barThickness();
  out.set(getWidth(), (style_ & kHasHeader) ? headerHeight_ : 0, getWidth(), getHeight());
  if ((style_ & kHorizontalBar) || cornerCovered_) out.bottom -= t;
  if (style_ & kVerticalBar) out.left -= t;
  if (margins_.bottom > 0) out.bottom -= margins_.bottom;
  if (margins_.top > 0) out.top += margins_.top;
}

void UScrollView::applyMarginViews(bool vertical, URect& rect) {
  if (!(style_ & kMarginViews)) return;
  const int32_t lowMargin = vertical ? margins_.top : margins_.left;
  const int32_t highMargin = vertical ? margins_.bottom : margins_.right;
  int32_t& low = vertical ? rect.top : rect.left;
  int32_t& high = vertical ? rect.bottom : rect.right;
  // Margin views are found by position: a sub-view other than the client and the bars belongs to a
  // margin when its leading edge along the bar lies in the half-open range.
  auto showIn = [&](int32_t from, int32_t to, bool show) {
    for (int i = 0; i < getSubViewCount(); ++i) {
      UView* sub = getSubView(i);
      if (sub == client_ || sub == hBar_ || sub == vBar_) continue;
      const int32_t edge = vertical ? sub->getFrameRect().top : sub->getFrameRect().left;
      if (edge >= from && edge < to) {
        if (show) sub->show();
        else sub->hide();
      }
    }
  };
  if (lowMargin > 0) {
    // A bar shorter than 45 pixels takes over the margin and its views are hidden. A horizontal
    // bar from 20 to 60 with a left margin of 20 is only 40 long, so it becomes 0 to 60.
    const bool show = high - low >= 45;
    showIn(0, lowMargin, show);
    if (!show) low = 0;
  }
  if (highMargin > 0) {
    // Measured again after the low side may have grown. In the case of 0 to 60 the bar is now long
    // enough, so the views at the high end stay.
    const bool show = high - low >= 45;
    showIn(high, high + highMargin, show);
    if (!show) high += highMargin;
  }
}

void UScrollView::placeBar(bool vertical) {
  UView* bar = vertical ? vBar_ : hBar_;
  // A missing bar is ignored, so callers can ask for both directions without checking.
  if (!bar) return;
  URect rect;
  if (vertical) getVerticalBarRect(rect);
  else getHorizontalBarRect(rect);
  applyMarginViews(vertical, rect);
  setSubViewFrame(bar, rect, true);
}

// Bars and ranges ---------------------------------------------------------------------------

void UScrollView::updateScrollRanges() {
  if (!content_ || !client_) return;
  for (bool vertical : {false, true}) {
    // A direction with a fixed range keeps whatever range its value already has.
    if (style_ & (vertical ? kFixedVerticalRange : kFixedHorizontalRange)) continue;
    UValue* value = vertical ? vValue_ : hValue_;
    if (!value) continue;
    const URect& frame = content_->getFrameRect();
    int32_t c = vertical ? getClientHeight() : getClientWidth();
    int32_t e = vertical ? frame.getHeight() : frame.getWidth();
    const int32_t s = getStep(vertical);
    // The client counts whole steps only, while the content is rounded up so that its last partial
    // step can be reached. At step 16, a client of 100 and content of 330 give 6 and 21, hence a
    // maximum of 15; offset 240 then shows up to pixel 340.
    if (s > 0) {
      c = std::max(c / s, 1);
      e = std::max((e + s - 1) / s, 1);
    }
    // Limiting to the content's size keeps content that fits from scrolling: 80 pixels in a client
    // of 100 give 80 visible and a maximum of 0.
    const int32_t visible = std::min(c, e);
    if (UScrollValue* scroll = asScrollValue(value)) {
      scroll->setLineStep(s < 1 ? c / 5 : 1);
      // A page leaves about a tenth in view for orientation: a client of 100 units pages by 90.
      // Below 10 units the tenth truncates to 0 and a page is the full client.
      scroll->setPageStep(c - c / 10);
      scroll->setPageSize(std::max(visible, 1));
      value->setMax(e - scroll->getPageSize());
    } else {
      value->setMax(e - visible);
    }
  }
}

bool UScrollView::createBar(bool vertical) {
  UValue* value = vertical ? vValue_ : hValue_;
  if (value) value->setMax(10);
  URect rect;
  if (vertical) getVerticalBarRect(rect);
  else getHorizontalBarRect(rect);
  UScheme* scheme = UScheme::getCurrent();
  const int style = vertical ? 1 : 0;
  UView* bar = scheme ? scheme->createStandardControl(kScrollBarControl, rect, style, value, nullptr)
                      : UScheme::makeStandardControl(kScrollBarControl, rect, style, value, nullptr);
  if (!bar) return false;
  if (value && client_) {
    // The position the bar starts at: the client's offset in whole steps.
    const int32_t step = getStep(vertical);
    const int32_t origin = vertical ? client_->getFrameRect().top : client_->getFrameRect().left;
    value->setValue(step >= 1 ? (step - origin) / step : -origin);
  }
  bar->setAttachment(vertical ? 0xE00 : 0xD00);
  // The sub-view list owns the bar. hBar_ and vBar_ are plain pointers, which hideBars clears when
  // it removes the control.
  addSubView(CmRef<UView>::adopt(bar));
  (vertical ? vBar_ : hBar_) = bar;
  return true;
}

// Returns true only when a bar was made, in which case the client and ranges are already up to
// date. updateBarVisibility relies on this to stop there.
bool UScrollView::showBars(uint32_t style, uint32_t barStyle) {
  style_ |= style;
  barStyle_ |= barStyle;
  bool created = false;
  if ((style & kHorizontalBar) && !hBar_ && createBar(false)) {
    created = true;
    // The two bars share the lower right corner, so a new one makes the other shorter and that one
    // has to be placed again.
    placeBar(true);
  }
  if ((style & kVerticalBar) && !vBar_ && createBar(true)) {
    created = true;
    placeBar(false);
  }
  // The client shrinks before the ranges are computed, because they depend on its size.
  if (created && client_) {
    URect rect;
    getClientRect(rect);
    setSubViewFrame(client_, rect, true);
    updateScrollRanges();
  }
  if (style == kMarginViews && barStyle == 0) {
    placeBar(false);
    placeBar(true);
  }
  return created;
}

// Returns true only when a bar was removed. The direction is scrolled back to 0 first, as the
// content would otherwise stay shifted with no bar to bring it back.
bool UScrollView::hideBars(uint32_t style, uint32_t barStyle) {
  style_ &= ~style;
  barStyle_ &= ~barStyle;
  bool removed = false;
  for (bool vertical : {false, true}) {
    if (!(style & (vertical ? kVerticalBar : kHorizontalBar))) continue;
    // A reference to the member itself, so that clearing bar below also clears hBar_ or vBar_.
    UView*& bar = vertical ? vBar_ : hBar_;
    if (!bar) continue;
    if (UValue* value = vertical ? vValue_ : hValue_) value->setValue(0);
    // The content is put at 0 directly, whether or not the value's change has been delivered yet.
    // If scrollContent runs later, it finds no distance left to move.
    if (content_) {
      URect frame(content_->getFrameRect());
      if (vertical) frame.offset(0, -frame.top);
      else frame.offset(-frame.left, 0);
      if (vertical) lastVOffset_ = 0;
      else lastHOffset_ = 0;
      client_->UView::setSubViewFrame(content_, frame, false);
    }
    removeSubView(bar);
    bar = nullptr;
    removed = true;
    // The remaining bar can now extend into the corner that the removed one took.
    placeBar(!vertical);
  }
  if (!removed) return false;
  if (client_) {
    URect rect;
    getClientRect(rect);
    setSubViewFrame(client_, rect, true);
    if (content_) {
      URect frame(content_->getFrameRect());
      // Content that no longer fills the enlarged client is stretched to it, never shrunk. At left
      // 0, a width of 290 in a client grown to 300 becomes 300.
      frame.right = std::max(frame.right, frame.left + getClientWidth());
      frame.bottom = std::max(frame.bottom, frame.top + getClientHeight());
      client_->UView::setSubViewFrame(content_, frame, true);
    }
  }
  updateScrollRanges();
  return true;
}

// A bar goes when the content fits and comes only when the content is more than 16 pixels too
// large, so small size changes do not make it flicker. For a client of 100, content of 100 removes
// it, 101 to 116 keeps the present state, and 117 adds it.
void UScrollView::updateBarVisibility() {
  if (!content_ || !client_) return;
  uint32_t show = 0, hide = 0;
  const URect& frame = content_->getFrameRect();
  if (style_ & kAutoHorizontalBar) {
    if (getClientWidth() >= frame.getWidth()) {
      if (hBar_) hide |= kHorizontalBar;
    } else if (getClientWidth() < frame.getWidth() - 16) {
      if (!hBar_) show |= kHorizontalBar;
    }
  }
  if (style_ & kAutoVerticalBar) {
    if (getClientHeight() >= frame.getHeight()) {
      if (vBar_) hide |= kVerticalBar;
    } else if (getClientHeight() < frame.getHeight() - 16) {
      if (!vBar_) show |= kVerticalBar;
    }
  }
  // Showing goes before hiding in one pass. A true result means the ranges were recomputed
  // already; if nothing was created or removed, control falls through to do it here.
  if (show && showBars(show, 0)) return;
  if (hide && hideBars(hide, 0)) return;
  updateScrollRanges();
}

// View operations ---------------------------------------------------------------------------

void UScrollView::resetBounds() {
  URect bounds;
  getFrameSizeRect(bounds);
  // The frame's room is taken from the bounds on each side, and the sunken frame wins if both bits
  // are set. A view of 100 by 50 keeps 96 by 46 inside a sunken frame.
  if (style_ & kSunkenFrame) bounds.inset(2);
  else if (style_ & kPlainFrame) bounds.inset(1);
  setBounds(bounds);
}

bool UScrollView::drawFrame(const URect& rect) {
  UView* parent = getParent();
  UScheme* scheme = getScheme();
  if (!(style_ & (kSunkenFrame | kPlainFrame)) || !parent || !scheme)
    return UView::drawFrame(rect);
  // The frame lies outside the bounds: drawn through the parent, in its coordinates.
  UDrawPort port(parent);
  const URect frame(getFrameRect());
  if (style_ & kSunkenFrame) {
    scheme->drawFrame(port, frame, cornerCovered_ || (hBar_ && vBar_));
  } else {
    // The plain frame: the flat box's one-pixel outline, the client drawing the inside.
    port.setPen(scheme->getPen(5));
    port.frameRect(frame);
  }
  return true;
}

bool UScrollView::update(const URect& rect) {
  if (!isVisible()) return true;
  if (isPaintSuspended()) {
    invalidateRect(rect);
    return true;
  }
  if (!(style_ & kNoBackground)) {
    UDrawPort port(this);
    port.setBrush(getBackgroundBrush());
    port.fillRect(rect);
  }
  draw(rect);
  return true;
}

// The client's brush serves for the scroll view too, so the ground outside the client matches it.
const UBrush& UScrollView::getBackgroundBrush() const {
  return client_ ? client_->getBackgroundBrush() : UView::getBackgroundBrush();
}

void UScrollView::setClientBrush(const UBrush& brush) {
  if (client_) client_->setBrush(brush);
}

void UScrollView::resizeSubViews(const URect& oldBounds) {
  UView::resizeSubViews(oldBounds);
  UWindow* window = getWindow();
  if (!window) {
    updateBarVisibility();
    return;
  }
  // Bars and client pass through interim places here, which must not be painted. The former state
  // is kept and restored because a caller may have suspended painting already.
  const bool wasSuspended = window->isPaintSuspended();
  window->setPaintSuspended(true);
  updateBarVisibility();
  placeBar(false);
  placeBar(true);
  // Neither bar covers the square where they meet, so it is invalidated by hand, along with the
  // strip given up by shrinking. From 200 to 190 wide with bars of 18 and a sunken frame, it runs
  // from 172 to 202.
  if (hBar_ && vBar_) {
    const int32_t t = barThickness();
    const int32_t extra = (style_ & kSunkenFrame) ? 2 : 0;
    const int32_t shrinkX = std::max(0, oldBounds.getWidth() - getWidth());
    const int32_t shrinkY = std::max(0, oldBounds.getHeight() - getHeight());
    URect square(getWidth() - t, getHeight() - t, getWidth() + extra + shrinkX,
                 getHeight() + extra + shrinkY);
    invalidateRect(square);
  }
  window->setPaintSuspended(wasSuspended);
}

bool UScrollView::hitTestContent(const UPoint& point) const {
  if (!content_) return false;
  std::vector<const UView*> chain;
  for (const UView* v = content_; v && v != this; v = v->getParent()) chain.push_back(v);
  UPoint p(point);
  // The chain was gathered from the content outwards, so it is walked backwards: the outermost
  // view converts first and the content last, which leaves the point in the content's own
  // coordinates.
  for (size_t i = chain.size(); i-- > 0;) chain[i]->parentToLocal(p);
  return content_->hitTest(p);
}

// Pans the content while the mouse is held, in a loop of its own that ends when the buttons are
// released or trackMouseStep returns false. The window hears WillScroll before and ScrollDone
// after, and the former cursor is put back.
bool UScrollView::onMouseDown(const UPoint& point) {
  UController* controller = UController::get();
  if (!controller || !(controller->getEventMouseButtons() & 2)) return UView::onMouseDown(point);
  UWindow* window = getWindow();
  if (window) {
    FMessage message("WillScroll");
    window->notify(message);
  }
  UPoint start;
  getMousePosition(start);
  const int32_t startH = getHorizontalPosition(), startV = getVerticalPosition();
  UCursor* previous = controller->getCursor();
  controller->setCursor(getResourceCursor(5), this);
  UPoint last(start);
  while (controller->getMouseButtons() != 0 && controller->trackMouseStep()) {
    UPoint mouse;
    getMousePosition(mouse);
    if (mouse.x == last.x && mouse.y == last.y) continue;
    last = mouse;
    // Measured from the start of the drag and not from the last step, so limits met on the way do
    // not add up. With no step, moving 10 pixels down from position 50 writes 40, and the content
    // follows the mouse.
    if (vValue_) vValue_->writeValue(startV + (start.y - mouse.y));
    if (hValue_) hValue_->writeValue(startH + (start.x - mouse.x));
  }
  controller->setCursor(previous, this);
  if (window) {
    FMessage message("ScrollDone");
    window->notify(message);
  }
  return true;
}

bool UScrollView::wheel(FMessage& message) {
  UController* controller = UController::get();
  const int modifiers = controller ? controller->getModifiers() : 0;
  const bool horizontal = (modifiers & (0x2 | 0x10)) || (style_ & kWheelHorizontal) ||
                          message.getInt64("Axis") == 2;
  const int32_t distance = int32_t(message.getInt64("Distance"));
  UValue* value = horizontal ? hValue_ : vValue_;
  // The message counts as handled even when this direction has no value.
  if (!value) return true;
  const int32_t step = getStep(!horizontal);
  const int32_t wheelStep = horizontal ? hWheelStep_ : vWheelStep_;
  int32_t notch;
  // The notch is in units of the value. A wheel step of 48 at a scroll step of 16 gives 3. Without
  // a wheel step, a client 400 high at step 16 has 25 units and a notch of 5, and only in this
  // case is the horizontal sign turned.
  if (wheelStep > 0) {
    notch = step > 0 ? wheelStep / step : wheelStep;
  } else {
    notch = unitsOf(horizontal ? getClientWidth() : getClientHeight(), step) / 5;
    if (horizontal) notch = -notch;
  }
  value->writeValue(value->getValue() - notch * distance);
  return true;
}

int UScrollView::notify(FMessage& message) {
  if (message.isName("Wheel")) return wheel(message) ? 1 : 0;
  // These two come up from the client and stop here; passing them on would send the client's own
  // messages down to the content.
  if (message.isName("ContextMenu")) return 0;
  if (message.isName("UpdateSize")) return 0;
  return content_ ? content_->notify(message) : 0;
}

void UScrollView::update(CmObject* sender, int32_t hint) {
  // Comparing with the present values makes a late notice from a replaced value do nothing.
  if (hint == UValue::kHintChanged && (sender == hValue_ || sender == vValue_)) scrollContent();
}

void UScrollView::scrollContent() {
  if (!content_ || !client_) return;
  const URect& frame = content_->getFrameRect();
  int32_t dx = 0, dy = 0;
  // The content's edge is the negative of the offset it shows, so the sum is the distance still to
  // go. At left -40 a new offset of 60 gives 20, and the content moves by -20 to -60.
  if (hValue_) {
    lastHOffset_ = hStep_ > 0 ? hValue_->getValue() * hStep_ : hValue_->getValue();
    dx = lastHOffset_ + frame.left;
  }
  if (vValue_) {
    lastVOffset_ = vStep_ > 0 ? vValue_->getValue() * vStep_ : vValue_->getValue();
    dy = lastVOffset_ + frame.top;
  }
  UController* controller = UController::get();
  if (dx != 0 || dy != 0) {
    UWindow* window = getWindow();
    const bool shown = window && isInShownWindow() && isVisible();
    const bool direct = shown && !window->isPaintSuspended() && !(style_ & kAlwaysInvalidate);
    if ((style_ & kHeaderScrolls) && dx != 0 && header_) {
      // Waiting areas are painted before the header's pixels move, as the scroll would otherwise
      // carry stale pixels to a new place.
      if (shown && !window->isPaintSuspended()) window->paint(true);
      URect headerFrame(header_->getFrameRect());
      headerFrame.offset(-dx, 0);
      UView::setSubViewFrame(header_, headerFrame, false);
      if (!direct || !movePixels(*header_, *window, -dx, 0)) header_->invalidate();
    }
    // An edit view open inside this one is closed before the content moves, and the window is
    // painted so that its image is not shifted along with the rest.
    if (!(style_ & kKeepEditOnScroll) && controller && shown) {
      UView* edit = controller->getEditView();
      if (edit && edit->isSubViewOf(this)) {
        controller->endEditView(window);
        window->paint(true);
      }
    }
    // Works on a copy, since frame refers to the content's own rectangle.
    URect moved(frame);
    moved.offset(-dx, -dy);
    client_->UView::setSubViewFrame(content_, moved, false);
    if (shown) {
      // While painting is suspended the area is only marked and the window is not painted; the
      // other two cases paint at once.
      if (window->isPaintSuspended()) {
        client_->invalidate();
      } else if (!direct || !movePixels(*client_, *window, -dx, -dy)) {
        // Nothing to keep: the client is drawn anew from the content's new place.
        client_->invalidate();
        window->paint(true);
      } else {
        window->paint(true);  // the uncovered strip
      }
    }
  }
  if (controller) {
    // One pending hover pass is enough, however often the content moves before it runs.
    FMessenger::instance()->postMessage(static_cast<CmObject*>(controller),
                                        CmRef<FMessage>::adopt(new FMessage("triggerMouseMove")), true);
  }
}

// False means that no scroll is due yet, and target is then untouched. Without a step source it
// returns true and leaves target as given; otherwise target is replaced by the position the source
// picks.
bool UScrollView::filterScroll(bool vertical, float fraction, int32_t& target, int direction) {
  UScrollValue* value = asScrollValue(vertical ? vValue_ : hValue_);
  if (!value || !value->getStepSource()) return true;
  if (!value->autoScrollDue(fraction)) return false;
  target = value->getStepSource()->stepSource(target, direction);
  return true;
}

// Scroller ----------------------------------------------------------------------------------

void UScroller::reset() {
  view_ = nullptr;
  hPending_ = vPending_ = 0;
  // Here -1 marks a start position not yet recorded. prepare leaves these fields alone, so a start
  // lasts over many prepare and scrollNow rounds until the next reset.
  hStart_ = vStart_ = -1;
}

bool UScroller::prepare(UView* view) {
  if (!view) return false;
  UPoint mouse;
  view->getMousePosition(mouse);
  return prepare(view, mouse);
}

// Returns the change of position, in units, that brings the range low to high into the visible
// part, or 0. It needs view_ to be set. If both ends stick out, the low one wins.
int32_t UScroller::pendingFor(bool vertical, int32_t low, int32_t high, int32_t visibleLow,
                              int32_t visibleHigh) {
  int32_t h = 0;
  int direction = 0;
  if (low < visibleLow) {
    h = visibleLow - low;
    direction = UScrollStepSource::kLineStart;
  } else if (high > visibleHigh) {
    h = high - visibleHigh;
    direction = UScrollStepSource::kNextLineStart;
  }
  UValue* value = vertical ? view_->getVerticalValue() : view_->getHorizontalValue();
  if (!direction || !value) return 0;
  const int32_t step = view_->getStep(vertical);
  const int32_t position = value->getValue();
  int32_t m = step > 0 ? position * step : position;
  m += direction == UScrollStepSource::kLineStart ? -h : h;
  // Rounds to the nearest unit. At step 16 and position 5, 11 pixels forward give (80 + 11 + 8) /
  // 16 = 6, one unit on, while 7 pixels give 5 and no move.
  if (step > 0) m = (m + step / 2) / step;
  UScrollValue* scroll = asScrollValue(value);
  if (scroll && scroll->getStepSource()) {
    // An edge width of 0 scrolls at full speed.
    const double speed = edge_ > 0 ? std::min(1.0, double(h) / double(edge_)) : 1.0;
    // The speed grows with the overlap, 4 pixels of an edge of 16 being 0.25, and the value
    // decides from it whether this call may move.
    if (!scroll->autoScrollDue(speed)) return 0;
    m = scroll->getStepSource()->stepSource(m, direction);
  }
  // Clamping before the subtraction makes the result 0 at the end of the range, so prepare reports
  // nothing to scroll there.
  return value->clamp(m) - position;
}

bool UScroller::prepare(UView* view, const UPoint& mouse) {
  // Cleared first, so that after a failed search scrollNow does nothing.
  view_ = nullptr;
  hPending_ = vPending_ = 0;
  // The search begins at the parent, so a scroll view passed in is itself scrolled by the one
  // around it.
  UView* found = view ? view->getParent() : nullptr;
  while (found && !found->isKindOf("UScrollView")) found = found->getParent();
  if (!found) return false;
  view_ = static_cast<UScrollView*>(found);
  URect visible;
  view->getVisibleRect(visible);
  // A square around the mouse, which sticks out once the mouse is nearer than edge_ to the border.
  // With an edge of 16, a mouse at 95 in a visible range of 0 to 100 reaches 111, which is 11 too
  // far.
  const URect probe(mouse.x - edge_, mouse.y - edge_, mouse.x + edge_, mouse.y + edge_);
  vPending_ = pendingFor(true, probe.top, probe.bottom, visible.top, visible.bottom);
  hPending_ = pendingFor(false, probe.left, probe.right, visible.left, visible.right);
  return vPending_ != 0 || hPending_ != 0;
}

// Applies the amounts from the last prepare. They are not cleared, so a second call without a new
// prepare moves by the same amount again. The start position is recorded before the first move.
void UScroller::scrollNow() {
  if (!view_) return;
  if (vPending_ != 0) {
    if (vStart_ < 0) vStart_ = view_->getVerticalPosition();
    if (UValue* value = view_->getVerticalValue()) value->writeValue(value->getValue() + vPending_);
  }
  if (hPending_ != 0) {
    if (hStart_ < 0) hStart_ = view_->getHorizontalPosition();
    if (UValue* value = view_->getHorizontalValue())
      value->writeValue(value->getValue() + hPending_);
  }
  FDependencies::instance()->flushDeferred(nullptr);
}
