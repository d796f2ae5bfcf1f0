// Menus and the menu bar, read back from the native menus; the component interfaces and the
// menu scheme's separator.
#include <gtest/gtest.h>

#include <windows.h>

#include "CommandFixtures.h"
#include "MenuFixtures.h"
#include "framework/app/Menu.h"
#include "framework/app/MenuBar.h"
#include "framework/views/Desktop.h"
#include "framework/views/KeyTranslation.h"
#include "framework/app/Translation.h"
#include "framework/base/Language.h"
#include "framework/base/ModalSeam.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/Scheme.h"
#include "framework/views/View.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace menu_tests {

using menu_fixtures::nativeText;
using window_test_support::Recorder;
using Log = std::vector<std::string>;

// Menus are built through the framework classes and judged by what Windows reports for the native
// menus and by the log of messages that reached the fixture's receiver, such as "MenuSelect:1".
// Many tests take a bar from barWith, whose tags count from 1, act through the bar, the frame or
// the controller, and release the bar at the end. A bar given to the controller is taken back with
// setMenuBar(nullptr) before that release. Native positions count only shown items, while getItem
// counts hidden ones too.
UINT nativeState(HMENU menu, int position) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STATE;
  GetMenuItemInfoA(menu, UINT(position), TRUE, &info);
  return info.fState;
}

// Answers the pop-up tracking with a command id and records what it was given.
class PopupSeam : public FModalSeam {
 public:
  // Returns at once instead of waiting for a user; an answer of 0 means nothing was chosen. The
  // default item has to be read here, because the native menu may exist only during the call.
  int trackPopupMenu(void* menu, int, int, uint32_t, void*) override {
    tracked = static_cast<HMENU>(menu);
    defaultItem = int(GetMenuDefaultItem(tracked, TRUE, 0));
    return answer;
  }
  int answer = 0;
  HMENU tracked = nullptr;
  int defaultItem = -1;
};

using Menus = menu_fixtures::MenuTest;

// The first id is 100 only while no other item is alive, so a test that leaked an item would shift
// these numbers. The lowest free id wins: d gets 101 from b, not 103.
TEST_F(Menus, CommandIdsStartAt100AndAreReused) {
  auto* a = new UMenuItem("a");
  auto* b = new UMenuItem("b");
  auto* c = new UMenuItem("c");
  EXPECT_EQ(a->getCommandId(), 100u);
  EXPECT_EQ(b->getCommandId(), 101u);
  EXPECT_EQ(c->getCommandId(), 102u);
  b->release();
  auto* d = new UMenuItem("d");
  EXPECT_EQ(d->getCommandId(), 101u);
  for (UMenuItem* item : {a, c, d}) item->release();
}

TEST_F(Menus, DisplayTextsCarryMnemonicsAndKeys) {
  UMenu* menu = nullptr;
  UMenuBar* bar = barWith({"Open", "Options", "Save", "save", "~-~", "123"}, &menu);
  // getItem gives the base type, which has no setKey; items made by appendItem are command items,
  // so the cast holds.
  static_cast<UCommandMenuItem*>(menu->getItem(2))->setKey(UKeyCode('S', 0, UKeyCode::kCtrl));
  HMENU popup = menu->getNative()->handle();
  CmText key;
  // The expected key text comes from the same conversion, so the test does not depend on how the
  // key is spelled.
  UKeyCode('S', 0, UKeyCode::kCtrl).toString(key, true, false);
  // The first free letter; upper and lower case count as different letters.
  EXPECT_EQ(nativeText(popup, 0), "&Open");
  // "Open" has already taken O, so "Options" moves on to p. "Save" and "save" can both mark their
  // first letter, and "123" has no letter to mark.
  EXPECT_EQ(nativeText(popup, 1), "O&ptions");
  EXPECT_EQ(nativeText(popup, 2), std::string("&Save\t") + key.text());
  EXPECT_EQ(nativeText(popup, 3), "&save");
  EXPECT_EQ(nativeText(popup, 5), "123");
  EXPECT_EQ(nativeText(GetMenu(controller_->getFrameWindow()), 0), "&Menu");
  // Long titles are cut.
  const std::string longTitle(101, 'x');
  menu->getItem(5)->setTitle(longTitle.c_str());
  // Of 101 characters 96 stay, and with the three dots the title is 99 long. Both the item's own
  // title and the native text are cut.
  EXPECT_EQ(std::string(menu->getItem(5)->title()), std::string(96, 'x') + "...");
  EXPECT_EQ(nativeText(popup, 5), std::string(96, 'x') + "...");
  bar->release();
}

