/*
 * Answers components that ask which control value lies under the mouse or which window is in
 * front, and connects the desktop, windows and pop-ups to monitor and drop support. A mouse query
 * runs from the cursor position to the window, then to its innermost control, and on to that
 * control's value and name. Values are handed out through a new proxy that follows the value as a
 * dependent. Control access goes through the function pointers in gAccess, and until getValue is
 * installed there, lookups find no value.
 */
#include "framework/editing/DesktopService.h"

#include <windows.h>

#include "framework/base/HostClassRegistry.h"
#include "framework/controls/Control.h"
#include "framework/controls/PopupPlacement.h"
#include "framework/editing/DropTarget.h"
#include "framework/editing/FileDrop.h"
#include "framework/editing/Monitors.h"
#include "framework/base/String.h"
#include "framework/io/Message.h"
#include "framework/views/Desktop.h"
#include "framework/views/values/Value.h"

namespace {

UDesktopControlAccess gAccess;

// The work area of the monitor holding the point, else the primary monitor's.
URect monitorWorkAreaAt(const UPoint& point) {
  UDesktopMonitors::updateMonitorCount();
  int index = UDesktopMonitors::getMonitorIndexAt(point);
  URect full;
  UDesktopMonitors::getMonitorRect(index, full, false);
  // The index found need not belong to a monitor that holds the point, so the full rectangle is
  // checked before falling back to the primary monitor.
  if (!full.containsPoint(point)) index = UDesktopMonitors::getPrimaryMonitorIndex();
  URect area;
  UDesktopMonitors::getMonitorRect(index, area, true);
  return area;
}

IValue* newProxyInterface(UValue* value) {
  auto* proxy = new UDesktopValueProxy;
  proxy->attach(value);
  IValue* out = getValueInterface(proxy);
  // Drops the creation reference, after the interface has been fetched. Releasing earlier could
  // destroy the proxy before anyone else holds it.
  proxy->release();
  return out;
}

// The front window's interface for components, with a reference for the caller.
FUnknown* frontWindow(int plane) {
  UWindow* window = UDesktop::get().getFront(plane);
  if (!window) return nullptr;
  void* object = nullptr;
  window->queryInterface(IWindow::kInterfaceId, &object);
  // The pointer came back untyped for the IWindow id, so it must be read as IWindow before it
  // converts to FUnknown.
  return static_cast<IWindow*>(object);
}

}  // namespace

// Leaves the value's dependents, so the value does not keep a pointer to a destroyed proxy.
UDesktopValueProxy::~UDesktopValueProxy() { detach(); }

void UDesktopValueProxy::attach(UValue* value) {
  if (value == attached_) return;
  detach();
  if (!value) return;
  attached_ = value;
  value->addDependent(this);
  // Target and tag are copied at this moment, so the proxy addresses the same target as the value
  // it mirrors.
  setTarget(value->getTargetObject(), value->getTag(), false);
}

void UDesktopValueProxy::detach() {
  if (!attached_) return;
  attached_->removeDependent(this);
  attached_ = nullptr;
  // The target is cleared but the tag is kept.
  setTarget(nullptr, getTag(), false);
}

UDesktopServiceHost& UDesktopServiceHost::get() {
  static UDesktopServiceHost host;
  return host;
}

void UDesktopServiceHost::setControlAccess(const UDesktopControlAccess& access) {
  gAccess = access;
}

void UDesktopServiceHost::installControlAccess() {
  // The desktop hands over views of the class "UControl" only.
  UDesktopControlAccess access;
  // The casts rely on findControlAt passing on just those views that answer to "UControl".
  access.getValue = [](UView* control) { return static_cast<UControl*>(control)->getValue(); };
  access.isExposed = [](UView* control) { return static_cast<UControl*>(control)->isExposed(); };
  setControlAccess(access);
}

