// UAboutDialog: the program's picture with its name and optional text lines. It serves as the
// start window (fades in, shows start-up status texts, stays open until the application closes
// it or a click does) and as the modal About box.
#pragma once

#include <cstdint>

#include "framework/controls/ModalDialog.h"

class UBitmap;
class UFont;
class ULabel;
class UView;

class UAboutDialog : public UModalDialog {
  CM_CLASS(UAboutDialog, UModalDialog)
 public:
  static constexpr int kNoContentWidth = 300;
  static constexpr int kNoContentHeight = 200;
  static constexpr int kFadeSteps = 21;
  static constexpr int kFadeStepMilliseconds = 40;
  static constexpr uint32_t kStyleWhenZero = 0x10008200;
  // addTextInset's flags: inset on the left, right, top, bottom.
  enum Inset : uint32_t { kInsetLeft = 0x1, kInsetRight = 0x2, kInsetTop = 0x10, kInsetBottom = 0x20 };

  // A plain About box of the application's name.
  UAboutDialog();
  // The bitmap of that resource id of the program becomes the content when it loads.
  UAboutDialog(bool isStartWindow, const char* title, int32_t bitmapResourceId, int style);
  // The bitmap (may be null: no content) gets a reference of the image view.
  UAboutDialog(bool isStartWindow, const char* title, UBitmap* bitmap, int style);
  UAboutDialog(const UAboutDialog&) = delete;
  UAboutDialog& operator=(const UAboutDialog&) = delete;
  ~UAboutDialog() override;

  // The window style the constructors give for a caller's style.
  static int dialogStyle(bool isStartWindow, int style);

  // With content (its reference passes to the dialog): the dialog takes its size. Without: 300
  // by 200 with a plain frame and a label of the application name. Then the dialog is placed.
  void layout(UView* content);
  // A label of the text with a copy of the font at frame, sized to its text; lent (the dialog
  // holds it).
  ULabel* addText(const URect& frame, const char* text, const UFont& font, uint32_t flags);
  // addText in the bounds made smaller by dx on the left (kInsetLeft) or right (kInsetRight) and
  // by dy at the top (kInsetTop) or bottom (kInsetBottom).
  ULabel* addTextInset(const char* text, const UFont& font, uint32_t flags, int32_t dx, int32_t dy);

  // The label of the status texts (not referenced; a sub-view of the dialog), or null.
  void setStatusLabel(ULabel* label) { statusLabel_ = label; }
  ULabel* getStatusLabel() const { return statusLabel_; }
  bool isStartWindow() const { return isStartWindow_; }
  // Gives the status label the text and repaints at once; nothing without a label.
  void showStatus(const char* text);

  // As a start window: shown at opacity 0, drawn, faded in over 21 steps of 40 ms; it stays
  // open. Otherwise: runs modally, then releases itself (the caller's reference).
  bool show() override;
  // The mover drags the dialog when a drag started; otherwise the dialog closes. Always taken.
  bool onMouseDown(const UPoint& point) override;
  // Without content the background is filled under the name.
  bool draw(const URect& updateRect) override;

 private:
  void placeOnScreen();
  void usePlainFrame();

  bool plainFrame_ = false;

  bool isStartWindow_ = false;
  ULabel* statusLabel_ = nullptr;
};

// The application's start window: a start-window about dialog of the bitmap resource (an
// unloadable id gives the name dialog), shown with its fade and a status label at its bottom.
// One reference for the caller (closeStartWindow releases it).
UAboutDialog* createStartWindow(int32_t bitmapResourceId, const char* title);
// Runs the modal About box of the bitmap resource; it releases itself.
void runAboutBox(int32_t bitmapResourceId, const char* title);
// The start-up status on a start window: "Initializing: " (translated) and the text on an
// about dialog that is a start window, the plain text on another about dialog; other windows
// and null show nothing.
void showStartWindowStatus(UWindow* startWindow, const char* text);
// The application's start window, About box and start-up status become these dialogs of the
// bitmap resource (UApplication::setAboutHooks); uninstallAboutDialogs puts the defaults back.
void installAboutDialogs(int32_t bitmapResourceId);
void uninstallAboutDialogs();
