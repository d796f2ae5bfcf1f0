/*
 * Keeps which parts of a customizable view are shown, and in what order or as which variant, and
 * builds the view from skin templates to match. Menu choices, messages and switched values end in
 * setItemVisible or rebuild, after which the items' values are brought in line. Plain settings
 * rebuild the whole view; extended ones can also add or remove single items inside groups, float
 * items in their own windows and answer value and condition names through the handler part.
 * Arrangements are stored in the defaults under the item names. Items must be added before the
 * builder completes the settings, because that step registers their commands.
 */
#include "framework/shell/CustomViewSettings.h"

#include <cstring>

#include "framework/app/Action.h"
#include "framework/app/CommandManager.h"
#include "framework/app/Menu.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/shell/CustomView.h"
#include "framework/shell/CustomViewLayouts.h"
#include "framework/shell/CustomViewSetup.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/Presets.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/views/View.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UCustomSettingsItem, CmObject, 0);
CM_REGISTER_CLASS(UExtCustomSettingsItem, UCustomSettingsItem, 0);
CM_REGISTER_CLASS(UCustomSettingsGroup, CmObject, 0);
CM_REGISTER_CLASS(UCustomViewSettings, CmObject, 0);
CM_REGISTER_CLASS(UExtCustomViewSettings, UCustomViewSettings, 0);

namespace custom_view_settings {

// A null name matches nothing, so lookups with a missing name fall through to their "not found"
// result.
bool sameName(const CmText& a, const char* b) { return b && a.compare(b, kCaseDefault) == 0; }
bool sameNameText(const CmText& a, const CmText& b) { return sameName(a, b.text()); }

// The stored object of the settings' group, without making the group.
CmObject* storedObject(const CmText& group, const char* key, const char* className) {
  // The class name is passed along because the callers cast the result straight to the class they
  // asked for. The object is lent: none of them releases it.
  FDefaults* defaults = FDefaultPool::global().getGroup(group.text(), 0, false);
  return defaults ? defaults->getObject(key, className) : nullptr;
}

// The value set without telling its dependants.
void setQuietly(UValue& value, int32_t to) {
  // Used when the settings themselves correct a value. With notification on, the change would come
  // back through update() and post another request to show or hide the item.
  value.setNotifying(false);
  value.setValue(to);
  value.setNotifying(true);
}

// The preset list of that name when the pool has one; none is made.
FPresetList* findPresetList(const char* name) {
  if (!name || !*name) return nullptr;
  CmLinkedList& lists = FPresetPool::instance().getLists();
  for (int i = 0; i < lists.getCount(); ++i) {
    auto* list = static_cast<FPresetList*>(lists.at(i));
    if (list && sameName(list->getName(), name)) return list;
  }
  return nullptr;
}

}  // namespace custom_view_settings

// ---- items and groups

UCustomSettingsItem::UCustomSettingsItem(const char* name, const char* title,
                                         const char* condition, int16_t flags)
    : name(name), title(title), condition(condition), flags(flags) {}

UExtCustomSettingsItem::UExtCustomSettingsItem(const char* name, const char* title,
                                               int16_t flags, const char* condition)
    : UCustomSettingsItem(name, title, condition, flags) {
  visible.setStyle(UValue::kSwitch);
}

// The value is a member of the item, so its tie to the settings is cut before both go.
UExtCustomSettingsItem::~UExtCustomSettingsItem() { visible.setTarget(nullptr, 0, false); }

UCustomSettingsGroup::UCustomSettingsGroup(const char* name, const char* parentName,
                                           int32_t style, int32_t attach)
    : name(name), parentName(parentName), attach(attach), style(style) {}

UCustomSettingsGroup::~UCustomSettingsGroup() { setView(nullptr); }

void UCustomSettingsGroup::setView(CmRef<UView> newView) {
  // The argument carries a reference of its own, so passing the view already held does not destroy
  // it between the release and the assignment. Null just lets go of the old view.
  if (view) view->release();
  view = newView.detach();
}

// ---- the plain settings

UCustomViewSettings::UCustomViewSettings(const char* name, const char* title)
    : name_(name), title_(title) {}

UCustomViewSettings::~UCustomViewSettings() {
  for (UCustomSettingsItem* item : items_) item->release();
  for (UCustomSettingsItem* item : variants_) item->release();
}

void UCustomViewSettings::addItem(CmRef<UCustomSettingsItem> item) {
  if (!item) return;
  // The index is the position at the time of adding. loadArrangement reorders items_ without
  // touching it, so it can differ from the item's current place.
  item->index = int16_t(items_.size());
  // The list takes over the reference that the destructor releases.
  items_.push_back(item.detach());
}

void UCustomViewSettings::addVariant(CmRef<UCustomSettingsItem> variant) {
  if (variant) variants_.push_back(variant.detach());
}

UCustomSettingsItem* UCustomViewSettings::getItem(int index) const {
  return index >= 0 && index < int(items_.size()) ? items_[size_t(index)] : nullptr;
}

UCustomSettingsItem* UCustomViewSettings::getVariant(int index) const {
  return index >= 0 && index < int(variants_.size()) ? variants_[size_t(index)] : nullptr;
}

// Regular items are searched before variants, so an item hides a variant of the same name.
UCustomSettingsItem* UCustomViewSettings::findItem(const char* name) const {
  for (UCustomSettingsItem* item : items_)
    if (custom_view_settings::sameName(item->name, name)) return item;
  for (UCustomSettingsItem* item : variants_)
    if (custom_view_settings::sameName(item->name, name)) return item;
  return nullptr;
}