FResult UDesktopServiceHost::queryInterface(const FUID& id, void** object) {
  // No reference is counted: the host is a static object, and its add and release calls answer a
  // constant 1.
  if (id == UDesktop::kServiceIid || id == UDesktop::kServiceIid2 || id == kIUnknownId) {
    *object = this;
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

// The name is tried in three steps: the control's own name, the value's target, then the tooltip.
// The name may be filled even when the answer is false, namely for a control that has no value.
bool UDesktopServiceHost::findControlAt(const UPoint& screen, UValue*& value, CmTextBase& name,
                                        bool exposedOnly) {
  value = nullptr;
  UWindow* window = UDesktop::get().findWindowAtScreenPoint(screen);
  if (!window) return false;
  UPoint local(screen);
  window->screenToLocal(local);
  UView::Collector views;
  views.reserve(10);
  window->collectViewsAt(local, views, true);
  UView* control = nullptr;
  // Walks from the last collected view back, so the first control met is the innermost.
  for (auto it = views.rbegin(); it != views.rend() && !control; ++it) {
    if ((*it)->isKindOf("UControl")) control = *it;
  }
  if (!control) return false;
  // The search ends here: an outer control that is exposed is not tried instead.
  if (exposedOnly && gAccess.isExposed && !gAccess.isExposed(control)) return false;
  value = gAccess.getValue ? gAccess.getValue(control) : nullptr;
  name.assign(control->getName().text());
  if (name.length() == 0 && value && value->getTargetObject()) {
    CmString asked;
    FMessage message("Get Value Name");
    message.setObject("Value", value, false);
    // The target gets the address of a local string, so it must write the name during notify and
    // not keep the pointer.
    message.setStringPointer("String", &asked);
    value->getTargetObject()->notify(message);
    name.assign(asked.getText().text());
  }
  if (name.length() == 0) control->getTooltip(name);
  return value != nullptr;
}

bool UDesktopServiceHost::findControlUnderMouse(UValue*& value, CmTextBase& name,
                                                bool exposedOnly) {
  POINT cursor{};
  // On this failure value is not written, so callers set it to null beforehand.
  if (!GetCursorPos(&cursor)) return false;
  return findControlAt(UPoint(cursor.x, cursor.y), value, name, exposedOnly);
}

IValue* UDesktopServiceHost::getValueUnderMouse() {
  UValue* value = nullptr;
  CmText name;
  if (!findControlUnderMouse(value, name, true)) return nullptr;
  return newProxyInterface(value);
}

FUnknown* UDesktopServiceHost::getFrontDocumentWindow() {
  return frontWindow(UWindow::kDocumentPlane);
}

FUnknown* UDesktopServiceHost::getFrontPanel() { return frontWindow(UWindow::kPanelPlane); }

FResult UDesktopServiceHost::getValueAndNameUnderMouse(IValue** value, CmTextBase* name) {
  UValue* found = nullptr;
  CmText text;
  // The name is gathered in a local text, so a failed lookup leaves the caller's receiver
  // untouched.
  if (!value || !findControlUnderMouse(found, text, true)) return kResultFalse;
  *value = newProxyInterface(found);
  if (name) name->assign(text.text());
  return kResultOk;
}

void registerDesktopService() {
  UPopupMonitors monitors;
  monitors.workAreaAt = &monitorWorkAreaAt;
  monitors.monitorCount = &UDesktopMonitors::updateMonitorCount;
  setPopupMonitors(monitors);
  UDesktop::setMonitorReader([] { UDesktopMonitors::updateMonitorCount(); });
  UDesktopDrop::installDesktopHandler();
  // The current services are read, changed in one entry and set again, which keeps the other
  // entries.
  UWindowServices services = UWindow::getServices();
  services.createDropTarget = &createDropTarget;
  UWindow::setServices(services);
  UDesktop::get().setServiceInterface(&UDesktopServiceHost::get());
  // The service is looked up at each creation, so components get whatever the desktop holds at
  // that time.
  registerClass(UDesktop::kServiceIid, []() -> FUnknown* {
    return UDesktop::get().getServiceInterface();
  });
}
