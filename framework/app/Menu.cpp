/*
 * Keeps menus as reference-counted trees of items and mirrors them into Win32 menus on demand.
 * buildNative creates the Win32 side of a menu and its visible sub-menus; from then on kAttached
 * marks the items that have a native entry, and insertions, removals and changes of title, state
 * or key are passed on to it. Each item draws a command id from a shared pool, and trackPopup uses
 * that id to get from the user's choice back to the item. Choosing an item sends a message to its
 * receiver, which may be a command or a wrapper around a component's IMenuTarget.
 */
#include "framework/app/Menu.h"

#include <windows.h>

#include <algorithm>

#include "framework/app/CommandHost.h"
#include "framework/app/CommandManager.h"
#include "framework/app/MenuBar.h"
#include "framework/app/Translation.h"
#include "framework/base/BitSet.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/Language.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/GdiHandles.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UMenuItem, CmObject, 0);
CM_REGISTER_CLASS(UCommandMenuItem, UMenuItem, 0);
CM_REGISTER_CLASS(UMenu, UMenuItem, 0);
CM_REGISTER_CLASS(UMenuBar, CmObject, 0);

// queryInterface compares against these values, so changing one cuts off components built with the
// present value.
const FUID IMenuItem::kIid(0x8B31F6A2, 0x4E7C49D5, 0xA2C85B13, 0x60F9D7E4);
const FUID IMenu::kIid(0x1F4D8C37, 0x92A64B0E, 0x87D3E21F, 0x5C0A6B98);
const FUID IMenuPopup::kIid(0xC6E2A915, 0x3D7B4F82, 0x9E41B7C0, 0x2A8F5D63);
const FUID IMenuBar::kIid(0x47A9D3E8, 0xB15C4A26, 0x8F2E6C94, 0xD73B01A5);
const FUID IMenuTarget::kIid(0xE83C5B71, 0x2F9D4E6A, 0xB4A7103C, 0x9D26E58F);

