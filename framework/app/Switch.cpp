/*
 * Implements the switch controls, from the press to the picture. A mouse press enters onMouseDown,
 * which may track the button until release, then goes to actByKind and, for the push-like kinds,
 * on to pressStep; these change the bound value, while keys take a shorter path of their own. The
 * picture is derived from the value, the highlight and the rollover flag, which together select
 * one frame of a vertical strip. Redraws go through update, where a class chooses between drawing
 * at once and letting the window paint. The menu kinds rely on a menu function installed
 * beforehand.
 */
#include "framework/app/Switch.h"

#include "framework/app/Action.h"
#include "framework/app/CommandManager.h"
#include "framework/base/Hold.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Message.h"
#include "framework/skin/EventHandlers.h"
#include "framework/skin/ViewFactory.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

namespace {

// Shared by every switch. While it is null, the menu kinds still run through their highlight but
// open nothing.
USwitchValueMenu gValueMenu = nullptr;

int currentModifiers() {
  UController* controller = UController::get();
  return controller ? controller->getModifiers() : 0;
}

// Without a controller the time stands at 0, so measured intervals are 0 as well and a held repeat
// switch does not repeat.
uint32_t tickCount() {
  UController* controller = UController::get();
  return controller ? controller->getTickCount() : 0;
}

void pause(uint32_t milliseconds) {
  if (UController* controller = UController::get()) controller->sleep(milliseconds);
}

// A false answer ends the hold loops in actByKind. The loops in onMouseDown and pressStep ignore
// it and run until the button is up.
bool trackStep() {
  UController* controller = UController::get();
  return controller && controller->trackMouseStep();
}

// Whether the multiple step applies: maximum − minimum above 1.
bool spansMoreThanOne(const UValue* value) { return int64_t(value->getMax()) - value->getMin() > 1; }

// A new Boolean value for a switch given none; the caller releases it.
UValue* plainValueUnless(UValue* value) {
  // A given value gains a reference here, so the caller can release the result once in either
  // case.
  if (value) {
    value->addRef();
    return value;
  }
  return new UValue;
}

}  // namespace

void setSwitchValueMenu(USwitchValueMenu shower) { gValueMenu = shower; }

CM_REGISTER_CLASS(USwitchBase, UControl, 0);
CM_REGISTER_CLASS(USwitch, USwitchBase, 0);
CM_REGISTER_CLASS(UIconSwitch, USwitch, 0);
CM_REGISTER_CLASS(UBlinkSwitch, USwitch, 0);
CM_REGISTER_CLASS(UCustomSwitch, USwitch, 0);

// USwitchBase ---------------------------------------------------------------------------------

USwitchBase::USwitchBase() {
  // The local reference is given up after binding, so the constructor keeps none of its own.
  UValue* plain = new UValue;
  bindValue(plain);
  plain->release();
}

USwitchBase::USwitchBase(const URect& rect, UBitmap* bitmap, int32_t style)
    : USwitchBase(rect, nullptr, bitmap, style) {}

USwitchBase::USwitchBase(const URect& rect, UValue* value, UBitmap* bitmap, int32_t style)
    : UControl(rect, nullptr, nullptr), style_(style), bitmap_(bitmap) {
  UValue* bound = plainValueUnless(value);
  bindValue(bound);
  bound->release();
  if (bitmap_) bitmap_->addRef();
}

USwitchBase::USwitchBase(const USwitchBase& other)
    : UControl(other), style_(other.style_), bitmap_(other.bitmap_), action_(other.action_) {
  if (bitmap_) bitmap_->addRef();
  if (action_) action_->addRef();
}

USwitchBase::~USwitchBase() {
  if (bitmap_) bitmap_->release();
  if (action_) action_->release();
}

void USwitchBase::setBitmap(UBitmap* bitmap) {
  // The new strip is referenced before the old one is released; otherwise setting the same bitmap
  // again could destroy it in between.
  if (bitmap) bitmap->addRef();
  if (bitmap_) bitmap_->release();
  bitmap_ = bitmap;
  invalidate();
}

