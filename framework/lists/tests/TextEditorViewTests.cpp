// The text editor view in a shown window, in rich edit and in the multi-line edit fallback:
// text, selection and caret are read through the control's messages, keys are posted through
// the message loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/io/Message.h"
#include "framework/lists/TextEditorWindows.h"
#include "framework/lists/tests/TextRig.h"

namespace text_editor_view_tests {

using text_rig::TextRig;

struct Control {
  const char* name;
  bool rich;
};
// Tests that loop over this table hold both controls to the same results, so callers of the view
// need not know which one they got.
const Control kControls[] = {{"rich edit", true}, {"edit fallback", false}};

// Adds nothing to the rig; it only gives these tests a suite name of their own.
class TextEditorViews : public TextRig {};

TEST_F(TextEditorViews, TheLoaderChoosesTheControlClass) {
  for (const Control& control : kControls) {
    SCOPED_TRACE(control.name);
    UTextEditorView* editor = showEditor(control.rich, nullptr);
    ASSERT_NE(editor->getNativeControl(), nullptr);
    EXPECT_EQ(editor->isRichEdit(), control.rich);
    char name[64] = {};
    GetClassNameA(HWND(editor->getNativeControl()), name, sizeof name);
    // Window class names don't depend on case, hence the comparison that ignores it.
    EXPECT_EQ(lstrcmpiA(name, control.rich ? "RichEdit20A" : "Edit"), 0) << name;
    panel_->close();
    panel_->release();
    // Each pass shows a new editor, so the panel of this pass is closed and released first, and
    // the fixture's pointer is cleared so that it doesn't refer to a released panel.
    panel_ = nullptr;
  }
}

TEST_F(TextEditorViews, LineEndsReadBackAsLineFeedsWithTheCaretAtTheCursor) {
  struct Case {
    const char* text;
    int32_t cursor;
    const char* lines;
  };
  // The cursor counts a line end as one character, whatever its form in the text. In "ab\r\ncd"
  // position 4 lies before "d", as it does in "ab\ncd"; counted in the raw text it would lie
  // before "c".
  const Case cases[] = {
      {"ab\ncd", 4, "ab\ncd"},          {"ab\rcd", 4, "ab\ncd"},
      {"ab\r\ncd", 4, "ab\ncd"},        {"ab\n\rcd", 4, "ab\n\ncd"},
      {"x\r\ny\rz\nw", 6, "x\ny\nz\nw"}, {"\r\n\r\nend", 2, "\n\nend"},
  };
  for (const Control& control : kControls) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(control.name) + ": " + c.lines);
      auto* buffer = new UTextEditorBuffer;
      buffer->setText(std::string(c.text));
      buffer->setCursor(c.cursor);
      UTextEditorView* editor = showEditor(control.rich, buffer);
      EXPECT_EQ(textOf(*editor), c.lines);
      // Neither number is a valid position, so a getSelection that fills in nothing can't pass for
      // a caret at 0.
      int32_t start = -1, end = -1;
      editor->getSelection(start, end);
      EXPECT_EQ(start, c.cursor);
      EXPECT_EQ(end, c.cursor);
      // The text makes the whole way round here: from the buffer to the control when shown, and
      // back to the buffer on commit.
      editor->commitText();
      EXPECT_EQ(buffer->getText(), c.lines) << "the buffer takes line feeds only";
      buffer->release();
      panel_->close();
      panel_->release();
      panel_ = nullptr;
    }
  }
}

