/*
 * Lets the user change one number by typing, stepping, dragging or opening a slider, and draws the
 * arrows, value bar, border and title around it. Clicks in the value area arrive in onMouseDown
 * and clicks on the surrounding frame in onFrameClick; both may enter a tracking loop that runs
 * until the mouse is let go. Changes made there come back through update(), which repaints the bar
 * and then the text. Typing goes through an edit cell that focusGained opens and focusLost closes.
 * The rectangles for arrows, bar and outline are derived from the bounds left by resetBounds, so
 * that method fixes the layout.
 */
#include "framework/controls/ValueBox.h"

#include <algorithm>
#include <cmath>

#include "framework/base/Dependencies.h"
#include "framework/base/MetaClass.h"
#include "framework/controls/PopupSlider.h"
#include "framework/controls/UpDownBox.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/KnobMode.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_CLASS(UValueBox, UTextDisplay, 0);

namespace value_box {

UPopupSliderOpener gPopupSliderOpener = nullptr;

UController* controller() { return UController::get(); }

// Without a controller a click counts as button 1 with no modifiers, so callers need no null check
// for these two answers.
int eventButtons() { return controller() ? controller()->getEventMouseButtons() : 1; }

int modifiers() { return controller() ? controller()->getModifiers() : 0; }

bool buttonHeld(const UView& view) { return view.isMouseButtonDown() != 0; }

// Three horizontal lines 1, 3 and 5 pixels long around (cx, row), widening away from the tip.
void drawSmallArrow(UDrawPort& port, int32_t cx, int32_t tipRow, int direction) {
  for (int i = 0; i < 3; ++i) {
    const int32_t y = tipRow + (direction > 0 ? i : -i);
    port.moveTo(UPoint(cx - i, y));
    // The end point is one past the last pixel: for i = 0, 1, 2 the lines cover 1, 3 and 5 pixels.
    // With direction 1 the rows go down from the tip, which gives an up arrow.
    port.lineTo(UPoint(cx + i + 1, y));
  }
}

// A scheme that lacks the name still yields a colour, so the bar can be painted with any scheme.
UColor namedOr15(const UScheme& scheme, const char* name) {
  UColor colour;
  if (!scheme.getColorByName(name, colour)) colour.setPredefined(15);
  return colour;
}

}  // namespace value_box

using namespace value_box;

// There is one slot for all boxes: installing again replaces the former opener, and null switches
// pop-up sliders off.
void setPopupSliderOpener(UPopupSliderOpener opener) { gPopupSliderOpener = opener; }

bool openPopupSliderFor(UView* owner, const UPoint& screenPoint, UValue* value, int flags) {
  if (!gPopupSliderOpener) return false;
  gPopupSliderOpener(owner, screenPoint, value, flags);
  return true;
}

UValueBox::UValueBox() { init(); }

UValueBox::UValueBox(const URect& frame, uint32_t style, UValue* value, const char* name,
                     int32_t valueWidth)
    : UTextDisplay(frame, style, value ? value : makeDefaultControlValue(), name, valueWidth) {
  if (!value) getValue()->release();  // the creation reference; the box holds its own
  init();
}

UValueBox::UValueBox(const URect& frame, uint32_t style, int32_t value, int32_t minimum,
                     int32_t maximum, const char* name, int32_t valueWidth)
    : UTextDisplay(frame, style, new UIntValue(minimum, maximum), name, valueWidth) {
  // The value starts with its creation reference, and the base class has taken its own by now.
  // Releasing here leaves the box's reference, so own is still valid for the call after it.
  UValue* own = getValue();
  own->setValue(value);
  own->release();
  FDependencies::instance()->cancelDeferred(own);
  init();
}

// The copied frame may already hold the bar's extra height. Taking over barRoomAdded_ keeps the
// fitting in init() from adding those 7 pixels again. The edit cell is not copied but attached
// afresh to this box.
UValueBox::UValueBox(const UValueBox& other)
    : UTextDisplay(other), barRoomAdded_(other.barRoomAdded_) {
  init();
}

UValueBox::~UValueBox() { cell_.close(); }

