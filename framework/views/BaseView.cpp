/*
 * Moves a view between a docked state and a window built for it, and keeps the settings that must
 * survive each move. windowize() is the centre: it docks the view out of its old window, makes a
 * new one through a creator table shared by all views, hands over the stored settings and adds the
 * view as content. Setters store their value or act on the frame, and reach the window directly
 * only while the view is its sole content. Messages go to an attached controller unless that would
 * bring them back to the view. The made window's reference has one owner at a time, passed on
 * through takeMadeWindow().
 */
#include "framework/views/BaseView.h"

#include <windows.h>

#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/GdiHandles.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Handler.h"

CM_REGISTER_CLASS(UBaseView, UView, 0);

namespace base_view {

// One slot of the table, indexed by kind. Both members are set and cleared together, so a null
// create means the kind has no creator.
struct CreatorEntry {
  const char* className = nullptr;
  UBaseView::WindowCreator create = nullptr;
};

// Covers the values 0 to 5 of Kind. Slots 0 and 4 accept a creator, but makeWindow() uses window
// kinds only and passes them over.
constexpr int kKindCount = 6;
CreatorEntry gCreators[kKindCount];
UBaseView::TemplateShapeLookup gShapeLookup = nullptr;

// The kinds a window can be made of.
bool isWindowKind(int kind) {
  return kind == UBaseView::kDocument || kind == UBaseView::kPanel || kind == UBaseView::kPopup ||
         kind == UBaseView::kDialog;
}

// The object a window holds as controller for a handler.
CmObject* controllerObjectOf(UHandlerBase* handler) {
  if (!handler) return nullptr;
  // A handler that is itself a CmObject is preferred over the object it names.
  // controllerTakesPart() compares against this same result, so both must choose alike.
  if (auto* object = dynamic_cast<CmObject*>(handler)) return object;
  return handler->getObject();
}

// The handler's object takes the message, else the handler itself.
int deliverToHandler(UHandlerBase* handler, FMessage& message) {
  if (CmObject* object = handler->getObject()) return object->notify(message);
  return handler->handleMessage(message);
}

// The client area's origin: in the parent's client for a child window, in the MDI client for a
// panel of the MDI frame (where its frame is given), else on the screen.
UPoint clientOrigin(const UWindow& window) {
  HWND native = window.getNativeWindow();
  // Without a native window there is nothing to ask the system, so the stored frame stands in for
  // the client area.
  if (!native) return UPoint(window.getFrameRect().left, window.getFrameRect().top);
  POINT p{0, 0};
  ClientToScreen(native, &p);
  HWND relative = nullptr;
  if (GetWindowLongPtrA(native, GWL_STYLE) & WS_CHILD) {
    relative = GetParent(native);
  } else if (window.isKindOf("UPanel")) {
    UController* controller = UController::get();
    relative = controller ? controller->getMDIClientWindow() : nullptr;
  }
  // A null relative leaves the point in screen coordinates, as for a top-level window or a panel
  // without an MDI client.
  if (relative) ScreenToClient(relative, &p);
  return UPoint(p.x, p.y);
}

// Shifts the window by the distance its client area is off, so the border and caption sizes need
// not be known. With the window at (100,100), its client area at (108,131) and a wanted origin of
// (100,100), the shift is (-8,-31) and the window goes to (92,69).
void moveClientTo(UWindow& window, const UPoint& origin) {
  const UPoint now = clientOrigin(window);
  UPoint position = window.getPosition();
  position.x += origin.x - now.x;
  position.y += origin.y - now.y;
  window.moveTo(position);
}

// Released with the next loop step when a loop runs: the window may be in its own handling.
void releaseClosedWindow(UWindow* window) {
  if (UController* controller = UController::get()) {
    controller->deferRelease(window);
  } else {
    window->release();
  }
}

}  // namespace base_view

using namespace base_view;

UBaseView::UBaseView(const URect& frame, int32_t windowStyle, const char* name)
    : UView(frame, name), windowStyle_(windowStyle) {}

// The copy shares controller and scheme, each with a reference of its own, but not the made
// window: madeWindow_ stays null, so the two views never release the same window.
UBaseView::UBaseView(const UBaseView& other)
    : UView(other),
      windowStyle_(other.windowStyle_),
      kind_(other.kind_),
      viewFlags_(other.viewFlags_),
      stateKey_(other.stateKey_),
      helpTopic_(other.helpTopic_),
      controller_(other.controller_),
      templateName_(other.templateName_),
      zoomFrame_(other.zoomFrame_),
      sizeLimits_(other.sizeLimits_),
      background_(other.background_),
      baseFlags_(other.baseFlags_),
      scheme_(other.scheme_) {
  if (controller_) controller_->retainHandler();
  if (scheme_) scheme_->addRef();
}

