// UCheckBoxBase: a box and a title that toggle a value between its minimum and maximum (click,
// Space in a modal dialog, focus, sizing). The rest only draw the box: UCustomCheckBox and
// UCheckBox (scheme box and tick), UCrossCheckBox (a cross), UBitmapCheckBox and
// UBitmapRadioButton (a six-frame bitmap), UCustomRadioButton and URadioButton (a circle).
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"
#include "framework/views/Colors.h"

class UBitmap;
class UDrawPort;

class UCheckBoxBase : public UControl {
  CM_CLASS(UCheckBoxBase, UControl)
 public:
  enum CheckFlags : uint16_t { kRadio = 1, kOwnFont = 2, kPush = 4 };
  static constexpr int32_t kTitleGap = 5;   // box to title
  static constexpr int32_t kTitleSpace = 26;

  UCheckBoxBase();
  UCheckBoxBase(const URect& rect, UValue* value, const char* title);
  UCheckBoxBase(const UCheckBoxBase& other);
  CmObject* clone() const override { return new UCheckBoxBase(*this); }

  bool draw(const URect& updateRect) override;
  using UControl::update;
  bool update(const URect& rect) override;
  bool onMouseDown(const UPoint& point) override;
  bool onKeyDown(const UKeyCode& key) override;
  void focusGained() override;
  void focusLost() override;
  void showFocus(bool hasFocus) override { focusChanged(hasFocus); }
  void fitToSubViews(int32_t, int32_t) override { fitToTitle(); }

  virtual void setFont(const UFont& font);
  virtual void drawBox(UDrawPort&) {}
  virtual int32_t getBoxWidth() const { return 0; }

  void focusChanged(bool focused);
  void fitToTitle();
  bool isChecked() const { return getIntValue() != getMinimum(); }
  bool isHighlighted() const { return (getFlags() & kActiveLook) != 0; }
  uint16_t getCheckFlags() const { return checkFlags_; }
  void setCheckFlags(uint16_t flags) { checkFlags_ = flags; }
  // The title's font as drawn: scheme font 1, or the own font.
  UFont titleFont() const;

 protected:
  void redraw();

 private:
  UFont font_;
  uint16_t checkFlags_ = 0;
};

class UCustomCheckBox : public UCheckBoxBase {
  CM_CLASS(UCustomCheckBox, UCheckBoxBase)
 public:
  static constexpr int32_t kBox = 13;

  UCustomCheckBox() = default;
  UCustomCheckBox(const URect& rect, UValue* value, const char* title)
      : UCheckBoxBase(rect, value, title) {}
  UCustomCheckBox(const UCustomCheckBox& other) = default;
  CmObject* clone() const override { return new UCustomCheckBox(*this); }

  void drawBox(UDrawPort& port) override;
  int32_t getBoxWidth() const override { return kBox; }
};

class UCheckBox : public UCustomCheckBox {
  CM_CLASS(UCheckBox, UCustomCheckBox)
 public:
  UCheckBox() = default;
  UCheckBox(const URect& rect, UValue* value, const char* title);
  UCheckBox(const UCheckBox& other) = default;
  CmObject* clone() const override { return new UCheckBox(*this); }
};

// Class name, tests and clone answer as UCheckBoxBase.
class UCrossCheckBox : public UCheckBoxBase {
 public:
  UCrossCheckBox(const URect& rect, UValue* value, const char* title)
      : UCheckBoxBase(rect, value, title) {}
  void drawBox(UDrawPort& port) override;
  int32_t getBoxWidth() const override { return UCustomCheckBox::kBox; }
};

// Frames: 0 unchecked, 1 highlighted, 2 disabled, 3..5 the same checked. Class name, tests and
// clone answer as UCheckBoxBase.
class UBitmapCheckBox : public UCheckBoxBase {
 public:
  // Takes a reference to the bitmap.
  UBitmapCheckBox(const URect& rect, UValue* value, const char* title, UBitmap* bitmap);
  UBitmapCheckBox(const UBitmapCheckBox& other);
  ~UBitmapCheckBox() override;

  using UCheckBoxBase::update;
  bool update(const URect& rect) override;
  void drawBox(UDrawPort& port) override;
  int32_t getBoxWidth() const override;
  int getFrameIndex() const;
  UBitmap* getBitmap() const { return bitmap_; }  // lent

 private:
  UBitmap* bitmap_;
};

class UBitmapRadioButton : public UBitmapCheckBox {
 public:
  UBitmapRadioButton(const URect& rect, UValue* value, const char* title, UBitmap* bitmap);
};

class UCustomRadioButton : public UCheckBoxBase {
  CM_CLASS(UCustomRadioButton, UCheckBoxBase)
 public:
  UCustomRadioButton() { setCheckFlags(kRadio); }
  UCustomRadioButton(const URect& rect, UValue* value, const char* title);
  UCustomRadioButton(const UCustomRadioButton& other) = default;
  CmObject* clone() const override { return new UCustomRadioButton(*this); }

  void drawBox(UDrawPort& port) override;
  int32_t getBoxWidth() const override { return UCustomCheckBox::kBox; }
};

class URadioButton : public UCustomRadioButton {
  CM_CLASS(URadioButton, UCustomRadioButton)
 public:
  URadioButton() = default;
  URadioButton(const URect& rect, UValue* value, const char* title);
  URadioButton(const URadioButton& other) = default;
  CmObject* clone() const override { return new URadioButton(*this); }
};

// The scheme's standard check box and radio button (kinds 2 and 3).
void registerCheckBoxes();