// What a menu showed the application's menu hook as it went: "title:items".
std::vector<std::string> gGoneMenus;
// The hook is a plain function pointer and can capture nothing, hence the global list. The count
// is taken while the hook runs, which shows whether the items are still there.
void recordGoneMenu(UMenu* menu) {
  gGoneMenus.push_back(std::string(menu->title().text()) + ":" + std::to_string(menu->countOwnItems()));
}

TEST_F(Menus, AGoingMenuTellsTheApplicationBeforeItLetsGoOfItsItems) {
  UMenu* menu = nullptr;
  UMenuBar* bar = barWith({"A", "B"}, &menu);
  auto* sub = new UMenu("Sub");
  sub->appendItem("C", 3, &receiver_);
  menu->appendSubItem(CmRef<UMenuItem>::adopt(sub));
  bar->update();
  gGoneMenus.clear();
  UMenu::setDestroyHook(&recordGoneMenu);
  bar->release();
  auto* loose = new UMenu("Loose");
  // The hook belongs to the class, not to one menu, so it would stay for later tests. Removing it
  // before the release also shows that "Loose" goes unrecorded.
  UMenu::setDestroyHook(nullptr);
  loose->release();
  // The menu still has its items; its sub-menu goes with them, after it.
  EXPECT_EQ(gGoneMenus, (Log{"Menu:3", "Sub:1"}));
}

TEST_F(Menus, DoubleByteLanguagesShowTheEnglishLetterAfterTheTitle) {
  UTranslationTable& table = UTranslationTable::get();
  // The table is shared by the whole program, so it is emptied before and after. The language
  // override is undone by the fixture's TearDown.
  table.reset();
  table.addTranslation("File", "us", "Datei");
  setLanguageOverride(kLanguageJapanese);
  UMenu* menu = nullptr;
  UMenuBar* bar = barWith({"Datei", "open"}, &menu);
  // The letter comes from the English "File", not from "Datei". "open" has no translation and
  // gives its own first letter, in upper case.
  EXPECT_EQ(nativeText(menu->getNative()->handle(), 0), "Datei(&F)");
  EXPECT_EQ(nativeText(menu->getNative()->handle(), 1), "open(&O)");
  bar->release();
  table.reset();
}

TEST_F(Menus, TidyingHidesStraySeparatorsAndEmptySubMenus) {
  auto* bar = new UMenuBar();
  auto* menu = new UMenu("Menu");
  menu->appendSeparator();
  menu->appendItem("A", 1, &receiver_);
  menu->appendSeparator();
  menu->appendSeparator();
  menu->appendItem("B", 2, &receiver_);
  auto* empty = new UMenu("Empty");
  // A separator alone does not count as content, so this sub-menu is still treated as empty.
  empty->appendSeparator();
  menu->appendSubItem(CmRef<UMenuItem>::adopt(empty));
  menu->appendSeparator();
  bar->appendMenu(CmRef<UMenu>::adopt(menu));
  bar->install(nullptr);
  bar->update();
  HMENU popup = menu->getNative()->handle();
  // Three of the seven items stay: A, one separator and B. The leading and trailing separators,
  // one of the middle pair and the empty sub-menu are hidden.
  ASSERT_EQ(GetMenuItemCount(popup), 3);
  EXPECT_EQ(nativeText(popup, 0), "&A");
  EXPECT_EQ(nativeText(popup, 2), "&B");
  EXPECT_TRUE(empty->isHidden());
  // A shown item brings its separator back.
  menu->getItem(4)->setHidden(true);
  bar->update();
  // With B hidden too, the separator after A has nothing to divide and goes as well.
  EXPECT_EQ(GetMenuItemCount(popup), 1);
  bar->release();
}

