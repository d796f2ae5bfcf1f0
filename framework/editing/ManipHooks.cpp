#include "framework/editing/ManipHooks.h"

#include "framework/base/MetaClass.h"
#include "framework/editing/Manipulator.h"
#include "framework/editing/Viewer.h"
#include "framework/views/DrawPort.h"
#include "framework/views/WindowKinds.h"

CM_REGISTER_CLASS(GManipulationHook, CmObject, 0);
CM_REGISTER_CLASS(GStringFeedbackManipHook, GManipulationHook, 0);
CM_REGISTER_CLASS(GCrossHairCursorManipHook, GManipulationHook, 0);
CM_REGISTER_CLASS(UOverlayDrawing, CmObject, 0);

// ---- GManipulationHook

void GManipulationHook::update(GManipulator* /*manipulator*/, const UPoint& /*point*/) {}

// ---- GStringFeedbackManipHook

GStringFeedbackManipHook::GStringFeedbackManipHook(GFeedbackTextSource* source, bool owns)
    : source_(source), ownsSource_(owns ? 1 : 0) {}

GStringFeedbackManipHook::GStringFeedbackManipHook(const GStringFeedbackManipHook& other)
    : GManipulationHook(other), source_(other.source_), ownsSource_(0) {}

GStringFeedbackManipHook::~GStringFeedbackManipHook() {
  if (ownsSource_) delete source_;
}

void GStringFeedbackManipHook::update(GManipulator* /*manipulator*/, const UPoint& /*point*/) {}

// ---- GCrossHairCursorManipHook

void GCrossHairCursorManipHook::update(GManipulator* /*manipulator*/, const UPoint& /*point*/) {}

// ---- UOverlayDrawing

UOverlayDrawing::UOverlayDrawing(const UOverlayDrawing& other)
    : CmObject(), type_(other.type_), dirty_(other.dirty_) {
  setWindow(other.window_);
}

UOverlayDrawing& UOverlayDrawing::operator=(const UOverlayDrawing& other) {
  if (&other == this) return *this;
  type_ = other.type_;
  setWindow(other.window_);
  dirty_ = other.dirty_;
  return *this;
}

UOverlayDrawing::~UOverlayDrawing() { setWindow(nullptr); }

void UOverlayDrawing::setWindow(UTransparentWindow* window) {
  if (window == window_) return;
  if (window_) {
    window_->removeDependent(this);
    window_->release();
  }
  window_ = window;
  if (window_) {
    window_->addRef();
    window_->addDependent(this);
  }
}

UDrawPort* UOverlayDrawing::getDrawPort(UView* view) { return view ? new UDrawPort(view) : nullptr; }
void UOverlayDrawing::erase(const URect& /*rect*/, UView* /*view*/, bool /*immediate*/) {}
void UOverlayDrawing::eraseAll(UView* /*view*/, bool /*immediate*/) { dirty_.setEmpty(); }
void UOverlayDrawing::addDirty(UDrawPort& /*port*/, const URect& /*rect*/) {}
void UOverlayDrawing::drawTextBox(UDrawPort& /*port*/, const char* /*text*/,
                                  const UPoint& /*point*/) {}
void UOverlayDrawing::drawRect(UDrawPort& /*port*/, const URect& /*rect*/) {}
void UOverlayDrawing::drawFrame(UDrawPort& /*port*/, const URect& /*rect*/) {}

void UOverlayDrawing::update(CmObject* changed, int32_t hint) {
  if (changed && changed == window_ && hint == 2) window_ = nullptr;
}
