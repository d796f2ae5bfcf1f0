/*
 * Draws a view's name as text in a font and alignment of its own, and can blink it. With kAutoSize
 * set, construction, setFont and setName all lead to fitToSubViews, which measures the text and
 * changes the frame, through the parent if there is one. While blinking, the label is an idle
 * receiver of the controller, and notify shows or hides it from the clock.
 */
#include "framework/controls/Label.h"

#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/controls/TextMeasure.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"

CM_REGISTER_CLASS(ULabel, UView, 0);

ULabel::ULabel(const URect& frame, const char* text, uint32_t alignFlags, uint32_t labelFlags)
    : UView(frame, text), alignFlags_(alignFlags), labelFlags_(labelFlags) {
  // The font has to be in place before the fit below, which measures with it; with no current
  // scheme it stays default-constructed.
  if (const UScheme* scheme = UScheme::getCurrent()) {
    font_ = scheme->getFont(1);
    font_.setColor(scheme->getBrushColor(20));
  }
  if (labelFlags_ & kAutoSize) fitToSubViews(0, 0);
}

ULabel::ULabel(const ULabel& other)
    : UView(other), font_(other.font_), alignFlags_(other.alignFlags_),
      labelFlags_(other.labelFlags_) {}

bool ULabel::draw(const URect& /*updateRect*/) {
  UDrawPort port(this);
  URect r;
  getSizeRect(r);
  r.left += 1;
  r.right -= 1;
  port.setFont(font_);
  if (font_.getTextMode() == 1) port.setBrush(getBackgroundBrush());
  port.drawStringInRect(getName().text(), r, int(alignFlags_), 0);
  return true;
}

void ULabel::fitToSubViews(int32_t, int32_t) {
  if (getName().isEmpty()) return;
  URect box;
  measureTextSize(font_, getName().text(), box);
  // The extra 2 are what draw() takes off, 1 at each side: text 40 wide gets a frame of 42.
  const int32_t w = box.getWidth() + 2, h = box.getHeight();
  const URect& frame = getFrameRect();
  if (frame.getWidth() == w && frame.getHeight() == h) return;
  URect r(frame);
  if (alignFlags_ & kLeft) {
    r.right = r.left + w;
  } else if (alignFlags_ & kRight) {
    r.left = r.right - w;
  } else {
    // Keeps the centre: a frame from 10 to 110 with w = 40 becomes 40 to 80.
    r.left = r.left + (r.right - r.left - w) / 2;
    r.right = r.left + w;
  }
  if (alignFlags_ & kTop) {
    r.bottom = r.top + h;
  } else if (alignFlags_ & kBottom) {
    r.top = r.bottom - h;
  } else {
    r.top = (r.bottom + r.top - h) / 2;
    r.bottom = r.top + h;
  }
  // Goes through the parent so that it can react; UAlignView, for one, aligns again there.
  if (UView* parent = getParent())
    parent->setSubViewFrame(this, r, isVisible());
  else
    setFrameRect(r, false);
}

void ULabel::setFont(const UFont& font) {
  font_ = font;
  if (labelFlags_ & kAutoSize) fitToSubViews(0, 0);
}

void ULabel::setName(const char* text) {
  if (std::strcmp(getName().text(), text ? text : "") == 0) return;
  UView::setName(text);
  if (labelFlags_ & kAutoSize) fitToSubViews(0, 0);
  invalidate();
}

void ULabel::resizeSubViews(const URect& oldBounds) {
  const bool widthChanged = getWidth() != oldBounds.getWidth();
  const bool heightChanged = getHeight() != oldBounds.getHeight();
  const uint32_t a = alignFlags_;
  // Text held left and top (0x11) stays put when the size changes and needs no redraw here; kTop
  // alone is centred across, so a new width moves it.
  if ((widthChanged && ((a & kRight) || a == kTop || a == kBottom)) ||
      (heightChanged && ((a & kBottom) || a == kLeft || a == kRight)) || a == 0)
    invalidate();
  UView::resizeSubViews(oldBounds);
}

UBlinkingLabel::~UBlinkingLabel() {
  if (blinking_)
    if (UController* controller = UController::get()) controller->removeIdleReceiver(this);
}

void UBlinkingLabel::setBlinking(bool on) {
  if (on == blinking_) return;
  blinking_ = on;
  UController* controller = UController::get();
  if (on) {
    if (controller) controller->addIdleReceiver(this);
  } else {
    if (controller) controller->removeIdleReceiver(this);
    // Blinking may stop in the hidden half, which would leave the label invisible.
    show();
  }
}

int UBlinkingLabel::notify(FMessage& message) {
  if (!message.isName("Idle")) return 0;
  int64_t ticks = 0;
  if (message.getInt64("CurrentTicks", ticks) != kResultOk) {
    UController* controller = UController::get();
    ticks = controller ? controller->getTickCount() : 0;
  }
  // With a period of 500, t runs from 0 to 499: hidden up to 250, shown from 251. setPeriod keeps
  // the divisor above 0.
  const int64_t t = ticks % period_;
  if (period_ / 2 < t)
    show();
  else
    hide();
  return 1;
}
