/*
 * Keeps at most one pad active and mirrors that in the pads' values: the new pad's value goes to 1
 * after the old one's goes to 0. Mouse entry activates a pad at once or starts a dwell timer,
 * whose message comes back through notify. Moves and presses switch modifier pads on and off.
 * Leaving deactivates, unless a text edit is open: the pad then registers with that edit, and the
 * edit's next update ends the active state.
 */
#include "framework/controls/HoverPad.h"

#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/Timer.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UHoverPad, UControl, 0);

namespace {
// Main thread only; each holds one reference while set.
UHoverPad* gActivePad = nullptr;
CmObject* gWatchedEdit = nullptr;
UHoverPad* gWatcher = nullptr;  // the pad registered with the watched edit (not counted)
}  // namespace

UHoverPad::UHoverPad(const URect& frame, UValue* value, uint32_t style)
    : UControl(frame, nullptr, value), style_(style) {}

UHoverPad::~UHoverPad() {
  // The active pad holds a reference, so this is never it: another active pad stays so.
  if (gWatcher == this) forgetWatchedEdit();
  stopDwell();
}

UHoverPad* UHoverPad::getActive() { return gActivePad; }
CmObject* UHoverPad::getWatchedEdit() { return gWatchedEdit; }

void UHoverPad::activate(UHoverPad* pad) {
  if (pad == gActivePad) return;
  if (UHoverPad* old = gActivePad) {
    // Cleared before the value changes, so that code reacting to the 0 finds no active pad. The
    // release comes last because it may delete the old pad.
    gActivePad = nullptr;
    if (UValue* value = old->getValue()) value->setValueUpdating(0, true);
    old->release();
  }
  if (!pad) return;
  pad->addRef();
  gActivePad = pad;
  if (UValue* value = pad->getValue()) value->setValueUpdating(1, true);
}

void UHoverPad::stopDwell() { UTimer::stopRecord(dwell_); }

void UHoverPad::forgetWatchedEdit() {
  CmObject* edit = gWatchedEdit;
  if (!edit) return;
  gWatchedEdit = nullptr;
  // The registered pad is gWatcher, which need not be the pad whose call led here.
  edit->removeDependent(gWatcher);
  gWatcher = nullptr;
  edit->release();
}

bool UHoverPad::onMouseEnter(const UPoint& /*point*/) {
  UController* controller = UController::get();
  if ((style_ & kModifier) && (!controller || controller->getModifiers() == 0)) return false;
  if (style_ & kDelayed) {
    if (!controller) return false;
    stopDwell();
    dwell_ = controller->startTimer(this, 1, kDwellMilliseconds);
  } else {
    activate(this);
  }
  return true;
}

bool UHoverPad::onMouseLeave(const UPoint& /*point*/) {
  UController* controller = UController::get();
  UView* edit = controller ? controller->getEditView() : nullptr;
  if (edit && edit->isKindOf("UTextEdit")) {
    // Leaving again during the same edit must not register twice or take a second reference.
    if (edit != gWatchedEdit) {
      forgetWatchedEdit();
      edit->addRef();
      gWatchedEdit = edit;
      gWatcher = this;
      edit->addDependent(this);
    }
    return true;
  }
  activate(nullptr);
  stopDwell();
  return true;
}

void UHoverPad::update(CmObject* sender, int32_t hint) {
  if (sender && sender == gWatchedEdit) {
    forgetWatchedEdit();
    activate(nullptr);
  }
  onValueChanged(sender, hint);
}

bool UHoverPad::onMouseMove(const UPoint& /*point*/) {
  UController* controller = UController::get();
  // Moves are ignored while an edit is open; without a held modifier they would end the active
  // state that onMouseLeave kept.
  if ((style_ & kModifier) && controller && !controller->getEditView())
    activate(controller->getModifiers() != 0 ? this : nullptr);
  return false;
}

bool UHoverPad::onMouseDown(const UPoint& point) {
  UController* controller = UController::get();
  if ((style_ & kModifier) && controller) activate(controller->getModifiers() != 0 ? this : nullptr);
  return UControl::onMouseDown(point);
}

int UHoverPad::notify(FMessage& message) {
  if (message.isName("Timer")) {
    if (!dwell_ || message.getObject("Timer") != dwell_) return 1;  // not this pad's dwell
    UPoint mouse;
    getMousePosition(mouse);
    // onMouseLeave returns without stopping the timer when a text edit is open, so the mouse may
    // be elsewhere by now.
    if (hitTest(mouse)) activate(this);
    stopDwell();
    return 1;
  }
  if (message.isName("Wheel")) return 0;
  return UControl::notify(message);
}
