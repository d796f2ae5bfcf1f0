// UMatrixClient: the cell area of a matrix view: paints rows and cells (through the view's
// definition), turns mouse and keys into row selection and current-cell moves, hosts one
// in-place edit control, takes drops and answers type-ahead.
#pragma once

#include <cstdint>

#include "framework/controls/ValueProxy.h"
#include "framework/views/Colors.h"
#include "framework/views/View.h"

class UDrawPort;
class UMatrixView;
class UMatrixDef;
class UTextDisplay;

class UMatrixClient : public UView, public UTypeAheadSource {
  CM_CLASS(UMatrixClient, UView)
 public:
  static constexpr int kColorCount = 9;
  // Palette entries.
  enum ColorIndex {
    kBackgroundColor = 0,
    kDimTextColor = 1,
    kSelectionColor = 2,
    kSelectedTextColor = 3,
    kTextColor = 4,
    kGridColor = 5,
    kGridShadeColor = 6,
    kFocusColor = 7,
    kAlternateRowColor = 8,
  };

  UMatrixClient();
  // owner: not counted.
  UMatrixClient(const URect& frame, UMatrixView* owner, bool withTypeAhead);
  UMatrixClient(const UMatrixClient&) = delete;
  UMatrixClient& operator=(const UMatrixClient&) = delete;
  ~UMatrixClient() override;
  CmObject* clone() const override { return nullptr; }

  // Point in cell-area coordinates; outputs may be null.
  virtual bool cellAtPoint(const UPoint& point, int* column, int* row, URect* cellRect);
  virtual void drawRow(int row);

  void update(CmObject* sender, int32_t hint) override;
  using UView::update;
  int notify(FMessage& message) override;
  bool draw(const URect& updateRect) override;
  bool update(const URect& rect) override;
  bool onMouseDown(const UPoint& point) override;
  bool onMouseMove(const UPoint& point) override;
  bool onMouseEnter(const UPoint& /*point*/) override { return true; }
  bool onKeyDown(const UKeyCode& key) override;
  bool onKeyUp(const UKeyCode& key) override;
  void focusGained() override;
  void showFocus(bool hasFocus) override;
  bool acceptDrag(const UPoint& point, CmObject* package) override;
  bool dragLeave(const UPoint& point, CmObject* package) override;
  bool dragOver(const UPoint& point, CmObject* package) override;
  int drop(const UPoint& point, CmObject* package) override;
  bool moved() override;
  bool attachedToWindow(UView* parent) override;

  // Takes its own reference to control; null only removes the present one.
  void setEditControl(UTextDisplay* control, bool giveFocus, bool resetTracking);
  UTextDisplay* getEditControl() const { return editControl_; }
  bool isEditing() const { return editing_ != 0; }
  bool getCellRect(int columnPosition, int row, URect& rect);
  bool makeCellVisible(int columnPosition, int row);

  int getCurrentRow() const { return currentRow_; }
  int getCurrentColumn() const { return currentColumn_; }
  int getAnchorRow() const { return anchorRow_; }
  void setCurrentRow(int row) { currentRow_ = row; }
  void setCurrentColumn(int column) { currentColumn_ = column; }
  void setAnchorRow(int row) { anchorRow_ = row; }
  UColor& getColor(int index) { return colors_[index]; }
  const UColor& getColor(int index) const { return colors_[index]; }
  UKeySelector* getKeySelector() const { return typeAhead_; }
  // Gives the cell area a type-ahead selector or takes it away.
  void setTypeAhead(bool on);

  // Type-ahead source.
  const char* firstTypeAheadText(int32_t& position, void*& context) override;
  const char* nextTypeAheadText(int32_t& position, void* context) override;
  void selectTypeAheadRow(int32_t position, void* context) override;

 private:
  struct Walk;
  UMatrixDef* definition() const;
  int rowTop(int row) const;
  int rowAt(int y) const;
  int rowCount() const;
  // Paints one row (update: the area; single: a one-row redraw with its grid segments).
  void paintRow(UDrawPort& port, int row, const URect& update, bool single);
  void drawVerticalGrid(UDrawPort& port, const URect& update, int bottom);
  bool isFocusCell(int row, int column) const;
  void redrawCurrentRows(int oldRow, int newRow);
  bool trackSelection(int row, bool keep, int modifiers);
  bool confirmWindow(int tag);
  bool walkEdit(const UKeyCode& key);
  bool selectionKey(const UKeyCode& key);
  bool currentCellKey(const UKeyCode& key);
  // Page Up / Page Down targets from the visible top.
  int pageTarget(int row, bool down);
  int visiblePositionOf(int column) const;
  void cellUnder(const UPoint& point, int& column, int& row);

  UMatrixView* owner_ = nullptr;
  UTextDisplay* editControl_ = nullptr;  // one reference, a sub-view
  UKeySelector* typeAhead_ = nullptr;    // owned
  uint8_t dropAccepted_ = 0;
  uint8_t editing_ = 0;
  int32_t currentColumn_ = -1;
  int32_t currentRow_ = -1;
  int32_t anchorRow_ = -1;
  UColor colors_[kColorCount];
};
