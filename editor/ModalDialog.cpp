/*
 * Shows a panel of texts and buttons as the frame's modal view and takes it down again. Everything
 * put on the panel is handed over to it and let go when the dialog is destroyed. A close button
 * ends the modal view as soon as it is pressed; the jumping kind then puts a page into the frame.
 * shown_ makes a second show fail and a second close do nothing.
 */
#include "editor/ModalDialog.h"

#include "editor/KgMyViewContainer.h"
#include "editor/PluginMultiPageView.h"
#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgFrame.h"

#include <algorithm>
#include <cstring>

ModalText::ModalText(const ViewRect& size, const char* text, int32_t style)
    : KgParamDisplay(size), lineFont_(fontNormal), fontStyle_(style) {
  if (text) {
    // At most 255 bytes are kept: a text of 300 is cut after 255 and the zero lands in text_[255].
    // A null text leaves the line empty.
    const size_t n = std::min(std::strlen(text), size_t(kTextSize - 1));
    std::memcpy(text_, text, n);
    text_[n] = '\0';
  }
  setDirty(true);
}

void ModalText::draw(KgDrawContext* context) {
  context->setFontColor(kgcolor::red);
  if (lineFont_) context->setFont(lineFont_, 0, fontStyle_);
  context->drawString(text_, size_, false, 1);
  setDirty(false);
}

ButtonText::ButtonText(const ViewRect& size, const char* text) : ModalText(size, text) {
  setFont(fontNormal);
  setFontColor(kgcolor::black);
  // The caption covers the whole button, so it must leave the presses to it.
  setMouseEnabled(false);
}

void ButtonText::draw(KgDrawContext* context) {
  const int32_t textHeight = context->stringHeight(text_);
  ViewRect rect = size_;
  // Moves the rectangle down to centre the text: height 30 with text 12 high gives 9.
  rect.offset(0, (rect.height() - textHeight) / 2);
  context->setFontColor(kgcolor::black);
  context->drawString(text_, rect, false, alignment_);
  setDirty(false);
}

KZOModalDialog::KZOModalDialog(KgFrame* frame, KgBitmap* background, int32_t x, int32_t y)
    : frame_(frame),
      rect_(x, y, x + (background ? background->width() : 0), y + (background ? background->height() : 0)) {
  panel_ = new KgViewContainer(rect_, frame, background);
}

// The panel takes over the references of everything made into it.
KZOModalDialog::~KZOModalDialog() {
  close();
  panel_->removeAllViews(true);
  panel_->release();
}

// A frame already deleted has let the panel go.
void KZOModalDialog::close() {
  if (!shown_) return;
  shown_ = false;
  // Another view may have become modal since, and that one must stay.
  if (panel_->isAttached())
    if (KgFrame* frame = panel_->frame(); frame && frame->modalView() == panel_) frame->setModalView(nullptr);
}

void KZOModalDialog::setTitle(const char* text, const ViewRect& rect) {
  title_ = new ModalText(rect, text);
  panel_->addView(title_);
}

void KZOModalDialog::addText(const char* text, const ViewRect& rect) {
  auto* line = new ModalText(rect, text);
  texts_.push_back(line);
  panel_->addView(line);
}

bool KZOModalDialog::show() {
  if (shown_ || !frame_ || !frame_->setModalView(panel_)) return false;
  shown_ = true;
  return true;
}

KZOModalButton::KZOModalButton(KZOModalDialog* dialog, const ViewRect& size, KgControlListener* listener,
                               int32_t tag, KgBitmap* background, const char* caption)
    : KgControl(size, listener, tag, background), dialog_(dialog) {
  if (caption && *caption) caption_ = new ButtonText(size, caption);
  // The panel releases its children, so a button has to be made with new.
  dialog_->panel()->addView(this);
  if (caption_) dialog_->panel()->addView(caption_);
}

int32_t KZOModalButtonClose::mouseDown(ViewPoint, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  dialog_->close();
  return kMouseHandled;
}

int32_t KZOModalButtonCloseJumper::mouseDown(ViewPoint where, MouseButtons buttons) {
  // The dialog may go with the modal view: keep what the jump needs first.
  KZOModalDialog* dialog = dialog_;
  const bool jump = jump_;
  KgMyViewContainer* target = target_;
  const int32_t result = KZOModalButtonClose::mouseDown(where, buttons);
  if (result != kMouseHandled || !jump || !target) return result;
  if (PluginMultiPageView* owner = target->owner()) owner->setCurrentPage(target->pageIndex());
  if (KgFrame* frame = dialog->frame()) {
    // The target may be among the views taken out and is used next, so they are removed without
    // being let go.
    frame->removeAllViews(false);
    frame->addView(target);
    frame->setDirty(true);
  }
  return result;
}
