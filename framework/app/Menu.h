// The framework's menus: UMenuItem, UCommandMenuItem, UMenu and UMenuBar (MenuBar.h) are the
// truth; the Win32 menus (UNativeMenu) are built from them on demand and follow every change.
// IMenuItem, IMenu, IMenuPopup, IMenuBar, IMenuTarget: the same objects for components.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Ref.h"
#include "framework/base/Text.h"
#include "framework/base/Uid.h"
#include "framework/views/Controller.h"
#include "framework/views/Geometry.h"
#include "framework/views/KeyCode.h"

class FIDSet;
class UMenu;
class UMenuBar;
class UMenuItem;
class UWindow;
struct HMENU__;
struct HWND__;

class IMenu;
class IMenuTarget;

class IMenuItem : public FUnknown {
 public:
  static const FUID kIid;
  virtual int32_t FW_COMCALL getType() = 0;  // 1 sub-menu, 2 separator, 0 other
  virtual const char* FW_COMCALL getTitle() = 0;
  virtual FResult FW_COMCALL setTitle(const char* title) = 0;
  virtual IMenu* FW_COMCALL getParentMenu() = 0;
  virtual int32_t FW_COMCALL getState() = 0;  // 1 enabled, 2 checked
  virtual FResult FW_COMCALL setState(int32_t state) = 0;
  virtual int32_t FW_COMCALL getTag() = 0;
  virtual FResult FW_COMCALL setTag(int32_t tag) = 0;
  virtual FResult FW_COMCALL setMenuTarget(IMenuTarget* target) = 0;
  virtual IMenuTarget* FW_COMCALL getMenuTarget() = 0;

 protected:
  ~IMenuItem() = default;
};

class IMenu : public FUnknown {
 public:
  static const FUID kIid;
  // Takes over the caller's reference (null: a separator).
  virtual FResult FW_COMCALL insertItem(IMenuItem* item, int32_t index) = 0;
  virtual IMenuItem* FW_COMCALL addCommand(const char* category, const char* name,
                                           int32_t index) = 0;
  virtual FResult FW_COMCALL removeItem(IMenuItem* item) = 0;
  virtual FResult FW_COMCALL removeAll() = 0;
  virtual IMenuItem* FW_COMCALL findItem(int32_t tag) = 0;
  virtual int32_t FW_COMCALL count() = 0;
  virtual IMenuItem* FW_COMCALL item(int32_t index) = 0;
  virtual int32_t FW_COMCALL countAll() = 0;
  virtual IMenuItem* FW_COMCALL itemAtFlatIndex(int32_t index) = 0;
  virtual int32_t FW_COMCALL indexOf(IMenuItem* item) = 0;

 protected:
  ~IMenu() = default;
};

class IMenuPopup : public FUnknown {
 public:
  static const FUID kIid;
  // 0 when an item was chosen, 1 otherwise.
  virtual FResult FW_COMCALL popup(int32_t x, int32_t y, int32_t checkIndex, int32_t* tag,
                                   int32_t defaultTag) = 0;

 protected:
  ~IMenuPopup() = default;
};

class IMenuBar : public FUnknown {
 public:
  static const FUID kIid;
  virtual int32_t FW_COMCALL count() = 0;
  virtual IMenu* FW_COMCALL menu(int32_t index) = 0;
  // "File/Recent": a menu of the bar, then sub-menus, names ignoring case.
  virtual IMenu* FW_COMCALL findMenu(const char* path) = 0;
  virtual FResult FW_COMCALL addMenu(IMenu* menu) = 0;  // takes over the caller's reference
  virtual FResult FW_COMCALL removeMenu(IMenu* menu) = 0;
  virtual FResult FW_COMCALL updateBar() = 0;

 protected:
  ~IMenuBar() = default;
};

class IMenuTarget : public FUnknown {
 public:
  static const FUID kIid;
  virtual FResult FW_COMCALL onSelect(IMenuItem* item) = 0;
  virtual FResult FW_COMCALL canSelect(IMenuItem* item) = 0;