TEST_F(Menus, EnablingAsksTheReceivers) {
  UMenu* menu = nullptr;
  UMenuBar* bar = barWith({"One", "Keep", "Off"}, &menu);
  // The items refer to these receivers, so the bar is released before they leave scope.
  Recorder keep, off;
  keep.handler = [](FMessage& m) { return m.isName("MenuCanSelect") ? 100 : 0; };
  off.handler = [](FMessage& m) { return m.isName("MenuCanSelect") ? -1 : 0; };
  menu->getItem(1)->setReceiver(&keep, false);
  menu->getItem(2)->setReceiver(&off, false);
  // Switched off beforehand, because an item that was already enabled could not show whether the
  // answer 100 kept its state or enabled it.
  menu->getItem(1)->setEnabled(false);
  // With no receiver there is nobody to ask, and the item ends up disabled.
  auto* none = menu->appendItem("None", 9, nullptr);
  HMENU frameBar = GetMenu(controller_->getFrameWindow());
  bar->onMenuSelect(frameBar, menu->getNative()->handle());
  EXPECT_TRUE(menu->getItem(0)->isEnabled());
  EXPECT_FALSE(menu->getItem(1)->isEnabled());  // 100: as it was
  EXPECT_FALSE(menu->getItem(2)->isEnabled());
  EXPECT_FALSE(none->isEnabled());
  // MFS_GRAYED has more than one bit, so the masked state is compared with the whole constant.
  EXPECT_EQ(nativeState(menu->getNative()->handle(), 2) & MFS_GRAYED, UINT(MFS_GRAYED));
  // Only the first item still has the fixture's receiver, so only its question is logged.
  EXPECT_EQ(log, (Log{"MenuCanSelect:1"}));
  // Fixed enabling asks nobody.
  log.clear();
  menu->setFlag(UMenuItem::kFixedEnabling, true);
  bar->onMenuSelect(frameBar, menu->getNative()->handle());
  EXPECT_TRUE(log.empty());
  bar->release();
}

class EditView : public UView {
 public:
  // Answering 1 takes the command, which keeps it from the item's receiver; 0 leaves other
  // messages to whoever comes next.
  int notify(FMessage& message) override {
    if (!message.isName("MenuSelect")) return 0;
    tags.push_back(int(message.getInt64("Tag")));
    return 1;
  }
  std::vector<int> tags;
};

TEST_F(Menus, CommandsFromTheFrameReachTheItems) {
  UMenu* menu = nullptr;
  UMenuBar* bar = barWith({"One"}, &menu);
  auto* undo = menu->appendItem("Undo", 8, &receiver_);
  controller_->setMenuBar(bar);
  HWND frame = controller_->getFrameWindow();
  // A zero high word and a zero lParam mark WM_COMMAND as coming from a menu. In the direct calls
  // below, the first argument of onCommand plays the part of lParam.
  SendMessageA(frame, WM_COMMAND, menu->getItem(0)->getCommandId(), 0);
  EXPECT_EQ(log, (Log{"MenuSelect:1"}));
  // A control's notification never selects an item.
  EXPECT_FALSE(bar->onCommand(intptr_t(frame), menu->getItem(0)->getCommandId()));
  EXPECT_FALSE(bar->onCommand(0, 9999));
  // Edit tags go to the edit view first.
  EditView view;
  controller_->setEditView(&view);
  log.clear();
  EXPECT_TRUE(bar->onCommand(0, undo->getCommandId()));
  EXPECT_EQ(view.tags, std::vector<int>{8});
  EXPECT_TRUE(log.empty());
  // Tag 1 is no edit tag, so it passes by the edit view, which is still set, and reaches the
  // receiver.
  EXPECT_TRUE(bar->onCommand(0, menu->getItem(0)->getCommandId()));
  EXPECT_EQ(log, (Log{"MenuSelect:1"}));
  // The view is a local object, so the controller must let go of it before the test ends.
  controller_->setEditView(nullptr);
  controller_->setMenuBar(nullptr);
  bar->release();
}

// The bar carries no window list: windows joining, retitled and leaving leave its menus as
// they are, and a window-list selection is no command of the bar.
TEST_F(Menus, TheBarKeepsNoWindowList) {
  UMenu* menu = nullptr;
  UMenuBar* bar = barWith({"One"}, &menu);
  controller_->setMenuBar(bar);
  HMENU native = bar->getNative()->handle();
  {
    // Both windows are local: the child is detached from the parent and the bar from the window
    // before the block destroys them.
    UWindow parent(URect(0, 0, 10, 10), "parent"), child(URect(0, 0, 10, 10), "child");
    parent.setMenuBar(bar);
    parent.addChildWindow(&child);
    child.setName("renamed");
    parent.removeChildWindow(&child);
    parent.setMenuBar(nullptr);
  }
  EXPECT_EQ(bar->getWindowMenu(), nullptr);
  EXPECT_EQ(bar->countMenus(), 1);
  EXPECT_EQ(GetMenuItemCount(native), 1);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(native, 0)), 1);
  FMessage select("MenuSelect");
  select.setObject("MenuItem", menu->getItem(0), false);
  select.setInt64("Tag", -995);
  // The message names a real item, yet the bar answers -1 and the item's receiver hears nothing,
  // as the empty log below shows. Other messages get 0.
  EXPECT_EQ(bar->notify(select), -1);
  FMessage other("MenuCanSelect");
  EXPECT_EQ(bar->notify(other), 0);
  EXPECT_TRUE(log.empty());
  controller_->setMenuBar(nullptr);
  bar->release();
}