// Fitting may change the frame, so the bounds are computed again after it. Boxes with kSizeDisplay
// or without a name keep the frame they were given.
void UValueBox::init() {
  if (!getName().isEmpty() && !has(kSizeDisplay)) fitToSubViews(0, 0);
  resetBounds();
  cell_.attach(this, getValue());
  cell_.changeFlags(UTextEditCell::kCloseOnReturnEscape, has(kCloseOnReturnEscape));
  setFocusable(true);
  setFlag(0x8, true);  // right clicks come here first
}

// The cell edits the value on its own pointer, so it has to be switched together with the box. It
// gets what the base class now holds, not the argument.
void UValueBox::bindValue(UValue* value) {
  UTextDisplay::bindValue(value);
  cell_.setValue(getValue());
}

int32_t UValueBox::getMouseMode() { return getValueBoxMouseMode(); }
void UValueBox::setMouseMode(int32_t mode) { setValueBoxMouseMode(mode); }

int32_t UValueBox::arrowWidth() const { return has(kLed) ? kLedArrowWidth : kArrowWidth; }

// For a value in this style the arrows, mode 1 clicks, vertical drags and the wheel swap their
// sign.
bool UValueBox::isReversed() const { return getValue()->getStyle() == UValue::kReversed; }

// Takes the arrows' width off the right edge and, with a value bar, 2 pixels off the top and 4 off
// the bottom. drawValueBar adds the same 2 and 4 back when it clears the background, so these
// numbers must change together.
void UValueBox::resetBounds() {
  UTextDisplay::resetBounds();
  URect b(getBounds());
  if (!has(kNoUpDown)) b.right -= arrowWidth();
  if (has(kHorizValueBar)) {
    b.top += 2;
    b.bottom -= 4;
  }
  setBounds(b);
}

// Starts where the bounds end and spans the full frame height. With kNoUpDown no room was reserved
// there, so callers test that style before using the rectangle.
URect UValueBox::getArrowArea() const {
  const URect& b = getBounds();
  return URect(b.right, 0, b.right + arrowWidth(), getFrameRect().getHeight());
}

// The bar hangs below the value area, outside the bounds. With a border it follows the outline:
// for a metric of 3, g is 2, and bounds (10, 5, 60, 20) give a bar of (8, 22, 61, 29).
URect UValueBox::getValueBarArea() const {
  URect b(getBounds());
  if (has(kBorder)) {
    const int32_t g = scheme().getMetric(5) - 1;
    b.set(b.left - g, b.top - g, b.right + g, b.bottom + g);
    b.right -= 1;
  }
  return URect(b.left, b.bottom, b.right, b.bottom + kValueBarHeight);
}

URect UValueBox::getValueBarTrack() const {
  const URect bar = getValueBarArea();
  return URect(bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 4);
}

// The handle is 3 pixels wide, so its left edge travels over the track width minus 3 and never
// passes the end. On a track from 9 to 60, position 0.5 gives round(0.5 * 48) = 24, a handle from
// 33 to 36; position 1 gives 57 to 60.
URect UValueBox::getValueBarHandle() const {
  const URect track = getValueBarTrack();
  float p = getValue()->getNormalized();
  if (!(p >= 0.0f)) p = 0.0f;  // NaN too
  if (p > 1.0f) p = 1.0f;
  const int32_t left = track.left + int32_t(std::lround(p * float(track.getWidth() - 3)));
  return URect(left, track.top, left + 3, track.bottom);
}

// Stepping ------------------------------------------------------------------------------------

void UValueBox::step(int32_t n) {
  UValue* value = getValue();
  // Wide ranges move by position instead of by unit: 1 percent of the range per step, or 0.05
  // percent for fine values. On a linear 0..1000 value one step is thus about 10. The subtraction
  // is done in 64 bits because max minus min can overflow 32.
  if (!value->isStepExact() && int64_t(value->getMax()) - value->getMin() >= 150) {
    const float by = value->isFineStep() ? float(n) * 0.0005f : float(n) * 0.01f;
    float p = value->getNormalized() + by;
    // Written as a negated comparison so that NaN also ends up at 0.
    if (!(p >= 0.0f)) p = 0.0f;
    if (p > 1.0f) p = 1.0f;
    value->setNormalized(p);
    value->notifyTarget();
    return;
  }
  // Narrow or exact values go through increment and decrement one unit at a time.
  for (int32_t i = 0; i < (n < 0 ? -n : n); ++i) {
    if (n < 0)
      value->decrement();
    else
      value->increment();
  }
}

