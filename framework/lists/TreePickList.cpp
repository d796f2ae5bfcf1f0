/*
 * Lets a pop-up list pick from a tree view by translating points, highlights and the current entry
 * into the viewer's row indexes; without a viewer there is no row to report.
 */
#include "framework/lists/TreePickList.h"

#include "framework/lists/TreeView.h"
#include "framework/lists/TreeViewer.h"

GTreePopupListClient::GTreePopupListClient(GTreeViewBase* view) : UPopupListClient(view), view_(view) {}

bool GTreePopupListClient::hitTest(const UPoint& point, int32_t* row, int32_t* column) {
  GTreeEntry* entry = nullptr;
  int32_t index = -1;
  if (!view_ || !view_->rowAtPoint(point, entry, index)) return false;
  if (row) *row = index;
  if (column) *column = 0;
  return true;
}

void GTreePopupListClient::setHighlight(int32_t row, int32_t /*column*/, bool on) {
  GTreeViewer* viewer = view_ ? view_->getViewer() : nullptr;
  // The repaint below happens only when setRowSelected() returns true and the viewer is in a shown
  // window.
  if (!viewer || row < 0 || !viewer->setRowSelected(row, on)) return;
  if (viewer->isInShownWindow()) viewer->updateVisible();
}

bool GTreePopupListClient::getSelection(int32_t* row, int32_t* column) {
  GTreeViewer* viewer = view_ ? view_->getViewer() : nullptr;
  const int32_t index = viewer && viewer->getCurrent() ? viewer->rowIndexOf(viewer->getCurrent()) : -1;
  // Without a current entry, row receives -1 and the result is false. Either out pointer may be
  // null.
  if (row) *row = index;
  if (column) *column = 0;
  return index >= 0;
}
