// UTextSwitch: a switch with a title over a strip frame or a scheme face, whose title can be
// edited in place. UStateTextSwitch: one of two texts by state. UTransparentButton: a flat
// button (fill, frame, icon and title), invisible until entered with "rollover" + "nodraw".
#pragma once

#include <cstdint>

#include "framework/app/Switch.h"
#include "framework/views/Colors.h"

class UStringValue;
class UTextEdit;

class UTextSwitch : public USwitch {
  CM_CLASS(UTextSwitch, USwitch)
 public:
  enum TextFlags : uint32_t { kLeft = 1, kRight = 2, kTop = 0x10, kBottom = 0x20 };

  UTextSwitch();
  UTextSwitch(const URect& rect, UBitmap* bitmap, const char* title, int32_t style);
  UTextSwitch(const URect& rect, UBitmap* bitmap, const char* title, int32_t style, UValue* value);
  // Takes its own reference to the title value; the title is its text.
  UTextSwitch(const URect& rect, UBitmap* bitmap, int32_t style, UValue* value, UStringValue* titleValue);
  // Without an edit control.
  UTextSwitch(const UTextSwitch& other);
  // Drops a queued "Remove EditControl".
  ~UTextSwitch() override;
  CmObject* clone() const override { return new UTextSwitch(*this); }

  void update(CmObject* sender, int32_t hint) override;
  using USwitch::update;
  int notify(FMessage& message) override;
  bool draw(const URect& updateRect) override;
  bool update(const URect& rect) override;
  bool onMouseDown(const UPoint& point) override;
  void setName(const char* text) override;
  void fitToSubViews(int32_t, int32_t) override { fitToTitle(); }
  void fitToTitle();

  const UFont& getFont() const { return font_; }
  void setFont(const UFont& font) { font_ = font; }
  const UPoint& getTextOffset() const { return textOffset_; }
  void setTextOffset(const UPoint& offset) { textOffset_ = offset; }
  uint32_t getTextFlags() const { return textFlags_; }
  void setTextFlags(uint32_t flags) { textFlags_ = flags; }
  UStringValue* getTitleValue() const { return titleValue_; }  // lent
  UTextEdit* getEditControl() const { return edit_; }          // lent

  // Whether the face shows its on state (strip or scheme).
  bool isOn() const;

 private:
  void initTitle(const char* title);

  UFont font_;
  UPoint textOffset_;
  UStringValue* titleValue_ = nullptr;
  UTextEdit* edit_ = nullptr;  // also a sub-view while it exists
  uint32_t textFlags_ = 0;
};

class UStateTextSwitch : public USwitch {
  CM_CLASS(UStateTextSwitch, USwitch)
 public:
  UStateTextSwitch() = default;
  UStateTextSwitch(const URect& rect, UBitmap* bitmap, const char* offText, const char* onText,
                   int32_t style);
  UStateTextSwitch(const URect& rect, UBitmap* bitmap, const char* offText, const char* onText,
                   int32_t style, UValue* value);
  UStateTextSwitch(const UStateTextSwitch& other) = default;
  CmObject* clone() const override { return new UStateTextSwitch(*this); }

  bool draw(const URect& updateRect) override;
  void setTextRect(const URect& rect) { textRect_ = rect; }
  // The text shown now, null when none (disabled value, or a style that shows none).
  const char* currentText() const;

 private:
  UFont onFont_;
  UFont offFont_;
  CmText onText_;
  CmText offText_;
  URect textRect_;
};

class UTransparentButton : public USwitchBase {
  CM_CLASS(UTransparentButton, USwitchBase)
 public:
  UTransparentButton() = default;
  // The icon is the switch base's bitmap.
  UTransparentButton(const URect& rect, UBitmap* icon, int32_t style);
  UTransparentButton(const URect& rect, const char* title, int32_t style);
  UTransparentButton(const URect& rect, UValue* value, UBitmap* icon, int32_t style, const char* title);
  UTransparentButton(const UTransparentButton& other) = default;
  CmObject* clone() const override { return new UTransparentButton(*this); }

  bool draw(const URect& updateRect) override;
  using USwitchBase::update;
  bool update(const URect& rect) override;
};

void registerTextSwitchClasses();
