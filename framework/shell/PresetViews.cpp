/*
 * Builds the user interface for presets: an option menu that shows and picks them, a framed panel
 * that adds Store and Remove buttons, and a modal dialog for renaming and deleting. The menu and
 * the panel work through one shared UPresetListValue, which does the storing, removing and
 * renaming. Buttons carry a tag and report to their owner's update(), which chooses the action
 * from it. The dialog edits only a working copy of the list, and OK carries the result over to the
 * real one.
 */
#include "framework/shell/PresetViews.h"

#include <cstring>
#include <vector>

#include "framework/app/Menu.h"
#include "framework/base/Hold.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/Control.h"
#include "framework/controls/Form.h"
#include "framework/lists/StringList.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/PresetValue.h"
#include "framework/views/Brushes.h"
#include "framework/views/Controller.h"
#include "framework/views/Scheme.h"

CM_REGISTER_CLASS(UPresetOptionMenu, UOptionMenu, 0);
CM_REGISTER_CLASS(UPresetView, UView, 0);
CM_REGISTER_CLASS(UOrganizePresetsDialog, UModalDialog, 0);

namespace preset_views {

// Without any scheme each metric is 0 and layouts shrink to their fixed parts: a horizontal
// UPresetView is then 248 wide and 20 high.
int32_t metric(int index) {
  const UScheme* scheme = UScheme::getApplicationScheme();
  if (!scheme) scheme = UScheme::getCurrent();
  return scheme ? scheme->getMetric(index) : 0;
}

// A text button of the scheme's factory in parent, telling target with the tag.
void addButton(UView& parent, UScheme* scheme, const URect& rect, const char* title,
               CmObject* target, int32_t tag) {
  const char* shown = translateText(title);
  UView* made = scheme ? scheme->createStandardControl(0, rect, 1, nullptr, shown)
                       : UScheme::makeStandardControl(0, rect, 1, nullptr, shown);
  if (!made) return;
  // The tag is what the target's update() later reads to tell its buttons apart.
  if (made->isKindOf("UControl")) static_cast<UControl*>(made)->setTarget(target, tag);
  parent.addSubView(made);
}

}  // namespace preset_views

// ---- UPresetOptionMenu

UPresetOptionMenu::UPresetOptionMenu(const URect& frame, uint32_t style, UValue* value)
    : UOptionMenu(frame, style | kPopDown, value, "", 0) {}

// Null when the menu's value is of another class; onMouseDown() then acts as a plain option menu.
UPresetListValue* UPresetOptionMenu::getPresetValue() const {
  UValue* value = getValue();
  return value && value->isKindOf("UPresetListValue") ? static_cast<UPresetListValue*>(value)
                                                      : nullptr;
}

bool UPresetOptionMenu::onMouseDown(const UPoint& point) {
  UPresetListValue* value = getPresetValue();
  if (!value) return UOptionMenu::onMouseDown(point);
  UController* controller = UController::get();
  // Tested before any menu opens, because a popup would take the second click of a double click.
  if (hitTest(point) && value->canRename() && controller && controller->isDoubleClick()) {
    value->renamePreset();
    return true;
  }
  // Only a list with sub-lists needs the tree menu; a flat one is left to the base class.
  FPresetList* list = value->getList();
  if (list && list->getSubListCount() > 0) {
    // Tracking runs until the user chooses, and the choice can run code that drops this view, so a
    // hold spans it.
    CmHold holdSelf(this);
    UPoint where(0, 0);
    localToScreen(where);
    where.y += getHeight();
    // Item ids are flat indexes, the same numbering as the value's, so getValue() can serve
    // directly as the checked item.
    UMenu* menu = buildPresetMenu(list, value->getValue(), value, nullptr, false);
    // The chosen item sends "MenuSelect" to the value.
    menu->trackPopup(where, -1, nullptr);
    menu->release();
    return true;
  }
  return UOptionMenu::onMouseDown(point);
}

// ---- UPresetView

int32_t UPresetView::preferredWidth(bool horizontal) {
  // The horizontal row takes 88 for the menu, twice 78 for the buttons and a gap of m0 before
  // each. With m0 = 10 it ends at 274 of a width of 288. Keep the sum in step with the rectangles
  // in build().
  return horizontal ? 4 * preset_views::metric(0) + 248 : 100;
}

// Vertically, build() stacks upward from the bottom, which leaves the menu's top at 34 - 2 * m0:
// 18 when m0 is 8.
int32_t UPresetView::preferredHeight(bool horizontal) {
  using preset_views::metric;
  return horizontal ? metric(1) + metric(0) + 20 : metric(0) + 2 * metric(1) + metric(3) + 34;
}

UPresetView::UPresetView(const UPoint& position, CmObject* target, const char* listName,
                         bool horizontal)
    : UView(URect(position.x, position.y, position.x + preferredWidth(horizontal),
                  position.y + preferredHeight(horizontal)),
            "") {
  build(target, listName, nullptr, horizontal);
}

