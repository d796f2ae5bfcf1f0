// UControl: the base of every value control, a view bound to one value that follows the value's
// enabled state and changes, edits it with the wheel and resets it with the modifier click.
// IControlPressListener: what a value's target answers to hear of switch presses.
// The control edit modifiers: where the reset click reads its modifier bits.
#pragma once

#include <cstdint>

#include "framework/base/Uid.h"
#include "framework/views/View.h"

class FMessage;
class UDrawPort;
class UScheme;
class UValue;

class IControlPressListener : public FUnknown {
 public:
  static const FUID kIid;
  virtual void FW_COMCALL controlPressed(UValue* value, int32_t modifiers) = 0;

 protected:
  ~IControlPressListener() = default;
};

// The modifier bits stored for an edit-modifier entry (set, entry); 0 when missing. Until the
// edit-modifier pool registers a source, "Controls" / "Reset to Default Value" answers 4 (Ctrl).
using UEditModifierSource = uint64_t (*)(const char* set, const char* entry);
void setEditModifierSource(UEditModifierSource source);  // null restores the default
uint64_t getEditModifierBits(const char* set, const char* entry);

class UControl : public UView {
  CM_CLASS(UControl, UView)
 public:
  static constexpr int32_t kDefaultMax = 100;

  UControl();
  UControl(const URect& frame, const char* name, UValue* value);
  UControl(const URect& frame, const char* name, int32_t value, int32_t minimum, int32_t maximum);
  UControl(const URect& frame, const char* name, int32_t value, int32_t minimum, int32_t maximum,
           int32_t defaultValue);
  // Takes its own reference on the source's value and registers as its dependant.
  UControl(const UControl& other);
  ~UControl() override;
  CmObject* clone() const override { return new UControl(*this); }

  void update(CmObject* sender, int32_t hint) override { onValueChanged(sender, hint); }
  int notify(FMessage& message) override { return onWheel(message); }
  // The controller's "GetToolTip" answer for the mouse position, else the view's own text.
  void getTooltip(CmTextBase& out) const override;

  virtual void bindValue(UValue* value);
  virtual void setDefaultButton(bool) {}
  virtual bool isDefaultButton() const { return false; }
  virtual void setIntValue(int32_t value);
  virtual int32_t getIntValue() const;
  virtual int32_t getMinimum() const;
  virtual void setMinimum(int32_t value);
  virtual int32_t getMaximum() const;
  virtual void setMaximum(int32_t value);
  virtual int32_t clampValue(int32_t value) const;
  virtual void setControlEnabled(bool enabled);
  virtual bool isControlEnabled() const;
  virtual void setTarget(CmObject* target, int32_t tag);
  virtual void setTag(int32_t tag);
  virtual int32_t getTag() const;
  virtual bool isEditableControl() const { return true; }
  virtual bool queryControlExtra(void*) { return false; }
  // Whether components may reach the control's value under the mouse.
  virtual bool isExposed() const { return true; }

  UValue* getValue() const { return value_; }
  void getTooltipAt(CmTextBase& out, const UPoint& where) const;
  bool resetOnModifierClick();
  void notifyTargetOfPress();

 protected:
  void onValueChanged(CmObject* sender, int32_t hint);
  int onWheel(FMessage& message);

 private:
  // Takes the value (one reference already held) and registers.
  void attach(UValue* value);

  UValue* value_ = nullptr;
};

// A fresh integer value 0..100 at 0, one reference for the caller.
UValue* makeDefaultControlValue();
// The focus frame: a dotted black rectangle of width 1, as four lines (top, right, bottom, left).
void drawDottedFrame(UDrawPort& port, const URect& rect);
// A new frame through the parent (redrawn when shown), else set without redraw.
void setFrameThroughParent(UView& view, const URect& frame);
// The view's scheme (the current one without a view), else a plain scheme.
const UScheme& schemeOrPlain(const UView* view);
