/*
 * Builds the window for editing the current colour theme and writes the edits straight into that
 * theme. The list definition draws a row per theme item plus one last row, and turns mouse clicks
 * into colour edits, renames, removals and additions. A colour change travels from the running
 * selector to the item, then through the manager's applyTheme() to its listeners. The editor view
 * is one of them, so a theme changed elsewhere, for example by a preset, refreshes the list by the
 * same way. The view joins the listeners when built and has to leave them before it dies.
 */
#include "framework/shell/ColorThemeEditor.h"

#include <string>
#include <vector>

#include "framework/controls/Control.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixView.h"
#include "framework/shell/InputDialogs.h"
#include "framework/shell/PresetValue.h"
#include "framework/shell/PresetViews.h"
#include "framework/skin/ColorSelection.h"
#include "framework/views/Brushes.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UColorThemeItemList, UMatrixDef, 0);
CM_REGISTER_CLASS(UColorThemePanel, UWindow, 0);

namespace color_theme_editor {

constexpr int kSwatchWidth = 20;
constexpr uint32_t kColumnFlags = 3;
constexpr uint32_t kListStyle = 0x6001A;
constexpr int kListBorder = 16;
constexpr int kListBottomSpace = 60;  // below the list: the preset selector
constexpr int kTextMargin = 2;
constexpr int kAddFont = 9;
constexpr int kAddColor = 7;

// The application scheme, else the current one; may be null.
UScheme* themeEditorScheme() {
  UScheme* scheme = UScheme::getApplicationScheme();
  return scheme ? scheme : UScheme::getCurrent();
}

// Without a scheme the metrics are 0: the panel can still be built, but with no margins and a
// Close button of no size.
int32_t themeEditorMetric(int index) {
  UScheme* scheme = themeEditorScheme();
  return scheme ? scheme->getMetric(index) : 0;
}

UColorThemeManager* themeManager() { return UColorThemeManager::get(); }

}  // namespace color_theme_editor

using namespace color_theme_editor;

// ---------------------------------------------------------------- UColorThemeItemList

int UColorThemeItemList::rowCount() const { return theme_ ? theme_->getItemCount() + 1 : 1; }

// Rows below the item count are items, and the row equal to the count is the one for adding, with
// text in its name column and nothing in its swatch column. With 3 items, rows 0 to 2 show items
// and row 3 shows the "Add Item" text.
bool UColorThemeItemList::drawCell(UDrawPort& port, const URect& cellRect, int column, int row) {
  if (!theme_ || row < 0) return true;
  UColorThemeItem* item = theme_->getItem(row);
  const URect text(cellRect);
  if (item) {
    if (column == kSwatchColumn) {
      port.setBrush(UBrush(item->getColor()));
      port.fillRect(cellRect);
    } else if (column == kNameColumn) {
      port.drawStringInRect(item->name.text(), text, 1, kTextMargin);
    }
    return true;
  }
  if (row != theme_->getItemCount() || column != kNameColumn) return true;
  std::string shown = std::string("<") + translateText("Add Item") + "...>";
  // A definition without a view falls back to the application scheme; with no scheme either, the
  // default font is kept and just gets its colour.
  UScheme* scheme = getView() ? getView()->getScheme() : UScheme::getApplicationScheme();
  UFont font;
  if (scheme) font = scheme->getFont(kAddFont);
  font.setColor(UColor::UColorPredefined(kAddColor));
  port.setFont(font);
  port.drawStringInRect(shown.c_str(), text, 1, kTextMargin);
  return true;
}

// Calls made by the keyboard are refused, so moving through the list with keys opens no dialog. In
// the last row the swatch column returns false, since there is no item whose colour could be
// edited.
bool UColorThemeItemList::cellClicked(const URect& /*cellRect*/, int column, int row,
                                      int byKeyboard) {
  if (!theme_ || row < 0 || row > theme_->getItemCount() || byKeyboard) return false;
  const bool lastRow = row == theme_->getItemCount();
  if (column == kSwatchColumn && !lastRow) {
    editColor(row);
    return true;
  }
  if (column != kNameColumn) return false;
  if (lastRow)
    addItem();
  else
    renameItem(row);
  return true;
}

