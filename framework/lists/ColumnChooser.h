// The column chooser dialog: the user shows or hides the columns of a column list, changes their
// order and sets a column's width. UColumnChooser: the dialog's controller (built-in template
// "chooseColumnsDlg"). UColumnChooserDef: its two-column list of the columns (a check box and
// the title).
#pragma once

#include <cstdint>

#include "framework/lists/MatrixDef.h"
#include "framework/views/values/ValueList.h"

class UColumn;
class UColumnChooser;
class UColumnList;
class UMatrixView;

// Rows: the working list's columns by position, hidden ones included. Column 0: the check box;
// column 1: the title.
class UColumnChooserDef : public UMatrixDef {
  CM_CLASS_NAME(UColumnChooserDef, UMatrixDef)
 public:
  // The chooser is not counted; it clears itself from the definition when it goes.
  explicit UColumnChooserDef(UColumnChooser* chooser) : chooser_(chooser) {}
  UColumnChooserDef(const UColumnChooserDef& other) = default;
  CmObject* clone() const override { return new UColumnChooserDef(*this); }

  // False for a row without a column. Column 0: a 13 x 13 check box (the scheme's element 7),
  // ticked for a visible column in brush colour 13 (hideable) or 21 (cannot be hidden).
  // Column 1: the display title, left-aligned.
  bool drawCell(UDrawPort& port, const URect& cellRect, int column, int row) override;
  // False for a row without a column. The title column toggles only on a double click; the
  // check box on any click.
  bool cellClicked(const URect& cellRect, int column, int row, int byKeyboard) override;
  // The buttons follow the selected row.
  bool rowSelected(int row) override;

  UColumnChooser* getChooser() const { return chooser_; }
  void setChooser(UColumnChooser* chooser) { chooser_ = chooser; }  // lent

 private:
  UColumnChooser* chooser_;
};

class UColumnChooser : public CmObject, public UValueList {
  CM_CLASS_NAME(UColumnChooser, CmObject)
 public:
  static constexpr const char* kTemplateName = "chooseColumnsDlg";
  static constexpr const char* kListName = "columns";
  enum Tag : int32_t {
    kOk = 1,
    kCancel = -1,
    kUp = 100,
    kDown = 101,
    kShow = 102,
    kHide = 103,
    kWidth = 104,
  };
  static constexpr int32_t kMaxWidthValue = 10000;
  // Vertical scroll bar, 2-pixel border, row selection, single selection, keep a selection,
  // replace on click.
  static constexpr uint32_t kMatrixFlags = 0xB80012;
  static constexpr int kBarSize = 16;

  // list: one reference taken (null: a chooser of nothing). live: the dialog edits the list
  // itself and Cancel puts back a copy taken now; else it edits a copy that OK gives the list.
  UColumnChooser(UColumnList* list, bool live);
  ~UColumnChooser() override;
  UColumnChooser(const UColumnChooser&) = delete;
  UColumnChooser& operator=(const UColumnChooser&) = delete;
  // Not cloneable: it is bound to its lists and view.
  CmObject* clone() const override { return nullptr; }

  CmObject* getObject() override { return this; }
  void retainHandler() override { addRef(); }
  void releaseHandler() override { release(); }
  // "columns", once: the list of the columns (a new view, the caller's reference); else null.
  CmObject* createView(UIDescriptionElement* element, CmObject* description) override;
  // The values' actions; a change of the working list redraws the list at once.
  void update(CmObject* sender, int32_t hint) override;
  // "hasOwnButtons": 1, the template has its own OK and Cancel.
  int notify(FMessage& message) override;

  // Runs the built-in template as a modal dialog through a skin loader of its own; false when
  // the template could not be built.
  bool run();

  bool isLive() const { return live_; }
  UColumnList* getWorkingList() const { return working_; }  // lent
  UColumnList* getSavedList() const { return saved_; }      // lent
  UMatrixView* getMatrix() const { return matrix_; }        // lent; null until made
  // The list's first selected row, -1 when none or without the list.
  int getSelectedRow() const;
  // "width", "show", "hide", "up" and "down" for the column at that position.
  void updateButtons(int row);
  // Shows or hides a hideable column at that position.
  void toggleRow(int row);

 private:
  // Not live: the caller's list takes the working copy.
  void applyWorking();
  void moveSelected(int step);
  void setSelectedWidth(int32_t width);
  void closeDialog();
  void dropMatrix();

  bool live_;
  UColumnList* working_ = nullptr;  // one reference; this chooser is its dependent
  UColumnList* saved_ = nullptr;    // one reference
  UMatrixView* matrix_ = nullptr;   // one reference while it exists
};
