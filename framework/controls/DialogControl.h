// UDialogControl: a control whose look is a native child window kept in step with the view
// (place, size, visibility, text, enabled state, focus). UTextButton: the native push button
// with a title; a press sets the value to its maximum and tells the target.
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"

struct HWND__;

class UDialogControl : public UControl {
  CM_CLASS(UDialogControl, UControl)
 public:
  UDialogControl() = default;
  UDialogControl(const URect& frame, const char* name, UValue* value) : UControl(frame, name, value) {}
  UDialogControl(const URect& frame, const char* name, int32_t value, int32_t minimum, int32_t maximum)
      : UControl(frame, name, value, minimum, maximum) {}
  UDialogControl(const UDialogControl& other) : UControl(other) {}

  bool drawFrame(const URect&) override { return true; }
  int invalidateRect(const URect& rect) override;
  bool update(const URect&) override { return true; }
  void focusGained() override;
  void focusLost() override;
  void setName(const char* text) override;
  bool moved() override;
  void resizeSubViews(const URect& oldBounds) override;
  void setControlEnabled(bool enabled) override;

  // The nearest "UBaseView" ancestor with a native window activates it.
  void activateBaseView();
  HWND__* getNativeControl() const { return native_; }

 protected:
  // Places the native window over the view and shows it exactly when the view shows.
  void placeNative(bool sizeChanged);
  HWND__* native_ = nullptr;
};

// A window with a default button (Return and Enter press it): the modal dialog. A text button
// with kDefaultOnFocus makes itself the default when it gets the focus in a "UModalDialog".
class UDefaultButtonHost {
 public:
  // The old default button (if any) is switched off; null clears it.
  virtual void setDefaultButton(UControl* button) = 0;

 protected:
  ~UDefaultButtonHost() = default;
};

class UTextButton : public UDialogControl {
  CM_CLASS(UTextButton, UDialogControl)
 public:
  enum ButtonFlags : uint32_t {
    kDefaultOnFocus = 0x1,  // the modal dialog's default button while focused
    kOwnerDrawn = 0x2,      // the scheme draws the native button
  };

  UTextButton();
  UTextButton(const URect& frame, uint32_t buttonFlags, UValue* value, const char* title);
  UTextButton(const UTextButton& other);
  ~UTextButton() override;
  CmObject* clone() const override { return new UTextButton(*this); }

  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage&) override { return 0; }
  bool draw(const URect& updateRect) override { return UView::draw(updateRect); }
  bool update(const URect&) override { return true; }
  bool setActive(bool state) override;
  bool onMouseDown(const UPoint& point) override;
  bool onKeyDown(const UKeyCode& key) override;
  void focusGained() override;
  bool setFrameRect(const URect& rect, bool redraw) override;
  void fitToSubViews(int32_t, int32_t) override;
  bool detachedFromWindow(UView* parent) override;
  bool attachedToWindow(UView* parent) override;
  void setDefaultButton(bool on) override;
  bool isDefaultButton() const override { return default_; }
  void setControlEnabled(bool enabled) override;

  uint32_t getButtonFlags() const { return buttonFlags_; }
  bool isActive() const { return active_; }

 private:
  bool press();

  bool default_ = false;
  void* font_ = nullptr;
  uint32_t buttonFlags_ = 0;
  bool active_ = true;
};

// Registers the text button as the scheme's standard control 0 and the owner-drawn button look.
void registerTextButton();
