// KgSplashScreen (an invisible hot area that shows a picture as the frame's modal
// view) and KgDefaultSplashScreenView (the picture, with an optional line of text).
#pragma once

#include "editor/toolkit/KgControl.h"

#include <string>

// The picture itself. It does not close on its own: a left click is reported to the listener,
// which decides what happens.
class KgDefaultSplashScreenView : public KgControl {
 public:
  KgDefaultSplashScreenView(const ViewRect& size, KgControlListener* listener, KgBitmap* background,
                            ViewPoint offset);

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  void setText(ViewPoint position, const char* text);

 private:
  ViewPoint bitmapOffset_;
  // Off until the first setText, so a picture without text skips the font work.
  bool showText_ = false;
  ViewPoint textPosition_;
  std::string text_;
};

// Both a control and a listener: it reports to its own listener and receives the clicks of the
// splash view it made.
class KgSplashScreen : public KgControl, public KgControlListener {
 public:
  KgSplashScreen(const ViewRect& size, KgControlListener* listener, int32_t tag, KgBitmap* background,
                 const ViewRect& splashRect, ViewPoint splashOffset);
  ~KgSplashScreen() override;

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  bool hitTest(ViewPoint where, MouseButtons buttons) override;
  bool isTypeOf(const char* name) const override;
  // Takes the picture down and sets the value to 0; without a frame only the value changes.
  virtual void unSplash();
  virtual void setSplashRect(const ViewRect& rect) { splashRect_ = rect; }
  virtual void splashRect(ViewRect& out) const { out = splashRect_; }

  void valueChanged(KgControl* control) override;
  KgDefaultSplashScreenView* splashView() const { return splashView_; }

 private:
  ViewRect splashRect_;
  ViewRect reserved_;
  ViewPoint splashOffset_;
  // Created in the constructor; the reference is held until the destructor releases it.
  KgDefaultSplashScreenView* splashView_;
};