TEST_F(Menus, KeysNobodyTakesReachTheBarThenTheKeyCommands) {
  UMenu* menu = nullptr;
  UMenuBar* bar = barWith({"Bar Item"}, &menu);
  static_cast<UCommandMenuItem*>(menu->getItem(0))->setKey(UKeyCode('b', 0, UKeyCode::kCtrl));
  controller_->setMenuBar(bar);
  Recorder handler;
  std::vector<std::string> fired;
  // Every message is answered with 1, but only "Interpret" is recorded, so other messages the
  // handler gets do not count as firings.
  handler.handler = [&](FMessage& m) {
    if (m.isName("Interpret"))
      fired.push_back(static_cast<GAction*>(m.getObject("Action"))->getName().text());
    return 1;
  };
  addHandler(&handler);
  manager().defineCommandKey("Test", "Keyed", UKeyCode('k', 0, UKeyCode::kCtrl));
  // The bar is asked first and takes Ctrl+B, though its key was set in lower case. Ctrl+K is not
  // on the bar and goes on to the key commands; Ctrl+X is taken by neither, so the answer is
  // false.
  EXPECT_TRUE(controller_->dispatchKeyDown(UKeyCode('B', 0, UKeyCode::kCtrl)));
  EXPECT_EQ(log, (Log{"MenuSelect:1"}));
  EXPECT_TRUE(controller_->dispatchKeyDown(UKeyCode('K', 0, UKeyCode::kCtrl)));
  EXPECT_EQ(fired, std::vector<std::string>{"Keyed"});
  EXPECT_FALSE(controller_->dispatchKeyDown(UKeyCode('x', 0, UKeyCode::kCtrl)));
  controller_->setMenuBar(nullptr);
  bar->release();
}

TEST_F(Menus, KeyEquivalentsCompareCharactersIgnoringCase) {
  UMenu* menu = nullptr;
  UMenuBar* bar = barWith({"Save"}, &menu);
  auto* sub = new UMenu("Sub");
  auto* deep = sub->appendItem("Deep", 7, &receiver_);
  deep->setKey(UKeyCode('d', 0, UKeyCode::kAlt));
  deep->setHidden(true);  // hidden items still answer
  menu->appendSubItem(CmRef<UMenuItem>::adopt(sub));
  static_cast<UCommandMenuItem*>(menu->getItem(0))->setKey(UKeyCode('s', 0, UKeyCode::kCtrl));
  EXPECT_TRUE(bar->dispatchKey(UKeyCode('S', 0, UKeyCode::kCtrl)));
  // Case is ignored but modifiers must match exactly: an added Shift makes it another key. The
  // search also goes down into sub-menus, as the next call shows.
  EXPECT_FALSE(bar->dispatchKey(UKeyCode('S', 0, UKeyCode::kCtrl | UKeyCode::kShift)));
  EXPECT_TRUE(bar->dispatchKey(UKeyCode('D', 0, UKeyCode::kAlt)));
  EXPECT_EQ(log, (Log{"MenuSelect:1", "MenuSelect:7"}));
  bar->release();
}

