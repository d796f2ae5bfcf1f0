/*
 * Exercises the modifier page through the preference that creates it, with two sets in the
 * program's pool and the page opened on an edited copy. Key presses go into that copy;
 * applyEditorValues carries them to the program's pool, while resetEditorValues refills the copy
 * from a snapshot of the registered values. Keys are bits that add up: 1 Shift, 2 Alt, 4 Ctrl and
 * 8 Meta, so 5 reads "Ctrl+Shift". Held keys come from system_.modifiers and answers to questions
 * from folders_.answer, so no test waits for a user.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/controls/DialogControl.h"
#include "framework/controls/TextDisplay.h"
#include "framework/controls/tests/ControlRig.h"
#include "framework/editing/EditModifiers.h"
#include "framework/editing/tests/ModifierRig.h"
#include "framework/io/Attributes.h"
#include "framework/io/tests/TestFiles.h"
#include "framework/lists/EditModifierPage.h"
#include "framework/lists/MatrixView.h"
#include "framework/lists/Registration.h"
#include "framework/lists/StringList.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Value.h"

namespace edit_modifier_page_tests {

using modifier_rig::ModifierFolders;

// The program registers "Controls" and a set of three entries; the page opens on an edited
// copy in a shown panel.
class ModifierPage : public ::testing::Test, protected controls_test_support::ControlRig<UPanel> {
 protected:
  ModifierPage() : ControlRig(URect(100, 100, 600, 500), UWindow::kCaption, "modifiers") {}
  void SetUp() override {
    // Registration, key names and metrics come before the panel opens, so nothing is laid out or
    // painted without them.
    registerFrameworkLists();
    initKeyNames();
    scheme_->setMetric(0, 8);
    scheme_->setMetric(1, 22);
    scheme_->setMetric(3, 20);
    auto* controls = new GEditModifiers("Controls");
    controls->setModifiers("Reset to Default Value", 4);
    // adopt takes over the reference that came with new, so the sets are not released here.
    GEditModifierPool::get().addSet(CmRef<GEditModifiers>::adopt(controls));
    auto* tools = new GEditModifiers("Tools");
    tools->setModifiers("Copy", 1 | 4);
    tools->setModifiers("Move", 0);
    tools->setModifiers("Stretch", 2);
    GEditModifierPool::get().addSet(CmRef<GEditModifiers>::adopt(tools));
    // A fatal failure in SetUp skips the test body, so no test runs on a panel that did not open.
    ASSERT_TRUE(panel_->open());
  }
  // Runs before the fixture's members and the rig are destroyed, so the copy and its view are
  // given up while the panel still exists.
  void TearDown() override { preference_.releaseEditorCopy(); }
  // The page on the preference's edited copy, in the panel.
  GEditModifierView* open(int32_t width = 480) {
    // Creating the view also creates the edited copy; edited() may be called only after this.
    UView* view = preference_.createEditorView(URect(0, 0, width, 380));
    panel_->addSubView(view);
    panel_->invalidate();
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();  // painted once
    return static_cast<GEditModifierView*>(view);
  }
  // A row the table refuses gives "<no row>", which keeps it apart from a cell that exists but
  // holds no text.
  static std::string cell(GEditModifierView* page, int column, int row) {
    CmText text;
    if (!page->getMatrixDef()->getCellText(column, row, text)) return "<no row>";
    return text.text() ? text.text() : "";
  }
  GEditModifiers* edited(const char* set) { return preference_.getEditedCopy()->findSet(set); }

  ModifierFolders folders_{"modpage"};  // installed after the rig's controller
  // Declared after folders_ and so destroyed before it: the preference never outlives its settings
  // folder.
  GEditModifierPreference preference_;
};

TEST_F(ModifierPage, ThePageListsTheSetsAndShowsTheSelectedOnesEntries) {
  // 200 is asked for and 350 comes back, so the page's width has to be read from its frame, not
  // from the request.
  GEditModifierView* page = open(200);
  EXPECT_EQ(page->getFrameRect().right - page->getFrameRect().left, 350) << "widened";
  ASSERT_NE(preference_.getEditedCopy(), nullptr);
  EXPECT_NE(preference_.getEditedCopy(), &GEditModifierPool::get()) << "a copy is edited";
  EXPECT_EQ(page->getPool(), preference_.getEditedCopy());
  EXPECT_STREQ(page->getMatrixDef()->getClassName(), "UMatrixDef");
  EXPECT_TRUE(page->isKindOf("GEditModifierView"));
  EXPECT_STREQ(preference_.getTitle(), "Tool Modifiers");
  CmText path;
  EXPECT_TRUE(preference_.getPath(path));
  EXPECT_STREQ(path.text(), "Edit Modifiers");

  UStringList* sets = page->getSetList();
  ASSERT_EQ(sets->getCount(), 2);
  EXPECT_STREQ(sets->getString(0), "Controls");
  EXPECT_STREQ(sets->getString(1), "Tools");
  // The first set and its first entry are selected without any input, so the entry table is filled
  // as soon as the page opens.
  EXPECT_EQ(sets->getSelectedRow(), 0);
  EXPECT_EQ(page->getEntries()->getRowCount(), 1);
  EXPECT_EQ(page->getEntries()->getFirstSelectedRow(), 0);
  EXPECT_EQ(cell(page, 0, 0), "Reset to Default Value");
  EXPECT_EQ(cell(page, 1, 0), "Ctrl");

  sets->setSelectedRow(1);
  // Compares addresses: the table must work on the set inside the edited copy, since a further
  // copy would swallow the edits.
  ASSERT_EQ(page->getMatrixDef()->getSet(), edited("Tools"));
  EXPECT_EQ(page->getEntries()->getRowCount(), 3);
  // The names of the keys follow a fixed order, not the order of the bits: 1 | 4 reads
  // "Ctrl+Shift", with Shift's lower bit last.
  const struct {
    int row;
    const char* name;
    const char* keys;
  } rows[] = {{0, "Copy", "Ctrl+Shift"}, {1, "Move", "(none)"}, {2, "Stretch", "Alt"}};
  for (const auto& r : rows) {
    EXPECT_EQ(cell(page, 0, r.row), r.name);
    EXPECT_EQ(cell(page, 1, r.row), r.keys);
  }
  // Three entries fill rows 0 to 2, so row 3 is the first one past the end.
  EXPECT_EQ(cell(page, 0, 3), "<no row>");
}

// Each case presses "Assign" once on the same open page. In the first, Move is selected and 5 is
// held while Copy has 5: one question is asked, answer 1 clears Copy to 0 and gives Move 5.
// Answers 2 and 0 leave both as they were. Holding no keys is no conflict, even though Move has 0
// too.
TEST_F(ModifierPage, AssigningAsksOnceForAConflictAndNoKeysAssignUnasked) {
  struct Case {
    const char* what;
    int32_t stretch;  // the third entry's bits before (Copy has Shift+Ctrl, Move none)
    int row;          // selected entry, -1 none
    int32_t held;
    int answer;
    size_t questions;
    int32_t copy, move, third;  // afterwards
  };
  // Answer 1 is Overwrite, 2 is Cancel and 0 a question closed without a button. Where no question
  // is expected, the answer must not matter.
  const Case cases[] = {
      {"Overwrite moves the keys", 2, 1, 5, 1, 1, 0, 5, 2},
      {"Cancel keeps both", 2, 1, 5, 2, 1, 5, 0, 2},
      {"closing the question keeps both", 2, 1, 5, 0, 1, 5, 0, 2},
      {"no keys assign unasked", 2, 0, 0, 2, 0, 0, 0, 2},
      {"its own keys are no conflict", 2, 0, 5, 2, 0, 5, 0, 2},
      {"free keys are no conflict", 2, 1, 8, 2, 0, 5, 8, 2},
      {"only the first conflict is asked and cleared", 5, 1, 5, 1, 1, 0, 5, 5},
      {"no selected row does nothing", 2, -1, 8, 1, 0, 5, 0, 2},
  };
  GEditModifierView* page = open();
  page->getSetList()->setSelectedRow(1);
  GEditModifiers* tools = edited("Tools");
  ASSERT_NE(tools, nullptr);
  for (const Case& c : cases) {
    // All three entries are set again for each case, because the page and its copy carry over from
    // the case before.
    tools->setModifiers("Copy", 5);
    tools->setModifiers("Move", 0);
    tools->setModifiers("Stretch", c.stretch);
    // Emptied per case, so that index 0 below is this case's question.
    folders_.questions.clear();
    folders_.buttons.clear();
    folders_.answer = c.answer;
    if (c.row >= 0)
      page->getEntries()->selectRow(c.row);
    else
      page->getEntries()->deselectAll();
    // Sets the held keys directly, without the idle tick that would read them from the system.
    page->setCurrentModifiers(c.held);
    // "Assign" pressed: its value tells the page.
    UValue* assign = page->getAssignButton()->getValue();
    ASSERT_EQ(assign->getTag(), GEditModifierView::kAssignTag);
    assign->notifyTarget();
    EXPECT_EQ(folders_.questions.size(), c.questions) << c.what;
    // In the case with Stretch also on 5, the question names Copy, the first match, and Stretch
    // keeps its 5.
    if (!folders_.questions.empty()) {
      EXPECT_EQ(folders_.questions[0],
                "This modifier combination is used by Copy.\nDo you want to overwrite it?")
          << c.what;
      EXPECT_EQ(folders_.buttons[0], "Overwrite/Cancel") << c.what;
    }
    EXPECT_EQ(tools->getModifiers("Copy"), c.copy) << c.what;
    EXPECT_EQ(tools->getModifiers("Move"), c.move) << c.what;
    EXPECT_EQ(tools->getModifiers("Stretch"), c.third) << c.what;
    EXPECT_EQ(GEditModifierPool::get().getModifiers("Tools", "Copy"), 5)
        << c.what << ": the program's pool waits for apply";
  }
}

// The display is overwritten by hand between two ticks with the same keys; if a tick rewrote it
// regardless of change, "other" would be lost.
TEST_F(ModifierPage, TheIdleTickShowsTheHeldKeysOnlyWhenTheyChange) {
  GEditModifierView* page = open();
  CmText shown;
  system_.modifiers = 1 | 2;
  page->onIdle(0);
  EXPECT_EQ(page->getCurrentModifiers(), 3);
  page->getModifierDisplay()->getDisplayText(shown);
  EXPECT_STREQ(shown.text(), "Alt+Shift");
  page->getModifierDisplay()->setValueFromText("other");
  page->onIdle(0);
  page->getModifierDisplay()->getDisplayText(shown);
  EXPECT_STREQ(shown.text(), "other") << "unchanged keys leave the display";
  // Letting go of all keys is a change as well, and it empties the display instead of showing
  // "(none)" as the table does.
  system_.modifiers = 0;
  page->onIdle(0);
  page->getModifierDisplay()->getDisplayText(shown);
  EXPECT_STREQ(shown.text(), "");
  system_.modifiers = 0;
}

TEST_F(ModifierPage, ApplyWritesTheProgramPoolRevertTakesTheSnapshotAndTheFileRoundTrips) {
  // The snapshot is static and outlives each preference. One left by earlier code would stop the
  // restore below from taking a fresh one.
  GEditModifierPreference::releaseSnapshot();
  // The first restore (the load at start-up) keeps the registered values as the snapshot.
  EXPECT_FALSE(preference_.loadDefaults()) << "no file yet";
  FAttributes state;
  state.storeObject("Tools", GEditModifierPool::get().findSet("Tools"));
  // Only the stored state is altered. The restore must then write 8 to the pool but keep the 2
  // that was there before in the snapshot.
  state.getMember("Tools")->setString("Stretch", "Meta");
  ASSERT_TRUE(preference_.restoreState(state));
  ASSERT_NE(GEditModifierPreference::getSnapshot(), nullptr);
  EXPECT_EQ(GEditModifierPreference::getSnapshot()->getModifiers("Tools", "Stretch"), 2);
  EXPECT_EQ(GEditModifierPool::get().getModifiers("Tools", "Stretch"), 8);

  open();
  GEditModifiers* tools = edited("Tools");
  tools->setModifiers("Move", 4);
  EXPECT_EQ(GEditModifierPool::get().getModifiers("Tools", "Move"), 0);
  // From here the values differ by place: Move is 4 in the copy and the pool but 0 in the
  // snapshot, which is what the reset goes back to.
  preference_.applyEditorValues();
  EXPECT_EQ(GEditModifierPool::get().getModifiers("Tools", "Move"), 4);
  EXPECT_EQ(getEditModifiers("Tools", "Move"), 4) << "lookups read the program pool";

  preference_.resetEditorValues();
  EXPECT_EQ(tools->getModifiers("Move"), 0);
  EXPECT_EQ(tools->getModifiers("Stretch"), 2) << "the registered value";
  EXPECT_EQ(GEditModifierPool::get().getModifiers("Tools", "Move"), 4) << "until applied";

  // Saved from the edited copy while the page is open; read into the program pool.
  tools->setModifiers("Copy", 2 | 4);
  // With a copy open, saving takes the copy's values: Copy is 6 there, while the program's pool
  // still has 5.
  ASSERT_TRUE(preference_.saveDefaults());
  const std::string file = test_files::readAll(folders_.settingsFile());
  EXPECT_NE(file.find("<string name=\"Copy\" value=\"Ctrl+Alt\"/>"), std::string::npos) << file;
  preference_.releaseEditorCopy();
  EXPECT_EQ(preference_.getEditedCopy(), nullptr);
  EXPECT_EQ(preference_.getView(), nullptr);
  // Move falls from 4 to 0 in the pool because the file was written after the reset, when the copy
  // had 0.
  ASSERT_TRUE(preference_.loadDefaults());
  EXPECT_EQ(GEditModifierPool::get().getModifiers("Tools", "Copy"), 6);
  EXPECT_EQ(GEditModifierPool::get().getModifiers("Tools", "Move"), 0);
  // Leaves no snapshot behind for whichever test runs next.
  GEditModifierPreference::releaseSnapshot();
  EXPECT_EQ(GEditModifierPreference::getSnapshot(), nullptr);
}

TEST_F(ModifierPage, ACopyOfThePreferenceHoldsItsOwnReferenceToTheEditedCopy) {
  open();
  GEditModifierPool* copy = preference_.getEditedCopy();
  // Counted relative to the current value, as the preference and the page may hold references of
  // their own.
  const int32_t before = copy->getRefCount();
  auto* clone = static_cast<GEditModifierPreference*>(preference_.clone());
  EXPECT_EQ(clone->getEditedCopy(), copy);
  EXPECT_EQ(copy->getRefCount(), before + 1);
  // Gives back the clone's one reference only; the count returns to its old value and the original
  // can go on using the copy.
  clone->releaseEditorCopy();
  EXPECT_EQ(copy->getRefCount(), before);
  clone->release();
  EXPECT_EQ(preference_.getEditedCopy()->findSet("Tools")->getModifiers("Copy"), 5)
      << "the original's copy lives on";
  EXPECT_TRUE(preference_.isKindOf("GEditModifierPreference"));
  EXPECT_TRUE(preference_.isKindOf("CmObject"));
}

}  // namespace edit_modifier_page_tests