UPresetView::UPresetView(const UPoint& position, UPresetListValue* listValue, bool horizontal)
    : UView(URect(position.x, position.y, position.x + preferredWidth(horizontal),
                  position.y + preferredHeight(horizontal)),
            "") {
  build(nullptr, nullptr, listValue, horizontal);
}

void UPresetView::build(CmObject* target, const char* listName, UPresetListValue* listValue,
                        bool horizontal) {
  using preset_views::metric;
  const int32_t width = preferredWidth(horizontal), height = preferredHeight(horizontal);
  const int32_t m0 = metric(0), m1 = metric(1), m3 = metric(3);
  auto* group = new UFrame(URect(0, 0, width, height), UFrame::kGroupFrame,
                           translateText("Presets"));
  group->setBrush(UBrush(1));
  addSubView(group);  // the view takes over the reference

  URect menuRect, storeRect, removeRect;
  if (horizontal) {
    menuRect.set(m0, 0, m0 + 88, m1);
    storeRect.set(menuRect.right + m0, 0, menuRect.right + m0 + 78, m1);
    removeRect.set(storeRect.right + m0, 0, storeRect.right + m0 + 78, m1);
  } else {
    const URect inner(m0, m0, width - m0, height - m0);
    removeRect.set(inner.left, inner.bottom - m1, inner.right, inner.bottom);
    storeRect.set(inner.left, removeRect.top - m0 - m1, inner.right, removeRect.top - m0);
    menuRect.set(inner.left, storeRect.top - m0 - m3, inner.right, storeRect.top - m0);
  }

  // Either branch leaves one reference held here, added to a lent value or gained by creating a
  // new one, so the single release after the menu is made fits both.
  if (listValue) {
    listValue->addRef();
  } else {
    // A null name gives a value with no list.
    FPresetList* list = listName ? FPresetPool::instance().findList(listName, 0, nullptr) : nullptr;
    listValue = new UPresetListValue(target, list, 0);
  }
  optionMenu_ = new UPresetOptionMenu(menuRect, 0x20, listValue);
  group->addSubView(optionMenu_);
  listValue->release();

  UScheme* scheme = getScheme();
  if (!scheme) scheme = UScheme::getApplicationScheme();
  preset_views::addButton(*group, scheme, storeRect, "Store", this, kStoreTag);
  preset_views::addButton(*group, scheme, removeRect, "Remove", this, kRemoveTag);
}

void UPresetView::update(CmObject* object, int32_t hint) {
  (void)hint;
  if (!object || !object->isKindOf("UValue")) return;
  auto* value = static_cast<UValue*>(object);
  UPresetListValue* presets = optionMenu_ ? optionMenu_->getPresetValue() : nullptr;
  // A change to 0 is ignored, so a button going back to its rest state doesn't repeat the command.
  if (!presets || value->getValue() == 0) return;
  if (value->getTag() == kStoreTag) presets->storePreset(nullptr);
  if (value->getTag() == kRemoveTag) presets->removePreset();
}

// ---- UOrganizePresetsDialog

UOrganizePresetsDialog::UOrganizePresetsDialog(FPresetList* list, const char* title)
    : UModalDialog(URect(0, 0, 180, 250), 0x2000,
                   title ? title : translateText("Organize Presets")),
      list_(list) {
  // With no list the dialog gets no list box, working copy or buttons, which is why the other
  // methods test these pointers first.
  if (!list) return;
  using preset_views::metric;
  // A folder list's working copy is a plain list over the same files, so that nothing on disk
  // changes before OK.
  if (list->getStorageKind() == 2) {
    // Must come before the copy, so that the folder's presets are there to be copied.
    list->getCount();  // reads the folder
    workingCopy_ = new FPresetList(*list);
  } else {
    workingCopy_ = static_cast<FPresetList*>(list->clone());
  }
  const UPoint size = getSize();
  const int32_t m0 = metric(0), m1 = metric(1), m2 = metric(2);
  // With a height of 250, m0 = 10 and m1 = 20, the box ends at 170, the Rename and Delete row
  // spans 180 to 200, and 50 remain below it for OK and Cancel.
  listBox_ = new UStringList(URect(m0, m0, size.x - m0, size.y - 4 * m0 - 2 * m1), 0x80012, 0, 0,
                             translateText("Presets"));
  // Row i stands for preset i of the working copy, and renaming and deleting rely on that. A
  // preset without a name still gets an empty row, so later rows don't shift.
  for (int i = 0; i < workingCopy_->getCount(); ++i) {
    const char* name = workingCopy_->getPresetName(i);
    listBox_->addString(name ? name : "");
  }
  addSubView(listBox_);

  UScheme* scheme = getScheme();
  const int32_t rowTop = size.y - 3 * m0 - 2 * m1;
  const URect deleteRect(size.x - m0 - m2, rowTop, size.x - m0, rowTop + m1);
  const URect renameRect(deleteRect.left - m0 - m2, rowTop, deleteRect.left - m0, rowTop + m1);
  preset_views::addButton(*this, scheme, deleteRect, "Delete", this, kDeleteTag);
  preset_views::addButton(*this, scheme, renameRect, "Rename", this, kRenameTag);
  addOkCancelButtons(kOkTag, kCancelTag, nullptr);
}

