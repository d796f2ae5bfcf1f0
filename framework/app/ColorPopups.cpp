/*
 * Pop-up pickers for a colour from a set and for a cell of a grid, both ending in chooseValue,
 * which stores the choice in the view's value. A colour popup builds a UColorStripView, lets the
 * popup list track the mouse through StripClient, and maps the chosen cell back to a set index,
 * with cell 0 standing for the default colour. The grid menu instead runs its own polling loop
 * over a UGridCellView whose cell pictures are painted in advance. Both views keep one highlighted
 * cell and repaint only what a change of highlight touches.
 */
#include "framework/app/ColorPopups.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/base/Hold.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/PopupList.h"
#include "framework/controls/PopupWindow.h"
#include "framework/io/Message.h"
#include "framework/skin/ColorSet.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Brushes.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UOptionPopup, UOptionMenu, 0);
CM_REGISTER_CLASS(UColorSetPopup, UOptionPopup, 0);

namespace color_popups {

constexpr int kDefaultColorNumber = 7;
constexpr int kBlack = 0;
constexpr int kWhite = 1;
constexpr int kGrey = 9;
constexpr uint32_t kGridStep = 1;  // ms slept between the grid loop's turns
constexpr int32_t kLabelInset = 3;

// Lent pointer, set only while UGridPopupMenu::showPopup runs its loop and cleared before the
// popup is released. A non-null value also stops a second grid from opening meanwhile.
UGridCellView* gOpenGrid = nullptr;

// The value set and its target told.
void chooseValue(UValue& value, int32_t chosen) {
  value.beginEdit();
  value.setValueUpdating(chosen, true);
  value.endEdit();
}

// Draws the view's area now when it shows, else leaves it for the next paint.
void redrawNow(UView& view, const URect& area) {
  view.invalidateRect(area);
  if (view.isPaintSuspended() || !view.isVisible()) return;
  if (UWindow* window = view.getWindow()) window->paint(true);
}

// A frame of the given width just inside the rectangle.
void frameInside(UDrawPort& port, const URect& rect, int32_t width) {
  // Works on a copy that shrinks by one pixel a turn, so width 2 draws the outline and the ring
  // directly inside it.
  URect ring(rect);
  for (int32_t i = 0; i < width; ++i) {
    port.frameRect(ring);
    ring.inset(1);
  }
}

// A cell row for the pick list: row 0, the cell's number as its column.
class StripClient : public UPopupListClient {
 public:
  explicit StripClient(UColorStripView* strip) : UPopupListClient(strip), strip_(strip) {}
  bool hitTest(const UPoint& point, int32_t* row, int32_t* column) override {
    const int32_t cell = strip_->cellAt(point);
    // On a miss row and column stay as the caller set them; only the result tells.
    if (cell < 0) return false;
    *row = 0;
    *column = cell;
    return true;
  }
  void setHighlight(int32_t, int32_t column, bool on) override {
    // Switching off clears the highlight only if that column still holds it. An "off" for cell 2
    // that arrives after the "on" for cell 3 therefore leaves cell 3 lit.
    if (on)
      strip_->setHighlight(column);
    else if (strip_->getHighlight() == column)
      strip_->setHighlight(-1);
  }
  bool getSelection(int32_t* row, int32_t* column) override {
    const int32_t cell = strip_->getHighlight();
    *row = cell < 0 ? -1 : 0;
    *column = cell;
    return cell >= 0;
  }

 private:
  // showColorSetStrip owns the strip and releases it after this client is gone.
  UColorStripView* strip_;  // lent
};

}  // namespace color_popups

// ---- UOptionPopup

bool UOptionPopup::onMouseDown(const UPoint&) {
  // A disabled value opens nothing, yet the press is still answered with true.
  if (getValue()->isEnabled()) showPopup();
  return true;
}

// ---- UColorSetPopup

UColorSetPopup::UColorSetPopup() : UColorSetPopup(nullptr, URect(), 0, nullptr) {}

