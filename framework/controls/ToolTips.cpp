/*
 * Turns mouse positions into tooltips by two routes, each switched by a flag. mouseOver finds the
 * view that has a tip, compares its text with the current one, withdraws the old tip, registers
 * the new one with the native control and then calls showTip on the registered displays. A display
 * follows its tip view as a dependent and takes idle messages meanwhile, rewriting "tipValue" when
 * the cursor moves. Views are held as plain pointers, so viewGone and update have to drop them
 * before the view goes away.
 */
#include "framework/controls/ToolTips.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_ABSTRACT(UToolTipCollection, CmObject, 0);
CM_REGISTER_CLASS(UToolTipDisplay, CmObject, 0);

namespace {

// The native control takes one line: line feeds become commas.
void oneLine(CmText& text) {
  CmText out;
  for (const char* p = text.text(); *p; ++p) {
    const char c[2] = {*p == '\n' ? ',' : *p, 0};
    out.append(c);
  }
  text.assign(out);
}

void colourTips(UWindow* window) {
  UScheme* scheme = window->getScheme();
  // Without a scheme or a native tooltip window there is nothing to colour, and the tip is still
  // registered by the caller.
  if (!scheme || !window->getToolTipWindow()) return;
  SendMessageA(window->getToolTipWindow(), TTM_SETTIPBKCOLOR,
               WPARAM(scheme->getBrushColor(32).toColorRef()), 0);
  SendMessageA(window->getToolTipWindow(), TTM_SETTIPTEXTCOLOR,
               WPARAM(scheme->getBrushColor(33).toColorRef()), 0);
}

}  // namespace

UToolTipCollection& UToolTipCollection::get() {
  static UToolTipCollection collection;
  return collection;
}

UToolTipCollection::UToolTipCollection() { UToolTipTracker::install(this); }

UToolTipCollection::~UToolTipCollection() {
  // Clears the tracker only while it is still this object, so one installed later stays in place.
  if (UToolTipTracker::get() == this) UToolTipTracker::install(nullptr);
}

void UToolTipCollection::withdraw() {
  // Asks the current view for its window, so this has to run while that view is still alive and
  // attached.
  if (currentView_) removeToolTip(currentView_->getWindow(), currentView_);
  currentView_ = nullptr;
  currentText_.assign("");
}

bool UToolTipCollection::hideCurrentTip() {
  withdraw();
  return true;
}

void UToolTipCollection::viewGone(UView* view) {
  if (view && view == currentView_) withdraw();
}

UView* UToolTipCollection::findTipView(UView* view, const UPoint& point) {
  if (!view) return nullptr;
  UView::Collector views;
  view->collectViewsAt(point, views, true);
  // Searches backwards, so the view collected last wins among those that have a tooltip.
  for (auto it = views.rbegin(); it != views.rend(); ++it)
    if ((*it)->hasTooltip()) return *it;
  return nullptr;
}

void UToolTipCollection::getTipText(UView* view, const UPoint& point, CmTextBase& out) {
  out.assign("");
  if (!view) return;
  UPoint local(point);
  view->windowToLocal(local);
  view->getTooltip(out);
}

bool UToolTipCollection::mouseOver(UView* windowView, const UPoint& point) {
  UView* tipView = findTipView(windowView, point);
  UController* controller = UController::get();
  // Over the view being edited nothing changes: the current tip is neither withdrawn nor replaced.
  if (tipView && controller && tipView == controller->getEditView()) return true;
  CmText text;
  getTipText(tipView, point, text);
  if (!tipView) {
    withdraw();
    return true;
  }
  // mouseOver runs for repeated positions; equal text ends it here, so the native tip is not
  // registered again and the displays are not called again.
  if (std::strcmp(text.text(), currentText_.text()) == 0) return true;
  // Has to come before the new view and text are stored, because it uses currentView_ to remove
  // the old registration and then clears both fields.
  withdraw();
  if ((flags_ & kNativeTips) && !text.isEmpty()) {
    CmText line(text);
    oneLine(line);
    if (UWindow* window = tipView->getWindow()) {
      colourTips(window);
      addToolTip(window, tipView, line.text());
    }
  }
  currentView_ = tipView;
  currentText_.assign(text);
  if (flags_ & kDisplays) {
    // Iterates over a copy, since a showTip call that adds or removes a display would change
    // displays_ and invalidate the loop's iterators.
    const std::vector<UToolTipDisplayInterface*> displays(displays_);
    for (UToolTipDisplayInterface* display : displays) display->showTip(windowView, point, tipView);
  }
  return true;
}

