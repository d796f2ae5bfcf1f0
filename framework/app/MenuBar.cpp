/*
 * Keeps an ordered list of menus, mirrors them in a Win32 menu bar and routes commands, menu
 * openings and key presses to their items. The menu list is the lasting state. The native bar is
 * built by install and dropped by releaseNativeMenu, and changes made in between are passed on to
 * it only while it exists. Commands are matched by id and keys by key code, both depth-first
 * through the sub-menus, and the first match is run.
 */
#include "framework/app/MenuBar.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/Window.h"

UMenuBar::UMenuBar() { menus_.reserve(10); }

// The native bar goes first, since releasing it still walks the menus. Each menu loses its parent
// pointer before its reference is dropped, because another holder may keep it alive longer than
// the bar.
UMenuBar::~UMenuBar() {
  if (UController* controller = UController::get()) controller->menuBarDestroyed(this);
  releaseNativeMenu();
  for (UMenu* menu : menus_) {
    menu->setParent(nullptr);
    menu->release();
  }
}

FResult FW_COMCALL UMenuBar::queryInterface(const FUID& id, void** object) {
  if (object && id == IMenuBar::kIid) {
    *object = static_cast<IMenuBar*>(this);
    addRef();
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

int UMenuBar::notify(FMessage& message) { return message.isName("MenuSelect") ? -1 : 0; }

void UMenuBar::appendMenu(CmRef<UMenu> held) {
  if (!held) return;
  // The bar now holds this reference, and its destructor gives it back.
  UMenu* menu = held.detach();
  menus_.push_back(menu);
  menu->setParent(this);
  if (native_ && !menu->isHidden()) {
    assignMenuMnemonics(menus_);
    insertMenuNative(menu);
    redraw();
  }
}

void UMenuBar::setHelpMenu(CmRef<UMenu> menu) {
  if (!menu) return;
  // A borrowed pointer: the reference itself goes into the menu list with appendMenu.
  helpMenu_ = menu.get();
  menu->setFlag(UMenuItem::kFixedEnabling, true);
  appendMenu(std::move(menu));
}

UMenu* UMenuBar::findMenuByName(const char* name) const {
  for (UMenu* menu : menus_)
    if (menu->getItemName().compare(name, kCaseIgnore) == 0) return menu;
  return nullptr;
}

UMenu* UMenuBar::getMenu(int index) const {
  return index >= 0 && index < countMenus() ? menus_[size_t(index)] : nullptr;
}

HWND UMenuBar::nativeWindow() const {
  if (window_) return reinterpret_cast<HWND>(window_->getNativeWindow());
  return UController::get() ? UController::get()->getFrameWindow() : nullptr;
}

void UMenuBar::redraw() {
  if (native_) native_->redraw(nativeWindow());
}

// The native position counts only attached menus in front of this one. With three menus and the
// second hidden, the third goes in at 1, not 2. If the system refuses the insert, the attached
// flag stays clear and later menus don't count it.
void UMenuBar::insertMenuNative(UMenu* menu) {
  menu->buildNative();
  int position = 0;
  for (UMenu* m : menus_) {
    if (m == menu) break;
    if (m->isAttached()) ++position;
  }
  menu->setFlag(UMenuItem::kAttached, native_->insert(menu, position));
}

bool UMenuBar::install(UWindow* window) {
  // Must be set before attaching, as nativeWindow reads it.
  window_ = window;
  if (!native_) {
    assignMenuMnemonics(menus_);
    native_ = new UNativeMenu(true);
    for (UMenu* menu : menus_)
      if (!menu->isHidden()) insertMenuNative(menu);
    native_->attach(nativeWindow());
    redraw();
  }
  installed_ = true;
  return true;
}

void UMenuBar::releaseNativeMenu() {
  if (native_) {
    for (UMenu* menu : menus_) {
      menu->releaseNative();
      // A flag left set would shift the positions counted when the bar is built again.
      menu->setFlag(UMenuItem::kAttached, false);
    }
    native_->detach(nativeWindow());
    delete native_;
    native_ = nullptr;
  }
  installed_ = false;
}

void UMenuBar::showNativeMenu(UMenu* menu, bool show) {
  if (!native_) return;
  if (show) {
    assignMenuMnemonics(menus_);
    insertMenuNative(menu);
  } else if (menu->isAttached()) {
    native_->remove(menu);
    menu->setFlag(UMenuItem::kAttached, false);
    menu->releaseNative();
  }
  redraw();
}

namespace {

UMenuItem* findCommandItem(const std::vector<UMenuItem*>& items, uint32_t id) {
  for (UMenuItem* item : items) {
    // Skipping a hidden sub-menu skips everything below it.
    if (item->isHidden()) continue;
    if (UMenu* sub = item->getSubMenu()) {
      if (UMenuItem* found = findCommandItem(sub->items(), id)) return found;
    } else if (item->getCommandId() == id) {
      return item;
    }
  }
  return nullptr;
}

// Unlike the command search, this one looks into hidden items too, so a key works without its item
// being shown.
UMenuItem* findKeyItem(const std::vector<UMenuItem*>& items, const UKeyCode& pressed) {
  for (UMenuItem* item : items) {
    if (UMenu* sub = item->getSubMenu()) {
      if (UMenuItem* found = findKeyItem(sub->items(), pressed)) return found;
      continue;
    }
    UKeyCode key;
    if (!item->getKey(key)) continue;
    // A typed letter carries its key code beside the character; an item's Ctrl+letter has none.
    if (key.equals(pressed)) return item;
  }
  return nullptr;
}

}  // namespace

bool UMenuBar::onCommand(intptr_t control, uint32_t commandId) {
  // A non-zero control means the command came from a control, not from a menu.
  if (!installed_ || control != 0) return false;
  UMenuItem* item = nullptr;
  for (UMenu* menu : menus_) {
    if (menu->isHidden()) continue;
    if ((item = findCommandItem(menu->items(), commandId)) != nullptr) break;
  }
  if (!item) return false;
  const int32_t tag = item->getItemTag();
  UController* controller = UController::get();
  // Tags 8 to 15 are offered to the edit view first. A non-zero answer ends the command there; on
  // 0 the item's own receiver gets it.
  if (tag >= 8 && tag <= 15 && controller && controller->getEditView()) {
    FMessage message("MenuSelect");
    message.setInt64("Tag", tag);
    if (controller->getEditView()->notify(message) != 0) return true;
  }
  item->select();
  return true;
}

void UMenuBar::onMenuSelect(const void* menu, const void* popup) {
  // Only a pop-up opened directly from this bar counts. Its items are enabled or disabled just as
  // it opens, except in a modal state, where they stay as they are.
  if (!native_ || !native_->isHandle(menu) || !popup) return;
  UController* controller = UController::get();
  if (controller && controller->isModal()) return;
  for (UMenu* m : menus_) {
    if (m->getNative() && m->getNative()->isHandle(popup)) {
      m->updateEnabling();
      return;
    }
  }
}

bool UMenuBar::dispatchKey(const UKeyCode& key) {
  for (UMenu* menu : menus_) {
    if (UMenuItem* item = findKeyItem(menu->items(), key)) {
      item->select();
      return true;
    }
  }
  return false;
}

void UMenuBar::update() {
  for (UMenu* menu : menus_)
    if (!menu->hasFlag(UMenuItem::kNoTidy)) menu->tidySeparators();
  redraw();
}

IMenu* FW_COMCALL UMenuBar::menu(int32_t index) { return getMenu(index); }

IMenu* FW_COMCALL UMenuBar::findMenu(const char* path) {
  if (!path) return nullptr;
  CmText rest(path);
  UMenu* current = nullptr;
  while (!rest.isEmpty()) {
    const int slash = rest.findChar('/', 0);
    CmText part(rest.text(), slash < 0 ? -1 : slash);
    rest.assign(slash < 0 ? "" : rest.text() + slash + 1);
    UMenu* next = nullptr;
    const std::vector<UMenuItem*>* items = nullptr;
    // The copy turns the menus into item pointers, so one loop serves both the bar and the
    // sub-menus.
    std::vector<UMenuItem*> barItems(menus_.begin(), menus_.end());
    items = current ? &current->items() : &barItems;
    for (UMenuItem* item : *items) {
      if (item->title().compare(part, kCaseIgnore) == 0 || item->getItemName().compare(part, kCaseIgnore) == 0) {
        // The first match decides: if it is a plain item, the whole lookup gives null. For
        // "File/Recent", the first round takes "File" and leaves "Recent" for the next. An empty
        // path gives null.
        next = item->getSubMenu();
        break;
      }
    }
    if (!next) return nullptr;
    current = next;
  }
  return current;
}

FResult FW_COMCALL UMenuBar::addMenu(IMenu* menu) {
  UMenu* own = UMenu::fromInterface(menu);
  if (!own) return kResultFalse;
  // Adopting adds no reference, so the caller's own passes to the bar. On the failure above it
  // stays with the caller.
  appendMenu(CmRef<UMenu>::adopt(own));
  return kResultOk;
}

FResult FW_COMCALL UMenuBar::removeMenu(IMenu* menu) {
  UMenu* own = UMenu::fromInterface(menu);
  auto it = std::find(menus_.begin(), menus_.end(), own);
  // The null test matters because fromInterface gives null for a foreign menu.
  if (!own || it == menus_.end()) return kResultFalse;
  showNativeMenu(own, false);
  menus_.erase(it);
  own->setParent(nullptr);
  if (helpMenu_ == own) helpMenu_ = nullptr;
  return kResultOk;
}

FResult FW_COMCALL UMenuBar::updateBar() {
  update();
  return kResultOk;
}
