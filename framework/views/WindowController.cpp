/*
 * Exposes a window's minimize, maximize, close, title and opacity as named values. Changes to the
 * values, title excepted, arrive in update, which finds the window through the desktop and acts on
 * it if its style flags allow; closing needs no flag. In the other direction, handleMessage copies
 * the window's maximized state and title back into the values.
 */
#include "framework/views/WindowController.h"

#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/io/Message.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_CLASS(UWindowController, FController, 0);

UWindowController::UWindowController()
    : minimize_(new UValue),
      maximize_(new UValue),
      close_(new UValue),
      title_(new UStringValue),
      opacity_(new UIntValue(0, 100)) {
  depend(true);
}

// The copy gets clones of the values but points at the same controlled object, and registers
// itself with its own clones.
UWindowController::UWindowController(const UWindowController& other)
    : FController(other),
      minimize_(static_cast<UValue*>(other.minimize_->clone())),
      maximize_(static_cast<UValue*>(other.maximize_->clone())),
      close_(static_cast<UValue*>(other.close_->clone())),
      title_(static_cast<UStringValue*>(other.title_->clone())),
      opacity_(static_cast<UIntValue*>(other.opacity_->clone())),
      controlled_(other.controlled_) {
  depend(true);
}

UWindowController::~UWindowController() {
  // Must come before the releases: a value someone else still references would otherwise keep a
  // dependent that is gone.
  depend(false);
  for (CmObject* value : {static_cast<CmObject*>(minimize_), static_cast<CmObject*>(maximize_),
                          static_cast<CmObject*>(close_), static_cast<CmObject*>(title_),
                          static_cast<CmObject*>(opacity_)})
    value->release();
}

void UWindowController::depend(bool on) {
  // The title is left out, so editing it doesn't reach the window; it only mirrors the window's
  // name.
  for (UValue* value : {minimize_, maximize_, close_, static_cast<UValue*>(opacity_)}) {
    if (on) {
      value->addDependent(this);
    } else {
      value->removeDependent(this);
    }
  }
}

// The value is returned without an added reference; null or unknown names give null.
UValue* UWindowController::findValue(const char* name) {
  if (!name) return nullptr;
  if (std::strcmp(name, "window.minimize") == 0) return minimize_;
  if (std::strcmp(name, "window.maximize") == 0) return maximize_;
  if (std::strcmp(name, "window.close") == 0) return close_;
  if (std::strcmp(name, "window.title") == 0) return title_;
  if (std::strcmp(name, "window.opacity") == 0) return opacity_;
  return nullptr;
}

// Looked up on each call, so the result can be null and callers must check it.
UWindow* UWindowController::getWindow() const {
  return controlled_ ? UDesktop::get().findWindowForObject(controlled_) : nullptr;
}

int UWindowController::handleMessage(FMessage& message) {
  if (message.isName("MsgWindowMaximized")) {
    maximize_->setValue(message.getInt64("state") != 0 ? 1 : 0);
    return 1;
  }
  if (message.isName("MsgWindowSized")) {
    auto* window = dynamic_cast<UWindow*>(message.getObject("Window"));
    if (window) maximize_->setValue(window->isMaximized() ? 1 : 0);
    // Counts as handled even when the message carries no window.
    return 1;
  }
  if (message.isName("MsgWindowTitle")) {
    auto* window = dynamic_cast<UWindow*>(message.getObject("Window"));
    if (!window) window = getWindow();
    if (window) title_->setString(window->getName().text());
    return 1;
  }
  return 0;
}

void UWindowController::update(CmObject* changed, int32_t hint) {
  if (hint != UValue::kHintChanged) return;
  UWindow* window = getWindow();
  if (changed == maximize_) {
    // A window that cannot be maximized keeps the value at 0.
    if (window && (window->getStyleFlags() & UWindow::kMaximizable)) {
      window->maximize(maximize_->getValue() != 0);
    } else {
      maximize_->setValue(0);
    }
    return;
  }
  if (!window) return;
  if (changed == minimize_) {
    // Acts when the value changes to 0, not to 1, and only ever minimizes; nothing here restores
    // the window.
    if (minimize_->getValue() == 0 && (window->getStyleFlags() & UWindow::kMinimizable))
      window->minimize(true);
  } else if (changed == close_) {
    // Also fires at 0. The close is posted rather than called directly from this update.
    if (close_->getValue() == 0) postCloseWindow(window);
  } else if (changed == opacity_) {
    // The value is built with 0 and 100, while setOpacity takes 0 to 1, hence the normalized
    // reading.
    if (window->getStyleFlags() & UWindow::kOpacityChangeable)
      window->setOpacity(opacity_->getNormalized());
  }
}