TEST_F(Menus, TrackPopupAnswersTheChosenItem) {
  PopupSeam seam;
  FModalSeam::install(&seam);
  auto* menu = new UMenu("Popup");
  menu->appendItem("A", 10, &receiver_);
  auto* sub = new UMenu("Sub");
  auto* b = sub->appendItem("B", 20, &receiver_);
  menu->appendSubItem(CmRef<UMenuItem>::adopt(sub));
  seam.answer = int(b->getCommandId());
  int32_t tag = 0;
  UMenuItem* chosen = nullptr;
  // The answer 1 equals the position of Sub in the pop-up, not that of B, which is 0 within Sub.
  // The default tag 20 also belongs to B, so its parent entry is marked as default.
  EXPECT_EQ(menu->trackPopup(UPoint(5, 5), -1, &tag, 20, &chosen), 1);
  EXPECT_EQ(tag, 20);
  EXPECT_EQ(chosen, b);
  EXPECT_TRUE(log.empty());  // an out item means nothing is selected
  EXPECT_EQ(seam.defaultItem, 1);  // the sub-menu's entry is the default of the pop-up
  EXPECT_EQ(menu->getNative(), nullptr);  // built for the call only
  // Without an out item the choice is really selected and reaches the receiver. The second
  // argument names the position to tick, here item 0; -1 in the call above names none.
  EXPECT_EQ(menu->trackPopup(UPoint(5, 5), 0, nullptr), 1);
  EXPECT_EQ(log, (Log{"MenuSelect:20"}));
  EXPECT_TRUE(menu->getItem(0)->isChecked());
  seam.answer = 0;
  EXPECT_EQ(menu->trackPopup(UPoint(5, 5), -1, &tag), -1);
  EXPECT_EQ(menu->popup(5, 5, -1, &tag, UMenu::kNoDefaultTag), kResultFalse);
  UMenu emptyMenu("Empty");
  EXPECT_EQ(emptyMenu.trackPopup(UPoint(5, 5), -1, &tag), -1);
  menu->release();
}

// A component's menu target.
class Target : public IMenuTarget {
 public:
  FResult FW_COMCALL queryInterface(const FUID&, void**) override { return kNoInterface; }
  // The counts are only recorded and never delete the object, which lives on the stack. They start
  // at 1 for the test's own reference, so a balanced use ends at 1 again.
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++refs); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(--refs); }
  FResult FW_COMCALL onSelect(IMenuItem* item) override {
    selected = item;
    return kResultOk;
  }
  FResult FW_COMCALL canSelect(IMenuItem*) override { return answer; }
  int refs = 1;
  FResult answer = kResultOk;
  IMenuItem* selected = nullptr;
};

TEST_F(Menus, ComponentInterfaces) {
  UMenu* file = nullptr;
  UMenuBar* bar = barWith({"New"}, &file);
  // findMenu goes by item names, ignoring case, so the menu is found as "File" although its title
  // is "Menu".
  file->setItemName("File");
  auto* recent = new UMenu("Recent");
  file->appendSubItem(CmRef<UMenuItem>::adopt(recent));
  IMenuBar* ibar = bar;
  EXPECT_EQ(ibar->findMenu("file/RECENT"), static_cast<IMenu*>(recent));
  EXPECT_EQ(ibar->findMenu("File/New"), nullptr);  // not a menu
  EXPECT_EQ(ibar->findMenu("Edit"), nullptr);
  // Items from components: a separator for null, an owned target as the receiver.
  IMenu* irecent = recent;
  EXPECT_EQ(irecent->insertItem(nullptr, -1), kResultOk);
  EXPECT_EQ(recent->getItem(0)->getType(), 2);
  auto* item = new UCommandMenuItem("Plug", 3);
  EXPECT_EQ(irecent->insertItem(item, 0), kResultOk);
  EXPECT_EQ(irecent->indexOf(item), 0);
  // The cast passes a bar off as an item; insertItem must recognise that it is none and refuse it.
  EXPECT_EQ(irecent->insertItem(reinterpret_cast<IMenuItem*>(static_cast<IMenuBar*>(bar)), 0),
            kResultInvalidArg);
  Target target;
  item->setMenuTarget(&target);
  EXPECT_EQ(target.refs, 2);
  EXPECT_EQ(item->getMenuTarget(), &target);
  // The target's answers as "MenuCanSelect" answers; E_NOTIMPL keeps the item's state.
  FMessage ask("MenuCanSelect");
  ask.setObject("MenuItem", item, false);
  // The target itself is no CmObject, so setMenuTarget has placed a wrapper as the receiver. It
  // turns messages into target calls and results into the answers other receivers give.
  CmObject* wrapper = item->getReceiver();
  ASSERT_NE(wrapper, nullptr);
  const std::pair<FResult, int> answers[] = {{kResultOk, 1}, {kResultNotImpl, 100}, {kResultFalse, 0}};
  for (const auto& a : answers) {
    target.answer = a.first;
    EXPECT_EQ(wrapper->notify(ask), a.second) << a.first;
  }
  // The target now has no opinion, so canSelect follows the item's own flag both ways.
  target.answer = kResultNotImpl;
  item->setEnabled(false);
  EXPECT_FALSE(item->canSelect());
  item->setEnabled(true);
  EXPECT_TRUE(item->canSelect());
  item->select();
  EXPECT_EQ(target.selected, static_cast<IMenuItem*>(item));
  EXPECT_EQ(irecent->removeItem(item), kResultOk);
  // Removing the item gave back its hold on the target, so item must not be used from here on.
  EXPECT_EQ(target.refs, 1);
  EXPECT_EQ(irecent->removeItem(nullptr), kResultInvalidArg);
  bar->release();
}