void UValueBox::beginEditIfNeeded() {
  if (getValue()->isEditBracketed()) getValue()->beginEdit();
}

// Pairs with beginEditIfNeeded; call both around a change. The window is also closed for values
// that need no brackets, as that depends on the box's style alone.
void UValueBox::endEditIfNeeded() {
  if (getValue()->isEditBracketed()) getValue()->endEdit();
  if (has(kCloseAfterChange)) postCloseWindow(getWindow());
}

void UValueBox::bracketedStep(int32_t n) {
  beginEditIfNeeded();
  step(n);
  endEditIfNeeded();
}

void UValueBox::openPopupSlider(bool horizontal) {
  openPopupSliderFor(this, popupSliderAnchor(*this, horizontal), getValue(), horizontal ? 8 : 1);
}

// Only asks for the focus; the cell itself is opened in focusGained. An open cell or a box that
// already has the focus is left alone, so text being typed is not disturbed.
void UValueBox::startTextInput() {
  UController* c = controller();
  if (!c || c->getFocusView() == this || cell_.isOpen()) return;
  c->setFocusView(this);
}

// Mouse ---------------------------------------------------------------------------------------

bool UValueBox::onValueBar(int32_t y) const { return getBounds().bottom - y <= 6; }

// The order of the tests decides which gesture wins: the reset click, then the value bar, the
// slider modifier and the middle button, and only then the mouse mode. A disabled value swallows
// the click by returning true.
bool UValueBox::onMouseDown(const UPoint& point) {
  if (!getValue()->isEnabled()) return true;
  if (resetOnModifierClick()) return true;
  const int buttons = eventButtons();
  if (has(kHorizValueBar) && buttons == 1 && onValueBar(point.y)) {
    if (getSliderMode() == kSliderTouch) return false;
    openPopupSlider(true);
    return true;
  }
  if (modifiers() == 2 && !has(kNoSlider)) {
    openPopupSlider(false);
    return true;
  }
  if (buttons == 2) {
    trackMiddle();
    return true;
  }
  const bool right = buttons == 4;
  switch (getMouseMode()) {
    // Button 4 counts up and the other counts down, repeating while held. The second click of a
    // double click opens the text edit instead of stepping.
    case 1:
      if (controller() && controller()->isDoubleClick()) {
        startTextInput();
        return true;
      }
      repeatClick(right ? 1 : -1);
      return true;
    // Button 1 drags the value, while button 4 or a double click opens the text edit.
    case 2:
      if (right || (controller() && controller()->isDoubleClick())) {
        startTextInput();
        return true;
      }
      if (buttons == 1) {
        dragVertically();
        return true;
      }
      startTextInput();
      return true;
    // Without a pop-up style a plain click edits the text and button 4 is handed back with false.
    // With one, the plain click opens the slider and button 4 edits the text.
    default:
      if (!has(kPopupSlider | kPopupVertiSlider)) {
        if (right) return false;
        startTextInput();
        return true;
      }
      if (right)
        startTextInput();
      else
        openPopupSlider(!has(kPopupVertiSlider));
      return true;
  }
}

// Steps once per processed message while the button is held, up when the cursor is above the
// starting point and down when below. On the starting row the last direction stays in force, at
// first up. Modifier bit 1 doubles the step.
void UValueBox::trackMiddle() {
  beginEditIfNeeded();
  UPoint start, mouse;
  if (controller()) controller()->getCursorPos(start);
  int direction = 1;
  UController* c = controller();
  while (c && buttonHeld(*this) && c->processNextMessage()) {
    c->getCursorPos(mouse);
    if (mouse.y < start.y) direction = 1;
    else if (mouse.y > start.y) direction = -1;
    step((modifiers() & 1) ? 2 * direction : direction);
  }
  endEditIfNeeded();
}

// Steps at once and then speeds up: with the press at 0 ms the steps fall at about 0, 300, 400,
// 430 and 460 ms. The whole hold is one edit bracket.
void UValueBox::repeatClick(int direction) {
  if (isReversed()) direction = -direction;
  beginEditIfNeeded();
  const uint32_t delays[] = {kClickSecond, kClickThird, kClickRepeat};
  int count = 0;
  step(direction);
  uint32_t next = controlClock() + delays[0];
  while (keepMouseTracking(*this)) {
    const uint32_t t = controlClock();
    // The signed difference keeps the comparison right when the 32-bit clock wraps around.
    if (int32_t(t - next) < 0) continue;
    step(direction);
    ++count;
    next = t + delays[std::min(count, 2)];
  }
  endEditIfNeeded();
}

