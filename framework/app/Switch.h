// USwitchBase: the framework's button, a control whose kind decides what a press does to its
// value and whose option bits decide when and how the press acts. USwitch draws one frame of a
// film strip; UIconSwitch adds an icon; UBlinkSwitch blinks while a second value says so;
// UCustomSwitch calls a drawing function of the program.
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"

class GAction;
class UBitmap;
class UDrawPort;

// Shows the value's pop-up menu under a switch (screen point) and sets the chosen entry inside
// an edit bracket; noTick leaves the current entry unmarked. The option menus install it; none:
// no menu.
using USwitchValueMenu = void (*)(UValue* value, const UPoint& screen, bool menuBreak, bool noTick);
void setSwitchValueMenu(USwitchValueMenu shower);  // null uninstalls

class USwitchBase : public UControl {
  CM_CLASS(USwitchBase, UControl)
 public:
  enum Kind : int32_t {
    kPush = 0,
    kOnOff = 1,
    kOn = 2,
    kOff = 3,
    kButton = 4,
    kMenu = 5,
    kCommandMenu = 6,
    kRepeat = 7,
    kMultiple = 8,
    kNotify = 9,
  };
  enum Option : int32_t {
    kImmediate = 0x100,
    kNoDisabledTitle = 0x200,
    kRolloverFrames = 0x400,
    kNoDraw = 0x800,
    kModifiedClick = 0x1000,
    kClickThrough = 0x2000,  // text switches: a double click edits the title
    kShaped = 0x4000,
    kSchemeMade = 0x8000,
    kActionOnChange = 0x10000,
    kToggle = 0x20000,
  };
  static constexpr int32_t kKeyPause = 130;      // ms a Return press holds
  static constexpr int32_t kFirstRepeat = 650;   // ms before a held repeat switch repeats
  static constexpr int32_t kRepeatPeriod = 50;

  USwitchBase();
  // The bitmap gets a reference; a null value becomes a new Boolean value.
  USwitchBase(const URect& rect, UBitmap* bitmap, int32_t style);
  USwitchBase(const URect& rect, UValue* value, UBitmap* bitmap, int32_t style);
  // Shares the strip and the action, each with a reference of its own.
  USwitchBase(const USwitchBase& other);
  ~USwitchBase() override;
  CmObject* clone() const override { return new USwitchBase(*this); }

  using UView::update;
  void update(CmObject* sender, int32_t hint) override { onValueChanged(sender, hint); }
  bool onMouseDown(const UPoint& point) override;
  bool onMouseMove(const UPoint&) override { return true; }
  bool onMouseEnter(const UPoint& point) override;
  bool onMouseLeave(const UPoint& point) override;
  bool onKeyDown(const UKeyCode& key) override;
  void showFocus(bool hasFocus) override { focusChanged(hasFocus); }

  virtual void setStyle(int32_t style) { style_ = style; }
  virtual int32_t getStyle() const { return style_; }
  // Releases the old strip, takes a reference to the new one.
  virtual void setBitmap(UBitmap* bitmap);
  // Creates the action (name, description) on first use, later renames it.
  virtual void setAction(const char* name, const char* description);

  UBitmap* getBitmap() const { return bitmap_; }  // lent
  GAction* getAction() const { return action_; }  // lent
  int32_t getKind() const { return style_ & 0xFF; }
  bool hasOption(int32_t option) const { return (style_ & option) != 0; }
  bool isHighlighted() const { return (getFlags() & kActiveLook) != 0; }
  bool isMouseOver() const { return (getFlags() & kRollover) != 0; }

  int getFrameCount() const;
  int getFramesPerGroup() const;
  int getValueIndex() const;
  int getStateIndex() const;
  int getFrameIndex() const;
  int getFrameHeight() const;
  void drawFrame(UDrawPort& port, int mode);
  bool sendSwitchMouseDown();
  void focusChanged(bool focused);

 protected:
  void onValueChanged(CmObject* sender, int32_t hint);
  void setHighlight(bool on) { setFlag(kActiveLook, on); }
  // The redraw through the view's update slot over the whole switch.
  void redraw();
  // Nothing when hidden; only invalidation while painting is suspended; else drawn at once
  // (atOnce) or invalidated and painted by the window, background first.
  bool refresh(const URect& rect, bool atOnce);

