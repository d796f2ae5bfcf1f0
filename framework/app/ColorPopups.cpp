#include "framework/app/ColorPopups.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/base/Hold.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Message.h"
#include "framework/skin/ColorSet.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Brushes.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UOptionPopup, UOptionMenu, 0);
CM_REGISTER_CLASS(UColorSetPopup, UOptionPopup, 0);

namespace color_popups {

constexpr int kDefaultColorNumber = 7;

// A native pop-up of picture cells, tracked through the modal seam. Cells are added in the
// menu's order (top to bottom, a break starts a new column); the pictures live as long as this.
class CellMenu {
 public:
  CellMenu() : menu_(CreatePopupMenu()) {}
  ~CellMenu() {
    if (menu_) DestroyMenu(menu_);
    for (UBitmap* picture : pictures_) picture->release();
  }
  CellMenu(const CellMenu&) = delete;
  CellMenu& operator=(const CellMenu&) = delete;

  // A white picture of the size for the cell with that id (not 0); the caller paints it.
  UBitmap& add(uint32_t id, int32_t width, int32_t height, bool newColumn, bool checked,
               const char* label) {
    UBitmap* picture = UBitmap::createDibSection(std::max(width, 1), std::max(height, 1));
    std::fill(picture->bits(), picture->bits() + picture->getWidth() * picture->getHeight(),
              0xFFFFFFu);
    pictures_.push_back(picture);
    MENUITEMINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_BITMAP | MIIM_FTYPE | MIIM_STATE | (label ? MIIM_STRING : 0);
    info.fType = newColumn ? MFT_MENUBREAK : 0;
    info.fState = checked ? MFS_CHECKED : 0;
    info.wID = id;
    info.hbmpItem = picture->getHandle();
    info.dwTypeData = const_cast<char*>(label);
    InsertMenuItemA(menu_, UINT(GetMenuItemCount(menu_)), TRUE, &info);
    return *picture;
  }
  // The chosen id, 0 for none.
  int track(const UPoint& screen) {
    UController* controller = UController::get();
    HWND owner = controller ? controller->getFrameWindow() : nullptr;
    return FModalSeam::instance().trackPopupMenu(menu_, screen.x, screen.y,
                                                 TPM_LEFTALIGN | TPM_TOPALIGN, owner);
  }

 private:
  HMENU menu_;
  std::vector<UBitmap*> pictures_;
};

// Fills the picture, framed in black rings of the given width.
void paintSwatch(UBitmap& picture, uint32_t rgb, int32_t frame) {
  const int32_t w = picture.getWidth(), h = picture.getHeight();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool edge = x < frame || y < frame || x >= w - frame || y >= h - frame;
      picture.bits()[y * w + x] = edge ? 0u : rgb;
    }
}

// The value set and its target told.
void chooseValue(UValue& value, int32_t chosen) {
  value.beginEdit();
  value.setValueUpdating(chosen, true);
  value.endEdit();
}

}  // namespace color_popups

// ---- UOptionPopup

bool UOptionPopup::onMouseDown(const UPoint&) {
  if (getValue()->isEnabled()) showPopup();
  return true;
}

// ---- UColorSetPopup

UColorSetPopup::UColorSetPopup() : UColorSetPopup(nullptr, URect(), 0, nullptr) {}

UColorSetPopup::UColorSetPopup(UColorSet* set, const URect& frame, uint32_t flags, UValue* value)
    : UOptionPopup(frame, flags | kBaseFlags, value, nullptr, 0),
      set_(set ? set : new UColorSet),
      default_(UColor::UColorPredefined(color_popups::kDefaultColorNumber)) {
  if (set) set_->addRef();
}

UColorSetPopup::UColorSetPopup(const UColorSetPopup& other)
    : UOptionPopup(other), set_(other.set_), selected_(other.selected_),
      default_(other.default_) {
  set_->addRef();
}

UColorSetPopup::~UColorSetPopup() { set_->release(); }

void UColorSetPopup::setSelectedIndex(int32_t index) {
  selected_ = index;
  default_ = UColor::UColorPredefined(color_popups::kDefaultColorNumber);
  invalidate();
}

void UColorSetPopup::setDefaultColor(const UColor& colour) {
  default_ = colour;
  selected_ = -1;
  invalidate();
}

UColor UColorSetPopup::getColor() const {
  return selected_ == -1 ? default_ : set_->getColor(selected_);
}

bool UColorSetPopup::draw(const URect&) {
  if (has(kHideDisabled) && !getValue()->isEnabled()) return true;
  if (selected_ == -1 && has(kHideDefault)) return true;
  UDrawPort port(this);
  URect r;
  getSizeRect(r);
  const UColor colour = getColor();
  port.setBrush(UBrush(colour));
  port.fillRect(r);
  if (has(kArrow)) {
    int hue = 0, lightness = 0, saturation = 0;
    colour.getHLS(hue, lightness, saturation);
    const int32_t cx = (r.left + r.right) / 2 - 2, cy = (r.top + r.bottom) / 2 - 4;
    UPolygon triangle;
    triangle.addPoint(cx, cy);
    triangle.addPoint(cx + 4, cy + 4);
    triangle.addPoint(cx, cy + 8);
    triangle.addPoint(cx, cy);
    const int shade = lightness < 110 ? 1 : 0;  // white on dark colours, else black
    port.setPenColor(shade);
    port.setBrushColor(shade);
    port.fillPolygon(triangle);
  }
  return true;
}

