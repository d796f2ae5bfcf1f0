/*
 * Ties a view to one reference-counted value that several controls may share. Changes in the value
 * arrive through update and onValueChanged, which copy its enabled state to the view and repaint.
 * Edits go the other way: the wheel, the reset click and the setters write to value_ and keep no
 * number of their own. Most methods use value_ unchecked, so a fresh default value steps in
 * wherever none is given or the bound one goes away.
 */
#include "framework/controls/Control.h"

#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/ValueKinds.h"

const FUID IControlPressListener::kIid(0x6C1B52A0, 0x3E9D4F17, 0x8A2C5B61, 0xD04E7F93);

namespace {

uint64_t defaultEditModifiers(const char* set, const char* entry) {
  if (cmNameEquals(set, "Controls") && cmNameEquals(entry, "Reset to Default Value")) return 4;
  return 0;
}

// Never null, since setEditModifierSource turns null into the default; getEditModifierBits relies
// on this and calls it unchecked.
UEditModifierSource gModifierSource = &defaultEditModifiers;

int currentModifiers() {
  UController* controller = UController::get();
  // Without a controller the answer is 0, which reads as no modifier held.
  return controller ? controller->getModifiers() : 0;
}
}  // namespace

void setEditModifierSource(UEditModifierSource source) {
  gModifierSource = source ? source : &defaultEditModifiers;
}

uint64_t getEditModifierBits(const char* set, const char* entry) { return gModifierSource(set, entry); }

const UScheme& schemeOrPlain(const UView* view) {
  // Built on the first call and kept, so the returned reference stays valid. A view that has no
  // scheme gets this one, not the current scheme.
  static UScheme* plain = new UScheme;
  const UScheme* scheme = view ? view->getScheme() : UScheme::getCurrent();
  return scheme ? *scheme : *plain;
}

void drawDottedFrame(UDrawPort& port, const URect& r) {
  UPen pen;
  pen.dotted = 1;
  pen.width = 1;
  port.setPen(pen);
  port.moveTo(UPoint(r.left, r.top));
  port.lineTo(UPoint(r.right, r.top));
  port.lineTo(UPoint(r.right, r.bottom));
  port.lineTo(UPoint(r.left, r.bottom));
  port.lineTo(UPoint(r.left, r.top));
}

void setFrameThroughParent(UView& view, const URect& frame) {
  if (UView* parent = view.getParent())
    parent->setSubViewFrame(&view, frame, view.isVisible());
  else
    view.setFrameRect(frame, false);
}

UValue* makeDefaultControlValue() { return new UIntValue(0, UControl::kDefaultMax); }

CM_REGISTER_CLASS(UControl, UView, 0);

UControl::UControl() : value_(makeDefaultControlValue()) {}

UControl::UControl(const URect& frame, const char* name, UValue* value) : UView(frame, name) {
  // A caller's value gains a reference of the control's own here, while the default one already
  // comes with one. Either way attach receives a reference that it may keep.
  if (value) value->addRef();
  attach(value ? value : makeDefaultControlValue());
}

UControl::UControl(const URect& frame, const char* name, int32_t value, int32_t minimum,
                   int32_t maximum)
    : UView(frame, name) {
  auto* created = new UIntValue(minimum, maximum);
  // Set before attach registers the control, so this first write sends no notice to an object
  // still under construction.
  created->setValue(value);
  attach(created);
}

UControl::UControl(const URect& frame, const char* name, int32_t value, int32_t minimum,
                   int32_t maximum, int32_t defaultValue)
    : UView(frame, name) {
  auto* created = new UIntDefValue(minimum, maximum, defaultValue);
  created->setValue(value);
  attach(created);
}

UControl::UControl(const UControl& other) : UView(other) {
  // The value object is shared, not duplicated: original and copy show and edit the same number.
  other.value_->addRef();
  attach(other.value_);
}

UControl::~UControl() {
  // Unregister before giving up the reference: release may free the value, and a value that lives
  // on must not notify a destroyed control.
  value_->removeDependent(this);
  value_->release();
}

void UControl::attach(UValue* value) {
  value_ = value;
  value_->addDependent(this);
  UView::setEnabled(value_->isEnabled());
}

void UControl::bindValue(UValue* value) {
  if (value_) {
    value_->removeDependent(this);
    value_->release();
  }
  if (value)
    value->addRef();
  else
    value = makeDefaultControlValue();
  value_ = value;
  value_->addDependent(this);
  // Makes a visible control run onValueChanged at once, so that it takes the new value's enabled
  // state and repaints.
  if (isInShownWindow()) value_->changed(UValue::kHintChanged);
}