UBaseView::~UBaseView() {
  // Taking the window also ends the listening, so a later close cannot call back into the
  // destroyed view.
  if (UWindow* window = takeMadeWindow()) releaseClosedWindow(window);
  if (controller_) controller_->releaseHandler();
  if (scheme_) scheme_->release();
}

void UBaseView::registerWindowCreator(int kind, const char* className, WindowCreator creator) {
  if (kind < 0 || kind >= kKindCount) return;
  gCreators[kind].className = creator ? className : nullptr;
  gCreators[kind].create = creator;
}

const char* UBaseView::getWindowCreatorName(int kind) {
  if (kind < 0 || kind >= kKindCount || !gCreators[kind].create) return nullptr;
  return gCreators[kind].className;
}

void UBaseView::setTemplateShapeLookup(TemplateShapeLookup lookup) { gShapeLookup = lookup; }

UBaseView::TemplateShapeLookup UBaseView::getTemplateShapeLookup() { return gShapeLookup; }

UWindow* UBaseView::hostWindow() const {
  // Only the direct parent counts; a view nested deeper in a window has no host, though
  // getWindow() may still find that window.
  UView* parent = getParent();
  return parent && parent->isKindOf("UWindow") ? static_cast<UWindow*>(parent) : nullptr;
}

bool UBaseView::isHosted() const {
  UWindow* window = hostWindow();
  // With a second sub-view in the window, its title, size and position are no longer this view's
  // to set.
  return window && window->getSubViewCount() == 1;
}

UWindow* UBaseView::makeWindow(int& kind, const URect& frame) {
  // kind is changed in place so that the caller records what was really made: a pop-up (3) without
  // a creator becomes a document window (1). The result is null only when that creator is missing
  // too.
  if (!isWindowKind(kind) || !gCreators[kind].create) kind = kDocument;
  if (!gCreators[kind].create) return nullptr;
  return gCreators[kind].create(frame, uint32_t(windowStyle_), getName().text());
}

// The order matters: the client origin is read while the window is still open, and the view is
// taken out before the close so that it doesn't go down with the window. kind_ is left for
// windowize() to set.
void UBaseView::dock() {
  UWindow* window = hostWindow();
  if (!window) return;
  // Done before close(), so that windowClosed() isn't called for this close and the reference
  // isn't given away twice.
  UWindow* made = takeMadeWindow();
  URect frame(getFrameRect());
  frame.moveTopLeftTo(clientOrigin(*window));
  CmRef<UView> self = window->takeSubView(this);  // the window's reference, released on return
  window->close();
  if (made) releaseClosedWindow(made);
  setFrameRect(frame, true);
}

UWindow* UBaseView::windowize(int kind, bool center, bool open) {
  addRef();  // docking gives up the window's reference
  // A subclass is remembered under its own class name. A plain UBaseView keeps the key empty, so
  // setController() can still supply a better one.
  if (stateKey_.isEmpty() && !isEqualClass("UBaseView")) stateKey_.assign(getClassName());
  const CmText key(stateKey_.isEmpty() ? getClassName() : stateKey_.text());
  FDefaults* group = FDefaultPool::global().getGroup(key.text(), 0, true);
  if (kind == kSaved) {
    viewFlags_ |= kFromSavedKind;
    // Stays in force when nothing is saved. A saved 0 is kept and leaves the view docked, while a
    // saved 4 or an unknown number becomes 1.
    int32_t stored = kDocument;
    // Only the kinds a view can be in; anything else opens a document window.
    if (group && group->getInt("State", stored) && stored != kDocked && !isWindowKind(stored))
      stored = kDocument;
    kind = stored;
    // Without a position set by setWindowPosition() there is no place worth keeping, so the window
    // is centred even if the caller passed false.
    if (!(baseFlags_ & kPositionSet)) center = true;
  }
  UWindow* old = hostWindow();
  // Read before dock(), which closes the old window and may release it.
  UWindow* oldParent = old ? old->getParentWindow() : nullptr;
  dock();
  // After dock() this frame holds the old client area's origin with the view's size, which is what
  // the new window is built around.
  const URect frame(getFrameRect());
  UWindow* window = kind == kDocked ? nullptr : makeWindow(kind, frame);
  kind_ = window ? kind : kDocked;
  if (window) {
    // Written only when a window was made, and after any fallback, so docking leaves the last
    // window kind in place for the next kSaved.
    if (group) group->setInt("State", kind);
    window->setController(controllerObjectOf(controller_));
    window->setStateKey(key.text());
    window->setSizeLimits(sizeLimits_);
    window->setZoomFrame(zoomFrame_);
    if (baseFlags_ & kOwnBackground) window->setBackgroundBrush(background_);
    activateToolTips(window, true);
    if (!helpTopic_.isEmpty()) window->setHelpTopic(helpTopic_.text());
    UController* controller = UController::get();
    if (kind == kPanel && controller && controller->getMode() == UController::kSingleFrame)
      window->setTopmost(true);
    const UPoint size = window->getSize();
    // The view now fills the client area from (0,0); its former origin lives on in frame, which
    // moveClientTo() needs below.
    setFrameRect(URect(0, 0, size.x, size.y), false);
    setAttachment(kAttachMask);
    window->addSubView(CmRef<UView>::retain(this));
    madeWindow_ = window;  // makeWindow's reference
    window->addCloseListener(this);
    // The content stays where the view was, whatever frame the window kind draws around it.
    if (center) {
      window->centerOnDesktop();
    } else {
      moveClientTo(*window, UPoint(frame.left, frame.top));
    }
    if (oldParent) oldParent->addChildWindow(window);
    if (open) window->open();
    // Told last, when the window is filled, placed and, if asked for, open. The message is sent
    // even when open is false.
    if (controller_) {
      FMessage message("Windowized");
      message.setObject("Window", window, false);
      deliverToHandler(controller_, message);
    }
  }
  // Balances the addRef() at the top and may destroy a view that nobody else holds, so only the
  // local window is used after it.
  release();
  return window;
}

