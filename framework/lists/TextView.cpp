/*
 * Shows one string as a block of text and keeps it in step with an optional bound value. The
 * view's name is the text: a changed value arrives in update(), passes through setText() and is
 * redrawn if it differs, while an edit confirmed in the modal dialog passes through setText() too
 * and is then reported to the target. The editable style bit gates both the Copy menu and the
 * dialog. A bound value is referenced and watched from construction to destruction.
 */
#include "framework/lists/TextView.h"

#include <windows.h>

#include <cstring>

#include "framework/app/ContextMenu.h"
#include "framework/app/Translation.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/String.h"
#include "framework/controls/TextMeasure.h"
#include "framework/editing/Clipboard.h"
#include "framework/io/Message.h"
#include "framework/lists/TextEditorWindows.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

namespace text_view {

// Falls back from the view's own scheme to the current one, and without either to a static default
// font, so there is a font to refer to in each case.
const UFont& schemeFont(const UView& view) {
  static const UFont none;
  UScheme* scheme = view.getScheme();
  if (!scheme) scheme = UScheme::getCurrent();
  return scheme ? scheme->getFont(1) : none;
}

TranslatableText gCopy{"Copy"};
TranslatableText gEdit{"Edit"};

}  // namespace text_view

using namespace text_view;

CM_REGISTER_CLASS(UTextView, UView, 0);

UTextView::UTextView() = default;

UTextView::UTextView(const URect& frame, const char* name, uint32_t style, UValue* value)
    : UView(frame, name), font_(schemeFont(*this)), style_(style), value_(value) {
  // With a value, its text replaces the name passed in. UView::setName() stores it without the
  // redraw that setText() adds.
  if (!value_) return;
  value_->addRef();
  CmText text;
  value_->getText(text);
  UView::setName(text.text());
  value_->addDependent(this);
}

UTextView::~UTextView() {
  if (!value_) return;
  // Ends the notifications first, because the release may destroy the value.
  value_->removeDependent(this);
  value_->release();
}

CmObject* UTextView::clone() const {
  auto* copy = new UTextView(getFrameRect(), getName().text(), style_, value_);
  copy->font_ = font_;
  copy->target_ = target_;
  copy->editRect_ = editRect_;
  return copy;
}

bool UTextView::setText(const char* text) {
  const char* shown = text ? text : "";
  if (std::strcmp(getName().text(), shown) == 0) return false;
  UView::setName(shown);
  updateVisible();
  return true;
}

void UTextView::update(CmObject* sender, int32_t hint) {
  if (sender != value_ || !value_) return;
  if (hint == UValue::kHintChanged) {
    CmText text;
    value_->getText(text);
    setText(text.text());
  }
}

bool UTextView::draw(const URect& /*updateRect*/) {
  UDrawPort port(this);
  URect r(0, 0, getWidth(), getHeight());
  port.setFont(font_);
  // Shortening works on this copy, so Copy and the editor still get the full text; texts under 8
  // characters are not shortened.
  CmText text(getName());
  if ((style_ & kShorten) && text.length() >= 8) fitTextWithEllipsis(port, text, r, 0);
  // The mask leaves the draw port's flags: a style of 0x3041 is drawn with 0x041.
  port.drawStringInRect(text.text(), r, int(style_ & ~uint32_t(kEditable) & 0xFFF), 0);
  return true;
}

bool UTextView::update(const URect& /*rect*/) {
  invalidate();
  UWindow* window = getWindow();
  if (isVisible() && window && !window->isPaintSuspended() && window->getNativeWindow())
    UpdateWindow(HWND(window->getNativeWindow()));
  return true;
}

void UTextView::resizeSubViews(const URect& oldBounds) {
  if (oldBounds.getWidth() != getWidth() && !getName().isEmpty()) updateVisible();
  UView::resizeSubViews(oldBounds);
}

int UTextView::notify(FMessage& message) {
  if (!(style_ & kEditable)) return 0;
  if (message.isName("ContextMenu")) {
    auto* menu = dynamic_cast<UContextMenu*>(message.getObject("ContextMenu"));
    if (!menu) return 0;
    menu->addItem(translate(gCopy), 1, this, 0);
    return 2;
  }
  if (message.isName("MenuSelect") && message.getInt64("Tag") == 1) {
    static UClipboard* clipboard = new UClipboard;  // the program's, kept for the run
    clipboard->removeAll();
    auto* copied = new CmString(getName().text());
    if (!clipboard->add(copied)) UClipboard::reportNotCopied();
    copied->release();
    return 1;
  }
  return 0;
}

bool UTextView::onMouseDown(const UPoint& point) {
  if (!(style_ & kEditable)) return UView::onMouseDown(point);
  URect area(editRect_);
  // An empty edit rectangle stands for the whole view.
  if (area.isEmpty()) area.set(0, 0, getWidth(), getHeight());
  auto* dialog = new UTextEditorDialog(area, translate(gEdit), 0);
  dialog->setFont(font_);
  dialog->setText(getName().text());
  FModalSeam::instance().runModal(dialog);
  if (!dialog->isCancelled()) {
    CmText edited;
    dialog->getText(edited);
    setText(edited.text());
    // The target hears of a confirmed edit even when the text stayed the same.
    if (target_) {
      FMessage message("Text Edit");
      message.setObject("TextView", this, false);
      target_->notify(message);
    }
  }
  dialog->release();
  return true;
}