// The next handler is kept in two places that must agree: nextHandler_ serves as controller for
// plain item views and receives "Reset State", while handler_ forwards to it whatever the settings
// do not answer.
void UCustomViewSettings::setNextHandler(UHandlerBase* next) {
  nextHandler_ = next;
  handler_.setForwardTarget(next);
}

// A missing item or an empty condition counts as available. Otherwise the condition is evaluated
// with the handler part as context, so extended settings can answer item names themselves before
// the question goes on to the next handler.
bool UCustomViewSettings::isItemAvailable(UCustomSettingsItem* item) {
  if (!item || item->condition.isEmpty()) return true;
  return UIWizard::instance()->evaluateCondition(item->condition.text(), &handler_);
}

void UCustomViewSettings::clearView() {
  if (!view_) return;
  // Sent while the old subviews still exist, so the controller can look at them before they are
  // removed. The view is lent to the message; the name array is handed over to it.
  if (nextHandler_) {
    FMessage message("Reset State");
    message.setObject("Parent", view_, false);
    auto* names = new CmArray();
    for (UCustomSettingsItem* item : items_)
      if (!item->isHidden()) names->add(new CmString(item->name.text()));
    message.setObject("Visible Items", names, true);
    nextHandler_->handleMessage(message);
  }
  view_->removeAllSubViews();
}

// Lays the visible, available items out edge to edge in list order. Two views of 100x20 and 80x20
// land at (0,0) and (100,0) in a row, or at (0,0) and (0,20) with kVertical. An item without a
// template is skipped and leaves no gap.
void UCustomViewSettings::buildView() {
  if (!view_) return;
  const bool vertical = (flags_ & kVertical) != 0;
  int32_t x = 0, y = 0;
  for (UCustomSettingsItem* item : items_) {
    if (item->isHidden() || !isItemAvailable(item)) continue;
    UView* made = createItemView(item, handlerFor());
    if (!made) continue;
    URect frame = made->getFrameRect();
    frame.moveTopLeftTo(UPoint(x, y));
    made->setFrameRect(frame, false);
    if (vertical)
      y += frame.getHeight();
    else
      x += frame.getWidth();
    view_->addSubView(CmRef<UView>::adopt(made));  // the view takes the reference
    // Called after the reference has moved to view_, so whatever is noted here is valid only as
    // long as the view stays in its parent.
    noteItemView(item, made);
  }
  if (view_->isKindOf("UCustomView")) static_cast<UCustomView*>(view_)->arrange();
}

void UCustomViewSettings::setItemVisible(UCustomSettingsItem* item, bool show) {
  if (!item) return;
  item->setHidden(!show);
  rebuild();
}

bool UCustomViewSettings::getItemShortcut(UCustomSettingsItem*, UKeyCode&) { return false; }

// Returns one reference that the caller must pass on or release. The alternative template is tried
// only when the item's own name yields no view, and null comes back when neither does.
UView* UCustomViewSettings::createItemView(UCustomSettingsItem* item, UHandlerBase* controller) {
  if (!item) return nullptr;
  UIWizard* wizard = UIWizard::instance();
  UView* made = wizard->createViewFromTemplate(item->name.text(), controller, nullptr);
  if (!made && !item->alternative.isEmpty())
    made = wizard->createViewFromTemplate(item->alternative.text(), controller, nullptr);
  return made;
}

// Replaces the whole content of the view: either the regular items (variant_ below 0) or the
// single view of the chosen variant. Without an attached view nothing happens, though flags
// changed beforehand stay set for a later build.
void UCustomViewSettings::rebuild() {
  if (!view_) return;
  UWindow* window = view_->getWindow();
  // The earlier state is remembered so that a caller who had already suspended painting does not
  // find it switched on again afterwards.
  const bool wasSuspended = window && window->isPaintSuspended();
  if (window) window->setPaintSuspended(true);
  clearView();
  // Settings made up of variants alone have no regular items to fall back on, so the first variant
  // is chosen.
  if (items_.empty() && variant_ < 0 && !variants_.empty()) variant_ = 0;
  if (variant_ < 0) {
    buildView();
  } else if (UCustomSettingsItem* variant = getVariant(variant_)) {
    UView* made = createItemView(variant, handlerFor());
    if (made) {
      URect frame = made->getFrameRect();
      // The view takes the size of the variant and keeps its own top left corner. A view at
      // (10,10) given a 300x80 variant gets the frame (10,10,310,90). With a parent the change
      // goes through the parent; the variant itself is then moved to (0,0).
      if (frame.getWidth() != view_->getWidth() || frame.getHeight() != view_->getHeight()) {
        const URect& at = view_->getFrameRect();
        URect own(at.left, at.top, at.left + frame.getWidth(), at.top + frame.getHeight());
        if (UView* parent = view_->getParent())
          parent->setSubViewFrame(view_, own, false);
        else
          view_->setFrameRect(own, false);
      }
      frame.moveTopLeftTo(UPoint(0, 0));
      made->setFrameRect(frame, false);
      view_->addSubView(CmRef<UView>::adopt(made));  // the view takes the reference
    }
    // This branch does not pass through buildView, where extended settings refresh their values,
    // so it is done here.
    updateValues();
  }
  if (window && !wasSuspended) window->setPaintSuspended(false);
  view_->invalidate();
  if ((flags_ & kSizeWindow) && window) {
    // Resizing of subviews is blocked during the fit, so the window adapts to the views just
    // placed and not the other way round.
    window->setNoSubViewResize(true);
    window->fitToSubViews(0, 0);
    window->setNoSubViewResize(false);
  }
}

