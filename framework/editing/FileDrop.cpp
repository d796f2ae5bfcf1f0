#include "framework/editing/FileDrop.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

// Calls visit with each file of the drop until it answers false.
template <typename Visit>
void forEachFile(UDropHandle drop, Visit visit) {
  if (!drop) return;
  HDROP handle = reinterpret_cast<HDROP>(drop);
  const UINT count = DragQueryFileA(handle, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileA(handle, i, nullptr, 0);
    if (length == 0) continue;
    std::string path(length + 1, '\0');
    if (DragQueryFileA(handle, i, &path[0], length + 1) != length) continue;
    path.resize(length);
    if (!visit(path.c_str())) return;
  }
}

}  // namespace

bool UDesktopDrop::dragOver(UDropHandle drop, UFileOpener& opener) {
  bool can = false;
  forEachFile(drop, [&](const char* path) {
    can = opener.canOpenFile(path);
    return !can;
  });
  return can;
}

int UDesktopDrop::drop(UDropHandle drop, UFileOpener& opener, void* frameWindow) {
  bool opened = false;
  forEachFile(drop, [&](const char* path) {
    if (frameWindow) SetForegroundWindow(static_cast<HWND>(frameWindow));
    if (opener.openFile(path, 0)) opened = true;
    return true;
  });
  return opened ? kCopy : kNone;
}