int UToolTipCollection::refreshDisplays(UView* view) {
  UController* controller = UController::get();
  // Returns 0 when no display was called and 1 after the tip was offered, whether or not the text
  // changed.
  if (displays_.empty() || !view || !controller) return 0;
  UPoint p;
  controller->getCursorPos(p);
  view->screenToLocal(p);
  UView* tipView = findTipView(view, p);
  if (!tipView) return 0;
  const std::vector<UToolTipDisplayInterface*> displays(displays_);
  for (UToolTipDisplayInterface* display : displays) display->showTip(view, p, tipView);
  return 1;
}

void UToolTipCollection::addDisplay(UToolTipDisplayInterface* display) {
  if (display) displays_.push_back(display);
}

void UToolTipCollection::removeDisplay(UToolTipDisplayInterface* display) {
  auto it = std::find(displays_.begin(), displays_.end(), display);
  if (it != displays_.end()) displays_.erase(it);
}

// --- UToolTipDisplay ---

UToolTipDisplay::UToolTipDisplay(UView* ownerView)
    : ownerView_(ownerView), tipValue_(new UStringValue("")) {
  UToolTipCollection::get().addDisplay(this);
}

UToolTipDisplay::UToolTipDisplay(const UToolTipDisplay& other)
    : CmObject(), UToolTipDisplayInterface(), ownerView_(other.ownerView_),
      tipValue_(new UStringValue("")), lastPoint_(other.lastPoint_) {
  UToolTipCollection::get().addDisplay(this);
}

UToolTipDisplay::~UToolTipDisplay() {
  UToolTipCollection::get().removeDisplay(this);
  if (idleRegistered_)
    if (UController* controller = UController::get()) controller->removeIdleReceiver(this);
  if (tipView_) tipView_->removeDependent(this);
  tipValue_->release();
}

void UToolTipDisplay::showTip(UView* windowView, const UPoint& point, UView* tipView) {
  // Leaves before hideTip, so a tip offered for another window view does not disturb the one being
  // followed.
  if (ownerView_ && ownerView_ != windowView) return;
  // Detaches from the previous view first; otherwise this object would stay its dependent after
  // tipView_ is overwritten.
  hideTip();
  tipView_ = tipView;
  if (!tipView_) return;
  tipView_->addDependent(this);
  UController* controller = UController::get();
  if (!idleRegistered_ && controller) {
    controller->addIdleReceiver(this);
    idleRegistered_ = true;
  }
  UPoint screen(point);
  if (windowView) windowView->localToScreen(screen);
  // Kept in screen coordinates because notify compares it with the controller's cursor position.
  lastPoint_ = screen;
  UPoint local(point);
  tipView_->windowToLocal(local);
  updateTipValue(local);
}

void UToolTipDisplay::hideTip() {
  if (tipView_) {
    tipView_->removeDependent(this);
    tipView_ = nullptr;
  }
  // The flag keeps additions to and removals from the idle list paired, so a second hideTip
  // removes nothing.
  if (idleRegistered_) {
    if (UController* controller = UController::get()) controller->removeIdleReceiver(this);
    idleRegistered_ = false;
  }
  tipValue_->setStringUpdating("");
}

UStringValue* UToolTipDisplay::findValue(const char* name) {
  return name && std::strcmp(name, "tipValue") == 0 ? tipValue_ : nullptr;
}

void UToolTipDisplay::updateTipValue(const UPoint& /*point*/) {
  CmText text;
  if (tipView_) tipView_->getTooltip(text);
  tipValue_->setStringUpdating(text.text());
}

void UToolTipDisplay::update(CmObject* changed, int32_t hint) {
  // Hint 2 from the followed view ends the following and drops the pointer to it; other hints are
  // ignored.
  if (changed && changed == tipView_ && hint == 2) hideTip();
}

int UToolTipDisplay::notify(FMessage& message) {
  if (!message.isName("Idle")) return 0;
  UController* controller = UController::get();
  if (!controller) return 1;
  UPoint p;
  controller->getCursorPos(p);
  // Idle messages with an unmoved cursor skip the text lookup. After a move the text is read
  // again, so a view may give different tips at different places.
  if (p.x != lastPoint_.x || p.y != lastPoint_.y) {
    lastPoint_ = p;
    if (tipView_) {
      UPoint local(p);
      tipView_->screenToLocal(local);
      updateTipValue(local);
    }
  }
  return 1;
}