int UColorSetPopup::notify(FMessage& message) {
  if (has(kNoWheel) && message.isName("Wheel")) return -1;
  return UOptionPopup::notify(message);
}

void UColorSetPopup::showPopup() {
  if (has(kNoStrip)) return;
  UPoint corner(getBounds().right, getBounds().top);
  localToScreen(corner);
  const int32_t picked = showColorSetStrip(set_, corner, default_, selected_, kStripCellWidth,
                                           getBounds().getHeight(), false);
  if (picked == selected_) return;
  CmHold holdSelf(this);
  if (picked == -1)
    selected_ = -1;
  else
    setSelectedIndex(picked);
  invalidate();
  color_popups::chooseValue(*getValue(), picked);
}

int32_t showColorSetStrip(UColorSet* set, const UPoint& position, const UColor& defaultColor,
                          int32_t currentIndex, int32_t cellWidth, int32_t cellHeight,
                          bool showLabels) {
  const int32_t count = set ? set->getCount() : 0;
  color_popups::CellMenu menu;
  for (int32_t k = 0; k <= count; ++k) {
    const char* label = nullptr;
    if (showLabels) label = k == 0 ? translateText("Default Color") : set->getColorName(k - 1);
    const uint32_t rgb = k == 0 ? defaultColor.toRGB() : set->getColorValue(k - 1);
    UBitmap& picture = menu.add(uint32_t(k + 1), cellWidth, cellHeight, k > 0,
                                k - 1 == currentIndex, label);
    color_popups::paintSwatch(picture, rgb, k - 1 == currentIndex ? 2 : 1);
  }
  const int id = menu.track(position);
  return id > 0 && id <= count + 1 ? id - 2 : currentIndex;
}

// ---- UGridPopupMenu

UGridPopupMenu::UGridPopupMenu(const URect& frame, uint32_t style, UValue* value, int32_t cells,
                               int32_t columns, int32_t cellWidth, int32_t cellHeight,
                               bool byColumn)
    : UOptionPopup(frame, style, value, nullptr, 0), cells_(std::max(cells, 0)),
      columns_(std::max(columns, 1)), cellWidth_(std::max(cellWidth, 1)),
      cellHeight_(std::max(cellHeight, 1)), byColumn_(byColumn) {
  getValue()->setMin(0);
  getValue()->setMax(std::max(cells_ - 1, 0));
}

int32_t UGridPopupMenu::getRows() const { return (cells_ + columns_ - 1) / columns_; }

int32_t UGridPopupMenu::cellAt(int32_t row, int32_t column) const {
  const int32_t rows = getRows();
  if (row < 0 || row >= rows || column < 0 || column >= columns_) return -1;
  const int32_t cell = byColumn_ ? column * rows + row : row * columns_ + column;
  return cell < cells_ ? cell : -1;
}

UPoint UGridPopupMenu::popupOrigin(const UPoint& corner, const URect& desktop) const {
  const int32_t width = columns_ * cellWidth_, height = getRows() * cellHeight_;
  UPoint at(corner.x, corner.y + kDrop);
  at.x = std::max(desktop.left, std::min(at.x, desktop.right - width));
  at.y = std::max(desktop.top, std::min(at.y, desktop.bottom - height));
  return at;
}

void UGridPopupMenu::paintCell(UBitmap& bitmap, int32_t) const {
  color_popups::paintSwatch(bitmap, 0xFFFFFFu, 0);
  const int32_t w = bitmap.getWidth(), h = bitmap.getHeight();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) bitmap.bits()[y * w + x] = 0x808080u;
}

void UGridPopupMenu::showPopup() {
  if (cells_ == 0) return;
  color_popups::CellMenu menu;
  const int32_t current = getValue()->getValue();
  for (int32_t column = 0; column < columns_; ++column) {
    bool first = column > 0;
    for (int32_t row = 0; row < getRows(); ++row) {
      const int32_t cell = cellAt(row, column);
      if (cell < 0) continue;
      paintCell(menu.add(uint32_t(cell + 1), cellWidth_, cellHeight_, first, cell == current,
                         nullptr),
                cell);
      first = false;
    }
  }
  UPoint corner(getBounds().left, getBounds().top);
  localToScreen(corner);
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const UPoint at = popupOrigin(corner, URect(work.left, work.top, work.right, work.bottom));
  const int id = menu.track(at);
  if (id < 1 || id > cells_) return;
  CmHold holdSelf(this);
  color_popups::chooseValue(*getValue(), id - 1);
}
