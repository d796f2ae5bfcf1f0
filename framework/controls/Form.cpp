/*
 * Draws scheme-styled frames and separator lines, and lays out dialog controls row by row. A
 * UFrame derives its inner bounds from its style, size and title, so a new title recomputes them.
 * A UFormLayouter keeps a cursor, a line height and a spacing within an area; its add methods take
 * a rectangle at the cursor, build a view there and hand it to adopt, which puts it into the
 * target. Labels and buttons leave the cursor on their row until newLine, while text edits,
 * frames, string lists and separators move it down themselves.
 */
#include "framework/controls/Form.h"

#include <algorithm>

#include "framework/base/MetaClass.h"
#include "framework/controls/DialogControl.h"
#include "framework/controls/Label.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/TextMeasure.h"
#include "framework/io/Message.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"

namespace {

const UScheme& schemeFor(const UView* view) { return schemeOrPlain(view); }
}  // namespace

// ---- UFrame ----

CM_REGISTER_CLASS(UFrame, UView, 0);

UFrame::UFrame(const URect& frame, int32_t style, const char* name) : UFrame(frame, style, 17, name) {}

UFrame::UFrame(const URect& frame, int32_t style, int brushIndex, const char* name)
    : UView(frame, name), style_(style), brush_(schemeFor(this).getBrush(brushIndex)) {
  // A virtual call inside a constructor runs UFrame's own version, so a derived class with another
  // resetBounds has to call it again once it is built.
  resetBounds();
}

const UBrush& UFrame::getBackgroundBrush() const {
  // Styles from 0 up leave the background to the base view; negative ones, such as kSolidRect,
  // answer the frame's own brush.
  return style_ >= 0 ? UView::getBackgroundBrush() : brush_;
}

bool UFrame::draw(const URect& updateRect) {
  // kInvisible skips the scheme's drawing but still reaches UView::draw below. The view's name
  // doubles as the title, and an empty one is passed as null.
  if (style_ != kInvisible) {
    UDrawPort port(this);
    port.prepare();
    port.setBrush(brush_);
    if (style_ == kFrameRect || style_ == kSeparator) port.setPen(UPen(brush_.getColor()));
    const char* title = getName().isEmpty() ? nullptr : getName().text();
    const_cast<UScheme&>(schemeFor(this))
        .drawStandardElement(port, URect(0, 0, getFrameRect().getWidth(), getFrameRect().getHeight()),
                             style_, title);
  }
  return UView::draw(updateRect);
}

void UFrame::resetBounds() {
  const int32_t w = getFrameRect().getWidth(), h = getFrameRect().getHeight();
  if (style_ == kSolidRect || style_ == kFrameRect) {
    setBounds(URect(0, 0, w, h));
  } else if ((style_ == kDialogFrame || style_ == kGroupFrame) && !getName().isEmpty()) {
    // The title takes its measured height plus 4 from the top. A 100 x 80 group frame with a title
    // 12 high gets bounds (2, 16, 98, 78); without a title they are (2, 2, 98, 78).
    URect box;
    measureTextSize(schemeFor(this).getFont(0), getName().text(), box);
    setBounds(URect(2, box.getHeight() + 4, w - 2, h - 2));
  } else {
    setBounds(URect(2, 2, w - 2, h - 2));
  }
}

void UFrame::setName(const char* text) {
  UView::setName(text);
  resetBounds();
}

bool UFrame::onMouseDown(const UPoint& point) {
  if (style_ == kMouseDownTrue) return true;
  return UView::onMouseDown(point);
}

int UFrame::notify(FMessage& message) {
  if (style_ == kWheelMoveTrue && message.isName("Wheel")) return 1;
  return UView::notify(message);
}

void UFrame::setContentSize(const URect& size, bool redraw) {
  // Fresh bounds come first, so that the difference is measured against the present frame. The
  // insets do not depend on the frame's size, so adding the difference to the frame is enough: an
  // untitled 100 x 80 dialog frame has 96 x 76 inside, and asking for 196 x 76 widens the frame to
  // 200.
  resetBounds();
  const int32_t dx = size.getWidth() - getBounds().getWidth();
  const int32_t dy = size.getHeight() - getBounds().getHeight();
  if (dx == 0 && dy == 0) return;
  URect r(getFrameRect());
  r.right += dx;
  r.bottom += dy;
  setFrameRect(r, redraw);
}

// ---- USeparator ----

CM_REGISTER_CLASS(USeparator, UView, 0);

bool USeparator::draw(const URect& /*updateRect*/) {
  UDrawPort port(this);
  URect r;
  getSizeRect(r);
  const_cast<UScheme&>(schemeFor(this)).drawStandardElement(port, r, UFrame::kSeparator, nullptr);
  return true;
}

bool USeparator::setFrameRect(const URect& rect, bool redraw) {
  const bool done = UView::setFrameRect(rect, redraw);
  // draw fits the line to the view's current size, so a successful change with redraw repaints the
  // whole separator.
  if (done && redraw) invalidate();
  return done;
}

// ---- UFormLayouter ----

CM_REGISTER_CLASS(UFormLayouter, CmObject, 0);