// The first argument serves as the action's category and the second as its name, as the two
// setters below show. withAction passes commandCategory and commandName in that order.
void USwitchBase::setAction(const char* name, const char* description) {
  if (!action_) {
    action_ = new GAction(name, description);
    return;
  }
  action_->setCategory(name);
  action_->setName(description);
}

// Counts the value groups in the strip, not the single images; those number this times
// getFramesPerGroup. A kMultiple switch with maximum 4 has 4 groups, so 8 images without rollover
// frames.
int USwitchBase::getFrameCount() const {
  switch (getKind()) {
    case kOnOff:
    case kOn:
    case kMenu:
    case kCommandMenu:
      return 2;
    case kMultiple: {
      // A maximum of 0 or less still has one group.
      const int32_t groups = getValue()->getMax();
      return groups > 0 ? groups : 1;
    }
    default:
      return 1;
  }
}

int USwitchBase::getFramesPerGroup() const { return hasOption(kRolloverFrames) ? 3 : 2; }

// Selects the value group. A disabled switch shows group 0 whatever its value. For the on/off
// kinds any value other than the minimum counts as on, so 3 in a range of 0 to 10 gives group 1.
int USwitchBase::getValueIndex() const {
  UValue* value = getValue();
  if (!value->isEnabled()) return 0;
  switch (getKind()) {
    case kOnOff:
    case kOn:
      return value->getValue() != value->getMin() ? 1 : 0;
    case kMultiple: {
      // A value at (or past) the maximum shows the last group; never a frame past the strip.
      const int32_t index = value->getValue();
      const int last = getFrameCount() - 1;
      return index < 0 ? 0 : (index > last ? last : int(index));
    }
    default:
      return 0;
  }
}

// Selects the image inside a group: 0 normal, 1 pressed, 2 rollover. The order of the tests is the
// precedence: a highlight beats the mouse being over the switch, and that beats a pressed look
// derived from the value. 2 needs kRolloverFrames, which keeps the index inside the group size.
int USwitchBase::getStateIndex() const {
  if (isHighlighted()) return 1;
  if (hasOption(kRolloverFrames) && isMouseOver()) return 2;
  UValue* value = getValue();
  const int32_t kind = getKind();
  if (kind == kPush && hasOption(kToggle) && value->getValue() != value->getMin()) return 1;
  if ((kind == kOff || kind == kMenu) && value->getValue() > value->getMin()) return 1;
  return 0;
}

// Example: kOnOff with rollover frames, at its maximum and under the mouse, gives 3 * 1 + 2 = 5,
// the last of its 6 images.
int USwitchBase::getFrameIndex() const {
  return getFramesPerGroup() * getValueIndex() + getStateIndex();
}

// A strip 120 high for kOnOff without rollover holds 2 * 2 images of 30 each. The divisor is at
// least 2, because both counts have a lower bound above zero.
int USwitchBase::getFrameHeight() const {
  if (!bitmap_) return getHeight();
  return bitmap_->getHeight() / (getFramesPerGroup() * getFrameCount());
}

void USwitchBase::drawFrame(UDrawPort& port, int mode) {
  if (!bitmap_) return;
  const int32_t h = getFrameHeight();
  const int32_t top = h * getFrameIndex();
  // The source has the size of the view, not of one frame, and may therefore reach past the end of
  // the strip.
  URect source(0, top, getWidth(), top + getHeight());
  URect target(0, 0, getWidth(), getHeight());
  // Only the part of the frame the strip holds is drawn.
  URect strip;
  bitmap_->getRect(strip);
  URect inside(source);
  if (!inside.intersect(strip) || inside.isEmpty()) return;
  // The target loses the same edges as the source, so a clipped frame is not stretched. With a
  // strip 120 high, a frame top of 90 and a view 40 high, the source 90 to 130 is cut to 90 to 120
  // and the target shrinks to 0 to 30.
  target.insetEdges(inside.left - source.left, inside.top - source.top, source.right - inside.right,
                    source.bottom - inside.bottom);
  port.drawBitmap(bitmap_, inside, target, mode);
}

// False means that the switch is disabled, that its value has no target, or that the target
// answered 0.
bool USwitchBase::sendSwitchMouseDown() {
  UValue* value = getValue();
  CmObject* target = value->getTargetObject();
  if (!target || !value->isEnabled()) return false;
  FMessage message("Switch Mouse Down");
  message.setInt64("Tag", int64_t(value->getTag()));
  message.setObject("Control", this, false);
  return target->notify(message) != 0;
}