 protected:
  ~IMenuTarget() = default;
};

// The Win32 menu behind a bar or a pop-up.
class UNativeMenu {
 public:
  explicit UNativeMenu(bool bar);
  ~UNativeMenu();  // destroys the Win32 menu
  UNativeMenu(const UNativeMenu&) = delete;
  UNativeMenu& operator=(const UNativeMenu&) = delete;

  HMENU__* handle() const { return menu_; }
  bool isHandle(const void* menu) const { return menu && menu == menu_; }
  // Sets it as the window's menu bar (null: the application's frame).
  void attach(HWND__* window);
  void detach(HWND__* window);
  void redraw(HWND__* window);
  // At a position among the attached items; false when the system refused.
  bool insert(UMenuItem* item, int position);
  void remove(UMenuItem* item);
  // Change hints: 0 title, 1 enabled, 2 checked, 3 mnemonic, 4 key, 5 visibility (false).
  bool update(UMenuItem* item, int hint);
  void setDefault(UMenuItem* item);

  // Shared metrics, measured once.
  static int itemHeight();
  static int separatorHeight();
  static int workAreaHeight();

 private:
  HMENU__* menu_;
  int height_ = 0;  // of the items since the last column break
};

class UMenuItem : public CmObject, public IMenuItem {
  CM_CLASS(UMenuItem, CmObject)
 public:
  enum Flags : uint32_t {
    kEnabled = 0x1,
    kChecked = 0x2,
    kHidden = 0x8,
    kAttached = 0x20,
    kFixedEnabling = 0x40,
    kStaysEnabled = 0x80,
    kNoTidy = 0x100,
    kFixedVisibility = 0x200,
    kNoMnemonics = 0x400,
    kOwnsReceiver = 0x800,
    kOwnerDrawn = 0x1000,
  };
  static constexpr int kMaxTitle = 100;
  static constexpr int kFirstCommandId = 100;
  static constexpr int kCommandIdGrowth = 256;
  static constexpr const char* kSeparatorTitle = "~-~";

  explicit UMenuItem(const char* title = nullptr, uint32_t flags = 0, CmObject* target = nullptr);
  UMenuItem(const UMenuItem& other);  // a command id of its own, no parent, no native menu
  ~UMenuItem() override;
  CmObject* clone() const override { return new UMenuItem(*this); }

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }

  virtual bool isSeparator() const { return false; }
  virtual UMenu* getSubMenu() { return nullptr; }
  virtual void setEnabled(bool on);
  virtual void setChecked(bool /*on*/) {}
  virtual CmObject* getTarget() const { return target_; }
  virtual void setReceiver(CmObject* /*receiver*/, bool /*owned*/) {}
  virtual CmObject* getReceiver() const { return nullptr; }
  virtual void setKey(const UKeyCode& /*key*/) {}
  virtual bool getKey(UKeyCode& /*key*/) const { return false; }
  virtual bool canSelect() { return isEnabled(); }
  virtual void select() {}
  virtual void buildNative() {}
  virtual void releaseNative() {}
  virtual int32_t getItemTag() const { return 0; }
  virtual void setItemTag(int32_t /*tag*/) {}

  // IMenuItem.
  int32_t FW_COMCALL getType() override;
  const char* FW_COMCALL getTitle() override { return title_.text(); }
  FResult FW_COMCALL setTitle(const char* title) override;
  IMenu* FW_COMCALL getParentMenu() override;
  int32_t FW_COMCALL getState() override;
  FResult FW_COMCALL setState(int32_t state) override;
  int32_t FW_COMCALL getTag() override { return getItemTag(); }
  FResult FW_COMCALL setTag(int32_t tag) override {
    setItemTag(tag);
    return 0;
  }
  FResult FW_COMCALL setMenuTarget(IMenuTarget* target) override;
  IMenuTarget* FW_COMCALL getMenuTarget() override;

  const CmText& title() const { return title_; }
  const CmText& getItemName() const { return name_; }
  void setItemName(const char* name) { name_.assign(name ? name : ""); }
  uint16_t getMnemonic() const { return mnemonic_; }
  bool setMnemonic(uint16_t character);
  void setHidden(bool hidden);
  bool isHidden() const { return hasFlag(kHidden); }
  bool isEnabled() const { return hasFlag(kEnabled); }
  bool isChecked() const { return hasFlag(kChecked); }
  bool isAttached() const { return hasFlag(kAttached); }
  uint32_t getFlags() const { return flags_; }
  bool hasFlag(uint32_t bits) const { return (flags_ & bits) != 0; }
  void setFlag(uint32_t bits, bool on) { flags_ = on ? (flags_ | bits) : (flags_ & ~bits); }
  uint32_t getCommandId() const { return commandId_; }
  // The framework-wide set the command ids come from (ids from 100, growing by 256).
  static FIDSet& commandIds();
  CmObject* getParent() const { return parent_; }
  void setParent(CmObject* parent) { parent_ = parent; }
  UMenu* getParentAsMenu() const;
  // The text the native menu shows: title, access letter, TAB and key.
  void getDisplayText(CmTextBase& out) const;
  // Tells the native menu of a change; false when it could not follow.
  bool notifyChange(int hint);
  // The pop-up's entry target for owner drawing: the target, else null.
  void* getItemData() const { return target_; }

 protected:
  uint32_t flags_;

 private:
  CmText title_;
  CmText name_;
  uint16_t mnemonic_ = 0;
  uint32_t commandId_;
  CmObject* parent_ = nullptr;
  CmObject* target_;
};