UFormLayouter::UFormLayouter(const URect& area) : area_(area) { reset(); }

// The area is in the target's own coordinates, starting at 0, 0; a null target gives an empty
// area. The target is kept as a plain pointer, so it must outlive the layouter's use.
UFormLayouter::UFormLayouter(UView* target)
    : area_(0, 0, target ? target->getWidth() : 0, target ? target->getHeight() : 0), target_(target) {
  reset();
}

const UScheme& UFormLayouter::scheme() const { return schemeFor(target_); }

void UFormLayouter::reset() {
  // Spacing is read first because both cursor positions are computed from it.
  spacing_ = scheme().getMetric(0);
  cursorX_ = area_.left + spacing_;
  cursorY_ = area_.top + spacing_;
  lineHeight_ = scheme().getMetric(3);
  alignment_ = kLeftToRight;
  atTop_ = 1;
  savedY_ = -1;
}

void UFormLayouter::placeCursorX() {
  switch (alignment_) {
    case kLeftToRight: cursorX_ = area_.left + spacing_; break;
    case kRightToLeft: cursorX_ = area_.right - spacing_; break;
    // Centred and spread lines both rest the cursor on the middle of the area.
    default: cursorX_ = (area_.left + area_.right) / 2; break;
  }
}

void UFormLayouter::setAlignment(int alignment) {
  alignment_ = int16_t(alignment);
  placeCursorX();
}

void UFormLayouter::moveDown(int32_t pixels) {
  cursorY_ += pixels;
  // A vertical move also returns the cursor to the start of the line for the current alignment, so
  // a position reached within the row is lost.
  placeCursorX();
}

void UFormLayouter::nextRect(int32_t width, URect& out) {
  switch (alignment_) {
    case kLeftToRight:
      out.set(cursorX_, cursorY_, cursorX_ + width, cursorY_ + lineHeight_);
      cursorX_ += width + spacing_;
      break;
    case kRightToLeft:
      out.set(cursorX_ - width, cursorY_, cursorX_, cursorY_ + lineHeight_);
      cursorX_ -= width + spacing_;
      break;
    default:
      // The cursor is the middle of the rectangle and does not advance; rows of several centred
      // items go through placeRects. Halving drops the odd pixel: a width of 75 gives 74.
      out.set(cursorX_ - width / 2, cursorY_, cursorX_ + width / 2, cursorY_ + lineHeight_);
      break;
  }
}

void UFormLayouter::restOfLine(URect& out) {
  // Centred and spread lines match neither branch, so out and the cursor stay as they were.
  if (alignment_ == kLeftToRight) {
    out.set(cursorX_, cursorY_, area_.right - spacing_, cursorY_ + lineHeight_);
    cursorX_ = area_.right - spacing_;
  } else if (alignment_ == kRightToLeft) {
    out.set(area_.left + spacing_, cursorY_, cursorX_, cursorY_ + lineHeight_);
    cursorX_ = area_.left + spacing_;
  }
}

void UFormLayouter::placeRects(int32_t width, std::vector<URect>& rects) {
  const int32_t count = int32_t(rects.size());
  if (count == 0) return;
  // With an area from 0 to 300, spacing 10 and three rectangles of 60, centred ones take 200 in
  // total and start at 50, 120 and 190. Spread ones get a gap of (300 - 180) / 4 = 30 and start at
  // 30, 120 and 210.
  int32_t x = cursorX_, step = width + spacing_;
  switch (alignment_) {
    case kCentred: x = cursorX_ - (count * width + (count - 1) * spacing_) / 2; break;
    case kRightToLeft: step = -(width + spacing_); x = cursorX_ - width; break;
    case kSpread: {
      const int32_t gap = (area_.getWidth() - width * count) / (count + 1);
      x = area_.left + gap;
      step = width + gap;
      break;
    }
    default: break;
  }
  for (URect& r : rects) {
    r.set(x, cursorY_, x + width, cursorY_ + lineHeight_);
    x += step;
  }
  if (alignment_ == kLeftToRight) cursorX_ = x;
  // x is now the left edge of the next free slot, while a right-to-left cursor marks a right edge,
  // hence the added width.
  if (alignment_ == kRightToLeft) cursorX_ = x + width;
}

void UFormLayouter::gotoBottomLine(int32_t height) {
  // The row reached from the top is remembered as the upper limit for getFreeArea. A negative
  // height stands for the current line height.
  savedY_ = cursorY_;
  cursorY_ = area_.bottom - spacing_ - (height < 0 ? lineHeight_ : height);
  atTop_ = 0;
  placeCursorX();
}

void UFormLayouter::gotoTop() {
  cursorY_ = area_.top + spacing_;
  atTop_ = 1;
  placeCursorX();
}

void UFormLayouter::getFreeArea(URect& out) const {
  // After gotoBottomLine the free area lies between the saved row and the bottom line. With an
  // area 200 high, spacing 10, a saved row at 50 and a bottom line of 20, the cursor is at 170 and
  // the free area runs from 50 to 160.
  const int32_t top = atTop_ ? cursorY_ : savedY_;
  const int32_t bottom = atTop_ ? area_.bottom : cursorY_;
  out.set(area_.left + spacing_, top, area_.right - spacing_, bottom - spacing_);
}

