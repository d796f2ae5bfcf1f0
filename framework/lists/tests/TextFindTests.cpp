// The find controller: the history it shows and keeps, the start text from the selection, and
// Find Next searching the document's editor.
#include <gtest/gtest.h>

#include <string>

#include "framework/base/Lists.h"
#include "framework/base/String.h"
#include "framework/io/Defaults.h"
#include "framework/controls/Control.h"
#include "framework/lists/TextEditorWindows.h"
#include "framework/skin/Registration.h"
#include "framework/lists/tests/TextRig.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/ValueKinds.h"

namespace text_find_tests {

using text_rig::TextRig;

// The tests keep their history and options in a defaults group of their own, apart from the groups
// that other code uses.
constexpr const char* kGroup = "Rx Text Find Test";

class TextFind : public TextRig {
 protected:
  void SetUp() override {
    TextRig::SetUp();
    // The group is removed before each test as well as after it, so entries left by a run that
    // broke off can't change the counts.
    FDefaultPool::global().removeGroup(kGroup, 0);
  }
  void TearDown() override {
    FDefaultPool::global().removeGroup(kGroup, 0);
    TextRig::TearDown();
  }
  // Stores n entries "entry 0" (newest) .. in the group's history.
  void storeHistory(int n) {
    // The group was removed in SetUp, so it has to be created here.
    FDefaults* group = FDefaultPool::global().getGroup(kGroup, 0, true);
    auto* list = new CmLinkedList;
    list->setOwnership(CmContainer::kOwning);
    for (int i = 0; i < n; ++i) list->append(new CmString(("entry " + std::to_string(i)).c_str()));
    // The list owns its strings, and adopt passes the creating reference on to the group, so
    // nothing is released here.
    group->setObject("FindHistory", CmRef<CmObject>::adopt(list));
  }
  // Sets the text on the value itself, without the search that setTextByTag starts. In the Find
  // Next test an early search would already select the first "cat", and the first expected start
  // would be 8 instead of 0.
  static void setQuietly(UTextFindConroller& find, const char* text) {
    static_cast<UStringValue*>(find.values().findValueByTag(UTextFindConroller::kFindText))->setString(text);
  }
  UTextEditorValue* documentOf(UTextEditorView* editor) {
    return static_cast<UTextEditorValue*>(editor->getValue());
  }
};

TEST_F(TextFind, FortyStoredEntriesShowTheNewestThirtyOne) {
  storeHistory(40);
  UTextEditorView* editor = showEditor(true, nullptr);
  auto* find = new UTextFindConroller(documentOf(editor), kGroup);
  UStringListValue* shown = find->getHistoryValue();
  ASSERT_NE(shown, nullptr);
  // The history is stored newest first and cut at its end: entries 0 to 30 are shown, and 31 to
  // 39, the oldest, are left out.
  ASSERT_EQ(shown->getCount(), 31);
  EXPECT_STREQ(shown->getStringAt(0), "entry 0");
  EXPECT_STREQ(shown->getStringAt(30), "entry 30");
  CmText start;
  find->values().getTextByTag(UTextFindConroller::kFindText, start);
  EXPECT_STREQ(start.text(), "entry 0") << "no selection: the newest entry";
  find->release();
}

TEST_F(TextFind, TheUsedEntryGoesFirstAndIsKeptOnClose) {
  storeHistory(5);
  UTextEditorView* editor = showEditor(true, nullptr);
  editor->setText("xx entry 3 yy");
  editor->setSelection(0, 0);
  auto* find = new UTextFindConroller(documentOf(editor), kGroup);
  // The option is set ahead of the text because setting the text starts the search at once.
  find->values().setIntByTag(UTextFindConroller::kMatchCase, 1);
  // As Enter in the field: the text's change searches.
  find->values().setTextByTag(UTextFindConroller::kFindText, "entry 3");
  int32_t start = 0, end = 0;
  editor->getSelection(start, end);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(end, 10);
  UStringListValue* shown = find->getHistoryValue();
  // The used entry is moved, not added again: 0, 1, 2, 3, 4 becomes 3, 0, 1, 2, 4, and the count
  // stays 5. "entry 3" starts at 3 in the document and has 7 characters, hence the selection
  // 3..10.
  ASSERT_EQ(shown->getCount(), 5);
  EXPECT_STREQ(shown->getStringAt(0), "entry 3");
  EXPECT_STREQ(shown->getStringAt(1), "entry 0");
  EXPECT_STREQ(shown->getStringAt(4), "entry 4");

  // Stands in for a click on Close: the value is set to 1 and handed to update(), after which the
  // group must hold the new order and the case option.
  UValue* close = find->values().findValueByTag(UTextFindConroller::kClose);
  close->setValue(1);
  find->update(close, 1);
  CmLinkedList* stored = find->getStoredHistory();
  ASSERT_EQ(stored->getCount(), 5);
  EXPECT_STREQ(static_cast<CmString*>(stored->at(0))->text(), "entry 3");
  FDefaults* group = FDefaultPool::global().getGroup(kGroup, 0, false);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->getIntValue("Match Case"), 1);
  find->release();

  // A second controller on the same group has only the stored defaults to go by, so it shows that
  // they are read back as well as written.
  auto* again = new UTextFindConroller(documentOf(editor), kGroup);
  EXPECT_EQ(again->values().getIntByTag(UTextFindConroller::kMatchCase), 1);
  EXPECT_STREQ(again->getHistoryValue()->getStringAt(0), "entry 3");
  again->release();
}

