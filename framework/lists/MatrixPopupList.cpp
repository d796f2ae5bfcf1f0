/*
 * Lets a matrix view serve as the body of a pop-up pick list: hits, highlighting and the current
 * choice are passed on to the view's own cell and selection calls. The maker function builds a
 * temporary string list, runs it through this adapter and turns the outcome into a row index or
 * -1.
 */
#include "framework/lists/MatrixPopupList.h"

#include "framework/lists/StringList.h"

UMatrixPopupListClient::UMatrixPopupListClient(UMatrixView* view)
    : UPopupListClient(view), view_(view) {}

bool UMatrixPopupListClient::hitTest(const UPoint& point, int32_t* row, int32_t* column) {
  int r = -1, c = -1;
  if (!view_ || !view_->cellAtPoint(point, &c, &r)) return false;
  if (row) *row = r;
  if (column) *column = c;
  return r >= 0;
}

void UMatrixPopupListClient::setHighlight(int32_t row, int32_t /*column*/, bool on) {
  if (!view_ || row < 0) return;
  if (on) {
    view_->selectRow(row);
  } else {
    view_->deselectRow(row);
  }
}

bool UMatrixPopupListClient::getSelection(int32_t* row, int32_t* column) {
  const int32_t first = view_ ? view_->getFirstSelectedRow() : -1;
  if (row) *row = first;
  if (column) *column = 0;
  return first >= 0;
}

int32_t makeStringPickList(const UPickListRequest& request) {
  const int32_t width = request.width > 0 ? request.width : 100;
  const int32_t height = request.height > 0 ? request.height : 100;
  auto* list = new UStringList(URect(0, 0, width, height), request.style, 0, 0, nullptr);
  for (const std::string& row : request.rows) list->addString(row.c_str());
  // An out-of-range preselection is ignored, so the list opens with no row chosen by the request.
  if (request.selected >= 0 && request.selected < list->getCount()) {
    list->setSelectedRow(request.selected);
    list->makeCellVisible(0, request.selected);
  }
  int32_t row = -1, column = -1;
  bool accepted = false;
  {
    // runPopupList lends the list to its window and gives it back: the reference stays ours.
    UMatrixPopupListClient client(list);
    accepted = client.runPopupList(request.screenPoint, &row, &column, 0);
  }
  // Released only after the adapter's scope has ended, because the adapter keeps a plain pointer
  // to the list.
  list->release();
  return accepted && row >= 0 && row < int32_t(request.rows.size()) ? row : -1;
}
