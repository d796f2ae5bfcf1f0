/*
 * Runs a dialog that sorts the items of a settings object into a shown and a hidden list. Both
 * lists read the settings afresh on each query and keep no rows of their own, so an item's row is
 * its place among the matching items. The skin builder calls createView() for the lists, and
 * button values arrive in update(), which passes them to runCommand(). A command that changed
 * something ends in applied(), which rebuilds the view. Changes reported by the settings refresh
 * both lists.
 */
#include "framework/shell/CustomViewSetup.h"

#include <algorithm>

#include "framework/base/ModalSeam.h"
#include "framework/io/Attributes.h"
#include "framework/lists/MatrixView.h"
#include "framework/shell/CustomViewSettings.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/PresetValue.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Element.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Brushes.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

namespace custom_view_setup {

constexpr uint32_t kListFlags = 0x80012;
constexpr int kListBorder = 16;
constexpr int kTextInset = 3;
constexpr int kUnavailableColor = 7;  // "gray50"

// Whether the item belongs to a list of that hidden flag.
bool setupListed(const UCustomSettingsItem* item, bool hidden) {
  // A null or fixed item is in neither list, so it has no row and cannot be selected, flipped or
  // moved.
  return item && !item->isFixed() && item->isHidden() == hidden;
}

// The settings take the order as a stored arrangement would give it (flags as they are now).
void setupApplyOrder(UCustomViewSettings& settings, const std::vector<UCustomSettingsItem*>& order) {
  auto* arrangement = new FAttributes;
  for (size_t position = 0; position < order.size(); ++position) {
    auto* member = new FAttributes;
    // Positions count the whole item list, with fixed and hidden items included, because the order
    // vector holds them all.
    member->setInt("Order", int64_t(position));
    if (order[position]->isHidden()) member->setInt("Hidden", 1);
    arrangement->setObject(order[position]->name.text(), member, true);
  }
  settings.loadArrangement(*arrangement);
  arrangement->release();
}

// Works in two passes: first the movable items are put in their new order, then that order is
// dealt out over the slots that fixed items do not occupy. With items A F B C, F fixed, C moved up
// and B as neighbour, the movable order becomes A C B and the result A F C B.
std::vector<UCustomSettingsItem*> reorderedItems(const std::vector<UCustomSettingsItem*>& items,
                                                 const std::vector<bool>& fixed,
                                                 const std::vector<UCustomSettingsItem*>& moved,
                                                 const UCustomSettingsItem* neighbour, bool up) {
  std::vector<UCustomSettingsItem*> movable;  // the others, in order, without the moved ones
  for (size_t i = 0; i < items.size(); ++i) {
    if (i < fixed.size() && fixed[i]) continue;
    if (std::find(moved.begin(), moved.end(), items[i]) == moved.end()) movable.push_back(items[i]);
  }
  auto at = std::find(movable.begin(), movable.end(), neighbour);
  // Also the outcome when the neighbour is itself fixed or one of the moved items, as both were
  // left out of movable.
  if (at == movable.end()) return items;  // no neighbour among them: nothing moves
  // The insertion goes before the iterator, so a move down steps past the neighbour first.
  if (!up) ++at;
  movable.insert(at, moved.begin(), moved.end());
  std::vector<UCustomSettingsItem*> result(items);
  size_t next = 0;
  for (size_t i = 0; i < result.size(); ++i) {
    if (i < fixed.size() && fixed[i]) continue;
    // Needs as many movable entries as there are free slots. That holds as long as each moved item
    // occurs once in items and is not fixed; otherwise next would run past the end.
    result[i] = movable[next++];
  }
  return result;
}

}  // namespace custom_view_setup

using namespace custom_view_setup;

// ---- the list data ----

int UCustomViewSetupList::countRows() const {
  if (!settings_) return 0;
  int rows = 0;
  for (int i = 0; i < settings_->countItems(); ++i)
    if (setupListed(settings_->getItem(i), hidden_)) ++rows;
  return rows;
}