// The first movement steps at once, however small, so the drag responds immediately. After that
// each 3 pixels make one step and the rest is carried over: 7 pixels up give two steps and leave
// 1.
void UValueBox::dragVertically() {
  beginEditIfNeeded();
  UPoint last, mouse;
  if (controller()) controller()->getCursorPos(last);
  int32_t moved = 0;
  bool first = true;
  const int sign = isReversed() ? -1 : 1;
  while (keepMouseTracking(*this)) {
    controller()->getCursorPos(mouse);
    moved += last.y - mouse.y;  // upward is positive
    last = mouse;
    if (first && moved != 0) {
      step(moved > 0 ? sign : -sign);
      moved = 0;
      first = false;
    }
    while (moved >= 3 || moved <= -3) {
      step(moved > 0 ? sign : -sign);
      moved += moved > 0 ? -3 : 3;
    }
  }
  endEditIfNeeded();
}

// The upper half ends at half the height, rounded down: in a frame 21 pixels high, rows 0 to 9 are
// the up arrow and 10 to 20 the down arrow. drawArrows splits the area the same way.
int UValueBox::arrowAt(const UPoint& p) const {
  const URect area = getArrowArea();
  if (!area.containsPoint(p)) return 0;
  return p.y < area.top + area.getHeight() / 2 ? 1 : -1;
}

bool UValueBox::onFrameClick(const UPoint& point) {
  if (!getValue()->isEnabled()) return true;
  if (resetOnModifierClick()) return false;
  if (!has(kNoUpDown)) {
    if (int arrow = arrowAt(point)) {
      trackArrows(arrow);
      return true;
    }
  }
  if (has(kHorizValueBar)) {
    const URect bar = getValueBarArea();
    if (!bar.containsPoint(point)) return false;
    // In touch mode only the handle itself opens the slider; a click elsewhere on the bar is not
    // taken.
    if (getSliderMode() == kSliderTouch) {
      const URect handle = getValueBarHandle();
      if (point.x < handle.left || point.x >= handle.right) return false;
    }
    openPopupSlider(true);
    return true;
  }
  return false;
}

// The first step comes at once, the second after 200 ms and the others every 50 ms, each in its
// own edit bracket. Leaving the arrows sets arrow to 0, which pauses stepping and draws them
// released; sliding onto the other arrow reverses the direction.
void UValueBox::trackArrows(int arrow) {
  uint32_t interval = kArrowFirst;
  uint32_t next = controlClock();
  UPoint mouse;
  for (;;) {
    if (arrow != pressed_) redrawArrows(arrow);
    const uint32_t t = controlClock();
    if (arrow && int32_t(t - next) >= 0) {
      bracketedStep(isReversed() ? -arrow : arrow);
      next = t + interval;
      interval = kArrowRepeat;
    }
    if (!keepMouseTracking(*this)) break;
    getMousePosition(mouse);
    // Local to frame coordinates.
    mouse.x += getBounds().left;
    mouse.y += getBounds().top;
    arrow = arrowAt(mouse);
  }
  redrawArrows(0);
}

// Keys, wheel and focus -----------------------------------------------------------------------

bool UValueBox::onKeyDown(const UKeyCode& key) {
  int32_t n = 0;
  if (key.modifiers == UKeyCode::kCtrl && key.character == '+') n = 1;
  else if (key.modifiers == UKeyCode::kCtrl && key.character == '-') n = -1;
  else if (key.modifiers == 0 && key.keyCode == 12) n = 1;
  else if (key.modifiers == 0 && key.keyCode == 14) n = -1;
  else if (key.modifiers == 0 && key.keyCode == 15) n = 10;
  else if (key.modifiers == 0 && key.keyCode == 16) n = -10;
  // Anything that is not a stepping key belongs to the text edit.
  if (n == 0) return cell_.onKeyDown(key);
  beginEditIfNeeded();
  // Ten single steps: a page stops at the limit like the arrows.
  for (int32_t i = 0; i < (n < 0 ? -n : n); ++i) {
    if (n < 0)
      getValue()->decrement();
    else
      getValue()->increment();
  }
  endEditIfNeeded();
  return true;
}