 private:
  bool actByKind(bool tracked, bool brackets);
  void pressStep(bool multi, bool brackets, bool byKey, bool tracked);
  // Fires the skin event (4 on, 5 off) of this switch.
  void fireSwitchEvent(int index);

  int32_t style_ = 0;
  UBitmap* bitmap_ = nullptr;
  GAction* action_ = nullptr;
};

class USwitch : public USwitchBase {
  CM_CLASS(USwitch, USwitchBase)
 public:
  USwitch() = default;
  USwitch(const URect& rect, UBitmap* bitmap, int32_t style);
  USwitch(const URect& rect, UValue* value, UBitmap* bitmap, int32_t style);
  USwitch(const USwitch& other) = default;
  CmObject* clone() const override { return new USwitch(*this); }

  int notify(FMessage& message) override;
  bool draw(const URect& updateRect) override;
  using USwitchBase::update;
  bool update(const URect& rect) override;
  bool onMouseDown(const UPoint& point) override;
  void sizeToBitmap();

 protected:
  // The strip frame and the focus frame.
  void drawStripFrame();
};

class UIconSwitch : public USwitch {
  CM_CLASS(UIconSwitch, USwitch)
 public:
  UIconSwitch() = default;
  // The icon gets a reference.
  UIconSwitch(const URect& rect, UBitmap* bitmap, UBitmap* icon, int32_t style);
  UIconSwitch(const URect& rect, UBitmap* bitmap, UBitmap* icon, int32_t style, UValue* value);
  UIconSwitch(const UIconSwitch& other);
  ~UIconSwitch() override;
  CmObject* clone() const override { return new UIconSwitch(*this); }

  bool draw(const URect& updateRect) override;
  virtual void setIcon(UBitmap* icon);
  virtual UBitmap* getIcon() const { return icon_; }  // lent
  void setIconOffset(const UPoint& offset) { iconOffset_ = offset; }
  const UPoint& getIconOffset() const { return iconOffset_; }

 private:
  UPoint iconOffset_;
  UBitmap* icon_ = nullptr;
};

class UBlinkSwitch : public USwitch {
  CM_CLASS(UBlinkSwitch, USwitch)
 public:
  static constexpr uint32_t kBlinking = 0x10000;  // view flag
  static constexpr uint32_t kBlinkPeriod = 500;   // ms; pressed in its second half

  UBlinkSwitch() = default;
  // Style "onoff" + "immediate"; observes the blink value (no reference).
  UBlinkSwitch(const URect& rect, UBitmap* bitmap, UValue* value, UValue* blinkValue);
  UBlinkSwitch(const UBlinkSwitch& other);
  ~UBlinkSwitch() override;
  CmObject* clone() const override { return new UBlinkSwitch(*this); }

  void update(CmObject* sender, int32_t hint) override { onValueChanged(sender, hint); }
  using USwitch::update;
  int notify(FMessage& message) override;
  bool isBlinking() const { return (getFlags() & kBlinking) != 0; }
  UValue* getBlinkValue() const { return blinkValue_; }

 private:
  void onValueChanged(CmObject* sender, int32_t hint);
  void stopBlinking();

  UValue* blinkValue_ = nullptr;
};

class UCustomSwitch : public USwitch {
  CM_CLASS(UCustomSwitch, USwitch)
 public:
  using DrawCallback = void (*)(UDrawPort& port, const URect& rect, bool pressed, UValue* value);

  UCustomSwitch() = default;
  UCustomSwitch(const URect& rect, DrawCallback callback, int32_t style, UBitmap* bitmap);
  UCustomSwitch(const URect& rect, UValue* value, DrawCallback callback, int32_t style,
                UBitmap* bitmap);
  UCustomSwitch(const UCustomSwitch& other) = default;
  CmObject* clone() const override { return new UCustomSwitch(*this); }

  bool draw(const URect& updateRect) override;
  void setDrawCallback(DrawCallback callback) { callback_ = callback; }

 private:
  DrawCallback callback_ = nullptr;
};

struct UIViewMaking;
// Applies the making's "action" command to a switch the view factory made; answers it.
UView* finishSwitchMaking(USwitchBase* made, const UIViewMaking& making);
// The switch classes' view-factory creators and meta records.
void registerSwitchClasses();