// Without a controller yet, the handler part stands in (it answers with the defaults).
UHandlerBase* UCustomViewSettings::handlerFor() { return nextHandler_ ? nextHandler_ : &handler_; }

// ---- the menu

UMenu* UCustomViewSettings::buildMenu() {
  // The caller gets one reference. The entry ids built here are what runMenuEntry decodes, so
  // their ranges must be changed in both places together.
  auto* menu = new UMenu(translateText("Customize View"));
  const uint32_t fixed = UMenuItem::kFixedEnabling;
  bool someUnticked = false;
  bool anyListed = false;
  for (size_t i = 0; i < items_.size(); ++i) {
    UCustomSettingsItem* item = items_[i];
    if (item->isFixed()) continue;
    // The id is the item's place plus one, counting fixed items even though they get no entry:
    // with items A, B (fixed) and C, the entries carry 1 and 3, and getItem(id - 1) finds the
    // right item. It also keeps 0 free to mean "nothing chosen".
    UCommandMenuItem* entry = menu->appendItem(item->title.text(), int32_t(i + 1), nullptr, this, fixed);
    UKeyCode key;
    if (getItemShortcut(item, key)) entry->setKey(key);
    // While a variant is shown no regular item is ticked, which also makes "Show All" available as
    // the way back to the regular items.
    const bool ticked = variant_ < 0 && !item->isHidden();
    entry->setChecked(ticked);
    entry->setEnabled(isItemAvailable(item));
    anyListed = true;
    if (!ticked) someUnticked = true;
  }
  (void)anyListed;
  if (!items_.empty()) {
    menu->appendSeparator();
    menu->appendItem(translateText("Show All"), kShowAllId, nullptr, this, fixed)
        ->setEnabled(someUnticked);
    menu->appendItem(translateText("Default"), kDefaultId, nullptr, this, fixed)->setEnabled(true);
  }
  if (!variants_.empty()) {
    if (menu->countOwnItems() > 0) menu->appendSeparator();
    for (size_t i = 0; i < variants_.size(); ++i) {
      UCommandMenuItem* entry = menu->appendItem(variants_[i]->title.text(),
                                                 kFirstVariantId + int32_t(i), nullptr, this, fixed);
      entry->setEnabled(true);
      entry->setChecked(int(i) == variant_);
    }
  }
  if (FPresetList* presets = custom_view_settings::findPresetList(name_.text())) {
    const int count = presets->getCount();
    if (count > 0) {
      menu->appendSeparator();
      // Presets past the last id of the range get no entry, since their ids would not be
      // recognized when chosen.
      for (int i = 0; i < count && kFirstPresetId + i <= kLastPresetId; ++i) {
        const char* presetName = presets->getPresetName(i);
        menu->appendItem(presetName ? presetName : "", kFirstPresetId + i, nullptr, this, fixed)
            ->setEnabled(true);
      }
    }
  }
  UIDescription* skin = UIWizard::instance()->peekDescription();
  if (skin && skin->findTemplate("CustomViewSetup")) {
    menu->appendSeparator();
    menu->appendItem(translateText("Setup..."), kSetupId, nullptr, this, fixed)->setEnabled(true);
  }
  return menu;
}

// Carries out an entry of buildMenu, told apart by id range. An id that names no existing item,
// variant or preset changes nothing.
void UCustomViewSettings::runMenuEntry(int32_t id) {
  if (id == kShowAllId) {
    variant_ = -1;
    for (UCustomSettingsItem* item : items_) item->setHidden(false);
    rebuild();
  } else if (id >= 1 && id <= 1000) {
    UCustomSettingsItem* item = getItem(id - 1);
    if (!item) return;
    variant_ = -1;
    setItemVisible(item, item->isHidden());
  } else if (id == kDefaultId) {
    // The defaults come from a second settings object made by the skin. Its arrangement is copied
    // over as attributes and both temporary objects are released, so this object, its items and
    // its view attachment stay the same.
    UIDescription* skin = UIWizard::instance()->peekDescription();
    CmObject* fresh = skin ? skin->getCustomSettings(name_.text()) : nullptr;
    if (!fresh) return;
    if (fresh->isKindOf("UCustomViewSettings")) {
      if (FAttributes* state = static_cast<UCustomViewSettings*>(fresh)->getState()) {
        setState(state);
        state->release();
      }
    }
    fresh->release();
  } else if (id >= kFirstVariantId && id < kDefaultId) {
    if (!getVariant(id - kFirstVariantId)) return;
    variant_ = int16_t(id - kFirstVariantId);
    rebuild();
  } else if (id >= kFirstPresetId && id <= kLastPresetId) {
    FPresetList* presets = custom_view_settings::findPresetList(name_.text());
    if (!presets || id - kFirstPresetId >= presets->getCount()) return;
    // Folder lists hand out a reference of their own.
    const bool counted = presets->getStorageKind() == 2;
    CmObject* object = presets->getPresetObject(id - kFirstPresetId);
    if (object) {
      setState(object);
      if (counted) object->release();
    }
  } else if (id == kSetupId) {
    UCustomViewSetup::runFor(this);
  }
}

void UCustomViewSettings::showMenu(const UPoint& point) {
  UMenu* menu = buildMenu();
  int32_t tag = 0;
  // Holds the settings across the popup and the entry it runs, so they outlive this call even if
  // the last other reference goes meanwhile.
  addRef();
  if (menu->trackPopup(point, -1, &tag) >= 0 && tag != 0) runMenuEntry(tag);
  menu->release();
  release();
}

