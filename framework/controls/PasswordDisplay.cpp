/*
 * Keeps a text field's content hidden in two ways: a flag on the edit cell, set by each
 * constructor, and a mask that getDisplayText applies while draw is running.
 */
#include "framework/controls/PasswordDisplay.h"

#include <string>

CM_REGISTER_CLASS(UPasswordDisplay, UTextEdit, 0);

UPasswordDisplay::UPasswordDisplay() { setPassword(); }

UPasswordDisplay::UPasswordDisplay(const URect& frame, uint32_t style, const char* text,
                                   const char* name, int32_t valueWidth)
    : UTextEdit(frame, style, text, name, valueWidth) {
  setPassword();
}

UPasswordDisplay::UPasswordDisplay(const URect& frame, uint32_t style, UValue* value,
                                   const char* name, int32_t valueWidth)
    : UTextEdit(frame, style, value, name, valueWidth) {
  setPassword();
}

UPasswordDisplay::UPasswordDisplay(const UPasswordDisplay& other) : UTextEdit(other) {
  setPassword();
}

void UPasswordDisplay::setPassword() { getCell().changeFlags(UTextEditCell::kPassword, true); }

bool UPasswordDisplay::draw(const URect& updateRect) {
  // Set only around the base drawing, so other callers of getDisplayText get the real text.
  masking_ = true;
  const bool drawn = UTextEdit::draw(updateRect);
  masking_ = false;
  return drawn;
}

void UPasswordDisplay::getDisplayText(CmTextBase& out) const {
  UTextEdit::getDisplayText(out);
  if (!masking_) return;
  // One star per unit of length: "abc" is drawn as "***".
  const std::string masked(size_t(out.length()), '*');
  out.assign(masked.c_str());
}