// Goes through the virtual update, so a derived class decides how the switch gets repainted.
void USwitchBase::redraw() {
  URect all;
  getSizeRect(all);
  update(all);
}

bool USwitchBase::refresh(const URect& rect, bool atOnce) {
  if (!isVisible()) return false;
  if (isPaintSuspended()) {
    invalidateRect(rect);
    return true;
  }
  if (atOnce) {
    draw(URect(rect));
    return true;
  }
  invalidateRect(rect);
  if (UWindow* window = getWindow()) window->paint(true);
  return true;
}

void USwitchBase::fireSwitchEvent(int index) {
  if (UIEventCollection* events = UIEventCollection::existing()) events->fire(this, index);
}

// True means the click is used up, which a disabled switch also claims. A kModifiedClick switch
// declines a click without modifier keys before anything is changed.
bool USwitchBase::onMouseDown(const UPoint&) {
  UValue* value = getValue();
  if (!value->isEnabled()) return true;
  if (hasOption(kModifiedClick) && currentModifiers() == 0) return false;
  // Keeps hold of this switch until the method ends, because value changes and notifications run
  // other objects' code while members are still in use here.
  CmHold hold(this);
  const bool brackets = value->isEditBracketed();
  const int32_t kind = getKind();
  // These cases act while the button is still down: a menu opens, a repeat switch repeats and an
  // edit bracket spans the hold. The remaining ones wait for the release, so the user can still
  // cancel.
  const bool atOnce = hasOption(kImmediate | kClickThrough) || brackets || kind == kOff ||
                      kind == kMenu || kind == kCommandMenu || kind == kRepeat || kind == kNotify;
  if (!atOnce) {
    setHighlight(true);
    redraw();
    // Starts as true, so a button already up before the first pass counts as a press inside. In
    // the loop a redraw happens just when the pointer crosses the edge of the switch.
    bool inside = true;
    while (isMouseButtonDown()) {
      UPoint where;
      getMousePosition(where);
      inside = hitTest(where);
      if (inside != isHighlighted()) {
        setHighlight(inside);
        redraw();
      }
      trackStep();
    }
    setHighlight(false);
    // A release outside cancels the press: the value stays as it was, but the click is still used
    // up.
    if (!inside) {
      redraw();
      return true;
    }
  }
  // Read before acting, so a style changed during the action does not alter the answer. With
  // kClickThrough the press acts and is still reported as unhandled.
  const bool answer = !hasOption(kClickThrough);
  actByKind(!atOnce, brackets);
  return answer;
}

// tracked says that onMouseDown has already waited for the release, so pressStep must not wait for
// the button again.
bool USwitchBase::actByKind(bool tracked, bool brackets) {
  UValue* value = getValue();
  const int32_t kind = getKind();
  // kNotify sends this itself, after its highlight is drawn; sending it here too would notify the
  // target twice.
  if (kind != kNotify) notifyTargetOfPress();
  switch (kind) {
    case kOnOff:
      if (brackets) value->beginEdit();
      // Anything off the minimum counts as on, so 3 in a range of 0 to 10 goes to 0, not to 10.
      // The skin event is fired before the value changes, so its handlers still see the old value.
      if (value->getValue() == value->getMin()) {
        fireSwitchEvent(4);
        value->setValueUpdating(value->getMax(), true);
      } else {
        fireSwitchEvent(5);
        value->setValueUpdating(value->getMin(), true);
      }
      // The edit stays open while the button is held, and the new state is drawn first so that it
      // shows during the hold.
      if (brackets) {
        redraw();
        while (isMouseButtonDown() && trackStep()) {
        }
        value->endEdit();
      }
      return true;
    case kOn:
      fireSwitchEvent(4);
      value->setValueUpdating(value->getMax(), true);
      redraw();
      return true;
    case kOff:
      fireSwitchEvent(5);
      value->setValueUpdating(value->getMin(), true);
      redraw();
      return true;
    case kMenu:
    case kCommandMenu: {
      setHighlight(true);
      redraw();
      // The menu opens at the lower left corner of the switch, converted to screen coordinates.
      UPoint where(0, getHeight());
      localToScreen(where);
      if (gValueMenu) gValueMenu(value, where, true, kind == kCommandMenu);
      redraw();
      // A command menu leaves no lasting choice behind: the value returns to 0 once the menu
      // function is done. The same kind asks for a menu without a tick.
      if (kind == kCommandMenu) value->setValue(0);
      setHighlight(false);
      redraw();
      return true;
    }
    // Leaves the value alone: the target is told of the press, and the switch looks pressed until
    // the button is released.
    case kNotify:
      setHighlight(true);
      redraw();
      notifyTargetOfPress();
      sendSwitchMouseDown();
      while (isMouseButtonDown() && trackStep()) {
      }
      setHighlight(false);
      redraw();
      return true;
    default:
      // A range of 0 to 4 is stepped through, while 0 to 1 goes to the maximum and back. kRepeat
      // is kept out of stepping, whatever its range.
      pressStep(kind != kRepeat && spansMoreThanOne(value), brackets, false, tracked);
      return true;
  }
}