// Runs the selector with this list as its dependent, so colour changes arrive in update() while
// select() has not yet returned. The three fields are set before and cleared after the run;
// update() and the editor view read them to know which item is in work. They can describe one
// edit, so a call during a running selector is ignored.
void UColorThemeItemList::editColor(int row) {
  UColorThemeItem* item = theme_ ? theme_->getItem(row) : nullptr;
  if (!item || selector_) return;
  edited_ = item;
  editedRow_ = row;
  auto* selector = new UColorSelector(item->getColor(), false);
  selector_ = selector;
  selector->addDependent(this);
  selector->select();
  selector->removeDependent(this);
  selector_ = nullptr;
  edited_ = nullptr;
  editedRow_ = -1;
  selector->release();
}

// Accepts the selector started by editColor() and no other sender. A notice that brings the colour
// the item already has ends here, so the theme is not applied again for nothing.
void UColorThemeItemList::update(CmObject* sender, int32_t /*hint*/) {
  if (!sender || sender != selector_ || !edited_ || !sender->isKindOf("UColorSelector")) return;
  const UColor& chosen = static_cast<UColorSelector*>(sender)->getColor();
  if (chosen.equals(edited_->getColor())) return;
  edited_->setColor(chosen);
  // This calls the editor view back while edited_ is still set. The view recognises the item and
  // skips its full redraw, which leaves the one changed row to the line below.
  if (UColorThemeManager* manager = themeManager()) manager->applyTheme(theme_, edited_);
  if (UMatrixView* view = getView()) view->redrawRow(editedRow_);
}

// Cancelling changes nothing, while confirming an empty name removes the item.
void UColorThemeItemList::renameItem(int row) {
  UColorThemeItem* item = theme_ ? theme_->getItem(row) : nullptr;
  if (!item) return;
  CmText name;
  if (!askText(translateText("Rename Item"), translateText("Name:"), item->name.text(), name))
    return;
  if (name.length() > 0) {
    item->name.assign(name.text());
    if (UMatrixView* view = getView()) view->redrawRow(row);
    return;
  }
  // The theme releases the item here, so it must not be touched afterwards. Later rows move up by
  // one, hence the new layout instead of redrawing a single row.
  theme_->removeItem(item);
  followItemCount();
}

// Suggests each scheme colour with the prefix that makes an item recolour the application scheme.
// A name already in the theme adds no second item, because findItem() returns the existing one; a
// new item starts black at the end.
void UColorThemeItemList::addItem() {
  if (!theme_) return;
  std::vector<std::string> suggestions;
  suggestions.reserve(UScheme::kColorCount);
  for (int i = 0; i < UScheme::kColorCount; ++i)
    suggestions.push_back(std::string("scheme.") + UScheme::colorName(i));
  CmText name;
  if (!askChoice(translateText("Add Item"), translateText("Name:"), "", name, suggestions)) return;
  if (name.length() == 0) return;
  theme_->findItem(name.text(), true);
  followItemCount();
}

// The view keeps a row count of its own, which has to be set before the new layout is made: a
// theme grown from 4 to 5 items needs 6 rows.
void UColorThemeItemList::followItemCount() {
  UMatrixView* view = getView();
  if (!view) return;
  view->setRowCount(rowCount());
  view->relayout();
  view->invalidate();
}

// ---------------------------------------------------------------- UColorThemeEditorView

UColorThemeEditorView::UColorThemeEditorView(const URect& frame, UColorTheme* theme)
    : UView(frame, ""), theme_(theme) {
  const int32_t width = frame.getWidth();
  const int32_t height = frame.getHeight();
  const int32_t m0 = themeEditorMetric(0);
  items_ = new UColorThemeItemList(theme);
  auto* columns = new UColumnList(kColumnFlags);
  columns->addColumn(kSwatchWidth, "");
  columns->addColumn(width - kSwatchWidth, "");
  // The list gets the height above the bottom strip, but at least 1: a frame 240 high gives 180,
  // one 50 high gives 1. The preset selector starts one margin below that.
  const int32_t listHeight = height - kListBottomSpace > 1 ? height - kListBottomSpace : 1;
  list_ = new UMatrixView(URect(0, 0, width, listHeight), kListStyle, 0, items_, columns,
                          kListBorder);
  columns->release();  // the view holds its own
  list_->setAttachment(UView::kAttachMask);
  list_->setRowCount(items_->rowCount());
  addSubView(list_);  // the reference passes on

  UColorThemeManager* manager = themeManager();
  FPresetList* presets = theme ? theme->getPresetList() : nullptr;
  auto* value = new UPresetListValue(theme, presets, manager);
  presetView_ = new UPresetView(UPoint(0, listHeight + m0), value, true);
  value->release();  // the view holds its own
  presetView_->setAttachment(UView::kAttachLeft | UView::kAttachBottom);
  addSubView(presetView_);
  // Joined last, so that a call from the manager finds the list and its definition in place.
  if (manager) manager->addListener(this, 0);
}