UColorSetPopup::UColorSetPopup(UColorSet* set, const URect& frame, uint32_t flags, UValue* value)
    : UOptionPopup(frame, flags | kBaseFlags, value, nullptr, 0),
      set_(set ? set : new UColorSet),
      default_(UColor::UColorPredefined(color_popups::kDefaultColorNumber)) {
  // A set created in the initialiser already carries the one reference the destructor releases; a
  // set passed in belongs to the caller too and needs another.
  if (set) set_->addRef();
}

UColorSetPopup::UColorSetPopup(const UColorSetPopup& other)
    : UOptionPopup(other), set_(other.set_), selected_(other.selected_),
      default_(other.default_) {
  set_->addRef();
}

UColorSetPopup::~UColorSetPopup() { set_->release(); }

// Also puts the default colour back to the predefined one, so a colour given earlier to
// setDefaultColor is lost once an index is set.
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

// Index -1 means the default colour; other values go to the set without a range check here.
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
    // Centres a right-pointing triangle 4 wide and 8 high. In a 20 by 16 view cx is 8 and cy is 4,
    // giving the points (8,4), (12,8) and (8,12).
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

// With kNoWheel set, a "Wheel" message is answered with -1 here and the base class does not see
// it.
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
  // A cancelled strip returns the current index, so cancelling and picking the same colour again
  // both end here without telling the value.
  if (picked == selected_) return;
  CmHold holdSelf(this);
  // The default is selected directly because setSelectedIndex would replace default_, the very
  // colour that was just picked.
  if (picked == -1)
    selected_ = -1;
  else
    setSelectedIndex(picked);
  invalidate();
  color_popups::chooseValue(*getValue(), picked);
}

// Runs the strip modally and returns a set index, -1 for the default colour, or currentIndex when
// nothing was picked. A null set gives a strip with the default cell alone.
int32_t showColorSetStrip(UColorSet* set, const UPoint& position, const UColor& defaultColor,
                          int32_t currentIndex, int32_t cellWidth, int32_t cellHeight,
                          bool showLabels) {
  auto* strip = new UColorStripView(set, defaultColor, cellWidth, cellHeight, showLabels);
  int32_t row = -1, column = -1;
  bool picked = false;
  {
    // The inner block ends the client's life before the strip it points to is released.
    color_popups::StripClient client(strip);
    picked = client.runPopupList(position, &row, &column, 0);
  }
  const int32_t cells = strip->getCellCount();
  strip->release();
  // Cell 0 is the default, so set indices lie one below cell numbers: column 0 gives -1 and column
  // 3 gives 2.
  return picked && column >= 0 && column < cells ? column - 1 : currentIndex;
}

// ---- UColorStripView

UColorStripView::UColorStripView(UColorSet* set, const UColor& defaultColor, int32_t cellWidth,
                                 int32_t cellHeight, bool showLabels)
    : UView(URect(), nullptr), cellWidth_(std::max(cellWidth, 1)),
      cellHeight_(std::max(cellHeight, 1)), labels_(showLabels) {
  // Colours and names are gathered once, default first, so both vectors have the same length and
  // share the cell number as index. Later changes to the set do not show in an open strip.
  const int32_t count = set ? set->getCount() : 0;
  colours_.push_back(defaultColor);
  names_.emplace_back();
  names_.back().assign(translateText("Default Color"));
  for (int32_t i = 0; i < count; ++i) {
    colours_.push_back(UColor::UColorFromRGB(set->getColorValue(i)));
    names_.emplace_back();
    names_.back().assign(set->getColorName(i));
  }
  // The label band adds the font size, at least 8, and an inset above and below. Cells 20 high
  // with a size 10 font give 20 + 10 + 6 = 36.
  int32_t height = cellHeight_;
  if (labels_) {
    UScheme* scheme = UScheme::getApplicationScheme();
    const int32_t size = scheme ? scheme->getFont(5).getSize() : 0;
    height += std::max(size, 8) + 2 * color_popups::kLabelInset;
  }
  setFrameRect(URect(0, 0, cellWidth_ * getCellCount(), height), false);
}