// Push, button, repeat, multiple and unknown kinds: the multiple step (maximum to minimum,
// else one up) or the maximum, held for the key's pause or while the button is down (repeating
// kind 7), then a single press returns to the minimum (silently for kind 4).
void USwitchBase::pressStep(bool multi, bool brackets, bool byKey, bool tracked) {
  UValue* value = getValue();
  const int32_t kind = getKind();
  setHighlight(true);
  redraw();
  if (brackets) value->beginEdit();
  // With a range of 0 to 3, a value of 1 becomes 2 and a value of 3 wraps to 0. The stepped value
  // stays after the press, since the return to the minimum below is skipped.
  if (multi) {
    if (value->getValue() == value->getMax())
      value->setValueUpdating(value->getMin(), true);
    else
      value->increment();
  } else {
    value->setValueUpdating(value->getMax(), true);
  }
  if (byKey) {
    pause(kKeyPause);
  } else if (!tracked) {
    uint32_t start = tickCount();
    uint32_t delay = kFirstRepeat;
    while (isMouseButtonDown()) {
      trackStep();
      // The other kinds merely stay pressed here until the button is up.
      if (kind != kRepeat) continue;
      const uint32_t now = tickCount();
      // The first repeat comes after 650 ms and later ones 50 ms apart. The unsigned difference
      // stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
      if (now - start >= delay) {
        delay = kRepeatPeriod;
        value->setValueUpdating(value->getMax(), true);
        start = now;
      }
    }
  }
  if (!multi) {
    if (kind == kButton)
      value->setValue(value->getMin());
    else
      value->setValueUpdating(value->getMin(), true);
  }
  // Closed after the return to the minimum, so the whole press lies inside one edit bracket.
  if (brackets) value->endEdit();
  setHighlight(false);
  redraw();
}

bool USwitchBase::onMouseEnter(const UPoint&) {
  if (!hasOption(kRolloverFrames)) return false;
  setRollover(true);
  return true;
}

bool USwitchBase::onMouseLeave(const UPoint&) {
  if (hasOption(kRolloverFrames)) setRollover(false);
  return true;
}

bool USwitchBase::onKeyDown(const UKeyCode& key) {
  UValue* value = getValue();
  // Other keys are declined and left to the caller, while a disabled switch still uses up this
  // one.
  if (key.keyCode != 4) return false;
  if (!value->isEnabled()) return true;
  CmHold hold(this);
  const bool brackets = value->isEditBracketed();
  const int32_t kind = getKind();
  switch (kind) {
    case kOnOff:
      notifyTargetOfPress();
      if (brackets) value->beginEdit();
      value->setValueUpdating(value->getValue() == value->getMin() ? value->getMax() : value->getMin(),
                              true);
      if (brackets) {
        redraw();
        pause(kKeyPause);
        value->endEdit();
      }
      break;
    case kPush:
    case kOn:
    case kButton:
    case kRepeat:
      pressStep((kind == kPush || kind == kButton) && spansMoreThanOne(value), brackets, true, false);
      break;
    case kNotify: {
      setHighlight(true);
      redraw();
      // The time the target takes counts towards the pressed look: a handler needing 50 ms leaves
      // a pause of 80. The comparison is needed because the unsigned subtraction would wrap once
      // the handler exceeds kKeyPause.
      const uint32_t start = tickCount();
      sendSwitchMouseDown();
      const uint32_t spent = tickCount() - start;
      if (spent < uint32_t(kKeyPause)) pause(kKeyPause - spent);
      setHighlight(false);
      redraw();
      break;
    }
    default:
      break;
  }
  return true;
}