namespace {

uint32_t takeCommandId() { return uint32_t(UMenuItem::commandIds().allocate()); }

void giveCommandId(uint32_t id) {
  // An id above INT32_MAX, which a negative allocation result becomes after the cast, is not given
  // to the pool.
  if (id <= uint32_t(INT32_MAX)) UMenuItem::commandIds().release(int32_t(id));
}

UMenu::DestroyHook destroyHook = nullptr;

bool isDoubleByte() { return isDoubleByteLanguage(getLanguageIndex()); }

// The framework object behind a component's interface; no reference added.
template <typename T>
T* frameworkObject(FUnknown* object, const char* className) {
  if (!object) return nullptr;
  void* found = nullptr;
  // The answer to this query is taken to be a CmObject pointer. The isKindOf test then guards the
  // downcast, so an object of another class gives null.
  if (object->queryInterface(FUID(), &found) != kResultOk || !found) return nullptr;
  auto* cm = static_cast<CmObject*>(found);
  return cm->isKindOf(className) ? static_cast<T*>(cm) : nullptr;
}

bool isAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

UKeyCode shownMenuKey(UKeyCode key) {
  key.character = CmTextBase::toUpperChar(key.character);
  return key;
}

// ---- UNativeMenu

namespace {

struct MenuMetrics {
  int itemHeight = 0;
  int separatorHeight = 0;
  int workArea = 0;
};

const MenuMetrics& metrics() {
  // Measured on the first call and kept for the life of the process; later changes to the menu
  // font or work area do not show here.
  static const MenuMetrics m = [] {
    MenuMetrics out;
    NONCLIENTMETRICSA info{};
    info.cbSize = sizeof(info);
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(info), &info, 0);
    const UOwnedDC dc(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
    TEXTMETRICA text{};
    // Without a device context the text metrics stay zero and the item height comes out as 3.
    if (dc.get()) {
      const UGdiHandle<HFONT> font(CreateFontIndirectA(&info.lfMenuFont));
      const USelection selected(dc.get(), font.get());
      GetTextMetricsA(dc.get(), &text);
    }
    const int leading = int(text.tmExternalLeading + text.tmInternalLeading);
    // A height of 15 with leading 3 gives 20; the same height without leading gives 18.
    out.itemHeight = leading != 0 ? int(text.tmHeight) + leading + 2 : int(text.tmHeight) + 3;
    out.separatorHeight = GetSystemMetrics(SM_CYMENU) / 2;
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    out.workArea = int(work.bottom - work.top);
    return out;
  }();
  return m;
}

}  // namespace

int UNativeMenu::itemHeight() { return metrics().itemHeight; }
int UNativeMenu::separatorHeight() { return metrics().separatorHeight; }
int UNativeMenu::workAreaHeight() { return metrics().workArea; }

UNativeMenu::UNativeMenu(bool bar) : menu_(bar ? CreateMenu() : CreatePopupMenu()) {
  metrics();
  if (!bar && menu_) {
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_STYLE;
    // Check marks and bitmaps share one column instead of taking one each.
    info.dwStyle = MNS_CHECKORBMP;
    SetMenuInfo(menu_, &info);
  }
}

UNativeMenu::~UNativeMenu() {
  if (menu_) DestroyMenu(menu_);
}

void UNativeMenu::attach(HWND window) {
  // A null window stands for the controller's frame window, here and in detach and redraw.
  if (!window) window = UController::get() ? UController::get()->getFrameWindow() : nullptr;
  if (window) SetMenu(window, menu_);
}

void UNativeMenu::detach(HWND window) {
  if (!window) window = UController::get() ? UController::get()->getFrameWindow() : nullptr;
  // Another menu may have been put on the window since, and that one must stay.
  if (window && GetMenu(window) == menu_) SetMenu(window, nullptr);
}

void UNativeMenu::redraw(HWND window) {
  if (!window) window = UController::get() ? UController::get()->getFrameWindow() : nullptr;
  // Windows does not repaint a changed menu bar by itself.
  if (window) DrawMenuBar(window);
}

namespace {

UINT nativeState(UMenuItem* item) {
  UINT state = item->isEnabled() ? 0 : (MFS_DISABLED | MFS_GRAYED);
  // An item with a target shows a bitmap in the column the check mark would use, so its checked
  // state appears as the bold default entry instead.
  if (item->isChecked()) state |= item->getTarget() ? MFS_DEFAULT : MFS_CHECKED;
  return state;
}

}  // namespace

bool UNativeMenu::insert(UMenuItem* item, int position) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE;
  info.wID = item->getCommandId();
  info.fState = nativeState(item);
  // Declared outside the branch because dwTypeData points into its buffer until InsertMenuItemA
  // returns.
  CmText text;
  const bool separator = item->isSeparator();
  if (separator) {
    info.fType = MFT_SEPARATOR;
  } else {
    item->getDisplayText(text);
    info.fMask |= MIIM_STRING;
    info.dwTypeData = const_cast<char*>(text.text());
    info.cch = UINT(text.length());
  }
  if (UMenu* sub = item->getSubMenu()) {
    info.fMask |= MIIM_SUBMENU;
    // The sub-menu's native menu must exist by now, which is why insertNative builds it first;
    // otherwise the entry opens nothing.
    info.hSubMenu = sub->getNative() ? sub->getNative()->handle() : nullptr;
    if (sub->hasFlag(UMenuItem::kOwnerDrawn)) {
      info.fType |= MFT_OWNERDRAW;
      info.fMask |= MIIM_DATA;
      // The item goes through CmObject first, since its base classes may lie at different
      // addresses. Code that reads the item data must cast back to CmObject, not to UMenuItem.
      info.dwItemData = reinterpret_cast<ULONG_PTR>(static_cast<CmObject*>(item));
    }
  } else if (item->getTarget()) {
    info.fMask |= MIIM_BITMAP | MIIM_DATA;
    info.hbmpItem = HBMMENU_CALLBACK;
    // Here the item data is the target, not the item as in the owner-drawn case.
    info.dwItemData = reinterpret_cast<ULONG_PTR>(item->getTarget());
  }
  // Starts a new column once the entries so far are taller than the work area. With a work area of
  // 1000 and items of 20, 51 items add up to 1020, so the 52nd opens the next column.
  if (height_ > workAreaHeight()) {
    info.fType |= MFT_MENUBARBREAK;
    height_ = 0;
  }
  if (!InsertMenuItemA(menu_, UINT(position), TRUE, &info)) return false;
  height_ += separator ? separatorHeight() : itemHeight();
  return true;
}

// RemoveMenu takes an entry out without destroying its pop-up, which still belongs to the
// sub-menu's own UNativeMenu.
void UNativeMenu::remove(UMenuItem* item) {
  RemoveMenu(menu_, item->getCommandId(), MF_BYCOMMAND);
  // A sub-menu entry has no command id of its own: find it by its pop-up.
  if (UMenu* sub = item->getSubMenu()) {
    if (sub->getNative()) {
      const int n = GetMenuItemCount(menu_);
      for (int i = 0; i < n; ++i) {
        if (GetSubMenu(menu_, i) == sub->getNative()->handle()) {
          RemoveMenu(menu_, UINT(i), MF_BYPOSITION);
          break;
        }
      }
    }
  }
  // Clamped at zero because insert restarts the total at each column, so it can be less than the
  // height of all the entries.
  height_ = std::max(0, height_ - itemHeight());
}

bool UNativeMenu::update(UMenuItem* item, int hint) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof(info);
  CmText text;
  // The hints come from the setters: 0 title, 3 mnemonic and 4 key rebuild the text, 1 enabled and
  // 2 checked rewrite the state. Hint 5 is refused and unknown hints count as done.
  switch (hint) {
    case 0:
    case 3:
    case 4:
      if (item->isSeparator()) return true;
      item->getDisplayText(text);
      info.fMask = MIIM_STRING;
      info.dwTypeData = const_cast<char*>(text.text());
      info.cch = UINT(text.length());
      break;
    case 1:
    case 2:
      info.fMask = MIIM_STATE;
      info.fState = nativeState(item);
      break;
    case 5:
      return false;
    default:
      return true;
  }
  if (UMenu* sub = item->getSubMenu()) {
    // Sub-menu entries are found by position.
    const int n = GetMenuItemCount(menu_);
    for (int i = 0; i < n; ++i)
      if (sub->getNative() && GetSubMenu(menu_, i) == sub->getNative()->handle())
        return SetMenuItemInfoA(menu_, UINT(i), TRUE, &info) != 0;
    // No entry opens this sub-menu's pop-up, so there was nothing to change.
    return false;
  }
  return SetMenuItemInfoA(menu_, item->getCommandId(), FALSE, &info) != 0;
}

