// UTextDisplay: a control that shows its value as one line of text in its value area (the view's
// bounds) with the view's name as a title beside it, styled by a 32-bit display style word.
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"
#include "framework/views/Colors.h"

class UDrawDevice;
class UDrawPort;
class UScheme;

class UTextDisplay : public UControl {
  CM_CLASS(UTextDisplay, UControl)
 public:
  enum Style : uint32_t {
    kBorder = 0x1,
    kNoTitle = 0x2,
    kTitleRight = 0x4,
    kHideInactive = 0x8,
    kSizeDisplay = 0x10,
    kLed = 0x20,
    kLedMixMap = 0x40,
    kFitString = 0x80,
    kNoNavigation = 0x100,
    kTransparent = 0x200,
    kShowDefault = 0x400,
    kDoubleClick = 0x800,
    kAutoTooltip = 0x1000,
    kNoDraw = 0x2000,
    kAcceptsDrops = 0x4000,
  };
  enum Explicit : uint8_t { kExplicitBrush = 1, kExplicitFont = 2 };

  UTextDisplay();
  // value null: an empty text value of its own; valueWidth below 0: from the title.
  UTextDisplay(const URect& frame, uint32_t style, UValue* value, const char* name,
               int32_t valueWidth);
  UTextDisplay(const UTextDisplay& other);
  CmObject* clone() const override { return new UTextDisplay(*this); }

  int notify(FMessage&) override { return 0; }
  bool draw(const URect& updateRect) override;
  bool drawFrame(const URect& rect) override;
  const UBrush& getBackgroundBrush() const override { return backBrush_; }
  bool onMouseDown(const UPoint& point) override;
  bool onMouseEnter(const UPoint& point) override;
  void setEnabled(bool enabled) override;
  void showFocus(bool hasFocus) override;
  bool acceptDrag(const UPoint& point, CmObject* package) override;
  bool dragLeave(const UPoint& point, CmObject* package) override;
  void setName(const char* text) override;
  bool setFrameRect(const URect& rect, bool redraw) override;
  void resizeSubViews(const URect& oldBounds) override;
  void fitToSubViews(int32_t, int32_t) override { fitToTitle(); }
  void resetBounds() override;
  bool isEditableControl() const override { return false; }

  virtual void setTextFont(const UFont& font);
  virtual void setTextAlignment(int alignment) { alignment_ = uint8_t(alignment); }
  virtual void setBackBrush(const UBrush& brush);
  virtual void setDisplayStyle(uint32_t style) { style_ = style; }
  virtual uint32_t getDisplayStyle() const { return style_; }
  virtual void setValueWidth(int32_t width);
  virtual void getDisplayText(CmTextBase& out) const;
  virtual void setValueFromText(const char* text);
  virtual void setUnitText(const char* text) { unit_.assign(text ? text : ""); }
  // One shared font, valid until the next call.
  virtual const UFont& getTextFont() const;
  virtual void drawText(UDrawDevice& port, const URect& rect);

  // Answers 2 when the package's text was taken, 0 otherwise.
  virtual bool isDropTarget() const { return (style_ & kAcceptsDrops) != 0; }
  virtual int drop(const UPoint& point, CmObject* package);

  void fitToTitle();
  const UBrush& getBackBrush() const;
  int32_t getTextMargin() const;
  int getTextAlignment() const { return alignment_; }
  const CmText& getUnitText() const { return unit_; }
  bool hasExplicitBrush() const { return (explicit_ & kExplicitBrush) != 0; }
  int32_t getValueWidth() const { return valueWidth_; }
  const UFont& getOwnFont() const { return font_; }
  // The title's font and its width (0 without a name).
  const UFont& getTitleFont() const;
  int32_t titleWidth() const;

 protected:
  // The scheme in force for this view (a plain one when none is set).
  const UScheme& scheme() const;
  bool has(uint32_t bit) const { return (style_ & bit) != 0; }
  // The frame's new width, kept on the title's side (through the parent when there is one).
  void setFittedWidth(int32_t width);
  // The width a control draws right of its value area (an option menu's arrow): a title right
  // of the value area starts after it.
  virtual int32_t valueAreaTrail() const { return 0; }
  // The title beside r (the value area, grown by the border outside an LED look).
  void drawTitle(UDrawPort& port, const URect& r) const;
  // The title's focus rectangle beside a value area: drawn when focused, erased otherwise.
  void drawTitleFocus(const URect& valueArea, bool hasFocus);

 private:
  void applyScheme();
  // Extra width the border adds around the value area.
  int32_t borderExtra() const;

  UFont font_;
  UBrush backBrush_;
  uint8_t alignment_ = 0;
  uint8_t explicit_ = 0;
  uint32_t style_ = 0;
  int32_t valueWidth_ = 0;
  CmText unit_;
};

// The first "CmString" of a drag package (the package itself, or an item of a container), else null.
CmObject* findDroppedText(CmObject* package);