TEST_F(TextFind, ASelectionUnderFiftyCharactersIsTheStartText) {
  storeHistory(1);
  UTextEditorView* editor = showEditor(true, nullptr);
  // The text has 49 + 1 + 50 = 100 characters. Selecting 0..49 gives 49 characters, which are
  // taken as the start text; 50..100 gives exactly 50, already too many, and 3..3 is empty. Both
  // of these fall back to the one stored entry.
  const std::string text = std::string(49, 'a') + " " + std::string(50, 'b');
  editor->setText(text.c_str());
  struct Case {
    int32_t start, end;
    std::string expected;
  };
  const Case cases[] = {
      {0, 49, std::string(49, 'a')},
      {50, 100, "entry 0"},
      {3, 3, "entry 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end - c.start);
    // The selection has to be in place before the controller is created, and each case makes a new
    // one so that no start text is carried over.
    editor->setSelection(c.start, c.end);
    auto* find = new UTextFindConroller(documentOf(editor), kGroup);
    CmText start;
    find->values().getTextByTag(UTextFindConroller::kFindText, start);
    EXPECT_EQ(std::string(start.text()), c.expected);
    find->release();
  }
}

TEST_F(TextFind, FindNextSearchesAndWrapsInTheDocument) {
  UTextEditorView* editor = showEditor(true, nullptr);
  editor->setText("cat dog cat");
  editor->setSelection(0, 0);
  auto* find = new UTextFindConroller(documentOf(editor), kGroup);
  setQuietly(*find, "cat");
  UValue* next = find->values().findValueByTag(UTextFindConroller::kFindNext);
  next->setValue(1);
  // The caret is at 0, so the first search finds the "cat" right there, the second moves on to 8,
  // and the third wraps to 0. Wrapping raises no alert; only the missing "cow" does.
  const int32_t expectedStarts[] = {0, 8, 0};
  for (int32_t expected : expectedStarts) {
    find->update(next, 1);
    int32_t start = -1, end = -1;
    editor->getSelection(start, end);
    EXPECT_EQ(start, expected);
  }
  EXPECT_TRUE(seam_.alerts.empty());
  setQuietly(*find, "cow");
  find->update(next, 1);
  EXPECT_EQ(seam_.alerts, std::vector<std::string>{"Text not found."});
  find->release();
}

// Callback for findSubView, with the controller passed as the untyped argument. The kind is tested
// before the cast, since the search also meets views that aren't controls. A button is recognized
// by sharing the controller's value object, not by its title.
bool boundToFindNext(UView* view, void* find) {
  return view->isKindOf("UControl") &&
         static_cast<UControl*>(view)->getValue() ==
             static_cast<UTextFindConroller*>(find)->values().findValueByTag(UTextFindConroller::kFindNext);
}

TEST_F(TextFind, OpeningBuildsTheBuiltInTemplateWhenTheSkinHasNone) {
  registerFrameworkSkin();
  UTextEditorView* editor = showEditor(true, nullptr);
  auto* find = new UTextFindConroller(documentOf(editor), kGroup);
  ASSERT_TRUE(find->open(nullptr, nullptr));
  UWindow* window = find->getWindow();
  ASSERT_NE(window, nullptr);
  pump();
  EXPECT_NE(window->findSubView(&boundToFindNext, find, true), nullptr)
      << "the Find Next button is bound to the controller's value";
  // The built-in template steps in only when no name is given; a name that can't be found makes
  // open fail.
  EXPECT_FALSE(find->open(nullptr, "NoSuchTemplate"));
  window->close();
  pump();
  find->release();
}

TEST_F(TextFind, AClosedPanelIsReleasedWithTheNextLoopStep) {
  registerFrameworkSkin();
  UTextEditorView* editor = showEditor(true, nullptr);
  auto* find = new UTextFindConroller(documentOf(editor), kGroup);
  ASSERT_TRUE(find->open(nullptr, nullptr));
  UWindow* window = find->getWindow();
  ASSERT_NE(window, nullptr);
  // Without this extra reference the window could be destroyed in the loop step below, and its
  // count could no longer be read.
  window->addRef();  // the test's
  EXPECT_EQ(window->getRefCount(), 2);
  window->close();
  // Window and controller let go of each other as soon as the window closes, while the release of
  // the panel's other reference is checked only after idleTick().
  EXPECT_EQ(find->getWindow(), nullptr);
  EXPECT_EQ(window->getController(), nullptr);
  controller_->idleTick();
  EXPECT_EQ(window->getRefCount(), 1) << "only the test's";
  window->release();
  find->release();
}

TEST_F(TextFind, TheControllerClosesAndReleasesItsPanelsWhenItGoes) {
  registerFrameworkSkin();
  UTextEditorView* editor = showEditor(true, nullptr);
  auto* find = new UTextFindConroller(documentOf(editor), kGroup);
  ASSERT_TRUE(find->open(nullptr, nullptr));
  UWindow* first = find->getWindow();
  // Taken before the second open, which releases this panel; the checks on it below need it alive.
  first->addRef();
  ASSERT_TRUE(find->open(nullptr, nullptr));
  UWindow* second = find->getWindow();
  ASSERT_NE(second, first);
  second->addRef();
  EXPECT_FALSE(first->isVisible()) << "a new panel replaces the earlier one";
  // No idleTick() is called in this test, so a replaced panel has to be released by open itself.
  EXPECT_EQ(first->getRefCount(), 1);
  // The second panel is still open when the controller goes. It must be closed, released and
  // cleared of its controller pointer, which would otherwise refer to a destroyed object.
  find->release();
  EXPECT_FALSE(second->isVisible());
  EXPECT_EQ(second->getController(), nullptr);
  EXPECT_EQ(second->getRefCount(), 1) << "only the test's";
  first->release();
  second->release();
}

}  // namespace text_find_tests
