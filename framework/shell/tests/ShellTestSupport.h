// Helpers the shell's window tests share.
#pragma once

#include <windows.h>

#include "framework/views/View.h"

namespace shell_test_support {

// A view of the class below root, depth first, or null.
inline UView* findOfClass(UView* root, const char* className) {
  return root->findDeepFirst(
      [](UView* view, void* name) { return view->isEqualClass(static_cast<const char*>(name)); },
      const_cast<char*>(className));
}

// A dialog opened outside a modal run ends the single-frame program when it closes: the quit
// message it leaves is dropped.
inline void dropQuit() {
  MSG message;
  while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

}  // namespace shell_test_support
