// GTreePopupListClient: the pick list's adapter over a tree view: the pointer's row is the
// highlighted (selected) row and the current entry's row is the pick.
#pragma once

#include <cstdint>

#include "framework/controls/PopupList.h"

class GTreeViewBase;

class GTreePopupListClient : public UPopupListClient {
 public:
  // The view stays the caller's.
  explicit GTreePopupListClient(GTreeViewBase* view);

  // The row under a point in the tree view's coordinates; column 0.
  bool hitTest(const UPoint& point, int32_t* row, int32_t* column) override;
  // Selects the row as the only one (on) or deselects it (off).
  void setHighlight(int32_t row, int32_t column, bool on) override;
  // The current entry's row; false when there is none.
  bool getSelection(int32_t* row, int32_t* column) override;

 private:
  GTreeViewBase* view_;
};