void USwitchBase::onValueChanged(CmObject* sender, int32_t hint) {
  // The sender is compared because UBlinkSwitch also forwards changes of its blink value here, and
  // those must not run the action.
  if (action_ && hasOption(kActionOnChange) && hint == UValue::kHintChanged && sender == getValue())
    GCommandManager::get().interpret(action_);
  UControl::onValueChanged(sender, hint);
}

void USwitchBase::focusChanged(bool focused) {
  UValue* value = getValue();
  if (!value->isEnabled() || !getWindow()) return;
  // Losing the focus redraws the whole switch, which paints over the dotted frame. Gaining it
  // draws just the frame on top of the existing picture.
  if (!focused) {
    URect all;
    getSizeRect(all);
    draw(all);
    return;
  }
  UDrawPort port(this);
  // A switch of 100 by 20 gets a frame from (3, 3) to (96, 16), moved by one pixel each way when
  // it is highlighted or its value is not 0.
  URect r(3, 3, getWidth() - 4, getHeight() - 4);
  if (isHighlighted() || value->getValue() != 0) r.offset(1, 1);
  drawDottedFrame(port, r);
}

// USwitch -------------------------------------------------------------------------------------

USwitch::USwitch(const URect& rect, UBitmap* bitmap, int32_t style) : USwitchBase(rect, bitmap, style) {
  sizeToBitmap();
}

USwitch::USwitch(const URect& rect, UValue* value, UBitmap* bitmap, int32_t style)
    : USwitchBase(rect, value, bitmap, style) {
  sizeToBitmap();
}

// Depends on the style and the value, so both must be set before the call. The maximum of a
// kMultiple switch is read at this moment; changing it later does not resize the switch by itself.
void USwitch::sizeToBitmap() {
  UBitmap* strip = getBitmap();
  if (strip) {
    const URect& frame = getFrameRect();
    // A strip of 80 by 120 with 4 images makes the switch 80 by 30, keeping its left and top
    // edges.
    const int32_t h = strip->getHeight() / (getFramesPerGroup() * getFrameCount());
    setFrameOnly(URect(frame.left, frame.top, frame.left + strip->getWidth(), frame.top + h));
    resetBounds();
    return;
  }
  // Without a strip a given size is respected, and an empty one is filled from the scheme's
  // metrics.
  if (getFrameRect().isEmpty()) {
    const UScheme& scheme = schemeOrPlain(this);
    setFrameRect(URect(0, 0, scheme.getMetric(2), scheme.getMetric(1)), true);
  }
}

int USwitch::notify(FMessage& message) {
  if (message.isName("Wheel")) return 0;
  return onWheel(message);
}

void USwitch::drawStripFrame() {
  const bool enabled = getValue()->isEnabled();
  {
    // The inner block ends this port before focusChanged opens another one on the same view.
    UDrawPort port(this);
    drawFrame(port, enabled ? 4 : 5);
  }
  if (enabled && hasFocus()) focusChanged(true);
}

bool USwitch::draw(const URect&) {
  drawStripFrame();
  return true;
}

bool USwitch::update(const URect& rect) {
  UBitmap* strip = getBitmap();
  // Drawing at once skips the background, so it is limited to enabled switches whose strip has no
  // key colour to show through. The rest are painted by the window.
  return refresh(rect, (!strip || !strip->hasKeyColor()) && getValue()->isEnabled());
}