bool UValueBox::onKeyUp(const UKeyCode& key) { return cell_.onKeyUp(key); }

int UValueBox::notify(FMessage& message) {
  if (!message.isName("Wheel")) return UTextDisplay::notify(message);
  UValue* value = getValue();
  if (!value->isEnabled() || message.getInt64("Axis") == 2) return 1;
  value->beginEdit();
  // Only the sign of the distance counts, so one message is one step however far the wheel turned.
  int direction = message.getInt64("Distance") > 0 ? 1 : -1;
  if (isReversed()) direction = -direction;
  step(direction);
  value->setEditingFlag(false);
  return 1;
}

// Refuses the focus where a plain click means something else, such as stepping, dragging or
// opening a slider. The 6 pixel test matches onValueBar; if the two differed, a click on the bar
// could open the text edit as well as the slider.
bool UValueBox::wantsFocus() const {
  if (!(getFlags() & kFocusable)) return false;
  if (getMouseMode() != 0 || has(kPopupSlider | kPopupVertiSlider)) return false;
  if (has(kHorizValueBar) && eventButtons() == 1) {
    UPoint p;
    getMousePosition(p);
    if (getBounds().bottom - p.y <= 6) return false;
  }
  return true;
}

void UValueBox::focusGained() {
  cell_.changeFlags(UTextEditCell::kNoNavigation, has(kNoNavigation));
  cell_.open(getTextFont(), getBackBrush(), getTextAlignment());
}

void UValueBox::focusLost() { cell_.close(); }

void UValueBox::showFocus(bool hasFocus) {
  if (!has(kBorder) || has(kLed) || getName().isEmpty()) return;
  drawTitleFocus(getOutlinedArea(), hasFocus);
}

// Drawing -------------------------------------------------------------------------------------

void UValueBox::update(CmObject* sender, int32_t hint) {
  // The bar lies outside the value area, so it is repainted here, apart from the text.
  if (hint == UValue::kHintChanged && sender == getValue() && has(kHorizValueBar) && isInShownWindow())
    redrawValueBar();
  onValueChanged(sender, hint);
}

bool UValueBox::draw(const URect& updateRect) {
  // While the cell is open it shows the text, so only the background is filled; drawing the number
  // as well would put it behind the edit.
  if (cell_.isOpen()) {
    URect r;
    getSizeRect(r);
    cell_.fillBackground(r);
    return true;
  }
  return UTextDisplay::draw(updateRect);
}

bool UValueBox::update(const URect& rect) {
  if (cell_.isOpen()) {
    cell_.updateFromValue();
    return true;
  }
  return UView::update(rect);
}

bool UValueBox::drawFrame(const URect& /*rect*/) {
  // With no arrows, border, bar or title there is nothing outside the value area to paint.
  if (has(kNoUpDown) && !has(kBorder) && !has(kHorizValueBar) && getName().isEmpty()) return true;
  UDrawPort port(this);
  port.prepare();
  URect r = getOutlinedArea();
  // LED arrows may fill their background and therefore come before the outline, which they could
  // otherwise cover. The other arrows come after the border element, so that it does not paint
  // over them.
  if (has(kLed) && !has(kNoUpDown)) drawArrows(port, 0);
  const UScheme& s = scheme();
  if (has(kBorder)) {
    if (has(kLed)) {
      port.setPen(UPen(getOwnFont().getColor()));
      port.frameRect(URect(r.left, r.top, r.right + 1, r.bottom + 1));
    } else {
      const int32_t m = s.getMetric(5);
      r.set(r.left - m, r.top - m, r.right + m, r.bottom + m);
      const_cast<UScheme&>(s).drawStandardElement(port, r, getValue()->isEnabled() ? 7 : 8,
                                                  nullptr);
    }
  }
  if (!has(kLed) && !has(kNoUpDown)) drawArrows(port, 0);
  drawValueBar(port);
  // Beside the arrows and over the value bar's height, as a text display beside its value.
  drawTitle(port, r);
  return true;
}

URect UValueBox::getOutlinedArea() const {
  URect r(getBounds());
  if (has(kHorizValueBar)) r.bottom += kValueBarHeight;
  if (!has(kNoUpDown)) r.right += arrowWidth();
  return r;
}

