// UPopupSlider: a small pop-up window with one slider that edits another control's value for
// the length of one mouse drag. openPopupSlider runs the whole cycle; the skin's templates
// "PopupSliderVertical"/"PopupSliderHorizontal" give its look when the skin library installs
// the template hook, else a scheme slider in a dialog frame does.
#pragma once

#include <cstdint>

#include "framework/controls/PopupWindow.h"
#include "framework/views/values/Handler.h"

class UValue;

// How the pop-up slider reaches the skin: the named template built for a controller (a view the
// caller owns, null when there is none) and the name of the element a built view came from.
struct UPopupSliderTemplates {
  UView* (*build)(const char* name, UHandlerBase* controller) = nullptr;
  const char* (*elementName)(UIDescriptionElement* element) = nullptr;
};
// The skin library installs them; an empty set: no templates.
void setPopupSliderTemplates(const UPopupSliderTemplates& templates);

// The screen rectangle pop-up sliders stay inside. None installed: the desktop's screen
// rectangle (UDesktop::getScreenRect). Tests install a stand-in.
using UPopupScreenHook = URect (*)();
void setPopupSliderScreenHook(UPopupScreenHook hook);

// The screen point a pop-up slider opens at beside a view: below the middle of its bounds
// (horizontal) or right of their middle (vertical).
UPoint popupSliderAnchor(const UView& view, bool horizontal);

class UPopupSlider : public UPopupWindow {
  CM_CLASS_NAME(UPopupSlider, UPopupWindow)
 public:
  // style 0x1: vertical. Holds one reference to the value.
  UPopupSlider(UValue* value, int style);
  // Releases the value and puts the cursor back where placeCursor found it.
  ~UPopupSlider() override;

  using UWindow::update;
  // A value of tag 1 reporting a change closes the pop-up.
  void update(CmObject* sender, int32_t hint) override;

  // Remembers the cursor and moves it onto the slider's handle.
  void placeCursor(int style);
  // Hands the held button to the slider; returns when it is up.
  bool runSlider();

  UView* getSlider() const { return slider_; }  // lent
  UValue* getEditedValue() const { return value_; }
  const UPoint& getSavedCursor() const { return savedCursor_; }
  // The controller part the template is built for.
  UHandlerBase* getBinder() { return &binder_; }

 private:
  class Binder : public UHandlerBase {
   public:
    explicit Binder(UPopupSlider& owner) : owner_(owner) {}
    UValue* findValue(const char* name) override;
    CmObject* viewCreated(CmObject* view, UIDescriptionElement* element) override;

   private:
    UPopupSlider& owner_;
  };

  Binder binder_{*this};
  UView* slider_ = nullptr;
  UValue* value_ = nullptr;
  UPoint savedCursor_;
  bool cursorPlaced_ = false;
};

// Opens the pop-up slider at a screen point, runs the drag until the button is up and closes it.
// The control may be null; it is held for the call. Answers 1 once the pop-up closed.
int openPopupSlider(UView* control, const UPoint& anchor, UValue* value, int style);
// openPopupSlider as the value boxes' opener (setPopupSliderOpener); registerFrameworkControls
// installs it.
void popupSliderOpener(UView* control, const UPoint& anchor, UValue* value, int style);