void UBaseView::closeWindow() {
  UWindow* window = hostWindow();
  if (!window) return;
  // A host that windowize() didn't make is closed but not released, since the view has no
  // reference to it.
  UWindow* made = window == madeWindow_ ? takeMadeWindow() : nullptr;
  window->close();
  if (made) releaseClosedWindow(made);
}

// Clears the member as it hands the reference over, so a second call returns null and the window
// is released once.
UWindow* UBaseView::takeMadeWindow() {
  UWindow* window = madeWindow_;
  madeWindow_ = nullptr;
  if (window) window->removeCloseListener(this);
  return window;
}

void UBaseView::windowClosed(FUnknown*) {
  // The window closed without the view asking (a pop-up on its delay or on deactivation, the
  // desktop closing all): it goes with the next loop step, which detaches the view. Without a
  // loop it stays made until the view docks or goes.
  UController* controller = UController::get();
  if (controller && madeWindow_) controller->deferRelease(takeMadeWindow());
}

void UBaseView::setHelpTopic(const char* topic) {
  helpTopic_.assign(topic ? topic : "");
  if (isHosted()) hostWindow()->setHelpTopic(helpTopic_.text());
}

void UBaseView::setController(UHandlerBase* controller) {
  if (controller == controller_) return;
  // The new controller is retained before the old one is released, in case giving up the old one
  // would drop the last hold on the new.
  if (controller) controller->retainHandler();
  if (controller_) controller_->releaseHandler();
  controller_ = controller;
  // Only an empty key is filled, so the first controller with an object decides it and later ones
  // don't move the saved state elsewhere.
  if (controller && stateKey_.isEmpty() && isEqualClass("UBaseView")) {
    if (CmObject* object = controller->getObject()) stateKey_.assign(object->getClassName());
  }
}

void UBaseView::setSizeLimits(const URect& limits) {
  sizeLimits_ = limits;
  if (isHosted()) hostWindow()->setSizeLimits(limits);
}

void UBaseView::setScheme(UScheme* scheme) {
  // Counting up first keeps the scheme alive when the same one is set again.
  if (scheme) scheme->addRef();
  if (scheme_) scheme_->release();
  scheme_ = scheme;
}

void UBaseView::setWindowPosition(const UPoint& position) {
  // Set for a docked view too, so a later windowize(kSaved) keeps this position instead of
  // centring.
  baseFlags_ |= kPositionSet;
  if (isHosted()) {
    moveClientTo(*hostWindow(), position);
    return;
  }
  URect frame(getFrameRect());
  frame.moveTopLeftTo(position);
  setFrameRect(frame, true);
}

UPoint UBaseView::getWindowPosition() const {
  if (isHosted()) return clientOrigin(*hostWindow());
  return UPoint(getFrameRect().left, getFrameRect().top);
}

void UBaseView::setWindowSize(const UPoint& size) {
  if (isHosted()) {
    hostWindow()->setSize(size);
    return;
  }
  URect frame(getFrameRect());
  frame.right = frame.left + size.x;
  frame.bottom = frame.top + size.y;
  setFrameRect(frame, true);
}

namespace base_view {

// The hosting window, when it has a controller that belongs to another object than the view.
UWindow* stateWindowOf(const UBaseView& view, UWindow* window) {
  if (!window || !view.isHosted() || !window->getController()) return nullptr;
  CmObject* controller = window->getController();
  auto* handler = dynamic_cast<UHandlerBase*>(controller);
  CmObject* object = handler ? handler->getObject() : controller;
  return object == &view ? nullptr : window;
}

}  // namespace base_view