// The manager keeps plain pointers to its listeners, so a view that stayed registered would be
// called after its death. At process exit the manager may be gone first, and then there is nothing
// to leave.
UColorThemeEditorView::~UColorThemeEditorView() {
  if (UColorThemeManager* manager = themeManager()) manager->removeListener(this);
}

// The row count is taken over in either case, since a restored theme may have gained items. A null
// item stands for the whole theme and leads to the full redraw.
void UColorThemeEditorView::colorThemeChanged(UColorTheme* /*theme*/, UColorThemeItem* item) {
  if (!list_ || !items_) return;
  list_->setRowCount(items_->rowCount());
  if (item && item == items_->getEditedItem()) return;
  list_->invalidate();
  if (UWindow* window = list_->getWindow()) window->paint(true);
}

// ---------------------------------------------------------------- UColorThemePanel

UColorThemePanel::UColorThemePanel()
    : UPanel(URect(0, 0, 400, 300), kPanelStyle, translateText("Color Theme")) {
  UScheme* scheme = themeEditorScheme();
  const int32_t m0 = themeEditorMetric(0);
  const int32_t m1 = themeEditorMetric(1);
  const int32_t m2 = themeEditorMetric(2);
  // Leaves room at the bottom for the button and a margin. With m0 = 10 and m1 = 20 the area is
  // 270 high before the inset and ends at 260 after it; the button then spans 270 to 290, one
  // margin above the panel's edge.
  URect area(0, 0, 400, 300 - m1 - m0);
  area.inset(m0);
  UColorThemeManager* manager = themeManager();
  editor_ = new UColorThemeEditorView(area, manager ? manager->getCurrentTheme() : nullptr);
  editor_->setAttachment(UView::kAttachMask);
  addSubView(editor_);  // the reference passes on

  const URect buttonRect(area.right - m2, area.bottom + m0, area.right, area.bottom + m0 + m1);
  const char* title = translateText("Close");
  UView* button = scheme ? scheme->createStandardControl(0, buttonRect, 1, nullptr, title)
                         : UScheme::makeStandardControl(0, buttonRect, 1, nullptr, title);
  // A button that is a UControl reports its presses to update() under kCloseTag; a view of another
  // kind is shown without a target.
  if (button) {
    if (button->isKindOf("UControl")) static_cast<UControl*>(button)->setTarget(this, kCloseTag);
    button->setAttachment(UView::kAttachRight | UView::kAttachBottom);
    addSubView(button);
    closeButton_ = button;
  }
  // The size the panel is built with is also its smallest one.
  setSizeLimits(URect(400, 300, 0x7FFFFFFF, 0x7FFFFFFF));
}

UColorThemePanel::~UColorThemePanel() {
  // The views go while the panel is still whole: the editor leaves the manager's listeners.
  removeAllSubViews();
  editor_ = nullptr;
  closeButton_ = nullptr;
}

// Takes the press and ignores the value's way back to 0. The close is posted because this call
// comes from the button's own value, and the button belongs to the panel about to go.
void UColorThemePanel::update(CmObject* sender, int32_t /*hint*/) {
  if (!sender || !sender->isKindOf("UValue")) return;
  auto* value = static_cast<UValue*>(sender);
  if (value->getTag() == kCloseTag && value->getValue() != 0) postCloseWindow(this);
}

void UColorThemePanel::descriptionReloaded() { postCloseWindow(this); }

void openColorThemePanel() {
  auto* panel = new UColorThemePanel;
  panel->open();  // the desktop holds the creation reference until the panel closes
  panel->activate();
}

void installColorThemeEditor() { UColorThemeManager::setEditorMaker(&openColorThemePanel); }