UCustomSettingsItem* UCustomViewSetupList::itemAt(int row) const {
  if (!settings_ || row < 0) return nullptr;
  for (int i = 0; i < settings_->countItems(); ++i) {
    UCustomSettingsItem* item = settings_->getItem(i);
    // The countdown touches row only for items of this list. For row 1 the first match lowers it
    // to 0 and the second match is returned.
    if (setupListed(item, hidden_) && row-- == 0) return item;
  }
  return nullptr;
}

int UCustomViewSetupList::rowOf(const UCustomSettingsItem* item) const {
  if (!settings_) return -1;
  int row = 0;
  for (int i = 0; i < settings_->countItems(); ++i) {
    UCustomSettingsItem* at = settings_->getItem(i);
    if (!setupListed(at, hidden_)) continue;
    if (at == item) return row;
    ++row;
  }
  return -1;
}

void UCustomViewSetupList::refresh(bool redraw) {
  UMatrixView* view = getView();
  if (!view) return;
  const int rows = countRows();
  if (view->getRowCount() != rows) {
    // Selected rows refer to the old numbering, so the selection goes before the row count
    // changes.
    view->deselectAll();
    view->setRowCount(rows);
  } else if (redraw) {
    view->redrawRow(-1);
  }
}

bool UCustomViewSetupList::refreshRows() {
  refresh(false);
  return true;
}

bool UCustomViewSetupList::drawCell(UDrawPort& port, const URect& cellRect, int /*column*/,
                                    int row) {
  UCustomSettingsItem* item = itemAt(row);
  if (!item) return true;
  URect rect(cellRect);
  rect.left += kTextInset;
  UFont* current = port.getFont();
  // An item was found, so settings_ is not null here. Only a font whose colour is black, ignoring
  // the top byte, turns grey; text in another colour keeps it.
  const bool grey = current && !settings_->isItemAvailable(item) &&
                    (current->getColor().toRGB() & 0xFFFFFF) == 0;
  if (grey) {
    // A copy of the font is kept because current points at the port's own font, which is replaced
    // below and has to be put back for whatever is drawn next.
    const UFont saved(*current);
    UFont font(saved);
    font.setColor(UColor::UColorPredefined(kUnavailableColor));
    port.setFont(font);
    port.drawStringInRect(item->title.text(), rect, 1, 0);
    port.setFont(saved);
  } else {
    port.drawStringInRect(item->title.text(), rect, 1, 0);
  }
  return true;
}

const char* UCustomViewSetupList::getRowText(int row) {
  UCustomSettingsItem* item = itemAt(row);
  return item ? item->title.text() : nullptr;
}

// ---- the controller ----

UCustomViewSetup::UCustomViewSetup(const char* templateName, UCustomViewSettings* settings)
    : UDialogController(templateName, 0), settings_(settings) {
  source_.settings = settings;
  values_.addValue(this, kShowItems, "showItems");
  values_.addValue(this, kHideItems, "hideItems");
  values_.addValue(this, kMoveUp, "moveUp");
  values_.addValue(this, kMoveDown, "moveDown");
  // From here on a change in the settings reaches update(); the destructor has to undo this, as
  // the settings outlive the controller.
  if (settings_) settings_->addDependent(this);
}

UCustomViewSetup::~UCustomViewSetup() {
  if (settings_) settings_->removeDependent(this);
  // Released in the destructor body, while source_, whose address the preset value was given,
  // still exists.
  if (presets_) presets_->release();
}

UValue* UCustomViewSetup::findValueNamed(const char* name, int /*flags*/) {
  return name ? values_.findValue(name) : nullptr;
}

