/*
 * Turns a left click on an unpainted area into a picture shown as the frame's modal view, and a
 * left click on that picture into its removal. The hot area creates the picture view and is its
 * listener, so the closing click runs from the view's mouseDown through valueChanged to unSplash.
 * The hot area's own listener hears of the showing once the frame has taken the view, and of the
 * closing after the value is back at 0.
 */
#include "editor/toolkit/KgSplashScreen.h"

#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgFrame.h"

#include <cstring>

KgDefaultSplashScreenView::KgDefaultSplashScreenView(const ViewRect& size, KgControlListener* listener,
                                                     KgBitmap* background, ViewPoint offset)
    : KgControl(size, listener, 0, background), bitmapOffset_(offset) {}

void KgDefaultSplashScreenView::setText(ViewPoint position, const char* text) {
  textPosition_ = position;
  text_ = text ? text : "";
  // Set for null text too, which is stored as an empty string.
  showText_ = true;
}

void KgDefaultSplashScreenView::draw(KgDrawContext* context) {
  if (background_) background_->draw(context, size_, bitmapOffset_, transparent_);
  if (showText_) {
    // Measured with the font selected in the device now, drawn with fontNormal.
    const int32_t w = context->stringWidth(text_.c_str());
    KgFontDesc* current = context->font();
    // With no font selected, the size passed is 0 and the style -1.
    context->setFont(fontNormal, current ? current->fontSize() : 0, current ? current->style() : -1);
    context->setFontColor(kgcolor::white);
    const ViewPoint p = textPosition_;
    context->drawString(text_.c_str(), ViewRect(p.x, p.y, p.x + w + 10, p.y + 30), false, 0);
  }
  setDirty(false);
}

int32_t KgDefaultSplashScreenView::mouseDown(ViewPoint, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  if (listener_) listener_->valueChanged(this);
  return kMouseHandled;
}

KgSplashScreen::KgSplashScreen(const ViewRect& size, KgControlListener* listener, int32_t tag, KgBitmap* background,
                               const ViewRect& splashRect, ViewPoint splashOffset)
    : KgControl(size, listener, tag, background),
      splashRect_(splashRect),
      splashOffset_(splashOffset),
      splashView_(new KgDefaultSplashScreenView(splashRect, this, background, splashOffset)) {}

KgSplashScreen::~KgSplashScreen() {
  // The frame has to let go of the view before this reference to it is released.
  if (frame_ && frame_->modalView() == splashView_) frame_->setModalView(nullptr);
  splashView_->release();
}

// Nothing is painted, but a flag left set would keep the parent's isDirty reporting this control.
void KgSplashScreen::draw(KgDrawContext*) { setDirty(false); }

bool KgSplashScreen::hitTest(ViewPoint where, MouseButtons buttons) {
  return (buttons & kgmouse::left) && mouseArea_.contains(where);
}

int32_t KgSplashScreen::mouseDown(ViewPoint, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  value_ = value_ == 0.0f ? 1.0f : 0.0f;
  if (value_ == 1.0f && frame_ && frame_->setModalView(splashView_) && listener_) listener_->valueChanged(this);
  return kMouseHandled;
}

void KgSplashScreen::unSplash() {
  // The value goes back to 0 even when the splash view is not the modal one.
  value_ = 0;
  if (!attached_ || !frame_ || frame_->modalView() != splashView_) return;
  // Asked for while the view is still modal: KgView::invalidateRect passes nothing on for a view
  // that is not attached.
  splashView_->invalidate();
  frame_->setModalView(nullptr);
}

void KgSplashScreen::valueChanged(KgControl* control) {
  if (control != splashView_) return;
  unSplash();
  if (listener_) listener_->valueChanged(this);
}

bool KgSplashScreen::isTypeOf(const char* name) const {
  return std::strcmp(name, "KgSplashScreen") == 0 || KgControl::isTypeOf(name);
}
