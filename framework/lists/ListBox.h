// UListBox: a control that shows the choices of its bound integer value in a one-column matrix
// view and selects the value's current index.
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"

class UMatrixView;

class UListBox : public UControl {
  CM_CLASS(UListBox, UControl)
 public:
  static constexpr int32_t kTitleWidth = 100;

  UListBox();
  // value: the control takes its own reference (null: a default value). flags negative: the
  // inner view's style is -1.
  UListBox(const URect& rect, int32_t flags, const char* title, UValue* value);
  UListBox(const UListBox&) = delete;
  UListBox& operator=(const UListBox&) = delete;
  ~UListBox() override;
  CmObject* clone() const override { return nullptr; }

  // Row count from the value, its row selected, the column widened to the widest text.
  void refresh();
  UMatrixView* getListView() const { return list_; }  // lent
  // The text of row (minimum + row of the value); "" when none.
  void getRowText(int32_t row, CmTextBase& text) const;
  int32_t getRowCount() const;
  // The definition's selection: the value becomes minimum + row.
  void rowChosen(int32_t row);

  void update(CmObject* sender, int32_t hint) override;
  using UView::update;

 private:
  uint8_t changing_ = 0;
  UMatrixView* list_ = nullptr;  // a sub-view (the sub-view list holds it)
};