// ---- the arrangement

void UCustomViewSettings::saveArrangement(FAttributes& attributes) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    auto* member = new FAttributes();
    member->setInt("Order", int64_t(i));
    if (items_[i]->isHidden()) member->setInt("Hidden", 1);
    attributes.setObject(items_[i]->name.text(), member, true);
  }
}

// Applies hidden flags and order separately: the flags of matching items are taken over even when
// the order turns out to be unusable. Stored orders A=2, B=0, C=1 give the sequence B, C, A. The
// view is not rebuilt here, and any variant is left.
void UCustomViewSettings::loadArrangement(FAttributes& attributes) {
  const size_t count = items_.size();
  std::vector<UCustomSettingsItem*> placed(count, nullptr);
  bool usable = true;
  for (size_t i = 0; i < count; ++i) {
    UCustomSettingsItem* item = items_[i];
    FAttributes* member = attributes.getMember(item->name.text());
    if (!member) {
      // An item unknown to the stored state keeps its hidden flag, and the present order stays for
      // all items, since there is no place to put this one.
      usable = false;
      continue;
    }
    int64_t hidden = 0;
    // A stored "Hidden" is ignored for fixed items, which have no menu entry that could bring them
    // back.
    const bool hide = member->getInt64("Hidden", hidden) && hidden > 0 && !item->isFixed();
    item->setHidden(hide);
    int64_t order = 0;
    if (!member->getInt64("Order", order)) {
      usable = false;
      continue;
    }
    if (order < 0) order = 0;
    // A position past the items would leave a hole: the order cannot be used.
    if (order >= int64_t(count) || placed[size_t(order)] ||
        (item->isFixed() && order != int64_t(i))) {
      usable = false;
      continue;
    }
    placed[size_t(order)] = item;
  }
  // A member naming no item comes from another set of items: its order does not fit.
  const FAttributeTable& table = attributes.getTable();
  for (int32_t i = 0; usable && i < table.getCount(); ++i) {
    FStringIDAttribute* entry = table.at(i);
    // Entries that are not members are passed over, such as the "Variant" number saveState puts
    // beside the items.
    if (!entry || !attributes.getMember(entry->getName().text())) continue;
    bool known = false;
    for (UCustomSettingsItem* item : items_)
      if (custom_view_settings::sameNameText(item->name, entry->getName())) known = true;
    if (!known) usable = false;
  }
  // At this point as many items as there are slots hold distinct slots within range, so no slot is
  // null. The new list is a pure reordering of the same pointers and no reference count changes.
  if (usable && placed != items_) items_ = placed;
  variant_ = -1;
}

FAttributes* UCustomViewSettings::getState() {
  auto* state = new FAttributes();
  saveArrangement(*state);
  return state;
}

// Accepts only attributes as written by saveArrangement; anything else returns false and leaves
// the settings alone. Dependants are told after the view has been rebuilt, so they see the new
// arrangement.
bool UCustomViewSettings::setState(CmObject* state) {
  if (!state || !state->isKindOf("FAttributes")) return false;
  loadArrangement(*static_cast<FAttributes*>(state));
  rebuild();
  changed(1);
  return true;
}

// Reads the stored setup without rebuilding the view. The variant is read after loadArrangement
// because that call resets variant_ to -1, which then stands when nothing is stored for it.
void UCustomViewSettings::loadState() {
  if (name_.isEmpty()) return;
  CmObject* stored = custom_view_settings::storedObject(name_, "Setup", "FAttributes");
  if (!stored) return;
  auto* setup = static_cast<FAttributes*>(stored);
  loadArrangement(*setup);
  int64_t variant = -1;
  // A stored variant the skin does not have shows the regular items.
  if (setup->getInt64("Variant", variant))
    variant_ = variant >= 0 && variant < int64_t(variants_.size()) ? int16_t(variant) : int16_t(-1);
}

void UCustomViewSettings::saveState() {
  if (name_.isEmpty()) return;
  auto* setup = new FAttributes();
  saveArrangement(*setup);
  setup->setInt("Variant", variant_);
  FDefaultPool::global().setObject(name_.text(), "Setup", CmRef<CmObject>::adopt(setup));
}

// ---- the handler part

CmObject* UCustomViewSettings::Handler::getObject() { return &owner_; }

// The settings get the first look at a message; what they report as not handled travels on to the
// forward target.
int UCustomViewSettings::Handler::handleMessage(FMessage& message) {
  const int own = owner_.handleOwnMessage(message);
  return own != kNotHandled ? own : UForwardingHandler::handleMessage(message);
}

UValue* UCustomViewSettings::Handler::findValue(const char* name) {
  if (UValue* own = owner_.findOwnValue(name)) return own;
  return UForwardingHandler::findValue(name);
}

// The answer comes in two parts: the return value says whether the settings know the condition,
// and result holds the outcome. A known condition that is false therefore stops here and is not
// asked further along.
bool UCustomViewSettings::Handler::testCondition(const char* condition) {
  bool result = false;
  if (owner_.testOwnCondition(condition, result)) return result;
  return UForwardingHandler::testCondition(condition);
}

// ---- the extended settings

UExtCustomViewSettings::UExtCustomViewSettings(const char* name, const char* title,
                                               const char* category)
    : UCustomViewSettings(name, title), category_(category) {
  flags_ = kExtended;
}

