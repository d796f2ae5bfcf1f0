/*
 * Drives the in-place editor of UTextEdit with real window messages. Each test places an edit view
 * on the fixture's panel, gives it the focus through the controller so that its cell opens a
 * native edit window, and then types, pastes or sets text there. Results are read from the value,
 * from the Target that listens to it and from the native window. Posted keys take effect only
 * while the controller's message loop is pumped, so tests wait with pumpUntil for the cell to
 * close or the value to change.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls/TextEdit.h"
#include "framework/io/Message.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace text_edit_tests {

using namespace window_test_support;

// Hears the value's edit brackets (by name) and its updates.
class Target : public CmObject {
 public:
  int notify(FMessage& message) override {
    // Names and updates go into one list in order of arrival, which is what lets a test prove that
    // a change fell between two brackets.
    heard.push_back(message.getName());
    return 0;
  }
  void update(CmObject*, int32_t) override {
    ++updates;
    heard.push_back("update");
  }
  std::vector<std::string> heard;
  int updates = 0;
};

class TextEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    panel_ = new UPanel(URect(200, 200, 500, 320), UWindow::kCaption, "edits");
  }
  void TearDown() override {
    // The panel is closed while the controller is still alive, as the open cell and the focus are
    // tied to it.
    panel_->close();
    panel_->release();
    controller_.reset();
    deletePlacement();
  }
  UTextEdit* place(uint32_t style, UValue* value) {
    auto* edit = new UTextEdit(URect(10, 10, 210, 30), style, value, "", 0);
    panel_->addSubView(edit);
    return edit;
  }
  HWND openCell(UTextEdit* edit) {
    // The panel is opened on first use only, so a test can call this again to reopen a cell. The
    // pumping lets the opening messages settle before the focus moves.
    if (!panel_->getNativeWindow()) {
      EXPECT_TRUE(panel_->open());
      pumpSome();
    }
    // Giving the view the focus is what opens the cell; the window returned is null if that did
    // not happen.
    controller_->setFocusView(edit);
    return edit->getCell().getEditWindow();
  }
  static LPARAM keyData(UINT vk, bool extended, UINT message) {
    // Builds the key data a real keyboard would send: repeat count 1, the scan code from bit 16,
    // and the extended flag in bit 24. That flag separates the arrow keys from the same virtual
    // keys on the number pad. A key up also sets the two top bits, for a key that was down and is
    // now released.
    LPARAM data = 1 | LPARAM(MapVirtualKeyA(vk, 0) << 16) | (extended ? LPARAM(1) << 24 : 0);
    if (message == WM_KEYUP) data |= LPARAM(3) << 30;
    return data;
  }
  static void postKey(HWND window, UINT vk, bool extended = false) {
    // Posted, so the key passes through the controller's message loop, which can act on it before
    // the field does. sendKey goes straight to the window procedure and skips that loop.
    PostMessageA(window, WM_KEYDOWN, vk, keyData(vk, extended, WM_KEYDOWN));
  }
  static void sendKey(HWND window, UINT vk, bool extended, UINT message) {
    SendMessageA(window, message, vk, keyData(vk, extended, message));
  }
  bool pumpUntil(const std::function<bool()>& done) { return window_test_support::pumpUntil(*controller_, done, 500); }
  void pumpSome(int steps = 20) {
    for (int i = 0; i < steps; ++i) controller_->processNextMessage();
  }
  static std::string windowText(HWND window) {
    // Zeroed, so a failed read gives an empty string. Text beyond 511 characters would be cut.
    char buffer[512] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
  }

  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  UPanel* panel_ = nullptr;
};

TEST_F(TextEdits, ReturnCommitsInsideTheEditBracketsAndEscapeRestores) {
  auto* value = new UIntValue(0, 1000);
  value->setValue(5);
  Target target;
  value->setTarget(&target, 3, false);
  value->setReportEdits(true);
  value->setEditBracketed(true);
  auto* edit = place(0, value);
  HWND cell = openCell(edit);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(windowText(cell), "5");
  EXPECT_EQ(controller_->getEditView(), edit);
  // Changes the native window's text only; the value stays at 5 until Return commits.
  SetWindowTextA(cell, "42");
  postKey(cell, VK_RETURN);
  ASSERT_TRUE(pumpUntil([&] { return !edit->getCell().isOpen(); }));
  EXPECT_EQ(value->getValue(), 42);
  ASSERT_FALSE(target.heard.empty());
  EXPECT_EQ(target.heard.front(), "BeginEdit");
  const auto end = std::find(target.heard.begin(), target.heard.end(), "EndEdit");
  ASSERT_NE(end, target.heard.end());
  // The search stops at the EndEdit entry, so an update heard after the closing bracket would not
  // count.
  EXPECT_NE(std::find(target.heard.begin(), end, "update"), end) << "the change inside the brackets";
  EXPECT_FALSE(IsWindow(cell));
  EXPECT_EQ(controller_->getEditView(), nullptr);

  cell = openCell(edit);
  ASSERT_NE(cell, nullptr);
  SetWindowTextA(cell, "99");
  target.heard.clear();
  postKey(cell, VK_ESCAPE);
  ASSERT_TRUE(pumpUntil([&] { return !edit->getCell().isOpen(); }));
  EXPECT_EQ(value->getValue(), 42) << "Esc keeps the value";
  // Escape leaves the target untold: neither brackets nor an update, although the field held 99.
  EXPECT_TRUE(target.heard.empty());
  CmText shown;
  edit->getDisplayText(shown);
  EXPECT_STREQ(shown.text(), "42");
  value->release();
}

TEST_F(TextEdits, AnUnchangedReturnTellsTheTargetOnlyWhenAskedOrWithAModifier) {
  struct Case {
    uint32_t style;
    int modifiers;
    int updates;
  };
  // The text is left as it was in each case. A plain Return then stays silent, while either the
  // style or a held modifier gives exactly one update.
  const Case cases[] = {{0, 0, 0}, {UTextEdit::kAlwaysNotifyStyle, 0, 1}, {0, 1, 1}};
  for (const Case& c : cases) {
    auto* value = new UStringValue("same");
    Target target;
    value->setTarget(&target, 1, false);
    auto* edit = place(c.style, value);
    HWND cell = openCell(edit);
    ASSERT_NE(cell, nullptr);
    // Set only after the cell is open and cleared again before the next round, so the modifier is
    // seen by the Return alone.
    system_.modifiers = c.modifiers;
    postKey(cell, VK_RETURN);
    ASSERT_TRUE(pumpUntil([&] { return !edit->getCell().isOpen(); }));
    system_.modifiers = 0;
    EXPECT_EQ(target.updates, c.updates) << c.style << "/" << c.modifiers;
    // The flag belongs to the class and not to one cell, so it must be off again after a commit or
    // it would carry over to the next edit.
    EXPECT_FALSE(UTextEditCell::isCommittedByReturn());
    panel_->removeSubView(edit);
    value->release();
  }
}

TEST_F(TextEdits, ImmediateSetsTheValueOnCharactersPasteAndDelete) {
  auto* value = new UStringValue("");
  auto* edit = place(UTextEdit::kImmediateStyle, value);
  HWND cell = openCell(edit);
  ASSERT_NE(cell, nullptr);
  PostMessageA(cell, WM_CHAR, 'a', 1);
  PostMessageA(cell, WM_CHAR, 'b', 1);
  ASSERT_TRUE(pumpUntil([&] { return value->getString().compare("ab") == 0; }));
  EXPECT_TRUE(edit->getCell().isOpen());

  // The clipboard is shared with the whole desktop and may be held by another program; the paste
  // part is then skipped. The delete step below works either way, as it selects all the text
  // first.
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    // Four bytes are "xyz" and its terminator. Once SetClipboardData succeeds the system owns the
    // block, so it is not freed here.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(memory), "xyz", 4);
    GlobalUnlock(memory);
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
    // Puts the caret behind "ab", so the paste appends and does not replace.
    SendMessageA(cell, EM_SETSEL, 2, 2);
    SendMessageA(cell, WM_PASTE, 0, 0);
    EXPECT_STREQ(value->getString().text(), "abxyz");
  }
  SendMessageA(cell, EM_SETSEL, 0, -1);
  // Straight to the field's procedure: the key up runs the immediate update.
  sendKey(cell, VK_DELETE, true, WM_KEYDOWN);
  sendKey(cell, VK_DELETE, true, WM_KEYUP);
  EXPECT_TRUE(value->getString().isEmpty()) << windowText(cell);
  value->release();
}

TEST_F(TextEdits, ArrowsStepAnIntegerAndKeypadDigitsTypeWithNumLockOff) {
  auto* value = new UIntValue(0, 100);
  value->setValue(5);
  value->setStyle(UValue::kContinuous);
  value->setImmediate(true);
  auto* edit = place(0, value);
  HWND cell = openCell(edit);
  ASSERT_NE(cell, nullptr);
  // The extended flag marks this as the arrow key proper; without it the same code would mean the
  // 8 on the pad.
  postKey(cell, VK_UP, true);
  ASSERT_TRUE(pumpUntil([&] { return value->getValue() == 6; }));
  EXPECT_EQ(windowText(cell), "6") << "the open field follows the value";
  postKey(cell, VK_DOWN, true);
  postKey(cell, VK_DOWN, true);
  ASSERT_TRUE(pumpUntil([&] { return value->getValue() == 4; }));

  // The low bit is the toggle state. The test leaves the user's Num Lock alone and runs this part
  // only when it is off, as only then does the pad send Home and Insert for 7 and 0.
  if (!(GetKeyState(VK_NUMLOCK) & 1)) {
    SetWindowTextA(cell, "");
    postKey(cell, VK_HOME);    // the pad's 7
    postKey(cell, VK_INSERT);  // the pad's 0
    ASSERT_TRUE(pumpUntil([&] { return windowText(cell) == "70"; }));
  }
  value->release();
}

TEST_F(TextEdits, ASameColouredFieldOpensInvertedAndALongTextCommitsWhole) {
  auto* value = new UStringValue("start");
  auto* edit = place(0, value);
  UFont font;
  font.setColor(UColor::UColorFromRGB(0x203040));
  edit->setTextFont(font);
  edit->setBackBrush(UBrush(UColor::UColorFromRGB(0x203040)));
  HWND cell = openCell(edit);
  ASSERT_NE(cell, nullptr);
  // Text and background are both 0x203040, which would be unreadable, so the field takes the
  // inverse: 0xFFFFFF - 0x203040 = 0xDFCFBF.
  EXPECT_EQ(edit->getCell().getBrush().getColor().toRGB(), 0xDFCFBFu);
  HDC dc = GetDC(cell);
  // Windows asks the parent for an edit field's colours with this message. Sending it by hand
  // shows that the panel passes the cell's inverted brush on to the field's device context.
  SendMessageA(panel_->getNativeWindow(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(cell));
  EXPECT_EQ(GetBkColor(dc), RGB(0xDF, 0xCF, 0xBF));
  ReleaseDC(cell, dc);

  // Longer than 255 characters, so a commit through a 256 byte buffer would lose the end.
  const std::string text(300, 'w');
  SetWindowTextA(cell, text.c_str());
  postKey(cell, VK_RETURN);
  ASSERT_TRUE(pumpUntil([&] { return !edit->getCell().isOpen(); }));
  EXPECT_EQ(std::string(value->getString().text()), text);
  value->release();
}

}  // namespace text_edit_tests