URect UColorStripView::cellRect(int32_t cell) const {
  return URect(cell * cellWidth_, 0, (cell + 1) * cellWidth_, cellHeight_);
}

int32_t UColorStripView::cellAt(const UPoint& point) const {
  // Negative x must be refused before the division, which truncates toward zero: -1 / 16 is 0 and
  // would hit the first cell. Points in the label band fail the height test.
  if (point.y < 0 || point.y >= cellHeight_ || point.x < 0) return -1;
  const int32_t cell = point.x / cellWidth_;
  return cell < getCellCount() ? cell : -1;
}

const char* UColorStripView::getLabel() const {
  // With no cell highlighted the label says what leaving the strip now would do, as
  // showColorSetStrip then keeps the current index.
  if (highlight_ < 0 || highlight_ >= getCellCount()) return translateText("No Change");
  return names_[size_t(highlight_)].text();
}

void UColorStripView::setHighlight(int32_t cell) {
  // Out-of-range cells collapse to -1 first, so moving about outside the cells compares equal and
  // repaints nothing.
  if (cell < 0 || cell >= getCellCount()) cell = -1;
  if (cell == highlight_) return;
  const int32_t old = highlight_;
  // Must be stored before the redraws, since they may paint at once and draw reads highlight_ for
  // the frames and the label.
  highlight_ = cell;
  if (old >= 0) redraw(cellRect(old));
  if (cell >= 0) redraw(cellRect(cell));
  if (labels_) redraw(URect(0, cellHeight_, getWidth(), getHeight()));
}

void UColorStripView::redraw(const URect& area) { color_popups::redrawNow(*this, area); }

bool UColorStripView::draw(const URect&) {
  UDrawPort port(this);
  for (int32_t cell = 0; cell < getCellCount(); ++cell) {
    const URect r = cellRect(cell);
    // An unframed cell keeps a white ring around a grey line, so the frame changes no colour.
    port.setPenColor(color_popups::kWhite);
    color_popups::frameInside(port, r, kFrameWidth);
    URect inner(r);
    inner.inset(kFrameWidth);
    port.setBrush(UBrush(colours_[size_t(cell)]));
    port.fillRect(inner);
    if (cell == highlight_) {
      port.setPenColor(color_popups::kBlack);
      color_popups::frameInside(port, r, kFrameWidth);
    } else {
      URect line(r);
      line.inset(1);
      port.setPenColor(color_popups::kGrey);
      port.frameRect(line);
    }
  }
  if (!labels_) return true;
  const URect area(0, cellHeight_, getWidth(), getHeight());
  port.setBrushColor(color_popups::kWhite);
  // The whole band is filled so that a shorter name leaves no remains of a longer one.
  port.fillRect(area);
  if (UScheme* scheme = UScheme::getApplicationScheme()) port.setFont(scheme->getFont(5));
  URect text(area);
  text.insetXY(color_popups::kLabelInset, 0);
  port.drawStringInRect(getLabel(), text, 1, 0);
  return true;
}

// ---- UGridPopupMenu

UGridPopupMenu::UGridPopupMenu(const URect& frame, uint32_t style, UValue* value, int32_t cells,
                               int32_t columns, int32_t cellWidth, int32_t cellHeight,
                               bool byColumn)
    : UOptionPopup(frame, style, value, nullptr, 0), cells_(std::max(cells, 0)),
      columns_(std::max(columns, 1)), cellWidth_(std::max(cellWidth, 1)),
      cellHeight_(std::max(cellHeight, 1)), byColumn_(byColumn) {
  // The value's range matches the cell numbers, 0 to cells - 1; an empty grid gets 0 to 0 rather
  // than a maximum of -1.
  getValue()->setMin(0);
  getValue()->setMax(std::max(cells_ - 1, 0));
}

