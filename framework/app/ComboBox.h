// UComboBox: a text field with a drop button that offers the texts of a list value; the chosen
// text goes into the field's value. A menu value pops up its own menu; any other value pops up
// its texts in a pick list.
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"

class UFont;

class UComboBox : public UControl {
  CM_CLASS(UComboBox, UControl)
 public:
  static constexpr int32_t kDropTag = 100;
  static constexpr uint8_t kUpdateTargetOnSelect = 0x1;

  UComboBox();
  // value: the edited text (the control and its inner text edit reference it); listValue: the
  // offered texts, referenced (null for none).
  UComboBox(const URect& frame, int style, UValue* value, UValue* listValue, const char* name,
            int extra);
  // editControl: the inner control, taken over.
  UComboBox(const URect& frame, UValue* value, UValue* listValue, UView* editControl);
  UComboBox(const UComboBox& other);
  ~UComboBox() override;
  CmObject* clone() const override { return new UComboBox(*this); }

  void setEditControl(CmRef<UView> control);  // the old one is released
  void setListValue(UValue* value);     // referenced; the old one released
  void setTextAlignment(int alignment);
  void setTextFont(const UFont& font);
  void setFlags(uint8_t flags) { flags_ = flags; }
  uint8_t getFlags() const { return flags_; }
  UValue* getListValue() const { return listValue_; }
  UView* getEditControl() const { return editControl_; }
  int32_t getListHeight() const { return listHeight_; }

  // The chosen row or menu position, -1 for none.
  int showList();

  void update(CmObject* sender, int32_t hint) override;
  bool onKeyDown(const UKeyCode& key) override;
  void focusGained() override;

 private:
  void addDropButton();
  void focusEditControl();
  void writeChoice(const char* text);

  UValue* listValue_ = nullptr;
  UView* editControl_ = nullptr;
  int32_t listHeight_ = 100;
  uint8_t flags_ = kUpdateTargetOnSelect;
};

// The skin's "combobox" control class.
void registerComboBoxClass();