UExtCustomViewSettings::~UExtCustomViewSettings() {
  // Dependants are told first, while items, groups and values are still intact, so that they can
  // let go of them.
  changed(2);
  if (commandHandler_) GCommandManager::get().removeHandler(this);
  // update() posts messages addressed to this object, and any still waiting would be delivered to
  // a destroyed target.
  if (FMessenger* messenger = FMessenger::instance()) messenger->removeMessages(this);
  // Items are counted and may outlive the settings, so their values must not keep pointing here.
  // The cast relies on extended settings holding extended items only, which the builder's addItem
  // sees to.
  for (UCustomSettingsItem* item : items_) static_cast<UExtCustomSettingsItem*>(item)->visible.setTarget(nullptr, 0, false);
  for (UCustomSettingsItem* item : variants_) static_cast<UExtCustomSettingsItem*>(item)->visible.setTarget(nullptr, 0, false);
  for (UCustomSettingsGroup* group : groups_) group->release();
}

void UExtCustomViewSettings::addGroup(CmRef<UCustomSettingsGroup> group) {
  if (group) groups_.push_back(group.detach());
}

UCustomSettingsGroup* UExtCustomViewSettings::getGroup(int index) const {
  return index >= 0 && index < int(groups_.size()) ? groups_[size_t(index)] : nullptr;
}

UCustomSettingsGroup* UExtCustomViewSettings::findGroup(const char* name) const {
  for (UCustomSettingsGroup* group : groups_)
    if (custom_view_settings::sameName(group->name, name)) return group;
  return nullptr;
}

// Being shown takes both an unset hidden flag and an existing view. An item that is not hidden but
// whose condition failed, or whose template was not found, has no view and counts as not shown.
bool UExtCustomViewSettings::isShown(const UCustomSettingsItem* item) {
  return item && !item->isHidden() && static_cast<const UExtCustomSettingsItem*>(item)->view;
}

// Gives the items with a command name an entry in the command manager. It walks items_, so it has
// to run after the items were added.
void UExtCustomViewSettings::registerCommands() {
  if (!(flags_ & kCommands) || category_.isEmpty()) return;
  GCommandManager& manager = GCommandManager::get();
  bool made = false;
  for (UCustomSettingsItem* base : items_) {
    auto* item = static_cast<UExtCustomSettingsItem*>(base);
    if (item->command.isEmpty()) continue;
    GCommand* command = manager.findOrCreateCommand(category_.text(), item->command.text(),
                                                    translateText(item->command.text()));
    if (!command) continue;
    made = true;
    const UKeyCode& key = item->shortcut;
    if (key.character || key.keyCode) {
      std::vector<GKeyCommand*> keys;
      manager.keyCommandsFor(category_.text(), item->command.text(), keys);
      // The default key is added only when the command does not hold it yet, so making the same
      // settings again does not pile up duplicates.
      bool held = false;
      for (GKeyCommand* k : keys)
        if (packKeyCode(k->getKey()) == packKeyCode(key)) held = true;
      if (!held) manager.addKeyCommand(category_.text(), item->command.text(), key);
    }
  }
  // Registered once and remembered, so that a repeated call adds no second handler and the
  // destructor knows whether there is one to remove.
  if (made && !commandHandler_) {
    manager.addHandler(this);
    commandHandler_ = true;
  }
}

void UExtCustomViewSettings::clearView() {
  // Floating windows are closed before the view is emptied. Their items' view pointers are left
  // out of the loop below, because those views live in windows and not in this view.
  UFloatingItemController::closeAllWindows(this);
  UCustomViewSettings::clearView();
  for (UCustomSettingsItem* base : items_) {
    auto* item = static_cast<UExtCustomSettingsItem*>(base);
    if (!(item->flags & UCustomSettingsItem::kFloating)) item->view = nullptr;
  }
  // The groups hold references of their own to their views, so removing the views from the parent
  // does not free them until this point.
  for (UCustomSettingsGroup* group : groups_) group->setView(nullptr);
}

void UExtCustomViewSettings::loadState() {
  UCustomViewSettings::loadState();
  // The position is restored only when the view already sits in a window, so the view has to be
  // attached before the state is loaded.
  if (name_.isEmpty() || !view_) return;
  CmObject* stored = custom_view_settings::storedObject(name_, "WindowPos", "UPoint");
  UWindow* window = view_->getWindow();
  if (stored && window) window->moveTo(*static_cast<UPoint*>(stored));
}

void UExtCustomViewSettings::saveState() {
  UCustomViewSettings::saveState();
  if (name_.isEmpty() || !view_) return;
  if (UWindow* window = view_->getWindow())
    FDefaultPool::global().setObject(name_.text(), "WindowPos",
                                     CmRef<CmObject>::adopt(new UPoint(window->getPosition())));
}

void UExtCustomViewSettings::buildView() {
  // Item views are not counted, so old pointers are cleared up front: an item that gets no view in
  // this pass must not keep one from the last.
  for (UCustomSettingsItem* base : items_) {
    auto* item = static_cast<UExtCustomSettingsItem*>(base);
    if (!(item->flags & UCustomSettingsItem::kFloating)) item->view = nullptr;
  }
  if (groups_.empty()) {
    UCustomViewSettings::buildView();
  } else if (view_) {
    buildGroups();
  }
  // Floating items open their windows.
  for (UCustomSettingsItem* base : items_) {
    if (!(base->flags & UCustomSettingsItem::kFloating) || base->isHidden()) continue;
    if (static_cast<UExtCustomSettingsItem*>(base)->view) continue;
    // Flagged hidden first, so that the item stays hidden if no window can be opened for it. With
    // its view null it counts as not shown, and setItemVisible goes on to open the window.
    base->setHidden(true);
    setItemVisible(base, true);
  }
  updateValues();
}

