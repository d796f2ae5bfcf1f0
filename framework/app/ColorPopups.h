// Option menus that pop up colours or cells: UOptionPopup (a click opens its popup when the value
// is enabled), UColorSetPopup (shows one colour of a UColorSet and opens the colour-set strip),
// UGridPopupMenu (a grid of equal cells) and showColorSetStrip. The popups are native pop-up
// menus tracked through the modal seam.
#pragma once

#include <cstdint>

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

// A row of the set's colours: cell 0 the default colour, cell i the set's colour i - 1; with
// labels each cell carries its entry's name ("Default Color" for cell 0). The picked entry as a
// set index (-1 the default colour), or currentIndex when nothing was picked.
int32_t showColorSetStrip(UColorSet* set, const UPoint& position, const UColor& defaultColor,
                          int32_t currentIndex, int32_t cellWidth, int32_t cellHeight,
                          bool showLabels);

// An option menu over a value 0..cells - 1 that opens a grid of equal cells 18 pixels below its
// top-left corner, kept inside the desktop; the chosen cell becomes the value.
class UGridPopupMenu : public UOptionPopup {
 public:
  static constexpr int32_t kDrop = 18;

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

 protected:
  void showPopup() override;
  // Paints one cell's picture (32-bit, white at first); by default a grey frame.
  virtual void paintCell(UBitmap& bitmap, int32_t index) const;

 private:
  int32_t cells_;
  int32_t columns_;
  int32_t cellWidth_;
  int32_t cellHeight_;
  bool byColumn_;
};
