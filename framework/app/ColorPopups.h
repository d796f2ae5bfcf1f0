// Option menus that pop up colours or cells: UOptionPopup (a click opens its popup when the value
// is enabled), UColorSetPopup (shows one colour of a UColorSet and opens the colour-set strip),
// UGridPopupMenu (a grid of equal cells) and showColorSetStrip; UColorStripView and
// UGridCellView, the views those pop-up windows show.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/app/OptionMenu.h"
#include "framework/views/Colors.h"

class UBitmap;
class UColorSet;

class UOptionPopup : public UOptionMenu {
  CM_CLASS(UOptionPopup, UOptionMenu)
 public:
  UOptionPopup() = default;
  UOptionPopup(const URect& frame, uint32_t style, UValue* value, const char* name, int32_t extra)
      : UOptionMenu(frame, style, value, name, extra) {}
  UOptionPopup(const UOptionPopup& other) = default;
  CmObject* clone() const override { return new UOptionPopup(*this); }

  // Opens the popup when the value is enabled; handled either way.
  bool onMouseDown(const UPoint& point) override;

 protected:
  // The choices; by default the option menu's.
  virtual void showPopup() { openPopup(); }
};

class UColorSetPopup : public UOptionPopup {
  CM_CLASS(UColorSetPopup, UOptionPopup)
 public:
  enum Flag : uint32_t {
    kBaseFlags = 0x8200,          // always set
    kHideDefault = 0x400000,      // nothing drawn while the default colour shows
    kHideDisabled = 0x800000,     // nothing drawn while the value is disabled
    kNoStrip = 0x1000000,         // a click opens nothing
    kArrow = 0x2000000,           // a small right-pointing triangle
    kNoWheel = 0x8000000,         // "Wheel" refused
  };
  static constexpr int32_t kStripCellWidth = 22;

  UColorSetPopup();
  // Takes its own reference to the set (null: an empty set) and to the value.
  UColorSetPopup(UColorSet* set, const URect& frame, uint32_t flags, UValue* value);
  UColorSetPopup(const UColorSetPopup& other);
  ~UColorSetPopup() override;
  UColorSetPopup& operator=(const UColorSetPopup&) = delete;
  CmObject* clone() const override { return new UColorSetPopup(*this); }

  // -1 shows the default colour; the default colour goes back to predefined colour 7.
  void setSelectedIndex(int32_t index);
  int32_t getSelectedIndex() const { return selected_; }
  // Selects the default colour (index -1).
  void setDefaultColor(const UColor& colour);
  const UColor& getDefaultColor() const { return default_; }
  // The default colour for -1, else the set's colour.
  UColor getColor() const;
  UColorSet* getColorSet() const { return set_; }  // lent

  bool draw(const URect& updateRect) override;
  bool drawFrame(const URect&) override { return true; }
  int notify(FMessage& message) override;

 protected:
  // The strip at the top-right corner; a pick selects the entry and sets the value to it.
  void showPopup() override;

 private:
  UColorSet* set_;
  int32_t selected_ = -1;
  UColor default_;
};

// A pop-up pick list of the set's colours in one row at a screen point: cell 0 the default
// colour, cell i the set's colour i - 1; the cell under the mouse is framed in black and, with
// labels, named in a text area below the row. A click on a cell picks it; Escape, a click beside
// the cells or one outside the strip picks nothing. The picked entry as a set index (-1 the
// default colour), or currentIndex when nothing was picked.
int32_t showColorSetStrip(UColorSet* set, const UPoint& position, const UColor& defaultColor,
                          int32_t currentIndex, int32_t cellWidth, int32_t cellHeight,
                          bool showLabels);

// The strip's view: count + 1 cells of cellWidth x cellHeight in a row, then with labels the
// text area (the scheme's font 5).
class UColorStripView : public UView {
  CM_CLASS_NAME(UColorStripView, UView)
 public:
  static constexpr int32_t kFrameWidth = 2;  // the highlight's black frame
  // The set is read while the view is made and not kept (null: no entries).
  UColorStripView(UColorSet* set, const UColor& defaultColor, int32_t cellWidth,
                  int32_t cellHeight, bool showLabels);

