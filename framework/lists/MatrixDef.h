// UMatrixDef: what a matrix view asks of its data source (rows, cell drawing, clicks, selection
// kept by the data, type-ahead texts, drops). Every default makes an empty, inert grid.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/views/Colors.h"
#include "framework/views/Geometry.h"

class UDrawPort;
class UMatrixView;
struct UKeyCode;

class UMatrixDef : public CmObject {
  CM_CLASS(UMatrixDef, CmObject)
 public:
  static constexpr int kCellColorCount = 9;

  UMatrixDef() = default;
  // Copies the view pointer (not counted).
  UMatrixDef(const UMatrixDef& other) : CmObject(other), view_(other.view_) {}
  CmObject* clone() const override { return new UMatrixDef(*this); }

  // Columns are column numbers of the view's column list; rectangles are cell-area coordinates.
  // Called when the cell area joins a shown window; the place to call setRowCount.
  virtual bool refreshRows() { return true; }
  // The port is clipped to cellRect; background and font are already set.
  virtual bool drawCell(UDrawPort& /*port*/, const URect& /*cellRect*/, int /*column*/,
                        int /*row*/) {
    return true;
  }
  // Selected rows only; true: the definition painted the selection background itself.
  virtual bool drawRowBackground(UDrawPort& /*port*/, const URect& /*rowRect*/, int /*row*/) {
    return false;
  }
  // row -1: a press outside all cells. byKeyboard 1: Return/Enter or an edit walk.
  virtual bool cellClicked(const URect& /*cellRect*/, int /*column*/, int /*row*/,
                           int /*byKeyboard*/) {
    return false;
  }
  virtual bool canActivateCell(int /*column*/, int /*row*/) { return true; }
  virtual bool currentCellChanged(int /*row*/, int /*column*/, bool /*byMouse*/) { return true; }
  // Width of text in the view's cell font (0 without a view or scheme); never called by the view.
  virtual int measureText(const char* text, bool bold);
  virtual void viewAttached() {}
  // With view flag 0x400000 these keep the selection; otherwise notifications.
  virtual bool rowSelected(int /*row*/) { return true; }
  virtual bool rowDeselected(int /*row*/) { return true; }
  virtual bool isRowSelected(int /*row*/) { return true; }
  virtual void rowWillBeSelected(int /*row*/) {}
  virtual bool reserved1() { return true; }
  virtual bool reserved2() { return true; }
  // column/row -1: outside all cells.
  virtual bool dragOverCell(CmObject* /*data*/, int /*column*/, int /*row*/) { return false; }
  virtual bool dropOnCell(CmObject* /*data*/, int /*column*/, int /*row*/) { return false; }
  // Offered every key first; true consumes it.
  virtual bool keyDown(const UKeyCode& /*key*/) { return false; }
  // True keeps hover tracking alive.
  virtual bool mouseOverCell(int /*column*/, int /*row*/) { return false; }
  // Type-ahead text of a row (borrowed; null or empty: none).
  virtual const char* getRowText(int /*row*/) { return nullptr; }
  virtual void beginDraw() {}
  // After every row of a paint, including the rows above the painted area.
  virtual void endRow() {}
  virtual void endDraw() {}
  // Not counted; null when the view lets go.
  virtual void setView(UMatrixView* view) { view_ = view; }

  UMatrixView* getView() const { return view_; }
  // The cell area's palette (index 0..8; others ignored).
  void setCellColor(int index, const UColor& color);
  // From the application scheme's named colours; unknown names change nothing.
  void setCellColorByName(int index, const char* name);
  // Lends the entry; a shared stand-in without a view or for a bad index.
  const UColor& getCellColor(int index) const;

 private:
  UMatrixView* view_ = nullptr;
};
