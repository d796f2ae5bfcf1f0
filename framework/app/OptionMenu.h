// UMenuValue: an integer value whose range and texts come from a UMenu (item positions or item
// command ids as values). UOptionMenu: a text display with a drop-down arrow that pops up its
// value's choices (the value's own menu, a pick list, or a native menu built from the value).
// showValueMenu / buildValueMenu: the choices of any value as a pop-up menu.
#pragma once

#include <cstdint>

#include "framework/app/Menu.h"
#include "framework/controls/TextDisplay.h"
#include "framework/views/values/ValueKinds.h"

// Offered by a menu value (through queryInterface) that shows its own choices in place of the
// option menu's pick list.
class IPopupSelector : public FUnknown {
 public:
  static const FUID kIid;
  virtual void FW_COMCALL showPopupSelector(const UPoint& screenPoint) = 0;

 protected:
  ~IPopupSelector() = default;
};

class UMenuValue : public UIntValue {
  CM_CLASS(UMenuValue, UIntValue)
 public:
  // Menu flag: the built pop-up breaks into columns.
  static constexpr uint32_t kMenuBreak = 0x4;

  // Takes its own reference to the menu; null makes a new empty one. The menu gets kNoMnemonics.
  explicit UMenuValue(UMenu* menu = nullptr, bool itemValues = false);
  UMenuValue(const UMenuValue& other);  // shares the menu
  ~UMenuValue() override;
  CmObject* clone() const override { return new UMenuValue(*this); }

  int32_t clamp(int32_t value) const override;  // no clamping with item values
  void decrement() override;
  void increment() override;
  // The item's text; " - " for a separator or no item.
  void getText(CmTextBase& text) override;
  virtual void beginMenuUpdate() {}
  virtual void endMenuUpdate() {}

  // The range from the menu: item ids (smallest..largest, 0..0 when empty) or flat positions
  // (0..count - 1). Called when the menu changed.
  void menuChanged();
  UMenu* getMenu() const { return menu_; }  // lent
  bool hasItemValues() const { return itemValues_ != 0; }
  // The item for a value (by id or by flat position), or null (lent).
  UMenuItem* itemForValue(int32_t value) const;
  // The value an item stands for.
  int32_t valueOfItem(const UMenuItem* item) const;

 private:
  void step(int direction);

  UMenu* menu_;
  uint8_t itemValues_;
};

class UOptionMenu : public UTextDisplay {
  CM_CLASS(UOptionMenu, UTextDisplay)
 public:
  enum OptionStyle : uint32_t {
    kNoDropDown = 0x8000,
    kPopDown = 0x10000,
    kCommandMenu = 0x20000,
    kRefreshEnabling = 0x40000,
    kMenuBreakStyle = 0x80000,
    kPopupSelect = 0x100000,
    kRolloverStyle = 0x200000,
    kInvisible = 0x400000,
    kHideFirst = 0x800000,
  };
  enum Arrow { kArrowLeft = 0, kArrowRight = 1, kArrowUp = 2, kArrowDown = 3 };

  UOptionMenu();
  UOptionMenu(const URect& frame, uint32_t style, UValue* value, const char* name, int32_t extra);
  // Wraps the menu (its own reference) in a new UMenuValue.
  UOptionMenu(const URect& frame, uint32_t style, UMenu* menu, const char* name, int32_t extra,
              int itemValues);
  UOptionMenu(const UOptionMenu& other);
  CmObject* clone() const override { return new UOptionMenu(*this); }

  int notify(FMessage& message) override;
  bool draw(const URect& updateRect) override;
  bool drawFrame(const URect& rect) override;
  bool onMouseDown(const UPoint& point) override;
  bool onKeyDown(const UKeyCode& key) override;
  bool onMouseEnter(const UPoint& point) override;
  bool onMouseLeave(const UPoint& point) override;
  bool onFrameClick(const UPoint& point) override;
  void resetBounds() override;
  void fitToSubViews(int32_t, int32_t) override { fitToTitle(); }
  void getDisplayText(CmTextBase& out) const override;

  // Sized to title, value area, arrow and border.
  void fitToTitle();
  // lent; null when the bound value (or a proxy's target) is no UMenuValue.
  UMenuValue* getMenuValue() const;
  UMenu* getMenu() const;
  // A new UMenuValue over the menu (positions as values) takes the old value's target and tag.
  void setMenu(UMenu* menu);
  void setPopupRect(const URect& rect) { popupRect_ = rect; }
  const URect& getPopupRect() const { return popupRect_; }
  bool isPressed() const { return pressed_; }
  // Opens the choices at the control's bottom-left corner; true when it ran.
  bool openPopup();

  // The three-line arrow glyph around the rectangle's centre in the port's pen.
  static void drawArrow(UDrawPort& port, const URect& rect, int shape);

 protected:
  // The drop-down arrow right of the value area.
  int32_t valueAreaTrail() const override;

 private:
  void construct();
  void popupMenuValue(UMenuValue& menuValue, const UPoint& where);
  bool popupList(const UPoint& where);
  void popupNative(const UPoint& where);
  void setChosen(UValue& value, int32_t chosen);
  int32_t arrowWidth() const;
  URect arrowRect() const;

  URect popupRect_;
  bool pressed_ = false;
};

// The most items a menu or pick list built from a value's range gets (the first values).
constexpr int32_t kMostValueItems = 65536;

// Pops up the value's choices at a screen point and sets the chosen one; the chosen position
// (plus the minimum for index values), or -1.
int showValueMenu(const UPoint& screenPoint, UValue* value, bool menubreak, bool noTick);
// One item per value from minimum to maximum, at most kMostValueItems (its text, id = the value,
// receiver = target),
// the current one ticked unless noTick. A new menu the caller releases.
UMenu* buildValueMenu(UValue* value, CmObject* target, bool menubreak, bool noTick);

// The option menu's view creator (and the switches' value menu); the menu value's host class
// (registered at start-up).
void registerOptionMenuCreator();
void registerMenuValueHostClass();