  int32_t getCellCount() const { return int32_t(colours_.size()); }
  // The cell at a local point, -1 beside the row.
  int32_t cellAt(const UPoint& point) const;
  // -1: none; the changed cells and the label are drawn again at once.
  void setHighlight(int32_t cell);
  int32_t getHighlight() const { return highlight_; }
  // The label area's text: the highlighted entry's name, "No Change" for none.
  const char* getLabel() const;
  bool hasLabels() const { return labels_; }
  int32_t getCellWidth() const { return cellWidth_; }
  int32_t getCellHeight() const { return cellHeight_; }

  bool draw(const URect& updateRect) override;

 private:
  URect cellRect(int32_t cell) const;
  void redraw(const URect& area);

  std::vector<UColor> colours_;
  std::vector<CmText> names_;
  int32_t cellWidth_;
  int32_t cellHeight_;
  bool labels_;
  int32_t highlight_ = -1;
};

class UGridCellView;

// An option menu over a value 0..cells - 1 whose click opens a grid of equal cells in a pop-up
// window 18 pixels below its top-left corner, kept inside the work area. The grid runs its own
// loop on the controller's system: after 100 ms the buttons held then are taken and the cell
// under the mouse is framed (none off the grid); a change of the buttons after that closes the
// grid, and the framed cell, if any, becomes the value. Escape closes it without a value.
class UGridPopupMenu : public UOptionPopup {
 public:
  static constexpr int32_t kDrop = 18;
  static constexpr uint32_t kSettleTime = 100;  // ms before the buttons are taken

  // Takes its own reference to the value; its range becomes 0..cells - 1.
  UGridPopupMenu(const URect& frame, uint32_t style, UValue* value, int32_t cells, int32_t columns,
                 int32_t cellWidth, int32_t cellHeight, bool byColumn);
  UGridPopupMenu(const UGridPopupMenu& other) = default;
  CmObject* clone() const override { return new UGridPopupMenu(*this); }

  int32_t getRows() const;
  int32_t getColumns() const { return columns_; }
  // The cell at a grid place (column by column or row by row), -1 when none is there.
  int32_t cellAt(int32_t row, int32_t column) const;
  // Where the grid opens for a control corner in screen coordinates, kept inside the area.
  UPoint popupOrigin(const UPoint& corner, const URect& desktop) const;
  int32_t getCellWidth() const { return cellWidth_; }
  int32_t getCellHeight() const { return cellHeight_; }
  // The grid while its loop runs, else null (lent).
  static UGridCellView* getOpenGrid();

 protected:
  void showPopup() override;
  // Paints one cell's picture (32-bit, white at first); by default a grey frame.
  virtual void paintCell(UBitmap& bitmap, int32_t index) const;

 private:
  friend class UGridCellView;

  int32_t cells_;
  int32_t columns_;
  int32_t cellWidth_;
  int32_t cellHeight_;
  bool byColumn_;
};

// The grid's view: one picture a cell (UGridPopupMenu::paintCell), laid out as the menu says;
// the highlighted cell framed in black.
class UGridCellView : public UView {
  CM_CLASS_NAME(UGridCellView, UView)
 public:
  static constexpr int32_t kFrameWidth = 2;
  // The menu is lent and outlives the view (the view lives while the grid is open).
  explicit UGridCellView(const UGridPopupMenu& menu);
  ~UGridCellView() override;
  UGridCellView(const UGridCellView&) = delete;
  UGridCellView& operator=(const UGridCellView&) = delete;

  // The cell at a local point, -1 off the grid or on an empty place.
  int32_t cellAt(const UPoint& point) const;
  // -1: none; the changed cells are drawn again at once.
  void setHighlight(int32_t cell);
  int32_t getHighlight() const { return highlight_; }
  // The cell's place in the view, empty for none.
  URect cellRect(int32_t cell) const;

  bool draw(const URect& updateRect) override;

 private:
  void redraw(const URect& area);

  const UGridPopupMenu& menu_;
  std::vector<UBitmap*> pictures_;  // one reference each
  int32_t highlight_ = -1;
};