CmObject* UCustomViewSetup::createView(UIDescriptionElement* element, CmObject* /*description*/) {
  if (!element) return nullptr;
  const char* name = element->getName().text();
  const bool hidden = cmNameEquals(name, "hiddenItems");
  // A null result for other names tells the caller that this controller has no view for them.
  if (!hidden && !cmNameEquals(name, "visibleItems")) return nullptr;
  URect rect;
  // The cast is valid only for view elements; for another element type the rectangle keeps its
  // default.
  if (element->isType(kUITagView)) static_cast<UIViewElement*>(element)->getRect(rect);
  return makeList(hidden, rect);
}

UMatrixView* UCustomViewSetup::makeList(bool hidden, const URect& rect) {
  // The data object is always a UCustomViewSetupList, and listOf() relies on that for its
  // unchecked cast.
  auto* list = new UMatrixView(rect, kListFlags, 0, new UCustomViewSetupList(settings_, hidden),
                               nullptr, kListBorder, 0);
  (hidden ? hiddenList_ : shownList_) = list;
  if (UCustomViewSetupList* data = listOf(list)) data->refresh(false);
  return list;
}

UCustomViewSetupList* UCustomViewSetup::listOf(UMatrixView* view) {
  UMatrixDef* definition = view ? view->getMatrixDef() : nullptr;
  return definition ? static_cast<UCustomViewSetupList*>(definition) : nullptr;
}

UHandlerBase* UCustomViewSetup::getSubController(const char* name) {
  if (!cmNameEquals(name, "Preset") || !settings_) return nullptr;
  // Only a successful creation is remembered. If the settings have no name or the pool has no list
  // for it, null is returned and the next request tries again.
  if (!presets_) {
    const CmText& settingsName = settings_->getName();
    if (settingsName.isEmpty()) return nullptr;
    FPresetList* list = FPresetPool::instance().getList(settingsName.text(), false);
    if (!list) return nullptr;
    presets_ =
        new UPresetController(CmRef<UPresetListValue>::adopt(new UPresetListValue(nullptr, list, &source_)));
  }
  return presets_;
}

CmObject* UCustomViewSetup::StateSource::createSnapshot(void* /*argument*/) {
  return settings ? settings->getState() : nullptr;
}

void UCustomViewSetup::StateSource::applySnapshot(void* /*argument*/, CmObject* object) {
  if (settings) settings->setState(object);
}

void UCustomViewSetup::update(CmObject* sender, int32_t hint) {
  if (settings_ && sender == settings_) {
    // Covers changes made elsewhere too, such as a recalled preset, when the settings report them
    // to their dependents.
    refreshLists(true);
    return;
  }
  if (!sender || !sender->isKindOf("UValue")) {
    UDialogController::update(sender, hint);
    return;
  }
  auto* value = static_cast<UValue*>(sender);
  // Tested before the lookup in values_, which holds only the four commands and would reject the
  // closing value. Either list will do to reach the window.
  if (value->getTag() == 1) {
    UView* list = shownList_ ? shownList_ : hiddenList_;
    if (UWindow* window = list ? list->getWindow() : nullptr) window->close();
    return;
  }
  // a press: the value goes up (its way back does nothing)
  if (values_.indexOf(value) < 0 || value->getValue() <= 0) return;
  runCommand(value->getTag());
}

void UCustomViewSetup::runCommand(int32_t tag) {
  bool changed = false;
  switch (tag) {
    case kShowItems:
    case kHideItems:
      changed = flipSelected(tag == kShowItems);
      break;
    case kMoveUp:
    case kMoveDown:
      changed = moveSelected(tag == kMoveUp);
      break;
    default:
      return;
  }
  // A command that had nothing to act on, such as a move at the end of the list, causes no
  // rebuild.
  if (changed) applied();
}

