// UTextEditCell: the native "EDIT" window a control opens over its value area while it has the
// keyboard focus; typed text is committed to the value when the focus leaves. UTextEdit: the
// editable text field, a text display with a cell.
#pragma once

#include <cstdint>

#include "framework/base/String.h"
#include "framework/controls/TextDisplay.h"
#include "framework/views/Brushes.h"

struct HWND__;
struct UKeyCode;

class UTextEditCell : public CmObject {
  CM_CLASS(UTextEditCell, CmObject)
 public:
  enum Flags : uint32_t {
    kNoNavigation = 0x1,
    kPassword = 0x2,
    kClosing = 0x4,
    kImmediate = 0x8,
    kAlwaysNotify = 0x10,
    kCloseOnReturnEscape = 0x20,
  };

  UTextEditCell() = default;
  UTextEditCell(const UTextEditCell& other);
  UTextEditCell& operator=(const UTextEditCell&) = delete;
  ~UTextEditCell() override;
  CmObject* clone() const override { return new UTextEditCell(*this); }

  int notify(FMessage& message) override;

  void attach(UView* owner, UValue* value);
  // A text value of the cell's own.
  void attachText(UView* owner, const char* text);
  void setValue(UValue* value);
  void open(const UFont& font, const UBrush& brush, int alignment);
  void close();
  // The window's whole text while open, else the stored text.
  void getText(CmTextBase& out) const;
  void setText(const char* text);
  void setSelection(int from, int to);
  bool fillBackground(const URect& rect);
  bool updateFromValue();
  bool startTextInput();
  bool onKeyDown(const UKeyCode& key);
  bool onKeyUp(const UKeyCode& key);
  void leaveFocus();
  bool isFull() const;
  void truncateToMax();
  void syncImmediate();
  // The native window went with its parent: handles are dropped, nothing is committed.
  void windowDestroyed();

  bool isOpen() const { return edit_ != nullptr; }
  HWND__* getEditWindow() const { return edit_; }
  uint32_t getFlags() const { return flags_; }
  void setFlags(uint32_t flags) { flags_ = flags; }
  void changeFlags(uint32_t bits, bool on) { flags_ = on ? (flags_ | bits) : (flags_ & ~bits); }
  const UBrush& getBrush() const { return brush_; }
  void* getBrushHandle() const { return brushHandle_; }
  const UColor& getTextColor() const { return textColor_; }
  const CmText& getStoredText() const { return text_; }
  void setMaxLength(int32_t length) { maxLength_ = length; }
  UView* getOwner() const { return owner_; }
  static bool isCommittedByReturn();

  // The cell of an open native edit window, or null.
  static UTextEditCell* ofWindow(HWND__* edit);

 private:
  void takeValueText();
  void readWindowText(CmTextBase& out) const;
  // Loses the owner's focus (which closes the window).
  void dropOwnerFocus();

  UView* owner_ = nullptr;
  UValue* value_ = nullptr;
  UBrush brush_;
  UColor textColor_;
  HWND__* edit_ = nullptr;
  void* fontHandle_ = nullptr;
  void* brushHandle_ = nullptr;
  uint32_t flags_ = 0;
  CmText text_;
  int32_t maxLength_ = -1;
  UValue* ownValue_ = nullptr;  // attachText's value, counted
};

class UTextEdit : public UTextDisplay {
  CM_CLASS(UTextEdit, UTextDisplay)
 public:
  enum EditStyle : uint32_t { kImmediateStyle = 0x8000, kAlwaysNotifyStyle = 0x10000, kCloseStyle = 0x20000 };

  UTextEdit() = default;
  UTextEdit(const URect& frame, uint32_t style, const char* text, const char* name, int32_t valueWidth);
  UTextEdit(const URect& frame, uint32_t style, UValue* value, const char* name, int32_t valueWidth);
  UTextEdit(const UTextEdit& other);
  CmObject* clone() const override { return new UTextEdit(*this); }

  int notify(FMessage& message) override;
  bool draw(const URect& updateRect) override;
  bool update(const URect& rect) override;
  bool onMouseDown(const UPoint& point) override;
  bool onMouseEnter(const UPoint&) override { return true; }
  bool onKeyDown(const UKeyCode& key) override;
  bool onKeyUp(const UKeyCode& key) override;
  void focusGained() override;
  void focusLost() override;
  bool moved() override;
  bool detachedFromWindow(UView* parent) override;
  bool attachedToWindow(UView* parent) override;
  void bindValue(UValue* value) override;
  void setDisplayStyle(uint32_t style) override;
  void getDisplayText(CmTextBase& out) const override;
  void setValueFromText(const char* text) override;

  UTextEditCell& getCell() { return cell_; }

 private:
  void setUp();

  UTextEditCell cell_;
};
