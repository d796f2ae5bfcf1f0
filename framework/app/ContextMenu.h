// UContextMenu: the pop-up menu of a right click (or the context-menu key) in a framework
// window. The views under the click, deepest first, add their items when asked with
// "ContextMenu"; action items come back as "Interpret" messages to the base view.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/app/Menu.h"
#include "framework/views/BaseView.h"

class GAction;
class UView;

class UContextMenu : public CmObject, public UContextMenuItems {
  CM_CLASS(UContextMenu, CmObject)
 public:
  // The base view is lent (held while the menu is shown); it receives the "Interpret" messages.
  explicit UContextMenu(const char* title = nullptr, UView* baseView = nullptr);
  // Shares the menu (one more reference) and takes a reference to each action.
  UContextMenu(const UContextMenu& other);
  UContextMenu& operator=(const UContextMenu&) = delete;
  ~UContextMenu() override;
  CmObject* clone() const override { return new UContextMenu(*this); }

  // "MenuSelect" of an action item: "Interpret" with the action to the base view.
  int notify(FMessage& message) override;

  // The views' item interface: a command item whose receiver is the target (kChecked ticks it).
  bool addItem(const char* text, int32_t commandId, CmObject* target, uint32_t flags) override;

  // The adding operations lend the item they made; null when nothing was added.
  UMenuItem* addItem(const char* text, int32_t commandId, CmObject* target, const UKeyCode& key,
                     uint32_t flags);
  UMenuItem* insertItem(int index, const char* text, int32_t commandId, CmObject* target,
                        const UKeyCode& key, uint32_t flags);
  // The registered command's item at index (-1 appends); the name serves as title without one.
  UMenuItem* addCommandItem(const char* category, const char* name, const char* title,
                            int index = -1);
  // The item's command id is the action's index; the menu takes a reference to the action.
  UMenuItem* addActionItem(GAction* action, const char* text, const UKeyCode& key, uint32_t flags);
  // The item added (lent); null when there is no menu.
  UMenuItem* appendItem(CmRef<UMenuItem> item);
  UMenuItem* insertSubItem(CmRef<UMenuItem> item, int index);
  // The other's menu as a sub-menu (a reference of its own).
  UMenuItem* appendMenu(UContextMenu* other);
  int getItemCount() const;

  // Asks the view and its ancestors for items, tidies and shows the menu at the cursor
  // (atMouse) or at the view's origin. False when cancelled (a view answered -1) or empty.
  bool popup(UView* view, bool atMouse);

  UMenu* getMenu() const { return menu_; }
  UView* getBaseView() const { return baseView_; }
  int getActionCount() const { return int(actions_.size()); }
  GAction* getAction(int index) const;
  // The flat index chosen by the last popup, -1 for none.
  int getLastChoice() const { return lastChoice_; }

 private:
  UMenu* menu_ = nullptr;
  UView* baseView_ = nullptr;
  std::vector<GAction*> actions_;  // one reference each
  int lastChoice_ = -1;
};

// Installs the windows' context-menu service: "Popup Menu" for a view, its window as base view.
void installContextMenuService();
