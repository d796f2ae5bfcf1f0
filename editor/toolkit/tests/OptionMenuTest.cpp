/*
 * Tests the option menu, mostly without opening a pop-up. The fixture swaps the menu tracker for a
 * function that records where the pop-up would open and how its columns break, then returns a
 * command chosen beforehand. A test fills the menu, sets that answer, calls mouseDown and looks at
 * the menu's value, the listener and the editor's log. The last test puts the system's tracking
 * back and steers a real pop-up from a second thread.
 */
#include "editor/toolkit/tests/ToolkitTestKit.h"

#include "editor/toolkit/KgOptionMenu.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace optionmenutest {
using namespace kgtest;

struct MenuListener : KgControlListener {
  void valueChanged(KgControl* control) override { changed.push_back(control); }
  std::vector<KgControl*> changed;
};

// What the tracker saw, and the command it answers.
struct Tracked {
  // A command is the entry's number plus one, so that 0 can mean that nothing was chosen.
  UINT answer = 0;
  int calls = 0;
  std::vector<int> columnStarts;  // positions of entries that begin a column
  int x = 0, y = 0;
};
// Global because the tracker is a plain function with no argument through which a test could pass
// its own record.
Tracked tracked;

UINT answerTracking(HMENU menu, HWND, int x, int y, UINT) {
  ++tracked.calls;
  tracked.x = x;
  tracked.y = y;
  tracked.columnStarts.clear();
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
    // Stored counting from one, so a break before entry index 10 is noted as 11.
    if (info.fType & MFT_MENUBARBREAK) tracked.columnStarts.push_back(i + 1);
  }
  return tracked.answer;
}

class OptionMenuTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // Clears what the previous test left in the shared record, including its answer.
    tracked = Tracked();
    // The former tracker is kept and put back in TearDown, so later tests do not run into this
    // one.
    old_ = kgSetMenuTracker(answerTracking);
    frame = new KgFrame(ViewRect(0, 0, 200, 200), nullptr, &editor);
    menu = new KgOptionMenu(ViewRect(10, 20, 110, 40), &listener, 9, nullptr, nullptr, 0);
    frame->addView(menu);
  }
  void TearDown() override {
    delete frame;
    kgSetMenuTracker(old_);
  }
  KgMenuTracker old_ = nullptr;
  RecordingEditor editor;
  MenuListener listener;
  KgFrame* frame = nullptr;
  KgOptionMenu* menu = nullptr;
};

TEST_F(OptionMenuTest, EntryEdgeCases) {
  char text[KgOptionMenu::kTextSize];
  // Separators and titles do not count without countSeparators.
  for (const char* e : {"Plain", "-", "-TTitle", "Last"}) menu->addEntry(e);
  EXPECT_EQ(menu->current(), 0);
  // With false, separators and titles are skipped in the count: Plain is 0 and Last is 1, although
  // Last sits at index 3 of the full list.
  EXPECT_TRUE(menu->setCurrent(1, false));
  EXPECT_EQ(menu->current(), 3);
  EXPECT_EQ(menu->current(text, false), 1);
  EXPECT_STREQ(text, "Last");
  EXPECT_FALSE(menu->setCurrent(1, true));  // the separator
  EXPECT_FALSE(menu->setCurrent(4, true));
  // Removing before the current entry moves it up; removing everything leaves none.
  EXPECT_TRUE(menu->removeEntry(0));
  EXPECT_EQ(menu->current(), 2);
  menu->removeAllEntries();
  EXPECT_EQ(menu->current(), -1);
  menu->addEntry("Only");
  // The first entry added to an empty menu becomes the current one by itself.
  EXPECT_EQ(menu->current(), 0);
  EXPECT_TRUE(menu->removeEntry(0));
  EXPECT_EQ(menu->current(), -1);
  EXPECT_FALSE(menu->removeEntry(0));
  // Inserting at or before the current entry keeps it on the same text.
  menu->addEntry("A");
  menu->addEntry("B");
  menu->setCurrent(1);
  // Z goes in before B, so the current index has to move from 1 to 2 to stay on B.
  menu->addEntry("Z", 0);
  EXPECT_EQ(menu->current(text), 2);
  EXPECT_STREQ(text, "B");
  EXPECT_EQ(menu->indexOf("Z"), 0);
  EXPECT_EQ(menu->indexOf(nullptr), -1);
  // Long texts are cut at 255 characters.
  const std::string longText(400, 'x');
  menu->setEntry(0, longText.c_str());
  menu->entry(0, text);
  EXPECT_EQ(std::strlen(text), 255u);
  // At most 1024 entries.
  menu->removeAllEntries();
  for (int i = 0; i < KgOptionMenu::kMaxEntries; ++i) ASSERT_TRUE(menu->addEntry("e"));
  EXPECT_FALSE(menu->addEntry("one too many"));
}

