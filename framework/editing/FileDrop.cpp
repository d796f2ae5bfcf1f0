/*
 * Turns a drop, given as a Windows drop handle or as a drag package, into calls to the
 * application's file opener. One walker per source feeds paths to a visitor, and canOpenAny and
 * openAll supply the visitors, so both sources follow the same rules for asking and opening. The
 * desktop handler connects package drops to the opener held in this file.
 */
#include "framework/editing/FileDrop.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "framework/editing/DropTarget.h"
#include "framework/io/Path.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"

namespace {

// Calls visit with each file of the drop until it answers false.
template <typename Visit>
void forEachFile(UDropHandle drop, Visit visit) {
  if (!drop) return;
  HDROP handle = reinterpret_cast<HDROP>(drop);
  // The index 0xFFFFFFFF asks for the number of files instead of a name. The handle is only read
  // here, not released.
  const UINT count = DragQueryFileA(handle, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileA(handle, i, nullptr, 0);
    if (length == 0) continue;
    // The reported length leaves out the terminating zero: a path of 12 characters needs a buffer
    // of 13 and is cut back to 12 afterwards.
    std::string path(length + 1, '\0');
    if (DragQueryFileA(handle, i, &path[0], length + 1) != length) continue;
    path.resize(length);
    if (!visit(path.c_str())) return;
  }
}

// Calls visit with each path item of the package until it answers false.
template <typename Visit>
void forEachPath(CmObject* package, Visit visit) {
  if (!package || !package->isKindOf("UDataPackage")) return;
  auto* items = static_cast<UDataPackage*>(package);
  for (int32_t i = 0; i < items->getCount(); ++i) {
    auto* path = static_cast<FNPath*>(items->getItem(i, "FNPath"));
    if (!path) continue;
    char text[FPath::kMaxPath];
    path->getFullPathBuffer(text);
    // An empty path is skipped without ending the walk.
    if (*text && !visit(text)) return;
  }
}

template <typename ForEach>
bool canOpenAny(ForEach forEach, UFileOpener& opener) {
  bool can = false;
  forEach([&](const char* path) {
    can = opener.canOpenFile(path);
    // False ends the walk, so files after the first openable one are not asked about.
    return !can;
  });
  return can;
}

template <typename ForEach>
int openAll(ForEach forEach, UFileOpener& opener, void* frameWindow) {
  bool opened = false;
  forEach([&](const char* path) {
    if (frameWindow) SetForegroundWindow(static_cast<HWND>(frameWindow));
    if (opener.openFile(path, 0)) opened = true;
    // The walk goes on after a failure: if one of three files does not open, the others are still
    // tried, and one success is enough for kCopy.
    return true;
  });
  return opened ? UDesktopDrop::kCopy : UDesktopDrop::kNone;
}

UFileOpener* gOpener = nullptr;

void* frameWindow() {
  UController* controller = UController::get();
  return controller ? controller->getFrameWindow() : nullptr;
}

}  // namespace

bool UDesktopDrop::dragOverPackage(CmObject* package, UFileOpener& opener) {
  return canOpenAny([&](auto visit) { forEachPath(package, visit); }, opener);
}

int UDesktopDrop::dropPackage(CmObject* package, UFileOpener& opener, void* frame) {
  return openAll([&](auto visit) { forEachPath(package, visit); }, opener, frame);
}

void UDesktopDrop::setFileOpener(UFileOpener* opener) { gOpener = opener; }

UFileOpener* UDesktopDrop::getFileOpener() { return gOpener; }

void UDesktopDrop::installDesktopHandler() {
  UDesktopDropHandler handler;
  // The opener is looked up on each call, so it can be set, replaced or cleared after the handler
  // is installed.
  handler.canOpen = [](CmObject* package) { return gOpener && dragOverPackage(package, *gOpener); };
  handler.open = [](CmObject* package) {
    return gOpener ? dropPackage(package, *gOpener, frameWindow()) : int(kNone);
  };
  UDesktop::setDropHandler(handler);
}

bool UDesktopDrop::dragOver(UDropHandle drop, UFileOpener& opener) {
  return canOpenAny([&](auto visit) { forEachFile(drop, visit); }, opener);
}

int UDesktopDrop::drop(UDropHandle drop, UFileOpener& opener, void* frame) {
  return openAll([&](auto visit) { forEachFile(drop, visit); }, opener, frame);
}