// Edits that were not applied vanish with the working copy.
UOrganizePresetsDialog::~UOrganizePresetsDialog() {
  if (workingCopy_) workingCopy_->release();
}

void UOrganizePresetsDialog::renameSelected() {
  if (!listBox_ || !workingCopy_) return;
  int row = -1;
  // Stops at the first selected row; with several selected, only that one is renamed.
  for (int i = 0; i < listBox_->getCount() && row < 0; ++i)
    if (listBox_->isRowSelected(i)) row = i;
  if (row < 0) return;
  CmText name(listBox_->getString(row));
  // A separate copy, because name also receives the answer and the initial text must not change
  // while it is written.
  const CmText initial(name.text());
  if (!askPresetName(translateText("Type In Preset Name"), initial.text(), name)) return;
  // A folder list's preset is a file: its name must make one.
  if (list_->getStorageKind() == 2 && !isSafePresetName(name.text())) return;
  // The row changes only when the working copy takes the name (read-only presets keep theirs).
  if (workingCopy_->renamePreset(row, name.text())) listBox_->setString(row, name.text());
}

void UOrganizePresetsDialog::deleteSelected() {
  if (!listBox_ || !workingCopy_) return;
  // The selection is read first (removing a row changes it), then the rows go bottom up so the
  // rows still to visit keep their indexes.
  std::vector<int> selected;
  for (int row = 0; row < listBox_->getCount(); ++row)
    if (listBox_->isRowSelected(row)) selected.push_back(row);
  // With rows 1 and 3 selected, 3 goes first and 1 still means the same preset. A row whose preset
  // can't be removed stays, which keeps rows and presets paired.
  for (auto row = selected.rbegin(); row != selected.rend(); ++row)
    if (workingCopy_->removePreset(*row)) listBox_->removeString(*row);
}

void UOrganizePresetsDialog::update(CmObject* object, int32_t hint) {
  // Zero values and objects that are not values go to the base dialog, so a button returning to 0
  // triggers no command here.
  if (!object || !object->isKindOf("UValue") || static_cast<UValue*>(object)->getValue() == 0)
    return UModalDialog::update(object, hint);
  switch (static_cast<UValue*>(object)->getTag()) {
    case kOkTag:
      // Applied while the dialog is still open, since the working copy belongs to it. Cancel skips
      // this step and leaves the real list as it was.
      apply();
      close();
      break;
    case kCancelTag: close(); break;
    case kRenameTag: renameSelected(); break;
    case kDeleteTag: deleteSelected(); break;
    default: UModalDialog::update(object, hint);
  }
}

void UOrganizePresetsDialog::apply() {
  if (!list_ || !workingCopy_) return;
  if (list_->getStorageKind() != 2) {
    list_->assign(*workingCopy_);
    return;
  }
  // A folder list's presets are its files: the working copy's rows share their path objects,
  // so each file is deleted or renamed through the list once.
  auto rowOf = [&](CmObject* object) {
    // Matches by object identity, not by name, so a renamed preset is still found; -1 means its
    // row was deleted.
    for (int row = 0; row < workingCopy_->getCount(); ++row)
      if (workingCopy_->getPresetObject(row) == object) return row;
    return -1;
  };
  // Runs downward so that a removal doesn't shift the indexes still to visit. For files A, B, C
  // with B deleted and C renamed to D, C is found at row 1, B is not found and is removed, and A
  // stays.
  for (int index = list_->getCount() - 1; index >= 0; --index) {
    FPreset* preset = list_->getPreset(index);
    if (preset && rowOf(preset->getObject()) < 0) list_->removePreset(index);
  }
  // Renaming follows the removals, so a preset can take the name of one just deleted. In the
  // example above, C now has index 1, its row says D, and it is renamed; A's name is equal and its
  // file is left alone.
  for (int index = 0; index < list_->getCount(); ++index) {
    FPreset* preset = list_->getPreset(index);
    const int row = preset ? rowOf(preset->getObject()) : -1;
    const char* name = row >= 0 ? workingCopy_->getPresetName(row) : nullptr;
    if (name && std::strcmp(preset->getName().text(), name) != 0) list_->renamePreset(index, name);
  }
}

void registerPresetViewClasses() {
  CmClassRegistry::registerClasses({
      &UPresetOptionMenu::kMetaClass,
      &UPresetView::kMetaClass,
      &UOrganizePresetsDialog::kMetaClass,
  });
}