TEST_F(Menus, AppendCommandShowsTheCommandAndItsKey) {
  // The key is defined before the item is appended, so appendCommand can find it. It reads back as
  // 'S' although it was given as 's'.
  manager().defineCommandKey("File", "Save", UKeyCode('s', 0, UKeyCode::kCtrl));
  GCommand* hidden = manager().findOrCreateCommand("View", "Extra", "Extra View");
  // The command is made invisible before its item exists, and the new item starts out hidden.
  hidden->setVisible(false);
  auto* menu = new UMenu("File");
  UCommandMenuItem* save = menu->appendCommand("File", "Save", nullptr);
  UCommandMenuItem* extra = menu->appendCommand("View", "Extra", nullptr);
  UKeyCode key;
  ASSERT_TRUE(save->getKey(key));
  EXPECT_EQ(key.character, 'S');
  EXPECT_TRUE(save->hasFlag(UMenuItem::kFixedVisibility));
  EXPECT_TRUE(extra->isHidden());
  EXPECT_STREQ(extra->title().text(), "Extra View");
  // Selecting the item fires the command.
  Recorder handler;
  std::vector<std::string> fired;
  handler.handler = [&](FMessage& m) {
    if (m.isName("Interpret"))
      fired.push_back(static_cast<GAction*>(m.getObject("Action"))->getName().text());
    return 1;
  };
  addHandler(&handler);
  save->select();
  EXPECT_EQ(fired, std::vector<std::string>{"Save"});
  // Keys shown in menus follow the table.
  auto* bar = new UMenuBar();
  // The bar takes over the menu here, so save stays valid only until the bar is released.
  bar->appendMenu(CmRef<UMenu>::adopt(menu));
  controller_->setMenuBar(bar);
  // The old key is removed first, leaving Ctrl+W as the one key for the command when the menus are
  // updated.
  manager().removeKeyCommandsOf("File", "Save");
  manager().addKeyCommand("File", "Save", UKeyCode('w', 0, UKeyCode::kCtrl));
  manager().updateAllMenuKeys();
  ASSERT_TRUE(save->getKey(key));
  EXPECT_EQ(key.character, 'W');
  controller_->setMenuBar(nullptr);
  bar->release();
}

TEST_F(Menus, SchemeSeparatorMeasuresAndDrawsAGrayLine) {
  UScheme scheme;
  USchemeMenuItem separator;
  separator.title.assign("~-~");
  UPoint size;
  scheme.getMenuItemSize(separator, size);
  EXPECT_EQ(size.x, 1);
  EXPECT_EQ(size.y, 5);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC, because a new memory DC starts with a monochrome bitmap and would
  // give one without colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 11);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  {
    // The device lives in its own block so that it is gone before the pixels are read and the DC
    // is deleted.
    UPhysicalDrawDevice device(dc);
    scheme.drawMenuItem(separator, device, URect(0, 0, 40, 11), 0);
  }
  const COLORREF gray = UColor::UColorPredefined(7).toColorRef() & 0xFFFFFF;
  // In a height of 11 the line lies in the middle row, 5; row 2 shows that the rest is not filled
  // with the same gray.
  EXPECT_EQ(GetPixel(dc, 20, 5), gray);
  EXPECT_NE(GetPixel(dc, 20, 2), gray);
  // A titled item is measured with its key: wider than without.
  USchemeMenuItem plain, keyed;
  plain.title.assign("Open");
  keyed.title.assign("Open");
  keyed.keyText.assign("Ctrl+O");
  UPoint plainSize, keyedSize;
  scheme.getMenuItemSize(plain, plainSize);
  scheme.getMenuItemSize(keyed, keyedSize);
  EXPECT_GT(keyedSize.x, plainSize.x + 10);
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace menu_tests
