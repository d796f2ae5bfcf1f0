// UPasswordDisplay: a text edit whose content is never shown. The native edit window hides
// what is typed; whenever the field draws its text itself, every character is drawn as "*".
#pragma once

#include <cstdint>

#include "framework/controls/TextEdit.h"

class UPasswordDisplay : public UTextEdit {
  CM_CLASS(UPasswordDisplay, UTextEdit)
 public:
  UPasswordDisplay();
  // A string value of its own holding text.
  UPasswordDisplay(const URect& frame, uint32_t style, const char* text, const char* name,
                   int32_t valueWidth);
  // value: referenced by the field.
  UPasswordDisplay(const URect& frame, uint32_t style, UValue* value, const char* name,
                   int32_t valueWidth);
  UPasswordDisplay(const UPasswordDisplay& other);
  CmObject* clone() const override { return new UPasswordDisplay(*this); }

  // Draws with the text masked.
  bool draw(const URect& updateRect) override;
  // The real text, or as many "*" while the field draws.
  void getDisplayText(CmTextBase& out) const override;
  bool isMasking() const { return masking_; }

 private:
  void setPassword();

  bool masking_ = false;  // set only while drawing
};