// A prefix width of 3 means two digits and a space, counted from one, so index 4 reads "05 Fifth".
// The closed control must show the bare text, which is checked against a plain KgParamDisplay with
// the same rectangle.
TEST_F(OptionMenuTest, PrefixedEntriesShowTheirNumberOnlyInThePopup) {
  menu->setPrefixWidth(3);
  for (const char* e : {"a", "b", "c", "d", "Fifth"}) menu->addEntry(e);
  char text[KgOptionMenu::kTextSize];
  menu->entry(4, text);
  EXPECT_STREQ(text, "05 Fifth");
  menu->setCurrent(4);
  auto* drawn = new KgOffscreenContext(nullptr, 120, 40, kgcolor::black);
  menu->draw(drawn);
  KgParamDisplay reference(ViewRect(10, 20, 110, 40));
  auto* expected = new KgOffscreenContext(nullptr, 120, 40, kgcolor::black);
  reference.drawText(expected, "Fifth", nullptr);
  EXPECT_EQ(readPixels(drawn).data, readPixels(expected).data);
  drawn->release();
  expected->release();
}

// With 10 entries to a column, 25 entries start new columns at the 11th and 21st. At 160 entries
// the setting no longer has any effect and no breaks are made.
TEST_F(OptionMenuTest, ColumnsBreakEveryNEntriesBelow160) {
  struct ColumnCase {
    int entries;
    std::vector<int> starts;
  } const cases[] = {{25, {11, 21}}, {160, {}}};
  for (const ColumnCase& c : cases) {
    menu->removeAllEntries();
    menu->setEntriesPerColumn(10);
    for (int i = 0; i < c.entries; ++i) menu->addEntry("entry");
    // Builds the pop-up and calls the replaced tracker, which fills in columnStarts.
    menu->mouseDown(ViewPoint(), kgmouse::left);
    EXPECT_EQ(tracked.columnStarts, c.starts) << c.entries;
  }
}

TEST_F(OptionMenuTest, ChoosingSetsTheValueAndTellsTheListenerInsideOneEdit) {
  for (const char* e : {"Zero", "One", "Two"}) menu->addEntry(e);
  tracked.answer = 3;  // command 2 + 1
  EXPECT_EQ(menu->mouseDown(ViewPoint(), kgmouse::left), kMouseHandled);
  EXPECT_EQ(menu->value(), 2.0f);
  EXPECT_EQ(menu->current(), 2);
  EXPECT_EQ(listener.changed, std::vector<KgControl*>{menu});
  EXPECT_EQ(editor.log.events, (std::vector<std::string>{"begin 9", "end 9"}));
  EXPECT_EQ(frame->focusView(), nullptr);
  EXPECT_EQ(tracked.x, 10);  // the control's left and bottom edges (frame without window at 0, 0)
  EXPECT_EQ(tracked.y, 40);

  // A cancelled pop-up still begins and ends an edit, so the log grows from two events to four,
  // but the value stays and the listener hears nothing.
  tracked.answer = 0;  // nothing chosen
  menu->mouseDown(ViewPoint(), kgmouse::right);
  EXPECT_EQ(menu->value(), 2.0f);
  EXPECT_EQ(listener.changed.size(), 1u);
  EXPECT_EQ(editor.log.events.size(), 4u);
  // The middle button does not open the pop-up, so the tracker's call count stays at two.
  EXPECT_EQ(menu->mouseDown(ViewPoint(), kgmouse::middle), kMouseNotHandled);
  EXPECT_EQ(tracked.calls, 2);
}

