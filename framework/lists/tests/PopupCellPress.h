// A press on a cell of the list in a running pop-up list window, for tests that pick a row.
#pragma once

#include <windows.h>

#include "framework/controls/PopupList.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/MatrixView.h"

namespace popup_cell_press {

// The running pop-up list window's first sub-view of the kind (lent), or null.
template <class List>
List* currentPopupList(const char* kind) {
  UPopupListWindow* window = getCurrentPopupList();
  if (!window || !window->getNativeWindow()) return nullptr;
  for (int i = 0; i < window->getSubViewCount(); ++i)
    if (window->getSubView(i)->isKindOf(kind)) return static_cast<List*>(window->getSubView(i));
  return nullptr;
}

// Posts a button press on the middle of the list's cell (column 0, row) to the running pop-up
// list window; the scripted system holds the button there for three turns. False when the cell
// is not shown.
inline bool pressCell(controls_test_support::TurnClock& system, UMatrixView* list, int32_t row) {
  UPopupListWindow* window = getCurrentPopupList();
  URect cell;
  if (!window || !list->getCellRect(0, row, cell)) return false;
  UPoint at((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  list->getCellArea()->localToScreen(at);
  system.cursor = at;
  system.buttons = 1;
  int turns = 0;
  system.onTurn = [turns](window_test_support::FakeSystem& s) mutable {
    if (++turns > 3) s.buttons = 0;
  };
  POINT client{at.x, at.y};
  ScreenToClient(HWND(window->getNativeWindow()), &client);
  PostMessageA(HWND(window->getNativeWindow()), WM_LBUTTONDOWN, MK_LBUTTON,
               MAKELPARAM(client.x, client.y));
  return true;
}

}  // namespace popup_cell_press