bool USwitch::onMouseDown(const UPoint& point) {
  UBitmap* strip = getBitmap();
  if (hasOption(kShaped) && strip && strip->hasKeyColor()) {
    const int32_t x = point.x;
    // Shifts the point into the frame now showing, so the test follows the visible shape. With
    // frames 30 high and index 2, a click at y = 5 is looked up in row 65.
    const int32_t y = point.y + getFrameHeight() * getFrameIndex();
    UPixelAccess pixels;
    if (x >= 0 && y >= 0 && x < strip->getWidth() && y < strip->getHeight() &&
        strip->getPixels(pixels) && pixels.bits && pixels.depth == 32) {
      const uint8_t* pixel = pixels.row(y, strip->getHeight()) + 4 * x;
      // A fully transparent pixel declines the click, as if the switch were not there. If the
      // pixels cannot be read or are not 32 bits deep, the whole rectangle reacts.
      if (pixel[3] == 0) return false;
    }
  }
  return USwitchBase::onMouseDown(point);
}

// UIconSwitch ---------------------------------------------------------------------------------

UIconSwitch::UIconSwitch(const URect& rect, UBitmap* bitmap, UBitmap* icon, int32_t style)
    : UIconSwitch(rect, bitmap, icon, style, nullptr) {}

UIconSwitch::UIconSwitch(const URect& rect, UBitmap* bitmap, UBitmap* icon, int32_t style, UValue* value)
    : USwitch(rect, value, bitmap, style), icon_(icon) {
  if (icon_) icon_->addRef();
}

UIconSwitch::UIconSwitch(const UIconSwitch& other)
    : USwitch(other), iconOffset_(other.iconOffset_), icon_(other.icon_) {
  if (icon_) icon_->addRef();
}

UIconSwitch::~UIconSwitch() {
  if (icon_) icon_->release();
}

bool UIconSwitch::draw(const URect&) {
  UDrawPort port(this);
  drawFrame(port, 4);
  if (icon_) {
    URect place(0, 0, icon_->getWidth(), icon_->getHeight());
    // Centred first and shifted afterwards: a 16 by 16 icon in a 40 by 24 switch lands at (12, 4),
    // and an offset of (1, 0) moves it to (13, 4).
    place.centerIn(URect(0, 0, getWidth(), getHeight()));
    place.offsetBy(iconOffset_);
    port.drawBitmapAt(icon_, UPoint(place.left, place.top), getValue()->isEnabled() ? 3 : 8);
  }
  return true;
}

void UIconSwitch::setIcon(UBitmap* icon) {
  if (icon) icon->addRef();
  if (icon_) icon_->release();
  icon_ = icon;
  // Draws immediately instead of invalidating, so it first makes sure that the switch is visible
  // in a shown window.
  if (isInShownWindow() && isVisible()) draw(URect(0, 0, getWidth(), getHeight()));
}

// UBlinkSwitch --------------------------------------------------------------------------------

UBlinkSwitch::UBlinkSwitch(const URect& rect, UBitmap* bitmap, UValue* value, UValue* blinkValue)
    : USwitch(rect, value, bitmap, kOnOff | kImmediate), blinkValue_(blinkValue) {
  if (blinkValue_) {
    blinkValue_->addDependent(this);
    // Evaluates the two values once, so blinking starts right away if they already call for it.
    onValueChanged(blinkValue_, UValue::kHintChanged);
  }
}

UBlinkSwitch::UBlinkSwitch(const UBlinkSwitch& other) : USwitch(other), blinkValue_(other.blinkValue_) {
  // The copy is not registered as an idle receiver, so it must not claim to be blinking. A later
  // value change can start it.
  setFlag(kBlinking, false);
  if (blinkValue_) blinkValue_->addDependent(this);
}

UBlinkSwitch::~UBlinkSwitch() {
  // The controller and the blink value know this switch by address; both must forget it before it
  // is gone.
  if (isBlinking())
    if (UController* controller = UController::get()) controller->removeIdleReceiver(this);
  if (blinkValue_) blinkValue_->removeDependent(this);
}

void UBlinkSwitch::stopBlinking() {
  setFlag(kBlinking, false);
  if (UController* controller = UController::get()) controller->removeIdleReceiver(this);
}

