// Dialogs drawn inside the editor's frame: KZOModalDialog (a panel shown as the frame's
// modal view), ModalText (a line of text), ButtonText (a button's caption),
// KZOModalButton, KZOModalButtonClose and KZOModalButtonCloseJumper (closes, then shows a page).
#pragma once

#include "editor/toolkit/KgControl.h"

#include <vector>

class KgFontDesc;
class KgFrame;
class KgMyViewContainer;
class KZOModalDialog;

class ModalText : public KgParamDisplay {
 public:
  static constexpr int kTextSize = 256;  // 255 characters and the terminating zero

  ModalText(const ViewRect& size, const char* text, int32_t style = 1);
  void draw(KgDrawContext* context) override;
  void setTextFont(KgFontDesc* font) { lineFont_ = font; }
  KgFontDesc* textFont() const { return lineFont_; }
  const char* text() const { return text_; }

 protected:
  char text_[kTextSize] = {};
  KgFontDesc* lineFont_;
  int32_t fontStyle_;
};

class ButtonText : public ModalText {
 public:
  ButtonText(const ViewRect& size, const char* text);
  void draw(KgDrawContext* context) override;
};

class KZOModalDialog {
 public:
  KZOModalDialog(KgFrame* frame, KgBitmap* background, int32_t x, int32_t y);
  virtual ~KZOModalDialog();
  KZOModalDialog(const KZOModalDialog&) = delete;
  KZOModalDialog& operator=(const KZOModalDialog&) = delete;

  void setTitle(const char* text, const ViewRect& rect);
  void addText(const char* text, const ViewRect& rect);
  ModalText* title() const { return title_; }
  const std::vector<ModalText*>& texts() const { return texts_; }
  // Makes the panel the frame's modal view; close ends that.
  bool show();
  void close();

  KgViewContainer* panel() const { return panel_; }
  KgFrame* frame() const { return frame_; }
  const ViewRect& rect() const { return rect_; }

 private:
  KgViewContainer* panel_;
  KgFrame* frame_;
  ViewRect rect_;
  ModalText* title_ = nullptr;
  std::vector<ModalText*> texts_;
  bool shown_ = false;  // the frame holds a reference to the panel
};

class KZOModalButton : public KgControl {
 public:
  // Adds itself to the dialog's panel, then its caption (none for an empty text).
  KZOModalButton(KZOModalDialog* dialog, const ViewRect& size, KgControlListener* listener, int32_t tag,
                 KgBitmap* background, const char* caption);
  ButtonText* caption() const { return caption_; }

 protected:
  KZOModalDialog* dialog_;
  ButtonText* caption_ = nullptr;
};

class KZOModalButtonClose : public KZOModalButton {
 public:
  using KZOModalButton::KZOModalButton;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
};

class KZOModalButtonCloseJumper : public KZOModalButtonClose {
 public:
  using KZOModalButtonClose::KZOModalButtonClose;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  void setTarget(KgMyViewContainer* page) {
    jump_ = true;
    target_ = page;
  }

 private:
  bool jump_ = false;
  KgMyViewContainer* target_ = nullptr;
};