void UNativeMenu::setDefault(UMenuItem* item) {
  // As in update, a sub-menu's entry is found by its pop-up and addressed by position; other
  // entries are addressed by command id.
  if (UMenu* sub = item->getSubMenu()) {
    const int n = GetMenuItemCount(menu_);
    for (int i = 0; i < n; ++i)
      if (sub->getNative() && GetSubMenu(menu_, i) == sub->getNative()->handle())
        SetMenuDefaultItem(menu_, UINT(i), TRUE);
    return;
  }
  SetMenuDefaultItem(menu_, item->getCommandId(), FALSE);
}

// ---- UMenuItem

FIDSet& UMenuItem::commandIds() {
  // Never destroyed: items released during exit still give their ids back.
  static FIDSet* ids = new FIDSet(kFirstCommandId, kCommandIdGrowth);
  return *ids;
}

UMenuItem::UMenuItem(const char* title, uint32_t flags, CmObject* target)
    : flags_(flags | kEnabled), commandId_(takeCommandId()), target_(target) {
  if (title) setTitle(title);
  if (target_) target_->addRef();
}

// The copy draws its own command id, as two entries with the same id could not be told apart. It
// also starts unattached, because the native entry belongs to the source item.
UMenuItem::UMenuItem(const UMenuItem& other)
    : CmObject(), IMenuItem(),
      flags_(other.flags_ & ~kAttached),
      title_(other.title_),
      name_(other.name_),
      mnemonic_(other.mnemonic_),
      commandId_(takeCommandId()),
      target_(other.target_) {
  if (target_) target_->addRef();
}

UMenuItem::~UMenuItem() {
  if (target_) target_->release();
  // The id may be handed out again from here on, so no native entry may still carry it.
  giveCommandId(commandId_);
}