// Works in two passes: first each group gets a view filled with its items, then the group views
// are nested. The second pass needs all views to exist, because a group may name a parent that
// comes later in the list.
void UExtCustomViewSettings::buildGroups() {
  UCustomSettingsGroup* root = nullptr;
  const bool separators = (flags_ & kSeparators) != 0;
  for (UCustomSettingsGroup* group : groups_) {
    auto* groupView = new UCustomGroupView(group, separators);
    groupView->setAttachment(uint32_t(group->attach) & UView::kAttachMask);
    group->setView(CmRef<UView>::adopt(groupView));  // the group holds the one reference
    for (UCustomSettingsItem* base : items_) {
      auto* item = static_cast<UExtCustomSettingsItem*>(base);
      if (!custom_view_settings::sameNameText(group->name, item->groupName)) continue;
      if (item->isHidden() || (item->flags & UCustomSettingsItem::kFloating) ||
          !isItemAvailable(item))
        continue;
      item->view = createItemView(item, &handler_);
      if (item->view) groupView->addItem(item);  // the group view takes the view's reference
    }
    // When several groups have no parent, the last of them becomes the root.
    if (group->parentName.isEmpty()) root = group;
  }
  if (!root) {
    root = new UCustomSettingsGroup("root", nullptr, 0, 0);
    // The added root joins groups_, so clearView and the destructor release its view and the group
    // itself like the others.
    addGroup(CmRef<UCustomSettingsGroup>::adopt(root));
    auto* rootView = new UCustomGroupView(root, separators);
    rootView->setAttachment(UCustomSettingsGroup::kAttachAll);
    root->setView(CmRef<UView>::adopt(rootView));
  }
  for (UCustomSettingsGroup* group : groups_) {
    if (group == root || group->parentName.isEmpty() || !group->view) continue;
    UCustomSettingsGroup* parent = findGroup(group->parentName.text());
    // A group whose parent is unknown, is the group itself or has no view goes under the root.
    if (!parent || parent == group || !parent->view) parent = root;
    // A parent inside this group (a loop in the skin's groups) takes the root instead.
    for (UView* up = parent->view; up; up = up->getParent())
      if (up == group->view) parent = root;
    if (parent == group) continue;
    // The parent view gets a reference besides the one the group keeps.
    parent->view->addSubView(CmRef<UView>::retain(group->view));
  }
  view_->addSubView(CmRef<UView>::retain(root->view));
  URect interior;
  view_->getSizeRect(interior);
  const URect& rootFrame = root->view->getFrameRect();
  // The differences may be negative: a root of 300x40 in an interior of 200x50 passes on 100 and
  // -10.
  growCustomEnclosingViews(view_, rootFrame.getWidth() - interior.getWidth(),
                           rootFrame.getHeight() - interior.getHeight());
  updateCustomWindowSizeLimits(view_);
}

void UExtCustomViewSettings::noteItemView(UCustomSettingsItem* item, UView* view) {
  static_cast<UExtCustomSettingsItem*>(item)->view = view;
}

// Takes one of three ways: floating items open or close a window, settings without groups rebuild
// everything, and grouped items are put in or taken out singly while the other views stay. An item
// already in the asked state is left alone.
void UExtCustomViewSettings::setItemVisible(UCustomSettingsItem* base, bool show) {
  if (!base) return;
  auto* item = static_cast<UExtCustomSettingsItem*>(base);
  if (isShown(item) == show) return;
  if (item->flags & UCustomSettingsItem::kFloating) {
    if (show)
      UFloatingItemController::floatItem(this, item);
    else
      UFloatingItemController::closeItemWindow(item);
    updateValues();
    return;
  }
  if (groups_.empty()) {
    item->setHidden(!show);
    rebuild();
    updateValues();
    return;
  }
  UWindow* window = view_ ? view_->getWindow() : nullptr;
  const bool wasSuspended = window && window->isPaintSuspended();
  if (window) window->setPaintSuspended(true);
  UCustomSettingsGroup* group = findGroup(item->groupName.text());
  auto* groupView = group && group->view && group->view->isKindOf("UCustomGroupView")
                        ? static_cast<UCustomGroupView*>(group->view)
                        : nullptr;
  if (show) {
    item->setHidden(false);
    if (groupView && view_) {
      // The place is the number of shown items of the same group ahead of this one in items_. For
      // A, B (hidden), C and D in one group, showing D gives place 2, since B has no view to
      // count.
      int place = 0;
      for (UCustomSettingsItem* other : items_) {
        if (other == item) break;
        if (isShown(other) && custom_view_settings::sameNameText(
                                  static_cast<UExtCustomSettingsItem*>(other)->groupName,
                                  item->groupName))
          ++place;
      }
      item->view = createItemView(item, &handler_);
      if (item->view) groupView->insertItem(item, place);  // the group view takes the view
    }
  } else {
    if (groupView) groupView->removeItem(item);
    if (UView* view = item->view)
      if (view->getParent()) view->getParent()->removeSubView(view);
    item->view = nullptr;
    item->setHidden(true);
    // Shown items whose condition needs the hidden one follow it.
    for (UCustomSettingsItem* other : items_) {
      if (other == item || !isShown(other) || other->condition.isEmpty()) continue;
      // The text search only narrows down the candidates; evaluating the condition decides. An
      // item whose condition merely contains the name within a longer one is found here but stays
      // if its condition still holds.
      if (!strstr(other->condition.text(), item->name.text())) continue;
      // The recursion follows chains of conditions. It ends because an item is flagged hidden
      // before its dependants are visited, and nested calls find painting suspended already, so
      // the outermost call resumes it.
      if (!isItemAvailable(other)) setItemVisible(other, false);
    }
  }
  updateValues();
  if (window && !wasSuspended) {
    window->setPaintSuspended(false);
    window->invalidate();
  }
}