TEST_F(TextEditorViews, FindWrapsFromTheSelectionButNotFromTheStart) {
  for (const Control& control : kControls) {
    SCOPED_TRACE(control.name);
    UTextEditorView* editor = showEditor(control.rich, nullptr);
    editor->setText("one two\none two");
    // Position 9 lies inside the second "one", which starts at 8, so no match is left ahead and
    // the search goes on from the top to 0..3. The next call starts from that selection and must
    // move on to 8..11 instead of finding the same match again.
    editor->setSelection(9, 9);
    int32_t start = 0, end = 0;
    ASSERT_TRUE(editor->find("one", 0)) << "from after the last match it wraps";
    editor->getSelection(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    ASSERT_TRUE(editor->find("one", 0));
    editor->getSelection(start, end);
    EXPECT_EQ(start, 8);
    EXPECT_EQ(end, 11);
    EXPECT_TRUE(seam_.alerts.empty());

    // From position 0 a single pass covers the whole text. The failed search raises exactly one
    // alert and doesn't move the caret.
    editor->setSelection(0, 0);
    EXPECT_FALSE(editor->find("three", 0));
    ASSERT_EQ(seam_.alerts.size(), 1u);
    EXPECT_EQ(seam_.alerts[0], "Text not found.");
    editor->getSelection(start, end);
    EXPECT_EQ(start, 0) << "nothing found leaves the selection";
    EXPECT_EQ(end, 0);

    EXPECT_FALSE(editor->find("ONE", UTextEditorView::kMatchCase));
    EXPECT_EQ(seam_.alerts.size(), 2u);
    EXPECT_FALSE(editor->find("", 0)) << "no text: no search and no alert";
    EXPECT_EQ(seam_.alerts.size(), 2u);
    // The recorded alerts outlast the pass, and the next control's checks count from zero.
    seam_.alerts.clear();
    panel_->close();
    panel_->release();
    panel_ = nullptr;
  }
}

// Answers the commands it is given and counts them.
class CommandCounter : public CmObject {
 public:
  // Handles "Interpret" messages that carry an action and records each as "category/name", for
  // example "Edit/Find Next". It returns 1 to report the command as handled and 0 for everything
  // else.
  int notify(FMessage& message) override {
    if (!message.isName("Interpret")) return 0;
    auto* action = static_cast<GAction*>(message.getObject("Action"));
    if (!action) return 0;
    heard.push_back(std::string(action->getCategory().text()) + "/" + action->getName().text());
    return 1;
  }
  std::vector<std::string> heard;
};

TEST_F(TextEditorViews, AKeyBoundToFindNextRunsTheCommandWhileTyping) {
  CommandCounter counter;
  GCommandManager& manager = GCommandManager::get();
  manager.addHandler(&counter);
  manager.addKeyCommand("Edit", "Find Next", text_rig::keyOf(VK_F3));
  // The Tools command is registered as an editor command before its key is bound, whereas "Find
  // Next" is bound without such a call. Both have to reach the handler while the native control
  // has the keyboard.
  registerEditorCommand("Tools", "Rx Text Test");
  manager.addKeyCommand("Tools", "Rx Text Test", text_rig::keyOf(VK_F4));
  UTextEditorView* editor = showEditor(true, nullptr);
  editor->setText("abc");
  editor->setSelection(1, 1);
  HWND control = HWND(editor->getNativeControl());
  press(control, VK_F3);
  press(control, VK_F4);
  EXPECT_EQ(counter.heard, (std::vector<std::string>{"Edit/Find Next", "Tools/Rx Text Test"}));
  EXPECT_EQ(textOf(*editor), "abc");
  // The counter lives on the stack and the manager outlives the test, so it has to be taken out
  // before it is destroyed.
  manager.removeHandler(&counter);
}

TEST_F(TextEditorViews, TypingIsAnnouncedToTheValuesTarget) {
  window_test_support::Recorder target;
  int announced = 0;
  // Counts only announcements that carry the view, and returns 0 in each case, so the target
  // listens without claiming the message.
  target.handler = [&announced](FMessage& message) {
    if (message.isName("TextEditTyping") && message.getObject("View")) ++announced;
    return 0;
  };
  UTextEditorView* editor = showEditor(true, nullptr, UTextEditorView::kAnnounceTyping);
  editor->getValue()->setTarget(&target, 0, false);
  press(HWND(editor->getNativeControl()), 'A');
  EXPECT_EQ(announced, 1);
  // The editor is still open when the locals of this test end, so the value must not keep pointing
  // at the recorder.
  editor->getValue()->setTarget(nullptr, 0, false);
}

TEST_F(TextEditorViews, EditKeysUndoRedoPasteAndSelect) {
  GCommandManager& manager = GCommandManager::get();
  manager.addKeyCommand("Edit", "Undo", text_rig::keyOf(VK_F5));
  manager.addKeyCommand("Edit", "Redo", text_rig::keyOf(VK_F6));
  manager.addKeyCommand("Edit", "Paste", text_rig::keyOf(VK_F7));
  manager.addKeyCommand("Edit", "Select All", text_rig::keyOf(VK_F8));
  manager.addKeyCommand("Edit", "Select None", text_rig::keyOf(VK_F9));
  for (const Control& control : kControls) {
    SCOPED_TRACE(control.name);
    UTextEditorView* editor = showEditor(control.rich, nullptr);
    HWND native = HWND(editor->getNativeControl());
    editor->setText("hello\nworld");
    // Drops any undo step left by setText, so that the undo below can only take back a paste.
    SendMessageA(native, EM_EMPTYUNDOBUFFER, 0, 0);
    text_rig::putClipboardText("XY\r\nZ");
    // The clipboard's CR LF counts as one character here: the pasted "XY\r\nZ" has length 4 and
    // moves the caret from 5 to 9.
    editor->setSelection(5, 5);
    press(native, VK_F7);
    EXPECT_EQ(textOf(*editor), "helloXY\nZ\nworld") << "pasted at the caret, not over the text";
    int32_t start = 0, end = 0;
    editor->getSelection(start, end);
    EXPECT_EQ(start, 9);
    EXPECT_EQ(end, 9);

    editor->setSelection(0, 5);
    press(native, VK_F7);
    EXPECT_EQ(textOf(*editor), "XY\nZXY\nZ\nworld") << "the selection is replaced";

    // Replacing "hello" by the pasted text is a single step: one undo brings the old text back and
    // takes the new one out. The plain edit control remembers just one step, so going back once
    // and forward once is within the reach of both controls.
    press(native, VK_F5);
    EXPECT_EQ(textOf(*editor), "helloXY\nZ\nworld") << "one paste undone";
    press(native, VK_F6);
    EXPECT_EQ(textOf(*editor), "XY\nZXY\nZ\nworld") << "and redone";

    press(native, VK_F8);
    editor->getSelection(start, end);
    EXPECT_EQ(start, 0);
    // The selection's end must agree with getTextLength(), so both have to count line ends in the
    // same way.
    EXPECT_EQ(end, editor->getTextLength());
    press(native, VK_F9);
    editor->getSelection(start, end);
    // Only an empty selection is asked for; where the caret ends up is left open.
    EXPECT_EQ(start, end) << "no selection is left";
    panel_->close();
    panel_->release();
    panel_ = nullptr;
  }
}

TEST_F(TextEditorViews, ValueChangesAndCommitsFollowTheBuffer) {
  auto* buffer = new UTextEditorBuffer;
  buffer->setText(std::string("first"));
  UTextEditorView* editor = showEditor(true, buffer, UTextEditorView::kCommitOnFocusLoss);
  EXPECT_EQ(buffer->getView(), editor);
  EXPECT_EQ(textOf(*editor), "first");
  // The buffer is changed first and the change is then announced through the value; after the
  // messages have run, the control has to show the new text with plain line feeds.
  buffer->setText(std::string("second\r\nline"));
  buffer->setCursor(0);
  editor->getValue()->changed(UValue::kHintChanged);
  pump();
  EXPECT_EQ(textOf(*editor), "second\nline");
  editor->setText("typed\r\ntext");
  // The panel has no focus view when it is focused again, so the editor loses the keyboard while
  // its window stays open. That loss, and no call to commitText, has to bring the typed text into
  // the buffer.
  panel_->setFocusView(nullptr);
  controller_->focusWindow(panel_);
  pump();
  EXPECT_EQ(buffer->getText(), "typed\ntext") << "losing the focus commits";
  panel_->close();
  panel_->release();
  panel_ = nullptr;
  // The test's own reference keeps the buffer alive after the view is gone; a pointer to the view
  // left in it would dangle.
  EXPECT_EQ(buffer->getView(), nullptr) << "the view clears itself from the buffer";
  buffer->release();
}

TEST_F(TextEditorViews, EditorWindowsHoldOneEditorOverTheirBuffer) {
  auto* buffer = new UTextEditorBuffer;
  buffer->setText(std::string("panel text"));
  // The size 16 is looked for again in the editor's font below, which shows that the panel hands
  // the font on.
  UFont font(0x30, "Courier New", 16, 0, 0, 1.0f);
  auto* panel = new UTextEditorPanel(URect(100, 100, 400, 300), "notes", buffer, 0, &font);
  UTextEditorView* editor = panel->getEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->getParent(), panel);
  EXPECT_EQ(editor->getBuffer(), buffer);
  EXPECT_EQ(editor->getAttachment(), uint32_t(UView::kAttachMask));
  EXPECT_EQ(editor->getFont().getSize(), 16);
  EXPECT_EQ(editor->getWidth(), panel->getSize().x);
  // "ModelCompare" asks a window whether it shows a given model. The panel answers 1 for its own
  // buffer and 0 for another object, for which the panel itself serves here.
  FMessage same("ModelCompare");
  same.setObject("Model", buffer, false);
  EXPECT_EQ(panel->notify(same), 1);
  FMessage other("ModelCompare");
  other.setObject("Model", panel, false);
  EXPECT_EQ(panel->notify(other), 0);
  ASSERT_TRUE(panel->open());
  pump();
  EXPECT_EQ(textOf(*editor), "panel text");
  EXPECT_EQ(panel->getFocusView(), editor);
  panel->close();
  panel->release();

  // The same buffer is used a second time after the panel is gone, kept by the test's reference.
  // This window gets no font and is never opened, so the comparison has to work without a native
  // window.
  auto* window = new UTextEditorWindow(URect(100, 100, 400, 300), "doc", buffer, 0, nullptr);
  FMessage again("ModelCompare");
  again.setObject("Model", buffer, false);
  EXPECT_EQ(window->notify(again), 1);
  window->release();
  buffer->release();
}

}  // namespace text_editor_view_tests
