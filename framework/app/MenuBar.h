// UMenuBar: a window's (or the program frame's) bar of menus; it builds its Win32 menu on
// demand and runs the commands and keys of its items.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/app/Menu.h"
#include "framework/base/Ref.h"

class UMenuBar : public CmObject, public IMenuBar, public UMenuBarLink {
  CM_CLASS(UMenuBar, CmObject)
 public:
  UMenuBar();
  UMenuBar(const UMenuBar&) = delete;
  ~UMenuBar() override;

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  // Window-list commands only; the bar carries no window list: -1.
  int notify(FMessage& message) override;

  void appendMenu(CmRef<UMenu> menu);
  void setHelpMenu(CmRef<UMenu> menu);
  UMenu* getHelpMenu() const { return helpMenu_; }
  UMenu* getWindowMenu() const { return nullptr; }
  UMenu* findMenuByName(const char* name) const;
  int countMenus() const { return int(menus_.size()); }
  UMenu* getMenu(int index) const;
  const std::vector<UMenu*>& menus() const { return menus_; }

  // The window (null: the controller's frame) gets the bar.
  bool install(UWindow* window);
  bool isInstalled() const { return installed_; }
  bool onCommand(intptr_t control, uint32_t commandId);
  void onMenuSelect(const void* menu, const void* popup);
  bool dispatchKey(const UKeyCode& key);
  using CmObject::update;
  void update();
  void showNativeMenu(UMenu* menu, bool show);
  UNativeMenu* getNative() const { return native_; }
  void redraw();
  // The window-list operations: the bar carries no window list, so they change nothing.
  void windowOpened(UWindow*) override {}
  void windowClosed(UWindow*) override {}
  void windowTitleChanged(UWindow*) override {}

  // UMenuBarLink.
  void buildNativeMenu() override { install(window_); }
  void installIn(UWindow* window) override { install(window); }
  void releaseNativeMenu() override;
  void handleCommand(intptr_t control, int commandId) override {
    onCommand(control, uint32_t(commandId));
  }
  void handleMenuSelect(void* menu, void* subMenu) override { onMenuSelect(menu, subMenu); }
  bool runShortcut(const UKeyCode& key) override { return dispatchKey(key); }

  // IMenuBar.
  int32_t FW_COMCALL count() override { return countMenus(); }
  IMenu* FW_COMCALL menu(int32_t index) override;
  IMenu* FW_COMCALL findMenu(const char* path) override;
  FResult FW_COMCALL addMenu(IMenu* menu) override;
  FResult FW_COMCALL removeMenu(IMenu* menu) override;
  FResult FW_COMCALL updateBar() override;

 private:
  HWND__* nativeWindow() const;
  void insertMenuNative(UMenu* menu);

  std::vector<UMenu*> menus_;
  UMenu* helpMenu_ = nullptr;
  UWindow* window_ = nullptr;
  UNativeMenu* native_ = nullptr;
  bool installed_ = false;
};