void UBlinkSwitch::onValueChanged(CmObject* sender, int32_t hint) {
  // The blink value is watched without a reference, so the pointer has to be dropped when that
  // value announces its end.
  if (blinkValue_ && sender == blinkValue_ && hint == UValue::kHintDestroyed) {
    if (isBlinking()) stopBlinking();
    blinkValue_->removeDependent(this);
    blinkValue_ = nullptr;
    return;
  }
  // Reached for changes of either value. Blinking needs the own value on and the blink value at
  // its minimum: 1 and 0 start it, and when the blink value moves to 1 it stops and the highlight
  // is cleared.
  if (blinkValue_ && hint == UValue::kHintChanged) {
    UValue* value = getValue();
    const bool on = value->getValue() != value->getMin();
    const bool blinkOn = blinkValue_->getValue() != blinkValue_->getMin();
    if (!isBlinking() && on && !blinkOn) {
      if (UController* controller = UController::get()) {
        controller->addIdleReceiver(this);
        // Set together with the registration, so without a controller the flag stays off and a
        // later change can try again.
        setFlag(kBlinking, true);
      }
    } else if (isBlinking() && (!on || blinkOn)) {
      stopBlinking();
      setHighlight(false);
      redraw();
    }
  }
  USwitchBase::onValueChanged(sender, hint);
}

int UBlinkSwitch::notify(FMessage& message) {
  if (message.isName("Idle")) {
    // At tick 1200 the remainder is 200 and the switch is dark; at 1300 it is 300 and lit. The
    // phase comes from the common clock, so switches blinking at the same time stay in step.
    const bool lit = tickCount() % kBlinkPeriod > kBlinkPeriod / 2;
    if (lit != isHighlighted()) {
      setHighlight(lit);
      redraw();
    }
    return 1;
  }
  return USwitch::notify(message);
}

// UCustomSwitch -------------------------------------------------------------------------------

UCustomSwitch::UCustomSwitch(const URect& rect, DrawCallback callback, int32_t style, UBitmap* bitmap)
    : UCustomSwitch(rect, nullptr, callback, style, bitmap) {}

UCustomSwitch::UCustomSwitch(const URect& rect, UValue* value, DrawCallback callback, int32_t style,
                             UBitmap* bitmap)
    : USwitch(rect, value, bitmap, style), callback_(callback) {}

bool UCustomSwitch::draw(const URect&) {
  // The strip goes first, so the callback paints over it. With no strip the callback supplies the
  // whole picture.
  if (getBitmap()) drawStripFrame();
  if (callback_) {
    UDrawPort port(this);
    URect size;
    getSizeRect(size);
    // Pressed is true for state 1 alone; a mouse merely over the switch does not count.
    callback_(port, size, getStateIndex() == 1, getValue());
  }
  return true;
}

// Registration --------------------------------------------------------------------------------

namespace {

UView* withAction(USwitchBase* made, const UIViewMaking& m) {
  // Without a category no action is created, and kActionOnChange then has nothing to run. A
  // missing name becomes an empty string.
  if (m.commandCategory) made->setAction(m.commandCategory, m.commandName ? m.commandName : "");
  return made;
}

UView* makeSwitch(const UIViewMaking& m) {
  return withAction(new USwitch(m.rect, m.value, m.bitmap, m.style), m);
}

UView* makeIconSwitch(const UIViewMaking& m) {
  auto* made = new UIconSwitch(m.rect, m.bitmap, m.bitmap2, m.style, m.value);
  made->setIconOffset(m.offset);
  return withAction(made, m);
}

UView* makeBlinkSwitch(const UIViewMaking& m) {
  // The making's style is not passed on, because the constructor fixes it. value2 becomes the
  // blink value.
  return withAction(new UBlinkSwitch(m.rect, m.bitmap, m.value, m.value2), m);
}

}  // namespace

UView* finishSwitchMaking(USwitchBase* made, const UIViewMaking& making) { return withAction(made, making); }

void registerSwitchClasses() {
  // USwitchBase and UCustomSwitch get class records but no view creator below.
  CmClassRegistry::registerClasses({&USwitchBase::kMetaClass, &USwitch::kMetaClass,
                                    &UIconSwitch::kMetaClass, &UBlinkSwitch::kMetaClass,
                                    &UCustomSwitch::kMetaClass});
  registerViewCreator("USwitch", &makeSwitch);
  registerViewCreator("UIconSwitch", &makeIconSwitch);
  registerViewCreator("UBlinkSwitch", &makeBlinkSwitch);
}
