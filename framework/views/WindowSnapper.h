// What the window code hands the application's window mover: untaken clicks, moves with and
// without buttons, releases and cursor queries of top-level windows. None installed: nothing.
#pragma once

#include "framework/views/Geometry.h"

class UWindow;

class UWindowSnapper {
 public:
  // Sets a resize cursor for the point (window coordinates); false when it sets none.
  virtual bool setCursorFor(UWindow* window, const UPoint& point) = 0;
  // A click no view took, with the buttons held; true when a move or resize ran or began.
  virtual bool mouseDown(UWindow* window) = 0;
  // A mouse move with a button held over a window with UWindow::kSnapDrag.
  virtual void moveWindow(UWindow* window) = 0;
  // A release, or a move without buttons.
  virtual void endMove(UWindow* window) = 0;

  static void install(UWindowSnapper* snapper);  // null uninstalls; not owned
  static UWindowSnapper* get();

 protected:
  ~UWindowSnapper() = default;
};
