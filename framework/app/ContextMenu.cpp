/*
 * Gathers the items of a pop-up menu from a view and its ancestors, shows the menu and routes a
 * chosen action back. popup sends one "ContextMenu" message up the parent chain, and the views add
 * their items to the menu object it carries. An action item targets this object, with its index in
 * actions_ as command id, so its "MenuSelect" comes to notify, which passes the action to the base
 * view as "Interpret". runContextMenu wraps one such run, and installContextMenuService makes it
 * available to the windows.
 */
#include "framework/app/ContextMenu.h"

#include <windows.h>

#include <utility>

#include "framework/app/Action.h"
#include "framework/base/Hold.h"
#include "framework/base/Language.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UContextMenu, CmObject, 0);

UContextMenu::UContextMenu(const char* title, UView* baseView)
    : menu_(new UMenu(title ? title : "",
                      isDoubleByteLanguage(getLanguageIndex()) ? uint32_t(UMenuItem::kNoMnemonics) : 0u)),
      baseView_(baseView) {}

// The destructor releases the menu once and each action once, so every pointer copied here needs a
// reference of its own. The last choice is not copied and starts at -1.
UContextMenu::UContextMenu(const UContextMenu& other)
    : CmObject(), UContextMenuItems(), menu_(other.menu_), baseView_(other.baseView_),
      actions_(other.actions_) {
  if (menu_) menu_->addRef();
  for (GAction* action : actions_) action->addRef();
}

UContextMenu::~UContextMenu() {
  for (GAction* action : actions_) action->release();
  if (menu_) menu_->release();
}

GAction* UContextMenu::getAction(int index) const {
  return index >= 0 && index < getActionCount() ? actions_[size_t(index)] : nullptr;
}

bool UContextMenu::addItem(const char* text, int32_t commandId, CmObject* target, uint32_t flags) {
  UMenuItem* item = addItem(text, commandId, target, UKeyCode(), 0);
  // The item is made with flags 0; kChecked is the one flag read here, and it becomes a tick on
  // the finished item.
  if (item && (flags & kChecked)) item->setChecked(true);
  return item != nullptr;
}

UMenuItem* UContextMenu::addItem(const char* text, int32_t commandId, CmObject* target,
                                 const UKeyCode& key, uint32_t flags) {
  return insertItem(-1, text, commandId, target, key, flags);
}

UMenuItem* UContextMenu::insertItem(int index, const char* text, int32_t commandId,
                                    CmObject* target, const UKeyCode& key, uint32_t flags) {
  if (!menu_ || !text) return nullptr;
  UCommandMenuItem* item = menu_->insertCommandItem(index, text, commandId, target, nullptr, flags);
  if (item && (key.character || key.keyCode)) item->setKey(key);
  return item;
}

UMenuItem* UContextMenu::addCommandItem(const char* category, const char* name, const char* title,
                                        int index) {
  if (!menu_) return nullptr;
  return menu_->appendCommand(category, name, title ? title : name, index);
}

UMenuItem* UContextMenu::addActionItem(GAction* action, const char* text, const UKeyCode& key,
                                       uint32_t flags) {
  if (!menu_ || !action) return nullptr;
  // The id is the count before the push: with two actions held, the item gets 2 and the action
  // lands in actions_[2]. Storing the action only after the item exists keeps ids and indexes in
  // step when no item was made.
  UMenuItem* item = addItem(text, getActionCount(), this, key, flags);
  if (!item) return nullptr;
  action->addRef();
  actions_.push_back(action);
  return item;
}

UMenuItem* UContextMenu::appendItem(CmRef<UMenuItem> item) {
  if (!menu_ || !item) return nullptr;
  return menu_->appendSubItem(std::move(item));
}

UMenuItem* UContextMenu::insertSubItem(CmRef<UMenuItem> item, int index) {
  if (!menu_ || !item) return nullptr;
  return menu_->insertItem(std::move(item), index);
}

UMenuItem* UContextMenu::appendMenu(UContextMenu* other) {
  // A menu shared by both objects is refused, since it would become its own sub-menu.
  if (!menu_ || !other || !other->menu_ || other->menu_ == menu_) return nullptr;
  return menu_->appendSubItem(CmRef<UMenuItem>::retain(other->menu_));
}

int UContextMenu::getItemCount() const { return menu_ ? menu_->countOwnItems() : 0; }

bool UContextMenu::popup(UView* view, bool atMouse) {
  lastChoice_ = -1;
  if (!menu_) return false;
  // The menu's loop delivers posted closes and deferred releases: the views asked, the base
  // view that hears the choice and their window stay until the menu is done.
  CmHold holdSelf(this);
  CmHold holdBase(baseView_);
  CmHold holdView(view);
  UWindow* window = baseView_ ? baseView_->getWindow() : nullptr;
  CmHold holdWindow(window);
  // Without atMouse this is the view's origin, converted to screen coordinates in place.
  UPoint where(0, 0);
  if (atMouse) {
    if (UController* controller = UController::get()) controller->getCursorPos(where);
    if (window && window->getNativeWindow() && GetActiveWindow() != window->getNativeWindow())
      window->activate();
  } else if (view) {
    view->localToScreen(where);
  }
  bool taken = false;
  if (view) {
    FMessage message("ContextMenu");
    message.setObject("ContextMenu", this, false);
    message.setObject("BaseView", view, false);
    message.setObject("Window", window, false);
    int counted = 0;
    for (UView* v = view; v; v = v->getParent()) {
      // A separator only between the groups of two views that both added items.
      if (getItemCount() != counted) {
        menu_->appendSeparator();
        // Counted again so that the separator itself does not look like a new group. If the first
        // view adds two items, the second view's turn starts with a separator; if the second adds
        // nothing, the third finds the count unchanged and gets none.
        counted = getItemCount();
      }
      UPoint local(where);
      v->screenToLocal(local);
      // The one message serves the whole chain, so "Where" is replaced for each view by a new
      // point in that view's coordinates, owned by the message.
      message.setObject("Where", new UPoint(local), true);
      const int answer = v->notify(message);
      // An answer of -1 cancels the menu, even with items already gathered; 1 ends the walk but
      // still shows it; other answers pass the question to the parent.
      if (answer == -1) return false;
      if (answer == 1) {
        taken = true;
        break;
      }
    }
  }
  menu_->tidySeparators();
  // With nothing to show, the result is true only if a view answered 1 and so took the click.
  if (menu_->countVisible() == 0) return taken;
  lastChoice_ = menu_->trackPopup(where, -1, nullptr);
  return true;
}

int UContextMenu::notify(FMessage& message) {
  if (!message.isName("MenuSelect")) return 0;
  // The tag is read as a signed 16-bit number, so 65535 becomes -1 and is refused by the range
  // check below.
  const auto tag = int16_t(uint16_t(message.getInt64("Tag")));
  if (tag < 0 || tag >= getActionCount() || !baseView_) return 0;
  FMessage interpret("Interpret");
  interpret.setObject("Action", actions_[size_t(tag)], false);
  return baseView_->notify(interpret);
}

namespace {

bool runContextMenu(UView* view, const char* name) {
  if (!view) return false;
  UWindow* window = view->getWindow();
  CmHold holdView(view);
  CmHold holdWindow(window);
  auto* menu = new UContextMenu(name, window ? static_cast<UView*>(window) : view);
  const bool shown = menu->popup(view, true);
  menu->release();
  return shown;
}

}  // namespace

void installContextMenuService() {
  // Starts from the current services so that the other entries survive the set.
  UWindowServices services = UWindow::getServices();
  services.runContextMenu = &runContextMenu;
  UWindow::setServices(services);
}