// Rounds up so a partly filled last row counts: 10 cells in 4 columns give 13 / 4 = 3 rows. The
// constructor keeps columns_ at 1 or more, which this division needs.
int32_t UGridPopupMenu::getRows() const { return (cells_ + columns_ - 1) / columns_; }

int32_t UGridPopupMenu::cellAt(int32_t row, int32_t column) const {
  const int32_t rows = getRows();
  if (row < 0 || row >= rows || column < 0 || column >= columns_) return -1;
  // Numbers run down the columns or along the rows. With 10 cells, 4 columns and 3 rows, row 1 of
  // column 3 is cell 3 * 3 + 1 = 10 by column, past the last cell 9, so it yields -1.
  const int32_t cell = byColumn_ ? column * rows + row : row * columns_ + column;
  return cell < cells_ ? cell : -1;
}

UPoint UGridPopupMenu::popupOrigin(const UPoint& corner, const URect& desktop) const {
  const int32_t width = columns_ * cellWidth_, height = getRows() * cellHeight_;
  UPoint at(corner.x, corner.y + kDrop);
  // The far edge is applied first and the near edge last, so a grid larger than the desktop keeps
  // its left and top visible. With a desktop from 0 to 800, a grid 200 wide asked for at 700 moves
  // to 600.
  at.x = std::max(desktop.left, std::min(at.x, desktop.right - width));
  at.y = std::max(desktop.top, std::min(at.y, desktop.bottom - height));
  return at;
}

// Draws a one-pixel grey edge and leaves the inside as the bitmap came. Pixels are addressed as y
// * w + x, so rows are taken to lie without padding.
void UGridPopupMenu::paintCell(UBitmap& bitmap, int32_t) const {
  const int32_t w = bitmap.getWidth(), h = bitmap.getHeight();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) bitmap.bits()[y * w + x] = 0x808080u;
}

UGridCellView* UGridPopupMenu::getOpenGrid() { return color_popups::gOpenGrid; }

void UGridPopupMenu::showPopup() {
  UController* controller = UController::get();
  if (cells_ == 0 || !controller || color_popups::gOpenGrid) return;
  UPoint corner(getBounds().left, getBounds().top);
  localToScreen(corner);
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const UPoint at = popupOrigin(corner, URect(work.left, work.top, work.right, work.bottom));
  auto* grid = new UGridCellView(*this);
  auto* popup = new UPopupWindow(
      URect(at.x, at.y, at.x + grid->getWidth(), at.y + grid->getHeight()), 0, nullptr);
  // The loop may find the popup closed by then and still asks it and its grid, so this reference
  // has to last until the release after the loop.
  popup->addRef();  // kept past its close
  popup->addSubView(grid);  // takes the reference
  popup->open();
  CmHold holdSelf(this);
  color_popups::gOpenGrid = grid;
  UControllerSystem& system = controller->system();
  const uint32_t start = system.getTickCount();
  int taken = -1;  // the buttons once the settle time has passed
  int32_t chosen = -1;
  for (;;) {
    controller->trackMouseStep();
    // Closing the popup or pressing Escape leaves chosen at -1, and the value stays untouched.
    if (!popup->isVisible() || controller->isEscapePressed()) break;
    const int buttons = system.readMouseButtons();
    // Until the settle time has passed, neither the cursor nor the buttons count, so a quick
    // release of the opening click picks nothing. The unsigned difference stays right when the
    // tick count wraps.
    if (system.getTickCount() - start < kSettleTime) {
      system.sleep(color_popups::kGridStep);
      continue;
    }
    UPoint cursor;
    system.getCursorPos(cursor);
    grid->screenToLocal(cursor);
    grid->setHighlight(grid->cellAt(cursor));
    // The first reading after the settle time is the baseline and any later change picks. A button
    // still held picks on release, while one already released picks on the next press.
    if (taken < 0) {
      taken = buttons;
    } else if (buttons != taken) {
      // Outside the cells the highlight is -1, so a button change there closes the grid without a
      // choice.
      chosen = grid->getHighlight();
      break;
    }
    system.sleep(color_popups::kGridStep);
  }
  color_popups::gOpenGrid = nullptr;
  if (popup->isVisible()) popup->close();
  popup->release();
  if (chosen >= 0) color_popups::chooseValue(*getValue(), chosen);
}

