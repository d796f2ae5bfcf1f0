/*
 * Turns a click into the next state of the bound value, wrapping from maximum to minimum, and
 * redraws at once when the value brackets its edits.
 */
#include "framework/controls/OptionToggle.h"

#include "framework/base/MetaClass.h"
#include "framework/controls/UpDownBox.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UOptionToggle, UTextDisplay, 0);

namespace option_toggle {
// A new Boolean value, one reference for the caller.
UValue* makeBoolean() { return new UValue; }
}  // namespace option_toggle

UOptionToggle::UOptionToggle(const URect& frame, uint32_t style, UValue* value, const char* name,
                             int32_t valueWidth)
    : UTextDisplay(frame, style, value ? value : option_toggle::makeBoolean(), name, valueWidth) {
  if (!value) getValue()->release();  // the creation reference; the toggle holds its own
  fitToTitle();
  resetBounds();
}

bool UOptionToggle::onMouseDown(const UPoint& /*point*/) {
  UValue* value = getValue();
  if (!value->isEnabled()) return true;
  const bool brackets = value->isEditBracketed();
  if (brackets) value->beginEdit();
  // With a range of 0 to 3, a switch value at 0 jumps to 3 and then back to 0, while other styles
  // go up through increment before wrapping.
  if (value->getValue() == value->getMax())
    value->setValueUpdating(value->getMin(), true);
  else if (value->getStyle() == UValue::kSwitch)
    value->setValueUpdating(value->getMax(), true);
  else
    value->increment();
  if (brackets) {
    URect all;
    getSizeRect(all);
    UView::update(all);
    // Holds the edit open until the mouse is released, so beginEdit and endEdit enclose the whole
    // click.
    while (keepMouseTracking(*this)) {
    }
    value->endEdit();
  }
  return true;
}
