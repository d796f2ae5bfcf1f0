// UValueBox: a number shown as text and changed by typing (an in-place edit while focused),
// arrows beside it, keys, the wheel, a middle-button drag, a value bar under it and a pop-up
// slider; the shared "Mouse Mode" chooses what plain clicks do.
#pragma once

#include <cstdint>

#include "framework/controls/TextDisplay.h"
#include "framework/controls/TextEdit.h"

class UDrawPort;

// Opens the pop-up slider for a control at a screen point (flags 8 horizontal, 1 vertical).
// The pop-up slider installs it; none: nothing opens.
using UPopupSliderOpener = void (*)(UView* owner, const UPoint& screenPoint, UValue* value, int flags);
void setPopupSliderOpener(UPopupSliderOpener opener);
// Hands the owner's value to the installed opener; false when none is installed.
bool openPopupSliderFor(UView* owner, const UPoint& screenPoint, UValue* value, int flags);

class UValueBox : public UTextDisplay {
  CM_CLASS(UValueBox, UTextDisplay)
 public:
  enum BoxStyle : uint32_t {
    kNoUpDown = 0x8000,
    kPopupSlider = 0x10000,
    kPopupVertiSlider = 0x20000,
    kNoSlider = 0x40000,
    kHorizValueBar = 0x80000,
    kBilinear = 0x100000,
    kCloseOnReturnEscape = 0x200000,
    kCloseAfterChange = 0x400000,
  };
  // Sizes in pixels.
  static constexpr int32_t kArrowWidth = 10, kLedArrowWidth = 7, kValueBarHeight = 7;
  // Repeat delays in ms: arrows, and Mouse Mode 1.
  static constexpr uint32_t kArrowFirst = 200, kArrowRepeat = 50;
  static constexpr uint32_t kClickSecond = 300, kClickThird = 100, kClickRepeat = 30;

  UValueBox();
  // value null: an integer value 0..100 of its own.
  UValueBox(const URect& frame, uint32_t style, UValue* value, const char* name, int32_t valueWidth);
  UValueBox(const URect& frame, uint32_t style, int32_t value, int32_t minimum, int32_t maximum,
            const char* name, int32_t valueWidth);
  UValueBox(const UValueBox& other);
  ~UValueBox() override;
  CmObject* clone() const override { return new UValueBox(*this); }

  using UView::update;
  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;
  bool draw(const URect& updateRect) override;
  bool drawFrame(const URect& rect) override;
  bool update(const URect& rect) override;
  bool onMouseDown(const UPoint& point) override;
  bool onKeyDown(const UKeyCode& key) override;
  bool onKeyUp(const UKeyCode& key) override;
  bool wantsFocus() const override;
  void focusGained() override;
  void focusLost() override;
  void showFocus(bool hasFocus) override;
  void fitToSubViews(int32_t rightMargin, int32_t bottomMargin) override;
  void resetBounds() override;
  bool onFrameClick(const UPoint& point) override;
  void bindValue(UValue* value) override;
  bool isEditableControl() const override { return true; }

  void step(int32_t n);
  void openPopupSlider(bool horizontal);
  void beginEditIfNeeded();
  void endEditIfNeeded();
  static int32_t getMouseMode();
  static void setMouseMode(int32_t mode);

  // Frame coordinates.
  URect getArrowArea() const;
  URect getValueBarArea() const;
  // The value bar's track and the handle's rectangle in it (frame coordinates).
  URect getValueBarTrack() const;
  URect getValueBarHandle() const;
  // The value area with the value bar and the arrows (frame coordinates).
  URect getOutlinedArea() const;
  const UTextEditCell& getEditCell() const { return cell_; }
  // The arrow drawn pressed: +1 up, -1 down, 0 none.
  int getPressedArrow() const { return pressed_; }

 private:
  void init();
  int32_t arrowWidth() const;
  bool isReversed() const;
  bool onValueBar(int32_t y) const;
  void startTextInput();
  // One step of +1/-1 bracketed for values that ask for brackets.
  void bracketedStep(int32_t n);
  // The arrow at a frame point: +1, -1 or 0.
  int arrowAt(const UPoint& framePoint) const;
  void trackArrows(int direction);
  void trackMiddle();
  void repeatClick(int direction);
  void dragVertically();
  void drawArrows(UDrawPort& port, int pressed);
  void drawValueBar(UDrawPort& port);
  void redrawArrows(int pressed);
  void redrawValueBar();

  UTextEditCell cell_;
  int pressed_ = 0;
  bool barRoomAdded_ = false;  // fitting made the frame taller by the value bar
};
