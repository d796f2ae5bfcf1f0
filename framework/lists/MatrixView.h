// UMatrixView: a scroll view of rows and cells over a column list, with row selection, a
// current cell and a definition that draws and answers for the data.
// USelectAllNoneView: adds "Select All" / "Select None" to a matrix view's context menu.
#pragma once

#include <cstdint>

#include "framework/base/BitSet.h"
#include "framework/views/ScrollView.h"

class UColumnList;
class UMatrixClient;
class UMatrixDef;
class UScale;
class UBitmap;
class UTextDisplay;

class UMatrixView : public UScrollView {
  CM_CLASS(UMatrixView, UScrollView)
 public:
  // Low half of the flag word; bits 0x1, 0x2, 0x10, 0x20, 0x8000, 0x10000 are the scroll view's.
  enum Flags : uint32_t {
    kHeader = 0x8,
    kRedrawByInvalidate = 0x80,
    kHeaderNoErase = 0x800,
    kKeepEditOnMove = 0x4000,
    kVerticalGrid = 0x20000,
    kHorizontalGrid = 0x40000,
    kRowSelection = 0x80000,
    kSingleSelection = 0x100000,
    kKeepSelection = 0x200000,
    kDefinitionSelects = 0x400000,
    kReplaceOnClick = 0x800000,
    kCurrentCell = 0x1000000,
    kAcceptDrops = 0x2000000,
    kDialogKeys = 0x4000000,
    kTypeAhead = 0x8000000,
    kClickKeepsSelection = 0x10000000,
    kGrid3D = 0x20000000,
    kFocusFrameAlways = 0x40000000,
    kGridToBottom = 0x80000000,
  };
  enum HighFlags : uint32_t { kLastColumnFills = 0x1 };
  enum Style2 : uint32_t {
    kFillCurrentCell = 0x1,
    kAlternateRows = 0x2,
    kDimUnsorted = 0x4,
    kBoldFirstColumn = 0x8,
  };

  UMatrixView();
  // definition: its creation reference passes to the view (may be null; with kCurrentCell it is
  // needed here). columns: the view takes its own reference; null makes a one-column list.
  // barSize -1: the scheme's metric.
  UMatrixView(const URect& frame, uint32_t flagsLow, uint32_t flagsHigh, UMatrixDef* definition,
              UColumnList* columns, int barSize = -1, int style2 = 0);
  UMatrixView(const UMatrixView&) = delete;
  UMatrixView& operator=(const UMatrixView&) = delete;
  ~UMatrixView() override;
  // Not cloneable: the view owns a definition that cannot be shared.
  CmObject* clone() const override { return nullptr; }

  virtual int getColumnCount() const;
  // Negative or unchanged counts are ignored.
  virtual void setRowCount(int count);
  virtual int getRowCount() const { return rowCount_; }
  // Heights below 1 count as 1.
  virtual void setRowHeight(int height);
  virtual int getRowHeight() const;
  virtual bool isRowSelected(int row) const;
  virtual void selectRow(int row);
  virtual void deselectRow(int row);
  virtual void selectAll();
  virtual void deselectAll();
  virtual bool makeCellVisible(int columnPosition, int row);
  // -1: the whole visible cell area.
  virtual void redrawRow(int row);
  // One reference for the caller; null without a selected row.
  virtual UBitmap* createDragImage();
  // Lends the scale.
  virtual UScale* getRowScale() const { return rowScale_; }
  // Takes its own reference; null is ignored.
  virtual void setRowScale(UScale* scale);
  // Takes over the creation reference; the old definition is released (null/unchanged ignored).
  virtual void setMatrixDef(UMatrixDef* definition);
  virtual void computeContentFrame(URect& frame);

  void update(CmObject* sender, int32_t hint) override;
  using UScrollView::update;
  void setName(const char* text) override;
  void resizeSubViews(const URect& oldBounds) override;

  // Lends the definition and the list.
  UMatrixDef* getMatrixDef() const { return definition_; }
  UColumnList* getColumnList() const { return columns_; }
  // Takes its own reference; null is ignored.
  void setColumnList(UColumnList* list);
  UMatrixClient* getCellArea() const { return cells_; }
  int getFirstSelectedRow() const;
  int getLastSelectedRow() const;
  int getSelectedCount() const;
  int getCurrentRow() const;
  int getCurrentColumn() const;
  void setCurrentRow(int row);
  void setCurrentColumn(int column);
  void setSelectionColumn(int column) { selectionColumn_ = column; }
  int getSelectionColumn() const { return selectionColumn_; }
  int getVisibleWidth() const;
  bool isLastColumnFilling() const;
  uint32_t getMatrixFlags() const { return flags_; }
  // Replaces the low flag word after construction with the same effect as giving it then: the
  // scroll bars and frame, the header, the type-ahead, focus and the current cell follow.
  void setMatrixFlags(uint32_t flagsLow);
  uint32_t getMatrixFlagsHigh() const { return flagsHigh_; }
  bool hasFlag(uint32_t bit) const { return (flags_ & bit) != 0; }
  uint32_t getStyle2() const { return uint32_t(style2_); }
  bool isTracking() const { return tracking_ != 0; }
  void setTracking(bool on) { tracking_ = on ? 1 : 0; }
  // Lends the bit set (not used with kDefinitionSelects).
  CmBitSet& getSelection() { return selection_; }
  const CmBitSet& getSelection() const { return selection_; }
  UTextDisplay* getEditControl() const;
  // Takes its own reference; null removes the present one.
  void setEditControl(UTextDisplay* control, bool giveFocus);
  // alignment 0 centre, 1 left, 2 right; target borrowed.
  void editCell(const URect& cellRect, const char* text, CmObject* target, int tag,
                int alignment);
  // point in view coordinates.
  bool cellAtPoint(const UPoint& point, int* column, int* row);
  bool getCellRect(int columnPosition, int row, URect& rect);
  void relayout();
  // Suspends the window's painting for bulk changes; restore with the answer.
  bool suspendPainting();
  void restorePainting(bool wasSuspended);

 private:
  void applyContentFrame(bool redraw);

  UScale* rowScale_ = nullptr;  // one reference
  int32_t rowCount_ = 0;
  uint8_t tracking_ = 0;
  int32_t selectionColumn_ = -1;
  UMatrixDef* definition_ = nullptr;  // owned
  UColumnList* columns_ = nullptr;    // one reference; the view is its dependent
  CmBitSet selection_;
  int32_t style2_ = 0;
  uint32_t flags_ = 0;
  uint32_t flagsHigh_ = 0;
  UMatrixClient* cells_ = nullptr;  // the content view
};

class USelectAllNoneView : public UView {
  CM_CLASS(USelectAllNoneView, UView)
 public:
  USelectAllNoneView() = default;
  // Both borrowed; externalSelection may be null.
  USelectAllNoneView(UMatrixView* target, CmBitSet* externalSelection);
  CmObject* clone() const override { return new USelectAllNoneView(*this); }

  int notify(FMessage& message) override;

 private:
  UMatrixView* target_ = nullptr;
  CmBitSet* externalSelection_ = nullptr;
};