FResult FW_COMCALL UMenuItem::queryInterface(const FUID& id, void** object) {
  if (object && id == IMenuItem::kIid) {
    *object = static_cast<IMenuItem*>(this);
    // The reference belongs to the caller, who must release it.
    addRef();
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

FResult FW_COMCALL UMenuItem::setTitle(const char* title) {
  CmText text(title ? title : "");
  // A title over the limit is cut to 96 characters plus three dots, 99 in all.
  if (text.length() > kMaxTitle) {
    text.resize(96);
    text.append("...");
  }
  // A title without a buffer is stored even if it equals the new text, so setting an empty title
  // on a new item still takes effect.
  if (title_.hasBuffer() && title_.equalsText(text)) return kResultOk;
  title_.takeOver(text);
  notifyChange(0);
  return kResultOk;
}

void UMenuItem::setEnabled(bool on) {
  if (on == isEnabled()) return;
  // Sub-menus with this flag ignore requests to disable them.
  if (!on && getSubMenu() && hasFlag(kStaysEnabled)) return;
  setFlag(kEnabled, on);
  notifyChange(1);
}

bool UMenuItem::setMnemonic(uint16_t character) {
  if (hasFlag(kNoMnemonics) || character == mnemonic_) return false;
  mnemonic_ = character;
  notifyChange(3);
  return true;
}

UMenu* UMenuItem::getParentAsMenu() const {
  return parent_ && parent_->isKindOf("UMenu") ? static_cast<UMenu*>(parent_) : nullptr;
}

void UMenuItem::setHidden(bool hidden) {
  if (hasFlag(kFixedVisibility) || hidden == isHidden()) return;
  setFlag(kHidden, hidden);
  // The native menu needs work just when an attached item is hidden or an unattached one is shown.
  // Hiding an item that has no entry, for instance, stops here with the flag changed.
  if (hidden != isAttached()) return;
  if (UMenu* menu = getParentAsMenu())
    menu->showNativeItem(this, !hidden);
  else if (parent_ && parent_->isKindOf("UMenuBar") && getSubMenu())
    static_cast<UMenuBar*>(parent_)->showNativeMenu(getSubMenu(), !hidden);
}

// Builds the title with its access letter marked, then a tab and the key text, which Windows sets
// in a right-hand column. The stored title stays free of these marks.
void UMenuItem::getDisplayText(CmTextBase& out) const {
  out.assign(title_);
  UMenu* parent = getParentAsMenu();
  if (mnemonic_ != 0 && !(parent && parent->hasFlag(kNoMnemonics))) {
    const char letter = char(mnemonic_);
    // In double-byte languages the letter comes from the untranslated title and may not occur in
    // the shown one, so it is appended, as in "(&S)".
    if (isDoubleByte()) {
      const char tail[5] = {'(', '&', letter, ')', 0};
      out.append(tail);
    } else {
      // The case must match because the letter was picked from this very title: 'A' in "Save As"
      // gives "Save &As" and passes over the earlier 'a'.
      const int at = out.findChar(letter, kCaseExact);
      if (at >= 0) out.insert(at, "&");
    }
  }
  UKeyCode key;
  if (getKey(key)) {
    CmText keyText;
    key.toString(keyText, true, false);
    out.append("\t");
    out.append(keyText);
  }
}

bool UMenuItem::notifyChange(int hint) {
  // An item without a native entry has nothing to refresh; its new values are read when it is
  // inserted.
  if (!isAttached()) return true;
  if (UMenu* menu = getParentAsMenu()) {
    return menu->getNative() ? menu->getNative()->update(this, hint) : false;
  }
  if (parent_ && parent_->isKindOf("UMenuBar")) {
    auto* bar = static_cast<UMenuBar*>(parent_);
    if (!bar->getNative() || !bar->getNative()->update(this, hint)) return false;
    // Text and state changes in a bar stay invisible until it is redrawn.
    bar->redraw();
  }
  return true;
}

int32_t FW_COMCALL UMenuItem::getType() {
  // 1 is a sub-menu, 2 a separator and 0 a plain item.
  if (getSubMenu()) return 1;
  return isSeparator() ? 2 : 0;
}

IMenu* FW_COMCALL UMenuItem::getParentMenu() {
  UMenu* menu = getParentAsMenu();
  return menu ? static_cast<IMenu*>(menu) : nullptr;
}

int32_t FW_COMCALL UMenuItem::getState() {
  // Bit 0 is enabled and bit 1 is checked, so 3 means both.
  return (isEnabled() ? 1 : 0) | (isChecked() ? 2 : 0);
}

FResult FW_COMCALL UMenuItem::setState(int32_t state) {
  // Each setter is called only if its bit differs from the present state.
  if (((state & 1) != 0) != isEnabled()) setEnabled((state & 1) != 0);
  if (((state & 2) != 0) != isChecked()) setChecked((state & 2) != 0);
  return kResultOk;
}

FResult FW_COMCALL UMenuItem::setMenuTarget(IMenuTarget* target) {
  // The item owns the wrapper and releases it when the receiver is replaced or the item is
  // destroyed. A null target removes the receiver.
  setReceiver(target ? new UPluginMenuTarget(target) : nullptr, target != nullptr);
  return kResultOk;
}

IMenuTarget* FW_COMCALL UMenuItem::getMenuTarget() {
  CmObject* receiver = getReceiver();
  // Any other receiver, such as a command, has no IMenuTarget behind it, so the answer is null.
  if (!receiver || !receiver->isKindOf("UPluginMenuTarget")) return nullptr;
  return static_cast<UPluginMenuTarget*>(receiver)->getTarget();
}

// ---- UCommandMenuItem

UCommandMenuItem::UCommandMenuItem(const char* title, int32_t tag, CmObject* receiver,
                                   CmObject* target, uint32_t flags)
    : UMenuItem(title, flags & ~kOwnsReceiver, target), receiver_(receiver), tag_(tag) {}

UCommandMenuItem::UCommandMenuItem(const UCommandMenuItem& other)
    : UMenuItem(other), receiver_(other.receiver_), tag_(other.tag_), key_(other.key_) {
  // The copied flag makes the copy release the receiver too, so it needs its own reference.
  if (receiver_ && hasFlag(kOwnsReceiver)) receiver_->addRef();
}

UCommandMenuItem::~UCommandMenuItem() {
  if (receiver_ && hasFlag(kOwnsReceiver)) receiver_->release();
}

// The title alone makes an item a separator, so setTitle can turn one kind into the other.
bool UCommandMenuItem::isSeparator() const { return title().equalsText(kSeparatorTitle); }

void UCommandMenuItem::setChecked(bool on) {
  if (on == isChecked()) return;
  setFlag(kChecked, on);
  notifyChange(2);
}

void UCommandMenuItem::setReceiver(CmObject* receiver, bool owned) {
  // Owned means that the caller hands its reference over. Setting the same receiver again must not
  // release it, as it may be the last reference.
  if (receiver_ && hasFlag(kOwnsReceiver) && receiver_ != receiver) receiver_->release();
  receiver_ = receiver;
  setFlag(kOwnsReceiver, owned && receiver);
}

void UCommandMenuItem::setKey(const UKeyCode& key) {
  if (key.character == key_.character && key.keyCode == key_.keyCode &&
      key.modifiers == key_.modifiers)
    return;
  key_ = key;
  notifyChange(4);
}

bool UCommandMenuItem::getKey(UKeyCode& key) const {
  // Modifiers alone do not count as a key.
  if (key_.character == 0 && key_.keyCode == 0) return false;
  key = key_;
  return true;
}

// Asks the receiver through a message: 1 means yes, 100 leaves the item's present enabled state to
// decide, and any other answer means no. An item without a receiver cannot be chosen, unless
// kFixedEnabling makes its own flag the answer.
bool UCommandMenuItem::canSelect() {
  if (hasFlag(kFixedEnabling)) return isEnabled();
  if (!receiver_) return false;
  FMessage message("MenuCanSelect");
  message.setObject("MenuItem", this, false);
  message.setInt64("Tag", tag_);
  const int answer = receiver_->notify(message);
  if (answer == 100) return isEnabled();
  return answer == 1;
}

void UCommandMenuItem::select() {
  if (!receiver_) return;
  // The handler may remove this item from its menu; the extra reference keeps it alive until
  // notify returns.
  addRef();
  FMessage message("MenuSelect");
  message.setObject("MenuItem", this, false);
  message.setInt64("Tag", tag_);
  receiver_->notify(message);
  release();
}

// ---- UMenu

UMenu::UMenu(const char* title, uint32_t flags, CmObject* target)
    : UMenuItem(title, flags, target) {
  items_.reserve(10);
}

UMenu::UMenu(const char* title, const char* const* items) : UMenu(title, 0, nullptr) {
  // The list ends at a null entry, and a null list gives an empty menu.
  for (; items && *items; ++items) appendItem(*items);
}

// The hook and the command manager are told while the menu still has its items. The native menu
// goes next, because releaseNative walks the items. Items that others still hold live on, so their
// parent pointer is cleared before the release.
UMenu::~UMenu() {
  if (destroyHook) destroyHook(this);
  if (GCommandManager* manager = GCommandManager::instance()) manager->removeMacroMenu(this);
  releaseNative();
  for (UMenuItem* item : items_) {
    item->setParent(nullptr);
    item->release();
  }
}

void UMenu::setDestroyHook(DestroyHook hook) { destroyHook = hook; }

FResult FW_COMCALL UMenu::queryInterface(const FUID& id, void** object) {
  if (object && id == IMenu::kIid) {
    *object = static_cast<IMenu*>(this);
    addRef();
    return kResultOk;
  }
  if (object && id == IMenuPopup::kIid) {
    *object = static_cast<IMenuPopup*>(this);
    addRef();
    return kResultOk;
  }
  return UMenuItem::queryInterface(id, object);
}

UMenu* UMenu::fromInterface(FUnknown* unknown) { return frameworkObject<UMenu>(unknown, "UMenu"); }

// Hidden items have no native entry, so only attached ones before the item count. With A, a hidden
// B and C, the position of C is 1.
int UMenu::nativePosition(const UMenuItem* item) const {
  int position = 0;
  for (UMenuItem* i : items_) {
    if (i == item) break;
    if (i->isAttached()) ++position;
  }
  return position;
}

bool UMenu::insertNative(UMenuItem* item) {
  // Gives a sub-menu its handle before UNativeMenu::insert reads it.
  item->buildNative();
  const bool ok = native_->insert(item, nativePosition(item));
  // Records whether Windows accepted the entry; a refused item counts as unattached and may be
  // tried again.
  item->setFlag(kAttached, ok);
  return ok;
}

void UMenu::detachNative(UMenuItem* item) {
  if (!item->isAttached()) return;
  // The entry must leave this menu before the item's own pop-up is destroyed, or it would point at
  // a dead handle.
  native_->remove(item);
  item->setFlag(kAttached, false);
  item->releaseNative();
}

void UMenu::buildNative() {
  if (native_) return;
  // Letters are assigned before the items are attached, so the texts are inserted complete and
  // need no update.
  assignMnemonics();
  native_ = new UNativeMenu(false);
  for (UMenuItem* item : items_)
    if (!item->isHidden()) insertNative(item);
}

void UMenu::releaseNative() {
  // Children go first. DestroyMenu also destroys attached pop-ups, so destroying the parent first
  // would leave the sub-menus holding dead handles.
  for (UMenuItem* item : items_) {
    item->releaseNative();
    item->setFlag(kAttached, false);
  }
  delete native_;
  native_ = nullptr;
}

void UMenu::showNativeItem(UMenuItem* item, bool show) {
  if (!native_) return;
  if (show) {
    // The letters are shared out afresh for the current list before the item gets its entry.
    assignMnemonics();
    insertNative(item);
  } else {
    detachNative(item);
  }
}

UMenuItem* UMenu::insertItem(CmRef<UMenuItem> held, int index) {
  if (!held) return nullptr;
  // The list takes over this reference and keeps it until removeItem or the destructor releases
  // it.
  UMenuItem* item = held.detach();
  // An index outside the list, such as -1, appends.
  if (index < 0 || index > countOwnItems()) index = countOwnItems();
  items_.insert(items_.begin() + index, item);
  item->setParent(this);
  // A sub-menu's entry follows this menu's setting, which also clears a flag the sub-menu brought
  // along.
  if (item->getSubMenu()) item->setFlag(kNoMnemonics, hasFlag(kNoMnemonics));
  if (native_ && !item->isHidden()) {
    assignMnemonics();
    insertNative(item);
  }
  return item;
}

UCommandMenuItem* UMenu::insertCommandItem(int index, const char* title, int32_t tag,
                                           CmObject* receiver, CmObject* target,
                                           uint32_t flags) {
  if (!title) return nullptr;
  auto* item = new UCommandMenuItem(title, tag, receiver, target, flags);
  insertItem(CmRef<UMenuItem>::adopt(item), index);
  return item;
}

UCommandMenuItem* UMenu::appendCommand(const char* category, const char* name,
                                       const char* title, int index, int32_t tag,
                                       CmObject* target) {
  GCommandManager& manager = GCommandManager::get();
  GCommand* command = manager.findOrCreateCommand(category, name, nullptr);
  if (!command) return nullptr;
  uint32_t flags = 0;
  // A command that cannot hide gets an item that setHidden will not touch; one that is invisible
  // now starts hidden and can be shown later.
  if (!command->canHide())
    flags = kFixedVisibility;
  else if (!command->isVisible())
    flags = kHidden;
  auto* item = new UCommandMenuItem(title ? title : command->getTitle().text(), tag, command,
                                    target, flags);
  UKeyCode key;
  // Only the command's first key is shown, in upper case.
  if (manager.firstKeyOf(category, name, key)) item->setKey(shownMenuKey(key));
  insertItem(CmRef<UMenuItem>::adopt(item), index);
  return item;
}

// Does nothing for an item that is not in this menu. The release at the end may destroy the item,
// so a caller that needs it afterwards must hold a reference.
void UMenu::removeItem(UMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  if (native_) detachNative(item);
  items_.erase(std::find(items_.begin(), items_.end(), item));
  item->setParent(nullptr);
  item->release();
}

void UMenu::removeAllItems() {
  while (!items_.empty()) removeItem(items_.front());
}

UMenuItem* UMenu::getItem(int index) const {
  return index >= 0 && index < countOwnItems() ? items_[size_t(index)] : nullptr;
}

UMenuItem* UMenu::findItemByTag(int32_t tag) {
  // Direct items win over nested ones with the same tag. Separators are passed over, because those
  // made by insertItem carry tag 0 and would match a search for 0.
  for (UMenuItem* item : items_)
    if (!item->isSeparator() && !item->getSubMenu() && item->getItemTag() == tag) return item;
  for (UMenuItem* item : items_)
    if (UMenu* sub = item->getSubMenu())
      if (UMenuItem* found = sub->findItemByTag(tag)) return found;
  return nullptr;
}

UMenuItem* UMenu::findItemByName(const char* name) const {
  // Looks at this level only, unlike findItemByTag.
  for (UMenuItem* item : items_)
    if (item->getItemName().compare(name, kCaseIgnore) == 0) return item;
  return nullptr;
}

// Flat count used with itemAtIndex and indexOfItem: a sub-menu counts as its items, not as one
// itself, and hidden items count too. A, a sub-menu holding B and C, then D make 4.
int UMenu::countItems() const {
  int n = 0;
  for (UMenuItem* item : items_) n += item->getSubMenu() ? item->getSubMenu()->countItems() : 1;
  return n;
}

// For A, a sub-menu holding B and C, then D, index 2 passes A and becomes 1 inside the sub-menu,
// which is C; index 3 is D. Use getItem for a position in this menu's own list.
UMenuItem* UMenu::itemAtIndex(int index) const {
  if (index < 0) return nullptr;
  for (UMenuItem* item : items_) {
    if (UMenu* sub = item->getSubMenu()) {
      const int n = sub->countItems();
      if (index < n) return sub->itemAtIndex(index);
      index -= n;
    } else {
      if (index == 0) return item;
      --index;
    }
  }
  return nullptr;
}

// The inverse of itemAtIndex. A sub-menu has no flat index of its own, so asking for one gives -1.
int UMenu::indexOfItem(const UMenuItem* wanted) const {
  int base = 0;
  for (UMenuItem* item : items_) {
    if (UMenu* sub = item->getSubMenu()) {
      const int at = sub->indexOfItem(wanted);
      if (at >= 0) return base + at;
      base += sub->countItems();
    } else {
      if (item == wanted) return base;
      ++base;
    }
  }
  return -1;
}

UMenuItem* UMenu::findByCommandId(uint32_t id) const {
  for (UMenuItem* item : items_) {
    // A sub-menu's own id is not compared, since choosing an entry means choosing one of its
    // leaves.
    if (UMenu* sub = item->getSubMenu()) {
      if (UMenuItem* found = sub->findByCommandId(id)) return found;
    } else if (item->getCommandId() == id) {
      return item;
    }
  }
  return nullptr;
}

namespace {

// The automatic access letters over one list of items.
template <typename Item>
void assignMnemonicsOver(const std::vector<Item*>& items) {
  bool used[256] = {};
  const bool doubleByte = isDoubleByte();
  for (Item* item : items) {
    CmText source;
    if (doubleByte) {
      // Uses the untranslated title when there is one, as the translated title may contain no
      // Latin letters.
      const char* original = UTranslationTable::get().findOriginal(item->title());
      source.assign(original ? original : item->title().text());
      source.toUpperAscii();
    } else {
      source.assign(item->title());
    }
    unsigned char found = 0;
    if (!item->isSeparator()) {
      for (const char* p = source.text(); *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // Takes the first letter still free: after "Save" has taken S, "Sound" gets o.
        if (isAlpha(c) && !used[c]) {
          found = c;
          break;
        }
      }
    }
    if (found) {
      // An item with kNoMnemonics is not given the letter, yet the letter still counts as taken
      // for those after it.
      if (!item->hasFlag(UMenuItem::kNoMnemonics)) item->setMnemonic(found);
      used[found] = true;
    } else if (!item->hasFlag(UMenuItem::kNoMnemonics) && item->getMnemonic() != 0) {
      // No free letter is left, so an earlier one must go, or two items could answer to it.
      item->setMnemonic(0);
    }
  }
}

}  // namespace

void assignMenuMnemonics(const std::vector<UMenuItem*>& items) { assignMnemonicsOver(items); }
void assignMenuMnemonics(const std::vector<UMenu*>& menus) { assignMnemonicsOver(menus); }

void UMenu::assignMnemonics() { assignMnemonicsOver(items_); }

// A visible sub-menu counts as its visible items, so one whose items are all hidden adds nothing.
int UMenu::countVisible() const {
  int n = 0;
  for (UMenuItem* item : items_) {
    if (item->isHidden()) continue;
    n += item->getSubMenu() ? item->getSubMenu()->countVisible() : 1;
  }
  return n;
}

// Hides leading, doubled and trailing separators: from separator, A, two separators, B, separator,
// what stays visible is A, one separator, B. Nested menus go first, because a sub-menu left
// without visible items is hidden and then no longer separates its neighbours. Nothing here shows
// a hidden sub-menu again.
void UMenu::tidySeparators() {
  if (hasFlag(kNoTidy)) return;
  for (UMenuItem* item : items_) {
    UMenu* sub = item->getSubMenu();
    if (!sub || sub->hasFlag(kNoTidy)) continue;
    sub->tidySeparators();
    if (sub->countVisible() == 0) sub->setHidden(true);
  }
  UMenuItem* lastVisible = nullptr;
  for (UMenuItem* item : items_) {
    if (item->isSeparator()) {
      const bool wanted = lastVisible && !lastVisible->isSeparator();
      // Equal values mean a change is due: wanted but hidden, or unwanted but visible.
      if (wanted == item->isHidden()) item->setHidden(!wanted);
    }
    // Reads the flag again, because setHidden leaves items with fixed visibility as they were.
    if (!item->isHidden()) lastVisible = item;
  }
  // A separator is judged by what comes before it, so one at the end shows up only now.
  if (lastVisible && lastVisible->isSeparator()) lastVisible->setHidden(true);
}

bool UMenu::updateEnabling() {
  if (hasFlag(kFixedEnabling)) return isEnabled();
  for (UMenuItem* item : items_) {
    if (item->canSelect())
      item->setEnabled(true);
    else if (!item->getSubMenu())
      item->setEnabled(false);
  }
  CmObject* parent = getParent();
  // Outside a bar, a menu is enabled when it has items; a menu directly in a bar keeps its state.
  if (!(parent && parent->isKindOf("UMenuBar"))) setEnabled(!items_.empty());
  return isEnabled();
}

// Shows the menu and returns the flat index of the chosen item, or -1 if nothing was chosen or the
// menu is empty. checkIndex, by contrast, counts this menu's own items.
int UMenu::trackPopup(const UPoint& screen, int checkIndex, int32_t* outTag, int32_t defaultTag,
                      UMenuItem** outItem) {
  if (items_.empty()) return -1;
  if (checkIndex != -1)
    if (UMenuItem* checked = getItem(checkIndex)) checked->setChecked(true);
  // The chosen command may drop the last outside reference to this menu, which is still needed
  // below.
  addRef();
  // A native menu that was already there is in use elsewhere, so only one built here is torn down
  // at the end.
  const bool built = native_ == nullptr;
  if (built) buildNative();
  UController* controller = UController::get();
  if (defaultTag != kNoDefaultTag) {
    if (UMenuItem* item = findItemByTag(defaultTag)) {
      // Climbs from the item to this menu and marks the entry at each level, so the whole path to
      // a nested default item stands out.
      for (UMenuItem* child = item; child;) {
        UMenu* parent = child->getParentAsMenu();
        if (!parent || !parent->native_) break;
        parent->native_->setDefault(child);
        if (parent == this) break;
        child = parent;
      }
    }
  }
  uint32_t flags = TPM_LEFTALIGN | TPM_TOPALIGN;
  if (controller && (controller->getEventMouseButtons() & 4)) flags |= TPM_RIGHTBUTTON;
  HWND owner = controller ? controller->getFrameWindow() : nullptr;
  const int id = FModalSeam::instance().trackPopupMenu(native_->handle(), screen.x, screen.y,
                                                       flags, owner);
  MSG pending;
  // Left-button presses still queued when the menu closes are dropped, so they do not act on the
  // window beneath.
  while (PeekMessageA(&pending, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE)) {}
  UMenuItem* chosen = id > 0 ? findByCommandId(uint32_t(id)) : nullptr;
  int answer = -1;
  if (chosen) {
    if (controller) controller->updateModifiers();
    if (outTag) *outTag = chosen->getItemTag();
    // A caller that passes outItem gets the item and must act on it itself; otherwise the item is
    // selected here.
    if (outItem)
      *outItem = chosen;
    else
      chosen->select();
    answer = indexOfItem(chosen);
  }
  if (built) releaseNative();
  release();
  return answer;
}

FResult FW_COMCALL UMenu::insertItem(IMenuItem* item, int32_t index) {
  // A null item asks for a separator.
  if (!item) {
    auto* separator = new UCommandMenuItem(kSeparatorTitle, 0, nullptr, nullptr, 0);
    insertItem(CmRef<UMenuItem>::adopt(separator), int(index));
    return kResultOk;
  }
  UMenuItem* own = frameworkObject<UMenuItem>(item, "UMenuItem");
  if (!own) return kResultInvalidArg;
  // The menu takes over the caller's reference, so the caller must not release it after a
  // successful call.
  insertItem(CmRef<UMenuItem>::adopt(own), int(index));
  return kResultOk;
}

IMenuItem* FW_COMCALL UMenu::addCommand(const char* category, const char* name, int32_t index) {
  // The returned pointer carries no added reference; the menu holds the item. It is null when the
  // command cannot be found or created.
  return appendCommand(category, name, nullptr, int(index), 0, nullptr);
}

FResult FW_COMCALL UMenu::removeItem(IMenuItem* item) {
  UMenuItem* own = frameworkObject<UMenuItem>(item, "UMenuItem");
  if (!own) return kResultInvalidArg;
  removeItem(own);
  return kResultOk;
}

FResult FW_COMCALL UMenu::removeAll() {
  removeAllItems();
  return kResultOk;
}

IMenuItem* FW_COMCALL UMenu::findItem(int32_t tag) { return findItemByTag(tag); }

int32_t FW_COMCALL UMenu::indexOf(IMenuItem* item) {
  UMenuItem* own = frameworkObject<UMenuItem>(item, "UMenuItem");
  return own ? indexOfItem(own) : -1;
}

FResult FW_COMCALL UMenu::popup(int32_t x, int32_t y, int32_t checkIndex, int32_t* tag,
                                int32_t defaultTag) {
  // No outItem is passed, so the choice is carried out before this returns. Closing the menu
  // without a choice gives kResultFalse.
  return trackPopup(UPoint(x, y), checkIndex, tag, defaultTag, nullptr) >= 0 ? kResultOk
                                                                              : kResultFalse;
}

// ---- UPluginMenuTarget

UPluginMenuTarget::UPluginMenuTarget(IMenuTarget* target) : target_(target) {
  if (target_) target_->addRefThunk();
}

UPluginMenuTarget::~UPluginMenuTarget() {
  if (target_) target_->releaseThunk();
}

// Turns the two menu messages into calls on the component's target and its results into the codes
// canSelect expects. kResultNotImpl becomes 100, which leaves the item's present state in force,
// and any other result except kResultOk becomes 0.
int UPluginMenuTarget::notify(FMessage& message) {
  const bool selecting = message.isName("MenuSelect");
  if (!selecting && !message.isName("MenuCanSelect")) return 0;
  if (!target_) return -1;
  CmObject* object = message.getObject("MenuItem");
  UMenuItem* item = object && object->isKindOf("UMenuItem") ? static_cast<UMenuItem*>(object)
                                                             : nullptr;
  if (selecting) {
    if (item) target_->onSelect(item);
    return 1;
  }
  if (!item) return 0;
  const FResult result = target_->canSelect(item);
  return result == kResultOk ? 1 : result == kResultNotImpl ? 100 : 0;
}

// ---- Host classes

namespace {

FUnknown* newMenuItem() {
  return static_cast<IMenuItem*>(new UCommandMenuItem(nullptr, 0, nullptr, nullptr, 0));
}

FUnknown* newMenu() { return static_cast<IMenu*>(new UMenu()); }

FUnknown* applicationMenuBar() {
  UController* controller = UController::get();
  UMenuBarLink* link = controller ? controller->getMenuBar() : nullptr;
  auto* bar = dynamic_cast<UMenuBar*>(link);
  if (!bar) return nullptr;
  // Hands out the application's existing bar instead of a new one, so the caller needs a reference
  // of its own to release.
  bar->addRef();
  return static_cast<IMenuBar*>(bar);
}

}  // namespace

// Each function must return a pointer cast to the interface it is registered under, because
// callers receive it as a plain FUnknown.
void registerMenuHostClasses() {
  registerClass(IMenuItem::kIid, &newMenuItem);
  registerClass(IMenu::kIid, &newMenu);
  registerClass(IMenuBar::kIid, &applicationMenuBar);
}
