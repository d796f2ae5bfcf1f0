/*
 * Runs one mouse drag on a temporary slider that shares the caller's value. openPopupSlider closes
 * an earlier pop-up slider, builds a new one from the template hook or a plain slider, moves it
 * into place, puts the cursor on the handle and passes the held button to the slider. The order
 * matters: the cursor position is computed from the window's final place. Closing releases the
 * window's own reference, and the destructor then gives back the value and the old cursor
 * position.
 */
#include "framework/controls/PopupSlider.h"

#include <windows.h>

#include <cstring>

#include "framework/controls/Form.h"
#include "framework/controls/Slider.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Value.h"

namespace popup_slider {

UPopupSliderTemplates gTemplates;
UPopupScreenHook gScreen = nullptr;

constexpr const char kSliderName[] = "popupSlider";

URect screenRect() {
  return gScreen ? gScreen() : UDesktop::getScreenRect();
}

// A position along one axis centred on the anchor and kept inside [low, high).
int32_t placeAlong(int32_t anchor, int32_t size, int32_t low, int32_t high) {
  // With limits 0 and 1024 and size 150, an anchor of 500 gives 425, while an anchor of 50 gives
  // -25, which becomes 0.
  int32_t p = anchor - size / 2;
  if (p + size > high)
    p = high - size;
  else if (p < low)
    p = low;
  return p;
}

bool isPopupSlider(UWindow* window, const void*) {
  return window->isKindOf("UPopupSlider");
}

}  // namespace popup_slider

void setPopupSliderTemplates(const UPopupSliderTemplates& templates) { popup_slider::gTemplates = templates; }

void setPopupSliderScreenHook(UPopupScreenHook hook) { popup_slider::gScreen = hook; }

UPoint popupSliderAnchor(const UView& view, bool horizontal) {
  const URect& b = view.getBounds();
  UPoint p = horizontal ? UPoint(b.left + b.getWidth() / 2, b.bottom + 5)
                        : UPoint(b.right + 10, b.top + b.getHeight() / 2);
  // Frame to local coordinates: local ones start at the bounds' corner.
  p.x -= b.left;
  p.y -= b.top;
  view.localToScreen(p);
  return p;
}

UValue* UPopupSlider::Binder::findValue(const char* name) {
  return name && std::strcmp(name, popup_slider::kSliderName) == 0 ? owner_.value_ : nullptr;
}

// Called while the template is being built, inside the pop-up's constructor. This is how slider_
// gets set, so the constructor can test it as soon as build returns.
CmObject* UPopupSlider::Binder::viewCreated(CmObject* view, UIDescriptionElement* element) {
  const char* name = element && popup_slider::gTemplates.elementName ? popup_slider::gTemplates.elementName(element) : nullptr;
  if (name && std::strcmp(name, popup_slider::kSliderName) == 0 && view && view->isKindOf("UView"))
    owner_.slider_ = static_cast<UView*>(view);
  return view;
}

UPopupSlider::UPopupSlider(UValue* value, int style)
    : UPopupWindow(style & 1 ? URect(0, 0, 20, 150) : URect(0, 0, 150, 20), 0, nullptr), value_(value) {
  const bool vertical = (style & 1) != 0;
  value_->addRef();
  setSizeLimits(URect(20, 20, 0, 0));
  UView* made = popup_slider::gTemplates.build ? popup_slider::gTemplates.build(vertical ? "PopupSliderVertical" : "PopupSliderHorizontal", &binder_)
                                 : nullptr;
  // A template counts only if it gave both a view and a slider in it; the window then takes the
  // template's size.
  if (made && slider_) {
    setSize(UPoint(made->getFrameRect().getWidth(), made->getFrameRect().getHeight()));
    addSubView(made);
    return;
  }
  if (made) made->release();
  slider_ = nullptr;  // a template without "popupSlider"
  // placeCursor reads this bit back from the slider, so that the cursor and the handle agree on
  // the direction.
  if (!vertical) style |= USlider::kNoReverse;
  const URect frame = vertical ? URect(3, 3, 17, 147) : URect(3, 3, 147, 17);
  UScheme* scheme = UScheme::getCurrent();
  slider_ = scheme ? scheme->createStandardControl(kSliderControl, frame, style, value_, nullptr)
                   : UScheme::makeStandardControl(kSliderControl, frame, style, value_, nullptr);
  if (!slider_) slider_ = new USlider(frame, uint32_t(style), value_);
  addSubView(slider_);
  URect all;
  getSizeRect(all);
  addSubView(new UFrame(all, UFrame::kDialogFrame, ""));
}