template <class View>
View* UFormLayouter::adopt(View* view, uint32_t attachment) {
  if (!view) return nullptr;
  // An attachment of 0 keeps the one the view was built with. Without a target the view is just
  // returned, and placing it is up to the caller.
  if (attachment) view->setAttachment(attachment);
  if (target_) target_->addSubView(view);
  return view;
}

ULabel* UFormLayouter::addLabel(int32_t width, const char* title, uint32_t attachment) {
  // The line height stays set after the call, so a following newLine steps by the height of the
  // control added last.
  lineHeight_ = scheme().getMetric(3);
  URect r;
  nextRect(width, r);
  const uint32_t align = (alignment_ == kCentred || alignment_ == kSpread) ? 0u : uint32_t(ULabel::kLeft);
  return adopt(new ULabel(r, title, align, ULabel::kAutoSize), attachment);
}

ULabel* UFormLayouter::addLabel(const char* title, uint32_t attachment) {
  const int32_t width = measureTextWidth(scheme().getFont(1), title);
  // A title that measures to nothing gets the full width instead of an empty rectangle.
  return addLabel(width > 0 ? width : fullWidth(), title, attachment);
}

UTextButton* UFormLayouter::addButton(int32_t width, const char* title, uint32_t attachment,
                                      uint32_t buttonFlags) {
  lineHeight_ = scheme().getMetric(1);
  URect r;
  nextRect(width, r);
  return adopt(new UTextButton(r, buttonFlags, nullptr, title), attachment);
}

UTextButton* UFormLayouter::addButton(const char* title, uint32_t attachment, uint32_t buttonFlags) {
  return addButton(scheme().getMetric(2), title, attachment, buttonFlags);
}

UTextEdit* UFormLayouter::addTextEdit(int32_t width, int32_t valueWidth, const char* text,
                                      const char* name, uint32_t attachment) {
  lineHeight_ = scheme().getMetric(3);
  URect r;
  nextRect(width, r);
  UTextEdit* edit = adopt(new UTextEdit(r, UTextDisplay::kBorder, text, name, valueWidth), attachment);
  newLine();
  return edit;
}

void UFormLayouter::blockRect(int32_t width, int32_t height, URect& out) {
  const int32_t line = lineHeight_;
  // nextRect takes its height from lineHeight_, so the block's height is swapped in for that call
  // and the text line height put back afterwards.
  lineHeight_ = height;
  nextRect(width, out);
  lineHeight_ = line;
  cursorY_ += height + spacing_;
  placeCursorX();
}

UFrame* UFormLayouter::addFrame(int32_t width, int32_t height, int32_t style, const char* name) {
  URect r;
  blockRect(width, height, r);
  return adopt(new UFrame(r, style, name), 0);
}

UView* UFormLayouter::addStringList(int32_t width, int32_t height) {
  URect r;
  blockRect(width, height, r);
  CmObject* made = CmClassRegistry::createObject("UStringList");
  if (!made) return nullptr;
  // The registry answers a plain CmObject, so the kind is checked before the static_cast and an
  // object of another kind is released.
  if (!made->isKindOf("UView")) {
    made->release();
    return nullptr;
  }
  auto* list = static_cast<UView*>(made);
  list->setFrameRect(r, false);
  // UStringListStyle is unrelated to UView, so reaching it takes a dynamic_cast; a list that does
  // not implement it keeps its own style.
  if (auto* styled = dynamic_cast<UStringListStyle*>(list)) styled->setStringListStyle(kStringListStyle);
  return adopt(list, 0);
}

USeparator* UFormLayouter::addSeparator() {
  // With spacing 10 and the cursor at 50, the separator covers 55 to 60 and the cursor ends at 70.
  // It spans the whole area, margins included.
  cursorY_ += spacing_ / 2;
  auto* separator = new USeparator(URect(area_.left, cursorY_, area_.right, cursorY_ + spacing_ / 2));
  cursorY_ += spacing_ + spacing_ / 2;
  placeCursorX();
  return adopt(separator, 0);
}

void UFormLayouter::reserveRect(int32_t height, URect& out) {
  out.set(area_.left + spacing_, cursorY_, area_.left + spacing_ + fullWidth(), cursorY_ + height);
  cursorY_ += height + spacing_;
  placeCursorX();
}

int32_t UFormLayouter::makeSameWidth(int32_t minimumWidth, const std::vector<UView*>& views,
                                     UView* target) {
  // The widest view must be known before any is resized, hence two passes. Widths of 60 and 85
  // with a minimum of 70 all become 85.
  int32_t width = minimumWidth;
  for (UView* view : views) width = std::max(width, view->getFrameRect().getWidth());
  int32_t right = 0;
  for (UView* view : views) {
    URect r(view->getFrameRect());
    r.right = r.left + width;
    view->setFrameRect(r, false);
    if (target) target->addSubView(view);
    right = std::max(right, r.right);
  }
  return right;
}
