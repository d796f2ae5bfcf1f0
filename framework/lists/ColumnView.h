// UColumnView: the header above a grid; draws the column titles and the sort indicator, lets the
// user resize, move and sort columns and keeps the layout under "ColumnListSetup".
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/views/Colors.h"
#include "framework/views/View.h"

class UColumn;
class UColumnList;
class USprite;

class UColumnView : public UView {
  CM_CLASS(UColumnView, UView)
 public:
  static constexpr const char* kSetupKey = "ColumnListSetup";
  static constexpr int32_t kResizeCursor = 8;
  static constexpr int32_t kMoveCursor = 5;
  enum Busy : uint32_t { kPressing = 0x1 };

  UColumnView() = default;
  // Takes a reference on both and becomes their dependent; either may be null.
  UColumnView(const URect& frame, UColumnList* columns, UView* content);
  UColumnView(const UColumnView&) = delete;
  UColumnView& operator=(const UColumnView&) = delete;
  // Stores the layout when it has a setup name, then leaves the list and the content.
  ~UColumnView() override;

  UColumnList* getColumnList() const { return columns_; }  // lent
  void setColumnList(UColumnList* list);
  UView* getContent() const { return content_; }  // lent
  const UFont& getFont() const { return font_; }
  void setFont(const UFont& font) { font_ = font; }
  const CmText& getSetupName() const { return setupName_; }
  // A non-empty name applies the stored layout at once.
  void setSetupName(const char* name);
  void redraw();

  // The stored layout: written under group `name`, key "ColumnListSetup"; reading rebuilds the
  // order, widths (never below a column's minimum) and visibility without notifying.
  static bool storeLayout(const UColumnList& list, const char* name);
  static bool restoreLayout(UColumnList& list, const char* name);

  // Lent; null when none.
  UColumn* getResizeColumn() const { return resizeColumn_; }
  UColumn* getPressColumn() const { return pressColumn_; }
  // Lent; the floating image of the column being moved, null outside a move drag.
  const USprite* getMoveSprite() const { return moveSprite_; }

  using UView::update;
  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage&) override { return 0; }
  bool draw(const URect& updateRect) override;
  bool onMouseDown(const UPoint& point) override;
  bool onMouseMove(const UPoint& point) override;
  bool onMouseEnter(const UPoint& point) override;
  bool onMouseLeave(const UPoint& point) override;

 private:
  class MoveSprite;
  void drawCell(class UDrawPort& port, const URect& cell, const UColumn* column);
  // The title in a cell whose left part may be taken (the sort indicator), clipped within the
  // port's present clip.
  void drawTitle(class UDrawPort& port, const URect& cell, int32_t left, const UColumn* column);
  // The moving image: header cell, a frame with a 2-pixel pen and the title.
  void drawMovingCell(class UDrawPort& port, const URect& cell, const UColumn* column);
  // Paint suspended, changed (1), deferred notifications delivered, resumed, painted.
  void publishChange();
  void trackResize(const UPoint& press);
  void trackMove(const UPoint& press);

  UView* content_ = nullptr;
  UColumn* resizeColumn_ = nullptr;
  UColumn* pressColumn_ = nullptr;
  UColumnList* columns_ = nullptr;
  UFont font_;
  CmText setupName_;
  uint32_t busy_ = 0;
  // What the cursor shows: 0 default, kResizeCursor, kMoveCursor.
  int32_t cursorShown_ = 0;
  USprite* moveSprite_ = nullptr;  // during a move drag only
};