bool UExtCustomViewSettings::getItemShortcut(UCustomSettingsItem* base, UKeyCode& key) {
  auto* item = static_cast<UExtCustomSettingsItem*>(base);
  if (!item || item->command.isEmpty() || category_.isEmpty()) return false;
  if (!GCommandManager::get().firstKeyOf(category_.text(), item->command.text(), key))
    return false;
  // Letters are turned into capitals for display in the menu, so 'm' appears as 'M'; other
  // characters stay as they are.
  if (key.character >= 'a' && key.character <= 'z') key.character = char(key.character - 'a' + 'A');
  return true;
}

UView* UExtCustomViewSettings::createItemView(UCustomSettingsItem* item, UHandlerBase*) {
  // The controller passed in is ignored. Views are always made with the handler part, so the
  // controls in them can find the items' values and conditions, with the rest forwarded to the
  // next handler.
  return UCustomViewSettings::createItemView(item, &handler_);
}

UHandlerBase* UExtCustomViewSettings::handlerFor() { return &handler_; }

// Brings the values in line with what is really on screen, quietly, so that update() does not take
// the correction for a user's choice. An item's switch is disabled when the item is fixed or its
// condition fails.
void UExtCustomViewSettings::updateValues() {
  for (UCustomSettingsItem* base : items_) {
    auto* item = static_cast<UExtCustomSettingsItem*>(base);
    custom_view_settings::setQuietly(item->visible, isShown(item) ? 1 : 0);
    item->visible.setEnabled(!item->isFixed() && isItemAvailable(item));
  }
  for (size_t i = 0; i < variants_.size(); ++i) {
    auto* item = static_cast<UExtCustomSettingsItem*>(variants_[i]);
    // With variant_ at -1 no index matches, so the variants' values all read 0.
    custom_view_settings::setQuietly(item->visible, int(i) == variant_ ? 1 : 0);
  }
}

UValue* UExtCustomViewSettings::bindVisibleValue(UExtCustomSettingsItem* item) {
  if (!item) return nullptr;
  // The value is tied to the settings on first request. The tag lets update() recognize it among
  // other values.
  if (item->visible.getTargetObject() != this) item->visible.setTarget(this, kVisibleTag, false);
  return &item->visible;
}

// The part after the prefix is looked up as a name among items and variants. Null for any other
// name lets the handler part pass the question on.
UValue* UExtCustomViewSettings::findOwnValue(const char* name) {
  const size_t prefix = strlen(kVisiblePrefix);
  if (!name || strncmp(name, kVisiblePrefix, prefix) != 0) return nullptr;
  return bindVisibleValue(static_cast<UExtCustomSettingsItem*>(findItem(name + prefix)));
}

bool UExtCustomViewSettings::testOwnCondition(const char* condition, bool& result) {
  UCustomSettingsItem* item = findItem(condition);
  if (!item) return false;
  result = isShown(item);
  return true;
}

int UExtCustomViewSettings::handleOwnMessage(FMessage& message) {
  if (message.isName("Before Close")) {
    CmObject* window = message.getObject("Window");
    if (window && window->isKindOf("UWindow"))
      UFloatingItemController::windowClosing(this, static_cast<UWindow*>(window));
  }
  // The message is reported as not handled even when a floating item was closed, so the next
  // handler also learns that the window is going.
  return UHandlerBase::kNotHandled;
}

// Returns 1 when a message was carried out or can be, 0 when it does not apply, and -1 when a
// needed attribute is missing or of the wrong kind.
int UExtCustomViewSettings::notify(FMessage& message) {
  if (message.isName("Interpret") || message.isName("CanInterpret")) {
    CmObject* object = message.getObject("Action");
    if (!object || !object->isKindOf("GAction")) return -1;
    auto* action = static_cast<GAction*>(object);
    if (category_.isEmpty() || !custom_view_settings::sameNameText(action->getCategory(), category_)) return 0;
    for (UCustomSettingsItem* base : items_) {
      auto* item = static_cast<UExtCustomSettingsItem*>(base);
      if (item->command.isEmpty() || !custom_view_settings::sameNameText(item->command, action->getName())) continue;
      const bool shown = isShown(item);
      // A shown item may be switched off even when its condition no longer holds; a hidden one
      // must be available to be switched on.
      const bool mayRun = shown || isItemAvailable(item);
      if (message.isName("CanInterpret")) return mayRun ? 1 : 0;
      if (!mayRun) return 0;
      setItemVisible(item, !shown);
      return 1;
    }
    return 0;
  }
  if (message.isName("ShowItem")) {
    CmObject* object = message.getObject("Item");
    if (!object) return -1;
    for (UCustomSettingsItem* item : items_) {
      // The object is only compared by address and not used before it is found among the items,
      // because the message does not hold a reference to it.
      if (item != object) continue;
      // The value is read on delivery, not when the message was posted. If a switch goes on and
      // off before delivery, both messages see 0 and the item stays hidden.
      setItemVisible(item, static_cast<UExtCustomSettingsItem*>(item)->visible.getValue() != 0);
      return 1;
    }
    return 1;
  }
  if (message.isName("SetVariant")) {
    if (!message.hasAttribute("Variant")) return -1;
    const int64_t variant = message.getInt64("Variant");
    if (variant < 0 || variant >= int64_t(variants_.size())) return 0;
    variant_ = int16_t(variant);
    rebuild();
    return 1;
  }
  if (message.isName("MenuSelect")) {
    if (!message.hasAttribute("Tag")) return -1;
    runMenuEntry(int32_t(message.getInt64("Tag")));
    return 1;
  }
  return UCustomViewSettings::notify(message);
}