void UValueBox::drawArrows(UDrawPort& port, int pressed) {
  const URect area = getArrowArea();
  const UScheme& s = scheme();
  const int32_t half = area.getHeight() / 2;
  const URect up(area.left, area.top, area.right, area.top + half);
  const URect down(area.left, area.top + half, area.right, area.bottom);
  if (has(kLed)) {
    if (!has(kTransparent)) {
      port.setBrush(getBackBrush());
      port.fillRect(URect(area.left, area.top, area.right, area.bottom - (has(kHorizValueBar) ? 4 : 0)));
    }
    port.setPen(UPen(ledGadgetColor(this)));
  } else {
    port.setBrush(s.getBrush(0));
    port.fillRect(area);
    const_cast<UScheme&>(s).drawStandardElement(port, up, pressed > 0 ? 10 : 9, nullptr);
    const_cast<UScheme&>(s).drawStandardElement(port, down, pressed < 0 ? 10 : 9, nullptr);
    port.setPen(s.getPen(getValue()->isEnabled() ? 0 : 21));
  }
  const int32_t cx = (area.left + area.right) / 2;
  // Up: the tip one pixel above the half's centre row; down: mirrored.
  drawSmallArrow(port, cx, (up.top + up.bottom) / 2 - 2, 1);
  drawSmallArrow(port, cx, (down.top + down.bottom) / 2 + 1, -1);
}

void UValueBox::drawValueBar(UDrawPort& port) {
  if (!has(kHorizValueBar)) return;
  const UScheme& s = scheme();
  if (!has(kTransparent)) {
    const URect& b = getBounds();
    port.setBrush(getBackBrush());
    port.fillRect(URect(b.left, b.top - 2, b.right, b.bottom + 4));
  }
  const URect track = getValueBarTrack();
  if (track.isEmpty()) return;
  port.setBrush(UBrush(namedOr15(s, "valuebarback")));
  port.fillRect(track);
  const URect handle = getValueBarHandle();
  URect filled;
  // A bilinear bar fills from the centre to the handle. On a track from 9 to 60 the centre is 34,
  // so a handle at 20 fills 20 to 34 and one at 50 fills 34 to 50. The handle is painted last,
  // over the end of the fill.
  if (has(kBilinear)) {
    const int32_t centre = (track.left + track.right) / 2;
    filled = handle.left < centre ? URect(handle.left, track.top, centre, track.bottom)
                                  : URect(centre, track.top, handle.left, track.bottom);
  } else {
    filled = URect(track.left, track.top, handle.left, track.bottom);
  }
  if (!filled.isEmpty()) {
    port.setBrush(UBrush(namedOr15(s, "valuebar")));
    port.fillRect(filled);
  }
  port.setBrush(UBrush(namedOr15(s, "valuebarhandle")));
  port.fillRect(handle);
}

void UValueBox::redrawArrows(int pressed) {
  // Stored before the early return, because trackArrows compares against it; LED boxes, which have
  // no pressed look, would otherwise ask for a redraw on each pass.
  pressed_ = pressed;
  if (has(kLed) || !isInShownWindow()) return;
  UDrawPort port(this);
  port.prepare();
  drawArrows(port, pressed);
}

void UValueBox::redrawValueBar() {
  UDrawPort port(this);
  port.prepare();
  drawValueBar(port);
}

void UValueBox::fitToSubViews(int32_t, int32_t) {
  if (getName().isEmpty()) return;
  // The value area without the arrows, so that fitting again changes nothing.
  resetBounds();
  // With a metric of 3, a title of 40 and a value area of 50 pixels, a box that is not LED becomes
  // 40 + 50 + 4 + 16 = 110 wide.
  int32_t width = titleWidth() + getBounds().getWidth() + 4;
  width += has(kLed) ? 7 : 2 * scheme().getMetric(5) + 10;
  const URect& f = getFrameRect();
  int32_t height = f.getHeight();
  // The value bar's room is added once.
  const bool addBar = has(kHorizValueBar) && !barRoomAdded_;
  if (addBar) height += kValueBarHeight;
  if (f.getWidth() == width && f.getHeight() == height) return;
  barRoomAdded_ = barRoomAdded_ || addBar;
  const URect frame(f.left, f.top, f.left + width, f.top + height);
  if (getParent())
    getParent()->setSubViewFrame(this, frame, true);
  else
    setFrameRect(frame, false);
}