bool UCustomViewSetup::flipSelected(bool fromHidden) {
  UMatrixView* view = fromHidden ? hiddenList_ : shownList_;
  UCustomViewSetupList* data = listOf(view);
  if (!settings_ || !data) return false;
  // The items are collected before a flag is touched, because each flip takes an item out of this
  // list and shifts the rows below it. If row 0 were flipped at once, the old row 1 would become
  // row 0 and be missed.
  std::vector<UCustomSettingsItem*> chosen;
  for (int row = 0; row < view->getRowCount(); ++row)
    if (view->isRowSelected(row))
      if (UCustomSettingsItem* item = data->itemAt(row)) chosen.push_back(item);
  if (chosen.empty()) return false;
  for (UCustomSettingsItem* item : chosen) item->setHidden(!item->isHidden());
  // The row numbers mean other items after the flip, and refresh() deselects only where the row
  // count changed.
  if (shownList_) shownList_->deselectAll();
  if (hiddenList_) hiddenList_->deselectAll();
  refreshLists(true);
  return true;
}

// Moves the selected items as one block past the unselected row next to them, closing gaps in the
// selection. With A B C D and B and D selected, up takes A as neighbour and gives B D A C; with A
// and C selected, down takes D and gives B D A C as well.
bool UCustomViewSetup::moveSelected(bool up) {
  UCustomViewSetupList* data = listOf(shownList_);
  if (!settings_ || !data || shownList_->getSelectedCount() <= 0) return false;
  const int first = shownList_->getFirstSelectedRow();
  const int last = shownList_->getLastSelectedRow();
  UCustomSettingsItem* neighbour = data->itemAt(up ? first - 1 : last + 1);
  // At the top first - 1 is -1, and at the bottom last + 1 equals the row count. itemAt() returns
  // null for both, so the block stays put.
  if (!neighbour) return false;
  std::vector<UCustomSettingsItem*> moved;
  for (int row = first; row <= last; ++row)
    if (shownList_->isRowSelected(row))
      if (UCustomSettingsItem* item = data->itemAt(row)) moved.push_back(item);
  std::vector<UCustomSettingsItem*> items;
  std::vector<bool> fixed;
  // The full list is needed, not just the shown rows: hidden items take part in the order and
  // fixed ones hold their slots.
  for (int i = 0; i < settings_->countItems(); ++i) {
    items.push_back(settings_->getItem(i));
    fixed.push_back(items.back()->isFixed());
  }
  setupApplyOrder(*settings_, reorderedItems(items, fixed, moved, neighbour, up));
  // Painting stays off until the selection is rebuilt, so the deselected state in between is not
  // drawn.
  const bool wasSuspended = shownList_->suspendPainting();
  shownList_->deselectAll();
  data->refresh(true);
  for (UCustomSettingsItem* item : moved) {
    // The moved items are found again by pointer, so the selection follows them only while
    // loadArrangement() reorders the same objects. Keeping them selected lets a repeated press
    // move the block further.
    const int row = data->rowOf(item);
    if (row >= 0) shownList_->selectRow(row);
  }
  shownList_->restorePainting(wasSuspended);
  const int shown = shownList_->getFirstSelectedRow();
  if (shown >= 0) shownList_->makeCellVisible(0, shown);
  return true;
}

void UCustomViewSetup::applied() {
  // Called only after a command that checked settings_ for null, so it is used here without a
  // test.
  settings_->setVariant(-1);
  settings_->rebuild();
  ++rebuilds_;
}

void UCustomViewSetup::refreshLists(bool redraw) {
  if (UCustomViewSetupList* data = listOf(shownList_)) data->refresh(redraw);
  if (UCustomViewSetupList* data = listOf(hiddenList_)) data->refresh(redraw);
}

bool UCustomViewSetup::run() {
  return UIWizard::instance()->runTemplateDialog(getTemplateName().text(), this, kDialogStyle,
                                   translateText("Setup..."));
}

bool UCustomViewSetup::runFor(UCustomViewSettings* settings) {
  auto* setup = new UCustomViewSetup(kTemplateName, settings);
  const bool result = setup->run();
  // Gives up the reference from new; the controller then leaves the settings' dependents in its
  // destructor.
  setup->release();
  return result;
}