UPopupSlider::~UPopupSlider() {
  value_->release();
  // The cursor goes back only if placeCursor stored a position, and at the last release, which can
  // come later than close.
  if (cursorPlaced_)
    if (UController* controller = UController::get()) controller->setCursorPos(savedCursor_);
}

void UPopupSlider::update(CmObject* sender, int32_t) {
  if (!sender || !sender->isKindOf("UValue") || static_cast<UValue*>(sender)->getTag() != 1) return;
  // Reported before close, which can drop the last reference to this object.
  changed(2);
  close();
}

void UPopupSlider::placeCursor(int style) {
  UController* controller = UController::get();
  if (!controller || !slider_) return;
  controller->getCursorPos(savedCursor_);
  cursorPlaced_ = true;
  const URect& f = slider_->getFrameRect();
  const bool vertical = (style & 1) != 0;
  const int32_t windowWidth = getFrameRect().getWidth(), windowHeight = getFrameRect().getHeight();
  float n = value_->getNormalized();
  const bool noReverse = slider_->isKindOf("USlider") && (static_cast<USlider*>(slider_)->getStyle() & USlider::kNoReverse);
  // A reversed value runs from the other end: 0.25 becomes 0.75, unless the slider ignores
  // reversal.
  if (value_->getStyle() == UValue::kReversed && !noReverse) n = 1.0f - n;
  const int32_t length = vertical ? f.getHeight() : f.getWidth();
  const int32_t handle = slider_->isKindOf("USlider") ? static_cast<USlider*>(slider_)->getHandleSize() : 0;
  // The handle travels the length less its own size. With length 144, handle 14 and n = 0.5 the
  // offset is 65; for a slider from 3 to 147 the cursor lands at 74 either way. A vertical slider
  // counts up from the bottom.
  const int32_t offset = int32_t(float(length - handle) * n);
  UPoint p = vertical ? UPoint(f.left + windowWidth / 2, f.bottom - offset - handle / 2 - 1)
                      : UPoint(f.left + offset + handle / 2 - 1, f.top + windowHeight / 2);
  localToScreen(p);
  controller->setCursorPos(p);
}

bool UPopupSlider::runSlider() {
  if (!slider_) return false;
  UPoint p;
  slider_->getMousePosition(p);
  return slider_->onMouseDown(p);
}

int openPopupSlider(UView* control, const UPoint& anchor, UValue* value, int style) {
  if (!value) return 0;
  // Held because the drag can run other code that lets go of the control, which is used again
  // below.
  if (control) control->addRef();
  UDesktop& desktop = UDesktop::get();
  if (UWindow* open = desktop.findWindowIf(&popup_slider::isPopupSlider, nullptr)) open->close();
  auto* popup = new UPopupSlider(value, style);
  const int32_t w = popup->getFrameRect().getWidth(), h = popup->getFrameRect().getHeight();
  const URect screen = popup_slider::screenRect();
  UPoint at(anchor);
  // Only the axis along the slider is centred and limited to the screen; the other coordinate
  // stays as the anchor gave it.
  if (style & 1)
    at.y = popup_slider::placeAlong(anchor.y, h, screen.top, screen.bottom);
  else
    at.x = popup_slider::placeAlong(anchor.x, w, screen.left, screen.right);
  popup->moveTo(at);
  popup->placeCursor(style);
  popup->show();
  UController* controller = UController::get();
  if (controller) controller->trackMouseStep();
  popup->runSlider();
  popup->close();
  if (control) {
    UWindow* window = control->getWindow();
    // Takes the focus off the control in both the window and the controller, if it still has it,
    // before the reference is dropped.
    if (window && window->getFocusView() == control) window->setFocusView(nullptr);
    if (controller && controller->getFocusView() == control) controller->suspendFocus();
    control->release();
  }
  return 1;
}

void popupSliderOpener(UView* control, const UPoint& anchor, UValue* value, int style) {
  openPopupSlider(control, anchor, value, style);
}