class UCommandMenuItem : public UMenuItem {
  CM_CLASS(UCommandMenuItem, UMenuItem)
 public:
  explicit UCommandMenuItem(const char* title = nullptr, int32_t tag = 0,
                            CmObject* receiver = nullptr, CmObject* target = nullptr,
                            uint32_t flags = 0);
  UCommandMenuItem(const UCommandMenuItem& other);
  ~UCommandMenuItem() override;
  CmObject* clone() const override { return new UCommandMenuItem(*this); }

  bool isSeparator() const override;
  void setChecked(bool on) override;
  void setReceiver(CmObject* receiver, bool owned) override;
  CmObject* getReceiver() const override { return receiver_; }
  void setKey(const UKeyCode& key) override;
  bool getKey(UKeyCode& key) const override;
  // Fixed enabling: the bit as it is. No receiver: false. Else "MenuCanSelect".
  bool canSelect() override;
  // "MenuSelect" to the receiver.
  void select() override;
  int32_t getItemTag() const override { return tag_; }
  void setItemTag(int32_t tag) override { tag_ = tag; }

 private:
  CmObject* receiver_ = nullptr;
  int32_t tag_;
  UKeyCode key_;
};

class UMenu : public UMenuItem, public IMenu, public IMenuPopup {
  CM_CLASS(UMenu, UMenuItem)
 public:
  static constexpr int32_t kNoDefaultTag = -99999999;

  explicit UMenu(const char* title = nullptr, uint32_t flags = 0, CmObject* target = nullptr);
  // One command item per text of a null-terminated list.
  UMenu(const char* title, const char* const* items);
  UMenu(const UMenu&) = delete;
  ~UMenu() override;

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  // The framework menu behind a component's menu interface (no reference added), else null.
  static UMenu* fromInterface(FUnknown* unknown);

  UMenu* getSubMenu() override { return this; }
  bool canSelect() override { return updateEnabling(); }
  void buildNative() override;
  void releaseNative() override;

  // index < 0 appends; answers the item added (lent), null for none.
  UMenuItem* insertItem(CmRef<UMenuItem> item, int index);
  UMenuItem* appendSubItem(CmRef<UMenuItem> item) { return insertItem(std::move(item), -1); }
  UCommandMenuItem* insertCommandItem(int index, const char* title, int32_t tag,
                                      CmObject* receiver, CmObject* target, uint32_t flags);
  UCommandMenuItem* appendItem(const char* title, int32_t tag = 0, CmObject* receiver = nullptr,
                               CmObject* target = nullptr, uint32_t flags = 0) {
    return insertCommandItem(-1, title, tag, receiver, target, flags);
  }
  UCommandMenuItem* appendSeparator() { return appendItem(kSeparatorTitle); }
  // A command item whose receiver is the command (found or created).
  UCommandMenuItem* appendCommand(const char* category, const char* name, const char* title,
                                  int index = -1, int32_t tag = 0, CmObject* target = nullptr);
  void removeItem(UMenuItem* item);
  void removeAllItems();

