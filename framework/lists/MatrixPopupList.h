// UMatrixPopupListClient: the pick list's adapter over a matrix view (a string list is one).
// makeStringPickList: the pick-list maker the lists library installs: a string list of the
// request's rows run through that adapter.
#pragma once

#include <cstdint>

#include "framework/controls/PopupList.h"

class UMatrixView;

class UMatrixPopupListClient : public UPopupListClient {
 public:
  // The view stays the caller's.
  explicit UMatrixPopupListClient(UMatrixView* view);

  // The cell under a point in list (view) coordinates.
  bool hitTest(const UPoint& point, int32_t* row, int32_t* column) override;
  // Selects the row (on) or deselects it (off).
  void setHighlight(int32_t row, int32_t column, bool on) override;
  // The first selected row; false when there is none.
  bool getSelection(int32_t* row, int32_t* column) override;

 private:
  UMatrixView* view_;
};

// The accepted row, or -1.
int32_t makeStringPickList(const UPickListRequest& request);