// Reacts to changes made from outside to an item's or variant's value. The work is posted as a
// message instead of being done here, because it can remove the very view whose control is still
// setting the value.
void UExtCustomViewSettings::update(CmObject* changedObject, int32_t hint) {
  if (!changedObject || !changedObject->isKindOf("UValue") || hint != UValue::kHintChanged) return;
  auto* value = static_cast<UValue*>(changedObject);
  if (value->getTag() != kVisibleTag) return;
  for (UCustomSettingsItem* base : items_) {
    auto* item = static_cast<UExtCustomSettingsItem*>(base);
    if (&item->visible != value) continue;
    if (value->getValue() != 0 && !isItemAvailable(item)) return;
    auto* message = new FMessage("ShowItem");
    message->setObject("Item", item, false);
    FMessenger::instance()->postMessage(this, CmRef<FMessage>::adopt(message));
    return;
  }
  for (size_t i = 0; i < variants_.size(); ++i) {
    auto* item = static_cast<UExtCustomSettingsItem*>(variants_[i]);
    if (&item->visible != value) continue;
    if (value->getValue() == 0) {
      updateValues();  // a variant is switched off only by choosing another
    } else if (int(i) == variant_) {
      // The variant is already the shown one, so no rebuild is needed and the values are just
      // refreshed.
      updateValues();
    } else {
      auto* message = new FMessage("SetVariant");
      message->setInt64("Variant", int64_t(i));
      FMessenger::instance()->postMessage(this, CmRef<FMessage>::adopt(message));
    }
    return;
  }
}

// ---- the skin's builder

namespace custom_view_settings {

// Lets the skin create settings without knowing their classes: objects are passed as CmObject, and
// methods that get one of an unexpected kind do nothing. The calls for one settings object run
// from makeSettings through addItem and addGroup to complete.
class SettingsBuilder final : public UICustomSettingsBuilder {
 public:
  CmObject* makeSettings(const char* name, const char* title, bool extended,
                         const char* category, int32_t options) override {
    UCustomViewSettings* settings = extended ? new UExtCustomViewSettings(name, title, category)
                                             : new UCustomViewSettings(name, title);
    // Only the low 16 bits of the options are kept, so 0x10003 becomes 3.
    settings->setFlags(int16_t(options & 0xFFFF));
    return settings;
  }
  void addItem(CmObject* object, const UICustomItemValues& values, bool variant) override {
    if (!object || !object->isKindOf("UCustomViewSettings")) return;
    auto* settings = static_cast<UCustomViewSettings*>(object);
    UCustomSettingsItem* item;
    const int16_t flags = int16_t(values.style & 0xFFFF);
    // The kind of item has to follow the kind of settings, because the extended settings cast
    // their items without checking. Extended items name their group by text, plain ones carry the
    // group value itself.
    if (settings->isKindOf("UExtCustomViewSettings")) {
      auto* ext = new UExtCustomSettingsItem(values.name, values.title, flags, values.condition);
      ext->groupName.assign(values.groupName);
      ext->command.assign(values.command);
      ext->shortcut = values.key;
      item = ext;
    } else {
      item = new UCustomSettingsItem(values.name, values.title, values.condition, flags);
      item->group = values.group;
    }
    item->alternative.assign(values.alternative);
    if (variant)
      settings->addVariant(CmRef<UCustomSettingsItem>::adopt(item));
    else
      settings->addItem(CmRef<UCustomSettingsItem>::adopt(item));
  }
  void addGroup(CmObject* object, const char* name, const char* parent, int16_t style,
                int32_t attach) override {
    // Plain settings have no groups, so a group meant for them is dropped.
    if (!object || !object->isKindOf("UExtCustomViewSettings")) return;
    static_cast<UExtCustomViewSettings*>(object)->addGroup(
        CmRef<UCustomSettingsGroup>::adopt(new UCustomSettingsGroup(name, parent, style, attach)));
  }
  void complete(CmObject* object) override {
    // Commands are registered at this point because items, command names and keys are complete by
    // then.
    if (object && object->isKindOf("UCustomViewSettings"))
      static_cast<UCustomViewSettings*>(object)->registerCommands();
  }
  CmObject* makeLayout(const char* name) override { return new UCustomViewLayouts(name); }
  void addLayoutItem(CmObject* layout, UCustomLayoutItem* item) override {
    if (layout && layout->isKindOf("UCustomViewLayouts"))
      static_cast<UCustomViewLayouts*>(layout)->addLayout(item);
  }
};

}  // namespace custom_view_settings

void installCustomSettingsBuilder() {
  // The builder is static because its address stays installed after this function returns. A
  // second call installs the same object again.
  static custom_view_settings::SettingsBuilder builder;
  UICustomSettingsBuilder::install(&builder);
}

void registerCustomViewSettingsClasses() {
  CmClassRegistry::registerClasses({
      &UCustomSettingsItem::kMetaClass,
      &UExtCustomSettingsItem::kMetaClass,
      &UCustomSettingsGroup::kMetaClass,
      &UCustomViewSettings::kMetaClass,
      &UExtCustomViewSettings::kMetaClass,
  });
  // Installed together with the classes, so that the skin can make settings as soon as they are
  // registered.
  installCustomSettingsBuilder();
}