  int countOwnItems() const { return int(items_.size()); }
  UMenuItem* getItem(int index) const;
  UMenuItem* findItemByTag(int32_t tag);
  UMenuItem* findItemByName(const char* name) const;
  int countItems() const;  // flat: a sub-menu counts as its items
  UMenuItem* itemAtIndex(int index) const;
  int indexOfItem(const UMenuItem* item) const;
  const std::vector<UMenuItem*>& items() const { return items_; }
  // The item of a command id, depth-first.
  UMenuItem* findByCommandId(uint32_t id) const;

  void assignMnemonics();
  void tidySeparators();
  bool updateEnabling();
  // Shows or hides one of its items in the native pop-up.
  void showNativeItem(UMenuItem* item, bool show);
  UNativeMenu* getNative() const { return native_; }
  // The position among the attached items before the item.
  int nativePosition(const UMenuItem* item) const;
  // Recursive count of items that are not hidden.
  int countVisible() const;

  // The flat index of the chosen item, -1 when nothing was chosen.
  int trackPopup(const UPoint& screen, int checkIndex, int32_t* outTag,
                 int32_t defaultTag = kNoDefaultTag, UMenuItem** outItem = nullptr);

  // IMenu.
  FResult FW_COMCALL insertItem(IMenuItem* item, int32_t index) override;
  IMenuItem* FW_COMCALL addCommand(const char* category, const char* name,
                                   int32_t index) override;
  FResult FW_COMCALL removeItem(IMenuItem* item) override;
  FResult FW_COMCALL removeAll() override;
  IMenuItem* FW_COMCALL findItem(int32_t tag) override;
  int32_t FW_COMCALL count() override { return countOwnItems(); }
  IMenuItem* FW_COMCALL item(int32_t index) override { return getItem(index); }
  int32_t FW_COMCALL countAll() override { return countItems(); }
  IMenuItem* FW_COMCALL itemAtFlatIndex(int32_t index) override { return itemAtIndex(index); }
  int32_t FW_COMCALL indexOf(IMenuItem* item) override;
  // IMenuPopup.
  FResult FW_COMCALL popup(int32_t x, int32_t y, int32_t checkIndex, int32_t* tag,
                           int32_t defaultTag) override;

  // Told when a menu goes away (the application's menu hook).
  using DestroyHook = void (*)(UMenu* menu);
  static void setDestroyHook(DestroyHook hook);

 private:
  bool insertNative(UMenuItem* item);
  void detachNative(UMenuItem* item);

  UNativeMenu* native_ = nullptr;
  std::vector<UMenuItem*> items_;
};

// A component's menu target as an item's receiver.
class UPluginMenuTarget : public CmObject {
  CM_CLASS_NAME(UPluginMenuTarget, CmObject)
 public:
  explicit UPluginMenuTarget(IMenuTarget* target);  // takes its own reference
  UPluginMenuTarget(const UPluginMenuTarget&) = delete;
  ~UPluginMenuTarget() override;
  int notify(FMessage& message) override;
  IMenuTarget* getTarget() const { return target_; }

 private:
  IMenuTarget* target_;
};

// The automatic access letters over one list: a menu's items or a bar's menus.
void assignMenuMnemonics(const std::vector<UMenuItem*>& items);
void assignMenuMnemonics(const std::vector<UMenu*>& menus);
// The key as a menu item shows it: a lower-case letter upper-cased.
UKeyCode shownMenuKey(UKeyCode key);

// Registers the creators of the menu interfaces in the host class list.
void registerMenuHostClasses();