// ---- UGridCellView

UGridCellView::UGridCellView(const UGridPopupMenu& menu)
    : UView(URect(0, 0, menu.getColumns() * menu.getCellWidth(), menu.getRows() * menu.getCellHeight()),
            nullptr),
      menu_(menu) {
  // Valid cells are numbered without gaps, so the first empty rectangle marks the end. A failed
  // bitmap also stops the loop, which keeps each picture's index equal to its cell number.
  for (int32_t cell = 0; cell < menu.getRows() * menu.getColumns(); ++cell) {
    if (cellRect(cell).isEmpty()) break;
    UBitmap* picture = UBitmap::createDibSection(menu.getCellWidth(), menu.getCellHeight());
    if (!picture) break;
    // Starts each picture white, since paintCell may set only some of the pixels.
    std::fill(picture->bits(), picture->bits() + picture->getWidth() * picture->getHeight(), 0xFFFFFFu);
    menu.paintCell(*picture, cell);
    pictures_.push_back(picture);
  }
}

UGridCellView::~UGridCellView() {
  for (UBitmap* picture : pictures_) picture->release();
}

URect UGridCellView::cellRect(int32_t cell) const {
  const int32_t rows = menu_.getRows(), columns = menu_.getColumns();
  if (cell < 0 || cell >= rows * columns) return URect();
  // Reverses UGridPopupMenu::cellAt and then checks by asking it. By column with 3 rows, cell 7 is
  // row 1, column 2, and 2 * 3 + 1 gives 7 again; a position past the last cell yields an empty
  // rectangle.
  const int32_t row = menu_.byColumn_ ? cell % rows : cell / columns;
  const int32_t column = menu_.byColumn_ ? cell / rows : cell % columns;
  if (menu_.cellAt(row, column) != cell) return URect();
  const int32_t w = menu_.getCellWidth(), h = menu_.getCellHeight();
  return URect(column * w, row * h, (column + 1) * w, (row + 1) * h);
}

int32_t UGridCellView::cellAt(const UPoint& point) const {
  // Tested before dividing because truncation would turn small negative coordinates into row or
  // column 0; the upper limits are checked by the menu.
  if (point.x < 0 || point.y < 0) return -1;
  return menu_.cellAt(point.y / menu_.getCellHeight(), point.x / menu_.getCellWidth());
}

void UGridCellView::setHighlight(int32_t cell) {
  // An empty rectangle marks a number without a cell, which becomes -1, no highlight.
  if (cellRect(cell).isEmpty()) cell = -1;
  if (cell == highlight_) return;
  const int32_t old = highlight_;
  highlight_ = cell;
  if (old >= 0) redraw(cellRect(old));
  if (cell >= 0) redraw(cellRect(cell));
}

void UGridCellView::redraw(const URect& area) { color_popups::redrawNow(*this, area); }

bool UGridCellView::draw(const URect&) {
  UDrawPort port(this);
  // Runs over the pictures rather than the menu's cells, as there may be fewer of them when a
  // bitmap could not be made.
  for (int32_t cell = 0; cell < int32_t(pictures_.size()); ++cell) {
    UBitmap* picture = pictures_[size_t(cell)];
    const URect r = cellRect(cell);
    port.drawBitmap(picture, URect(0, 0, picture->getWidth(), picture->getHeight()), r, 0);
    if (cell == highlight_) {
      port.setPenColor(color_popups::kBlack);
      color_popups::frameInside(port, r, kFrameWidth);
    }
  }
  return true;
}