TEST_F(OptionMenuTest, MultipleCheckTogglesTheChosenEntry) {
  menu->setStyle(KgOptionMenu::kMultipleCheck);
  for (const char* e : {"Zero", "One"}) menu->addEntry(e);
  // Command 2 is entry 1. Choosing it twice checks it and then unchecks it.
  tracked.answer = 2;
  menu->mouseDown(ViewPoint(), kgmouse::left);
  EXPECT_TRUE(menu->isChecked(1));
  menu->mouseDown(ViewPoint(), kgmouse::left);
  EXPECT_FALSE(menu->isChecked(1));
  EXPECT_TRUE(menu->checkEntryAlone(0));
  EXPECT_TRUE(menu->isChecked(0));
  // An index beyond the last entry is refused.
  EXPECT_FALSE(menu->checkEntry(5, true));
}

TEST_F(OptionMenuTest, ASubmenuChoiceSetsTheSubmenuAndTellsTheRootListener) {
  auto* sub = new KgOptionMenu(ViewRect(0, 0, 10, 10), nullptr, 0);
  for (const char* e : {"S0", "S1", "S2"}) sub->addEntry(e);
  menu->addEntry("R0");
  EXPECT_TRUE(menu->addSubmenu(sub, "More"));
  // The menu holds its own reference by now, so the test can give up its own and still look at sub
  // below.
  sub->release();
  menu->addEntry("R2");
  // Root numbers 0-2, then the submenu's 3-5: S1 is command 4.
  tracked.answer = 5;
  menu->mouseDown(ViewPoint(), kgmouse::left);
  EXPECT_EQ(sub->value(), 1.0f);
  EXPECT_EQ(menu->lastChosenMenu(), sub);
  // The submenu was made without a listener, so the one told is the root's, and it is given the
  // submenu as the control that changed. The root's own current entry does not move.
  EXPECT_EQ(listener.changed, std::vector<KgControl*>{sub});
  EXPECT_EQ(menu->current(), 0);
}

TEST_F(OptionMenuTest, TheRealPopupPicksAnEntry) {
  kgSetMenuTracker(nullptr);  // the system's own tracking
  HostWindow host(200, 200);
  auto* windowed = new KgFrame(ViewRect(0, 0, 200, 200), host.handle, &editor);
  auto* real = new KgOptionMenu(ViewRect(10, 20, 110, 40), &listener, 3);
  for (const char* e : {"First", "Second", "Third"}) real->addEntry(e);
  windowed->addView(real);
  SetForegroundWindow(host.handle);
  // A watcher finds the pop-up ("#32768") and moves down twice from nothing selected, onto
  // the second entry, then takes it.
  std::atomic<bool> seen{false};
  // A second thread is needed because mouseDown does not return while the pop-up is open. It looks
  // every 10 ms, up to 500 times, so it gives up after about five seconds.
  std::thread watcher([&seen] {
    for (int i = 0; i < 500 && !seen; ++i) {
      HWND popup = FindWindowExA(nullptr, nullptr, "#32768", nullptr);
      if (popup && IsWindowVisible(popup)) {
        seen = true;
        for (WPARAM k : {WPARAM(VK_DOWN), WPARAM(VK_DOWN), WPARAM(VK_RETURN)}) {
          // Posted rather than sent, so the keys pass through the message loop that tracks the
          // menu; the short pause lets each one be handled before the next.
          PostMessageA(popup, WM_KEYDOWN, k, 0);
          Sleep(20);
        }
        return;
      }
      Sleep(10);
    }
  });
  // The cursor away from where the pop-up opens: an entry under it would be selected first
  // (the display's cursor stays where an earlier program left it).
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  real->mouseDown(ViewPoint(), kgmouse::left);
  // The watcher uses seen by reference, so it must have ended before the test reads the result and
  // leaves.
  watcher.join();
  EXPECT_TRUE(seen);
  EXPECT_EQ(real->value(), 1.0f);
  delete windowed;
}

}  // namespace optionmenutest