void UControl::onValueChanged(CmObject* sender, int32_t hint) {
  if (sender != value_) return;
  if (hint == UValue::kHintChanged) {
    const bool enabled = value_->isEnabled();
    setEnabled(enabled);
    if (!enabled) {
      UWindow* window = getWindow();
      // A disabled control must not keep the keyboard focus. The test leaves the focus alone when
      // another view holds it.
      if (window && window->getFocusView() == this) window->setFocusView(nullptr);
    }
    URect all;
    getSizeRect(all);
    // The two-argument update of this class hides the view's overload by name, hence the cast. The
    // call is still virtual, so an override such as the empty one in UDialogControl runs.
    static_cast<UView*>(this)->update(all);
  } else if (hint == UValue::kHintDestroyed) {
    value_->removeDependent(this);
    if (value_->getRefCount() > 1) value_->release();
    // A fresh value replaces the dying one, so value_ stays usable for the methods that don't
    // check it.
    value_ = makeDefaultControlValue();
    value_->addDependent(this);
  }
}

int UControl::onWheel(FMessage& message) {
  if (!message.isName("Wheel")) return 0;
  // Axis 2 is reported as handled but edits nothing.
  if (message.getInt64("Axis") == 2) return 1;
  if (!value_->isEnabled() || value_->getStyle() == UValue::kSwitch) return 0;
  // Begun only after the checks above, so an ignored message leaves no edit open. The editing flag
  // is cleared after both branches.
  value_->beginEdit();
  int64_t distance = message.getInt64("Distance");
  if (value_->getStyle() == UValue::kReversed) distance = -distance;
  // A span below 150 moves by one step per message, whatever the distance: 0..149 steps, 0..150
  // goes by fractions. The 64-bit subtraction keeps a range from the lowest to the highest int32
  // from overflowing.
  if (value_->isStepExact() || int64_t(value_->getMax()) - value_->getMin() < 150) {
    if (distance < 0)
      value_->decrement();
    else
      value_->increment();
  } else {
    // The step is a fraction of the whole range per unit of distance. From 0.50, a distance of 3
    // gives 0.53, or 0.506 with modifier bit 1 held; a reversed value goes to 0.47.
    const float step = (currentModifiers() & 1) ? 0.002f : 0.01f;
    float n = value_->getNormalized() + float(distance) * step;
    if (n > 1.0f) n = 1.0f;
    if (n < 0.0f) n = 0.0f;
    value_->setNormalized(n);
    value_->notifyTarget();
  }
  value_->setEditingFlag(false);
  return 1;
}

bool UControl::resetOnModifierClick() {
  const uint64_t bits = getEditModifierBits("Controls", "Reset to Default Value");
  if (bits == 0) return false;  // no keys assigned: a plain click must not reset
  UController* controller = UController::get();
  if (!controller || controller->getEventMouseButtons() != 1) return false;
  // The modifiers must match exactly: with the default bits 4, a state of 4 resets and 5 does not.
  // Going through uint32_t stops a negative int from being sign-extended to 64 bits.
  if (uint64_t(uint32_t(controller->getModifiers())) != bits) return false;
  return value_->resetToDefault();
}

void UControl::notifyTargetOfPress() {
  CmObject* target = value_->getTargetObject();
  if (!target) return;
  void* object = nullptr;
  if (target->queryInterface(IControlPressListener::kIid, &object) != kResultOk || !object) return;
  auto* listener = static_cast<IControlPressListener*>(object);
  listener->controlPressed(value_, currentModifiers());
  // Gives back the reference that the successful queryInterface handed out.
  listener->releaseThunk();
}

void UControl::getTooltip(CmTextBase& out) const {
  UPoint where;
  getMousePosition(where);
  getTooltipAt(out, where);
}

void UControl::getTooltipAt(CmTextBase& out, const UPoint& where) const {
  UWindow* window = getWindow();
  if (window && window->getController()) {
    FMessage message("GetToolTip");
    message.setObject("control", const_cast<UControl*>(this), false);
    auto* result = new CmString;
    message.setObject("result", result, true);
    message.setObject("where", new UPoint(where), true);
    // Only the answer 1 takes the controller's text. It is read here while the message that was
    // handed the result object is still in scope.
    if (window->getController()->notify(message) == 1) {
      out.assign(result->getText());
      return;
    }
  }
  UView::getTooltip(out);
}

void UControl::setIntValue(int32_t value) { value_->setValue(value); }
int32_t UControl::getIntValue() const { return value_->getValue(); }
int32_t UControl::getMinimum() const { return value_->getMin(); }
void UControl::setMinimum(int32_t value) { value_->setMin(value); }
int32_t UControl::getMaximum() const { return value_->getMax(); }
void UControl::setMaximum(int32_t value) { value_->setMax(value); }
int32_t UControl::clampValue(int32_t value) const { return value_->clamp(value); }

void UControl::setControlEnabled(bool enabled) {
  // The state lives in the value, so isControlEnabled changes for each control that shares it.
  value_->setEnabled(enabled);
  UView::setEnabled(enabled);
}

bool UControl::isControlEnabled() const { return value_->isEnabled(); }
void UControl::setTarget(CmObject* target, int32_t tag) { value_->setTarget(target, tag, false); }
void UControl::setTag(int32_t tag) { value_->setTag(tag); }
int32_t UControl::getTag() const { return value_->getTag(); }