bool UBaseView::saveAttributes(FAttributes& attributes) {
  if (UWindow* window = stateWindowOf(*this, hostWindow())) window->saveAttributes(attributes);
  return true;
}

bool UBaseView::loadAttributes(FAttributes& attributes) {
  if (UWindow* window = stateWindowOf(*this, hostWindow())) window->loadAttributes(attributes);
  return true;
}

bool UBaseView::controllerTakesPart() const {
  if (!controller_) return false;
  CmObject* object = controller_->getObject();
  // A view acting as its own controller must not forward: deliverToHandler() would call its
  // notify() again without end.
  if (object == this) return false;
  UWindow* window = getWindow();
  // windowize() gives the window this same controller object; while the window holds it, the view
  // forwards nothing.
  return !(window && window->getController() &&
           window->getController() == controllerObjectOf(controller_));
}

int UBaseView::forward(FMessage& message, bool skipEditUnits) {
  if (!controllerTakesPart()) return 0;
  CmObject* object = controller_->getObject();
  if (skipEditUnits && object && object->isKindOf("GEditUnitController")) return 0;
  return deliverToHandler(controller_, message);
}

int UBaseView::addAlwaysOnTop(FMessage& message) {
  // The flag is set by windowize(kSaved) and not cleared here, so the item remains on offer after
  // the kind is switched, as long as the view has a host window.
  if (!(viewFlags_ & kFromSavedKind) || !hostWindow()) return 0;
  auto* menu = dynamic_cast<UContextMenuItems*>(message.getObject("ContextMenu"));
  if (!menu) return 0;
  menu->addItem(translateText("Always on Top"), kAlwaysOnTopCommand, this,
                kind_ == kPanel ? UContextMenuItems::kChecked : 0);
  return 2;
}

int UBaseView::notify(FMessage& message) {
  if (message.isName("ContextMenu")) {
    // The item is added before the controller sees the menu, so it comes ahead of the controller's
    // own. A nonzero answer from the controller replaces the 2 returned for the item.
    const int answer = addAlwaysOnTop(message);
    const int forwarded = forward(message, true);
    return forwarded != 0 ? forwarded : answer;
  }
  if (message.isName("MenuSelect")) {
    // The controller goes first and can take the command over with a nonzero answer.
    if (const int answer = forward(message, false)) return answer;
    if (message.getInt64("Tag") != kAlwaysOnTopCommand) return 0;
    // Toggles between 1 and 2 and saves the new kind through windowize(). Pop-ups and dialogs stay
    // as they are, yet the command counts as handled.
    if (kind_ == kDocument) {
      windowize(kPanel, false, true);
    } else if (kind_ == kPanel) {
      windowize(kDocument, false, true);
    }
    return 1;
  }
  if (message.isName("SetActivePane")) {
    UWindow* window = getWindow();
    if (window && !helpTopic_.isEmpty()) window->setHelpTopic(helpTopic_.text());
    const int answer = forward(message, false);
    return answer != 0 ? answer : 1;
  }
  UWindow* window = getWindow();
  // Other messages are passed on only from a view that isn't the sole content of its window, and
  // straight to the handler instead of its object.
  if (window && !isHosted() && controller_ && controller_->getObject() != this)
    return controller_->handleMessage(message);
  return 0;
}

bool UBaseView::show() {
  const bool shown = UView::show();
  if (isHosted()) hostWindow()->open();
  return shown;
}

bool UBaseView::hide() {
  const bool hidden = UView::hide();
  if (isHosted()) hostWindow()->hide();
  return hidden;
}

UScheme* UBaseView::getScheme() const { return scheme_ ? scheme_ : UView::getScheme(); }

void UBaseView::setName(const char* text) {
  UView::setName(text);
  if (isHosted()) hostWindow()->setName(text);
}

bool UBaseView::setSubViewFrame(UView* subView, const URect& rect, bool redraw) {
  UView::setSubViewFrame(subView, rect, redraw);
  // A view around one sub-view follows it.
  if (getParent() && getSubViewCount() == 1) fitToSubViews(0, 0);
  return true;
}

bool UBaseView::attachedToWindow(UView* parent) {
  if (UWindow* window = getWindow()) {
    if (!helpTopic_.isEmpty()) window->setHelpTopic(helpTopic_.text());
  }
  // The window shape of the view's template outlines the window it is the content of.
  UWindow* host = hostWindow();
  if (host && gShapeLookup && !templateName_.isEmpty()) {
    // Owns the region until the window accepts it. If there is no native window yet or
    // SetWindowRgn fails, the handle frees it on leaving the block.
    URegionHandle region(static_cast<HRGN>(gShapeLookup(templateName_.text(), host)));
    HWND native = host->getNativeWindow();
    // The window keeps the region it takes.
    if (region.get() && native && SetWindowRgn(native, region.get(), TRUE)) region.detach();
  }
  return UView::attachedToWindow(parent);
}
