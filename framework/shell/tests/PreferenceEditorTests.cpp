// The preference editor in a shown window: check boxes on page copies clicked by posted clicks,
// folder switches through the tree viewer, the dialog's buttons clicked natively; Cancel, Apply,
// OK and "Defaults"; the stored focus folder; growth for long titles and large pages; the
// "File" / "Preferences" command; the editor made by name.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/Action.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/CheckBox.h"
#include "framework/controls/DialogControl.h"
#include "framework/controls/Form.h"
#include "framework/controls/TextDisplay.h"
#include "framework/controls/TextMeasure.h"
#include "framework/controls/tests/PressRig.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/lists/Preferences.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeViewer.h"
#include "framework/shell/PreferenceEditor.h"
#include "framework/shell/Registration.h"
#include "framework/views/values/ValueKinds.h"

namespace preference_editor_tests {

// A switch preference with a value, a default and a page copy shown in a check box.
class SwitchPreference : public GPreference {
 public:
  // The start value doubles as the default, so a preference built with 1 begins with both at 1.
  // "Defaults" can then be told apart from an edit that was merely dropped.
  SwitchPreference(const char* name, const char* sortKey, int32_t start) : GPreference(name) {
    setSortKey(sortKey);
    value_.setValue(start);
    default_ = start;
  }
  // A preference destroyed while its page copy is still held gives that copy back here.
  ~SwitchPreference() override { releaseView(); }
  // Writes the default into the page copy and leaves value_ alone, so the reset takes effect when
  // applyPage runs. Without a page copy it does nothing.
  void revertPage() override {
    if (page_) page_->setValue(default_);
  }
  // The one place where an edit reaches value_. A preference whose page was not shown has no copy,
  // and its value stays as it was.
  void applyPage() override {
    if (page_) value_.setValue(page_->getValue());
  }
  // The check box edits page_, not value_, which is what lets Cancel drop an edit. A second call
  // would reuse the copy but overwrite it with the applied value, losing an edit in progress; the
  // made counter lets a test prove that the editor does not call again on a folder switch. The box
  // takes the preference's name, by which boxOf() finds it.
  UView* createView(const URect& rect) override {
    if (!page_) page_ = new UIntValue(0, 1);
    page_->setValue(value_.getValue());
    ++made;
    return new UCheckBox(URect(rect.left, rect.top, rect.left + 120, rect.top + 20), page_,
                         getName().text());
  }
  void releaseView() override {
    if (page_) page_->release();
    page_ = nullptr;
  }
  // True makes add() clear the folder flag, so the entry becomes a control on its folder's page
  // and not a page with an index of its own.
  bool hasView() const override { return true; }

  int32_t value() const { return value_.getValue(); }
  // -1 stands for "no page copy", which cannot be confused with the 0 or 1 of a check box.
  int32_t page() const { return page_ ? page_->getValue() : -1; }
  int made = 0;

 private:
  UIntValue value_{0, 1};
  UIntValue* page_ = nullptr;  // owned while shown
  int32_t default_ = 0;
};

// A preference that is a page by itself: a plain view of a fixed size.
class PagePreference : public GPreference {
 public:
  PagePreference(const char* name, int32_t width, int32_t height)
      : GPreference(name), width_(width), height_(height) {}
  // The offered rectangle is ignored: the view has a fixed size, so it is the editor that has to
  // make room for it.
  UView* createView(const URect&) override { return new UView(URect(0, 0, width_, height_), nullptr); }

 private:
  int32_t width_, height_;
};

// Fixture with a small preference tree and one editor at a time. The helpers work through editor_,
// so a test that gets its dialog elsewhere must store it there before it clicks anything. Folder
// indices count folders from the top down, parents before children: General 0 (holding A and B),
// Audio 1 (holding C), Empty 2.
class PreferenceEditorWindow : public control_rig::Rig {
 protected:
  void SetUp() override {
    control_rig::Rig::SetUp();
    registerFrameworkShell();
    // The layout tests count on this 6 as the gap around and between controls, so changing it
    // means changing their expected positions.
    scheme_->setMetric(0, 6);
    scheme_->setMetric(3, 20);
    UScheme::setApplicationScheme(scheme_);
    // Closing an editor stores its focus folder in the global pool, which outlives a test.
    // Removing the key keeps one test's last folder from deciding where the next one opens.
    if (FDefaults* group = FDefaultPool::global().getGroup(GPreferenceEditor::kGroup, 0, false))
      group->remove(GPreferenceEditor::kFocusKey);
    // The tree is made to take the references of the preferences put into it. The fixture keeps
    // plain pointers to them and does not release them itself.
    tree_ = new GTree(GPreferenceManager::kTreeName, nullptr, GTree::kTakeDataReference);
    general_ = tree_->addNamedEntry(tree_->getRoot(), "General", -1);
    // Added out of order: the page sorts by key.
    b_ = add(general_, new SwitchPreference("B", "b", 0));
    a_ = add(general_, new SwitchPreference("A", "a", 0));
    audio_ = tree_->addNamedEntry(general_, "Audio", -1);
    // C starts at 1, unlike A and B, so a click takes it to 0 and its default differs from theirs.
    c_ = add(audio_, new SwitchPreference("C", "", 1));
    empty_ = tree_->addNamedEntry(tree_->getRoot(), "Empty", -1);
  }
  void TearDown() override {
    // The editor goes before the tree, because closing it makes the preferences in that tree
    // release their page copies. The application scheme is cleared before the rig tears down, so
    // it no longer points at the rig's scheme_ by then.
    closeEditor();
    tree_->release();
    UScheme::setApplicationScheme(nullptr);
    control_rig::Rig::TearDown();
  }
  template <typename Preference>
  Preference* add(GTreeEntry* folder, Preference* preference) {
    GTreeEntry* entry = tree_->addEntry(folder, preference, nullptr, -1);
    EXPECT_NE(entry, nullptr);
    // Without this the entry would stay a folder, and the indices the tests use for Audio and
    // Empty would shift.
    if (entry && preference->hasView()) entry->setFlag(GTreeEntry::kFolder, false);
    return preference;
  }
  // Pass a folder index, or -1 to let the stored focus decide. A failed ASSERT leaves this helper
  // but not the test that called it.
  void openEditor(int32_t focus) {
    editor_ = new GPreferenceEditor(tree_, focus);
    ASSERT_TRUE(editor_->open());
    pump();
  }
  // Does nothing without an editor, so a test may close early and TearDown can still call it. It
  // also runs on a dialog that OK or Cancel has already closed, where the release is still due.
  void closeEditor() {
    if (!editor_) return;
    editor_->close();
    editor_->release();
    editor_ = nullptr;
  }
  void pump() {
    // A fixed number of rounds: enough for the follow-up messages of one action, without waiting
    // for a condition that might not come.
    for (int i = 0; i < 10; ++i) controller_->processNextMessage();
  }
  HWND native() const { return HWND(editor_->getNativeWindow()); }
  // The check box showing the preference on the current page.
  UCheckBox* boxOf(GPreference* preference) {
    // Searches the current page alone, so null also means "this preference is not on the page
    // shown", which one test relies on.
    UView* page = editor_->getCurrentPage();
    if (!page) return nullptr;
    // The callback receives its argument as a plain void pointer, hence the const_cast; it only
    // compares the name. Type and name must both match, since other views may carry the same text.
    return static_cast<UCheckBox*>(page->findSubViewIf(
        [](UView* view, void* name) {
          return view->isKindOf("UCheckBox") &&
                 strcmp(view->getName().text(), static_cast<const char*>(name)) == 0;
        },
        const_cast<char*>(preference->getName().text())));
  }
  // A click posted to the dialog over the middle of the box.
  void clickBox(GPreference* preference) {
    UCheckBox* box = boxOf(preference);
    ASSERT_NE(box, nullptr) << preference->getName().text();
    // The point is 5 in from the left edge at half height, (5, 10) for a box 20 high. The cursor
    // is then read back in screen coordinates and converted, because the mouse message carries
    // client coordinates.
    hold(box, UPoint(5, box->getHeight() / 2), 6);
    POINT client{clock_.cursor.x, clock_.cursor.y};
    ScreenToClient(native(), &client);
    PostMessageA(native(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
    MSG peek;
    // PM_NOREMOVE looks at the queue without taking the press out, so the controller is the one
    // that dispatches it. The hold may end only after the press has left the queue.
    window_test_support::pumpUntil(*controller_, [&] {
      return !PeekMessageA(&peek, native(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE);
    });
    letGo();
  }
  // A click posted to the native button with the tag (OK 1, Cancel -1, Apply, Defaults).
  void clickButton(int tag) {
    UControl* control = UModalDialog::findControlByTag(editor_, tag);
    ASSERT_NE(control, nullptr) << tag;
    // Guards the static_cast in the next statement.
    ASSERT_TRUE(control->isKindOf("UTextButton"));
    HWND button = static_cast<UTextButton*>(control)->getNativeControl();
    ASSERT_NE(button, nullptr);
    // Sent, not posted: another program's window taking the focus between a posted press and
    // release ends the button's capture, and with it the click.
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    // SendMessage returns after the button has handled the message, so press and release are both
    // done before pump() deals with whatever they posted.
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    pump();
  }
  // The tree viewer's focus moves; the editor hears it as a dependant.
  void switchTo(GTreeEntry* folder) {
    editor_->getViewer()->selectEntry(folder, false, true);
    pump();
  }
  // After OK or Cancel editor_ is still set, but its window is gone or hidden. IsWindowVisible
  // gives false for both, and for a null handle too.
  bool shown() const { return editor_ && IsWindowVisible(native()); }
  // Looks the group up without creating it. -1 means that no focus is stored, as real folder
  // indices start at 0.
  int32_t storedFocus() {
    int32_t stored = -1;
    FDefaults* group = FDefaultPool::global().getGroup(GPreferenceEditor::kGroup, 0, false);
    if (!group || !group->getInt(GPreferenceEditor::kFocusKey, stored)) return -1;
    return stored;
  }

  GTree* tree_ = nullptr;
  GTreeEntry* general_ = nullptr;
  GTreeEntry* audio_ = nullptr;
  GTreeEntry* empty_ = nullptr;
  SwitchPreference* a_ = nullptr;
  SwitchPreference* b_ = nullptr;
  SwitchPreference* c_ = nullptr;
  GPreferenceEditor* editor_ = nullptr;
};

TEST_F(PreferenceEditorWindow, AFolderPageHoldsItsPreferencesSortedByKeyOneBelowTheOther) {
  openEditor(0);
  char caption[64] = {};
  GetWindowTextA(native(), caption, sizeof caption);
  EXPECT_STREQ(caption, "Preferences");
  // One rectangle carries two sizes: left and top hold the smallest width and height, right and
  // bottom the largest.
  const URect& limits = editor_->getSizeLimits();
  EXPECT_EQ(limits.left, 500);
  EXPECT_EQ(limits.top, 300);
  EXPECT_EQ(limits.right, 50000);
  EXPECT_EQ(limits.bottom, 50000);
  for (int tag : {1, -1, int(GPreferenceEditor::kApplyTag), int(GPreferenceEditor::kDefaultsTag)})
    EXPECT_NE(UModalDialog::findControlByTag(editor_, tag), nullptr) << tag;
  ASSERT_EQ(editor_->getFocusEntry(), general_);
  UCheckBox* a = boxOf(a_);
  UCheckBox* b = boxOf(b_);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(boxOf(c_), nullptr) << "a sub-folder's preference is on its own page";
  // A spans 6 to 26, and a gap of 6 puts B at 32. B was added first, so this order can come only
  // from the sort keys.
  EXPECT_EQ(a->getFrameRect().top, 6);
  EXPECT_EQ(b->getFrameRect().top, 6 + 20 + 6) << "sort key \"a\" before \"b\"";
  EXPECT_TRUE(a_->isOnPage());
  EXPECT_TRUE(b_->isOnPage());
  // Pages are made when their folder is first shown, so C has no page copy until the switch to
  // Audio.
  EXPECT_FALSE(c_->isOnPage()) << "not shown yet";
  CmString title;
  editor_->getTitleDisplay()->getValue()->getText(title.getText());
  EXPECT_STREQ(title.text(), "General");
  switchTo(audio_);
  editor_->getTitleDisplay()->getValue()->getText(title.getText());
  EXPECT_STREQ(title.text(), "General-Audio");
  EXPECT_TRUE(c_->isOnPage());
  switchTo(general_);
  // General was shown, left and shown again, yet createView ran once. This is what keeps unsaved
  // edits alive across folder switches.
  EXPECT_EQ(a_->made, 1) << "a page is made once per dialog";
}

TEST_F(PreferenceEditorWindow, EditsSurviveAFolderSwitchAndCancelDropsThem) {
  openEditor(0);
  clickBox(a_);
  EXPECT_EQ(a_->page(), 1);
  EXPECT_EQ(a_->value(), 0) << "nothing applied yet";
  switchTo(audio_);
  clickBox(c_);
  EXPECT_EQ(c_->page(), 0);
  switchTo(general_);
  ASSERT_NE(boxOf(a_), nullptr);
  // Checks the value behind the visible box, not just the preference's own copy, so a box left on
  // a stale value would fail here.
  EXPECT_EQ(boxOf(a_)->getValue()->getValue(), 1) << "the edit is still shown";
  clickButton(-1);
  EXPECT_FALSE(shown());
  EXPECT_FALSE(editor_->isAccepted());
  EXPECT_EQ(a_->value(), 0);
  // C was edited from 1 to 0 on a page that was not in front when Cancel was clicked, and keeps
  // its 1.
  EXPECT_EQ(c_->value(), 1);
}

TEST_F(PreferenceEditorWindow, ApplyThenCancelKeepsWhatWasApplied) {
  openEditor(0);
  clickBox(a_);
  clickButton(GPreferenceEditor::kApplyTag);
  EXPECT_TRUE(shown()) << "Apply leaves the dialog open";
  EXPECT_EQ(a_->value(), 1);
  clickBox(b_);
  EXPECT_EQ(b_->page(), 1);
  clickButton(-1);
  EXPECT_FALSE(shown());
  EXPECT_EQ(a_->value(), 1) << "applied before Cancel";
  EXPECT_EQ(b_->value(), 0) << "edited after Apply";
}

TEST_F(PreferenceEditorWindow, OkAppliesEveryVisitedPageAndCloses) {
  openEditor(0);
  clickBox(b_);
  switchTo(audio_);
  clickBox(c_);
  clickButton(1);
  EXPECT_FALSE(shown());
  EXPECT_TRUE(editor_->isAccepted());
  // B's page was no longer in front when OK was clicked, so this shows that OK reaches earlier
  // pages as well. A was visited but not edited and is applied unchanged as 0.
  EXPECT_EQ(b_->value(), 1);
  EXPECT_EQ(c_->value(), 0);
  EXPECT_EQ(a_->value(), 0);
}

TEST_F(PreferenceEditorWindow, DefaultsResetsOnlyTheFocusedFolder) {
  openEditor(0);
  switchTo(audio_);
  clickBox(c_);
  switchTo(general_);
  clickBox(a_);
  clickBox(b_);
  ASSERT_EQ(a_->page(), 1);
  clickButton(GPreferenceEditor::kDefaultsTag);
  EXPECT_EQ(a_->page(), 0);
  EXPECT_EQ(b_->page(), 0);
  EXPECT_EQ(boxOf(a_)->getValue()->getValue(), 0) << "the box shows the default at once";
  // C's default is 1. Had the button reset all folders, its page copy would be back at 1 and not
  // at the edited 0.
  EXPECT_EQ(c_->page(), 0) << "the other folder keeps its edit";
  EXPECT_EQ(c_->value(), 1) << "not applied";
  clickButton(GPreferenceEditor::kApplyTag);
  EXPECT_EQ(a_->value(), 0);
  // Apply covers both visited folders, so C's surviving edit arrives now, after the reset of
  // General.
  EXPECT_EQ(c_->value(), 0);
}

TEST_F(PreferenceEditorWindow, ClosingReleasesPagesAndStoresTheFocusFolderForTheNextOpening) {
  openEditor(0);
  switchTo(audio_);
  ASSERT_TRUE(c_->isOnPage());
  closeEditor();
  EXPECT_FALSE(c_->isOnPage());
  EXPECT_EQ(c_->page(), -1) << "the page copy is gone";
  EXPECT_EQ(storedFocus(), 1) << "General 0, Audio 1, Empty 2";

  // With three folders, 3 is the first index past the end and -7 lies below the range. Both fall
  // back to the first folder.
  const std::pair<int32_t, GTreeEntry*> cases[] = {
      {1, audio_}, {2, empty_}, {0, general_}, {3, general_}, {-7, general_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("stored " + std::to_string(c.first));
    // Here the group is created if it is absent, unlike in storedFocus(), because there must be
    // somewhere to write.
    FDefaultPool::global().getGroup(GPreferenceEditor::kGroup, 0, true)
        ->setInt(GPreferenceEditor::kFocusKey, c.first);
    openEditor(-1);
    EXPECT_EQ(editor_->getFocusEntry(), c.second);
    closeEditor();
  }
  // The last loop round closed on General and so stored 0; opening with 2 must still land on
  // Empty.
  openEditor(2);
  EXPECT_EQ(editor_->getFocusEntry(), empty_) << "a given index wins over the stored one";
}

TEST_F(PreferenceEditorWindow, AFolderWithoutControlsShowsTheSelectLabel) {
  openEditor(2);
  ASSERT_EQ(editor_->getFocusEntry(), empty_);
  UView* page = editor_->getCurrentPage();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isKindOf("ULabel"));
  EXPECT_STREQ(page->getName().text(), "Select an entry...");
  URect frame;
  editor_->getPageFrame()->getSizeRect(frame);
  EXPECT_EQ(page->getWidth(), frame.getWidth()) << "fitted to the page frame";
  EXPECT_EQ(page->getHeight(), frame.getHeight());
}

TEST_F(PreferenceEditorWindow, ALongPathWidensTheDialogAndASmallPageNeverShrinksIt) {
  const std::string longName(90, 'w');
  GTreeEntry* deep = tree_->addNamedEntry(audio_, longName.c_str(), -1);
  add(deep, new SwitchPreference("D", "", 0));
  auto* big = new PagePreference("Big", 700, 520);
  // Added directly and not through add(), so the entry keeps its folder flag and can take the
  // focus as a page of its own.
  GTreeEntry* bigEntry = tree_->addEntry(tree_->getRoot(), big, nullptr, -1);
  ASSERT_NE(bigEntry, nullptr);
  openEditor(0);
  // Taken by value: the sizes before each switch are needed after the dialog has changed.
  const UPoint start = editor_->getSize();
  const URect frameBefore = editor_->getPageFrame()->getFrameRect();

  switchTo(deep);
  const std::string path = "General-Audio-" + longName;
  UTextDisplay* title = editor_->getTitleDisplay();
  // The text width plus a gap of 6 on both sides. The next check makes sure this exceeds the
  // present frame, as a path that already fitted would prove nothing about growing.
  const int32_t needed = measureTextWidth(title->getTextFont(), path.c_str()) + 2 * 6;
  ASSERT_GT(needed, frameBefore.getWidth()) << "the fixture's path is long enough";
  EXPECT_GE(title->getWidth(), needed) << "the title fits";
  EXPECT_GT(editor_->getSize().x, start.x);
  EXPECT_EQ(editor_->getSize().y, start.y);

  const UPoint widened = editor_->getSize();
  switchTo(bigEntry);
  EXPECT_EQ(editor_->getCurrentPage()->getWidth(), 700);
  // At least 700, not exactly: the long title may already have made the frame wider than the page
  // needs. The height had no such push, so it must match the page's 520.
  EXPECT_GE(editor_->getPageFrame()->getWidth(), 700) << "the dialog grew around the page";
  EXPECT_EQ(editor_->getPageFrame()->getHeight(), 520);
  EXPECT_GT(editor_->getSize().y, widened.y);
  EXPECT_TRUE(big->isOnPage()) << "a page by itself";

  const UPoint grown = editor_->getSize();
  switchTo(general_);
  EXPECT_EQ(editor_->getSize().x, grown.x) << "a small page never shrinks it";
  EXPECT_EQ(editor_->getSize().y, grown.y);
  // The second visit uses the page made before. If its size were added again, the dialog would
  // grow on each return.
  switchTo(bigEntry);
  EXPECT_EQ(editor_->getSize().x, grown.x) << "the cached page fits already";
  EXPECT_EQ(editor_->getSize().y, grown.y);
}

TEST_F(PreferenceEditorWindow, TheFilePreferencesCommandClosesItUnapplied) {
  openEditor(0);
  clickBox(a_);
  struct Case {
    const char* category;
    const char* name;
    int answer;
  };
  // The matching command comes last because it closes the dialog, while the two before it must
  // find it open. Category and name both have to match: each of the first two cases gets one of
  // them wrong.
  const Case cases[] = {{"Edit", "Preferences", 0}, {"File", "Open", 0}, {"File", "Preferences", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.category) + "/" + c.name);
    auto* action = new GAction(c.category, c.name);
    FMessage message("Interpret");
    message.setObject("Action", action, true);
    // 1 means the editor handled the message, 0 that it did not.
    EXPECT_EQ(editor_->notify(message), c.answer);
    EXPECT_EQ(shown(), c.answer == 0);
  }
  EXPECT_FALSE(editor_->isAccepted());
  EXPECT_EQ(a_->value(), 0);
}

TEST_F(PreferenceEditorWindow, MadeByNameItIsBuiltByTheManagersSetupMessage) {
  // An object made from its class name gets no constructor arguments, so it has no tree yet. The
  // setup message supplies the tree and the focus index.
  CmObject* made = CmClassRegistry::createObject("GPreferenceEditor");
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->isKindOf("UModalDialog"));
  FMessage setup(GPreferenceManager::kEditorSetup);
  setup.setObject("Tree", tree_, false);
  setup.setInt64("FocusIndex", 1);
  EXPECT_EQ(made->notify(setup), 1);
  auto* editor = static_cast<GPreferenceEditor*>(made);
  EXPECT_EQ(editor->getFocusEntry(), audio_);
  EXPECT_EQ(made->notify(setup), 0) << "built once";
  // There is no close() call here: releasing the editor is enough to store the focus, as the next
  // check shows.
  made->release();
  EXPECT_EQ(storedFocus(), 1);
}

// Runs a script on the dialog the seam is asked to run.
class ScriptedSeam : public FModalSeam {
 public:
  explicit ScriptedSeam(std::function<int(CmObject*)> script) : script_(std::move(script)) {}
  // Stands in for the modal loop: the script drives the dialog and its return value becomes the
  // modal result. Everything happens inside the caller's runModal call, so no second thread is
  // needed.
  int runModal(CmObject* dialog) override {
    ++runs;
    return script_(dialog);
  }
  int runs = 0;

 private:
  std::function<int(CmObject*)> script_;
};

TEST_F(PreferenceEditorWindow, RunEditorOpensTheNamedFolderAndOkSavesThroughTheManager) {
  // Creating the manager makes it the one that get() returns, and releasing it at the end clears
  // that again.
  auto* manager = new GPreferenceManager;
  ASSERT_EQ(GPreferenceManager::get(), manager);
  // The pool is global, so values left under this group would upset the starting 0 expected below.
  FDefaultPool::global().removeGroup("RxEditorTests", 0);
  auto* metronome = new GPreferenceValue(GPreferenceValue::kCheckBox, "Metronome", nullptr);
  metronome->bind("RxEditorTests", "Metronome");
  auto* count = new GPreferenceValue(GPreferenceValue::kCheckBox, "Count In", nullptr);
  count->bind("RxEditorTests", "Count In");
  // Folder paths are arrays of names ended by a null pointer. The folders are made on the way,
  // General first and then Audio, which gives Audio index 1.
  const char* const audio[] = {"General", "Audio", nullptr};
  const char* const general[] = {"General", nullptr};
  ASSERT_TRUE(manager->addPreference(metronome, audio, nullptr));
  ASSERT_TRUE(manager->addPreference(count, general, nullptr));
  FDefaults* group = FDefaultPool::global().getGroup("RxEditorTests", 0, false);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->getIntValue("Metronome"), 0);

  ScriptedSeam seam([&](CmObject* dialog) {
    EXPECT_TRUE(dialog && dialog->isKindOf("GPreferenceEditor"));
    // EXPECT does not stop the script, and ASSERT cannot be used in a lambda that returns int, so
    // a wrong dialog is turned away by hand before the cast.
    if (!dialog || !dialog->isKindOf("GPreferenceEditor")) return int(FModalSeam::kCancel);
    // Lent to the fixture so that clickBox() and clickButton() act on the manager's dialog.
    editor_ = static_cast<GPreferenceEditor*>(dialog);
    EXPECT_TRUE(editor_->open());
    pump();
    CmText path;
    GPreferenceEditor::getEntryPath(editor_->getFocusEntry(), path);
    EXPECT_STREQ(path.text(), "General-Audio");
    clickBox(metronome);
    EXPECT_TRUE(metronome->isOnPage());
    EXPECT_EQ(metronome->getValue()->getValue(), 0) << "the page copy only";
    clickButton(1);
    EXPECT_FALSE(shown());
    EXPECT_TRUE(editor_->isAccepted());
    editor_ = nullptr;  // runEditor releases it
    return int(FModalSeam::kOk);
  });
  // The seam lives on this test's stack, so it is installed just around the call and removed
  // before it goes out of scope.
  FModalSeam::install(&seam);
  EXPECT_TRUE(manager->runEditor("General-Audio"));
  FModalSeam::install(nullptr);
  EXPECT_EQ(seam.runs, 1);
  EXPECT_EQ(metronome->getValue()->getValue(), 1) << "applied by OK";
  EXPECT_FALSE(metronome->isOnPage()) << "the page went with the editor";
  EXPECT_EQ(metronome->getPageCopy(), nullptr);
  EXPECT_EQ(group->getIntValue("Metronome"), 1) << "saved into the defaults store by OK";
  EXPECT_EQ(group->getIntValue("Count In"), 0);
  EXPECT_EQ(storedFocus(), 1) << "General 0, Audio 1";
  FDefaultPool::global().removeGroup("RxEditorTests", 0);
  manager->release();
  EXPECT_EQ(GPreferenceManager::get(), nullptr);
}

TEST_F(PreferenceEditorWindow, EveryKindOfTheModelMakesItsControlAndDefaultsRevertsItsPageCopy) {
  auto* manager = new GPreferenceManager;
  const char* const all[] = {"All", nullptr};
  std::vector<GPreferenceValue*> values;
  // The values are pushed in order of kind and later looked up by kind, which holds as long as the
  // kinds count up from 0 without gaps. The keys "k0" to "k7" sort in the same order because they
  // have one digit; a "k10" would land before "k2".
  for (int32_t kind = GPreferenceValue::kCheckBox; kind <= GPreferenceValue::kPassword; ++kind) {
    auto* value = new GPreferenceValue(kind, ("Kind " + std::to_string(kind)).c_str(), nullptr);
    values.push_back(value);
    ASSERT_TRUE(manager->addPreference(value, all, ("k" + std::to_string(kind)).c_str()));
  }
  // The preference is given this variable's address, so the variable has to outlive the manager's
  // release at the end of the test.
  bool flag = true;
  auto* toggle = new GPrefBoolValue("Toggle", &flag);
  ASSERT_TRUE(manager->addPreference(toggle, all, "l"));
  auto* folder = new GPathPreference("Folder", nullptr);
  ASSERT_TRUE(manager->addPreference(folder, all, "m"));

  editor_ = new GPreferenceEditor(manager->getTree(), 0);
  ASSERT_TRUE(editor_->open());
  pump();
  UView* page = editor_->getCurrentPage();
  ASSERT_NE(page, nullptr);
  // Eight kinds plus the toggle and the folder selector. A null in the list below means that the
  // control's class is not checked for that kind.
  ASSERT_EQ(page->getSubViewCount(), 10);
  const char* expected[] = {"UCheckBox", "UTextEdit", "UOptionMenu", "UValueBox", nullptr, nullptr,
                            "UTextButton", "UPasswordDisplay", "UCheckBox", "UPathSelectorView"};
  int32_t below = 0;
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE("control " + std::to_string(i));
    UView* control = page->getSubView(i);
    if (expected[i]) {
      EXPECT_TRUE(control->isKindOf(expected[i])) << control->getClassName();
    }
    // Placed s below the one above as made (a control may fit itself once shown).
    if (i == 0) {
      EXPECT_EQ(control->getFrameRect().top, 6);
    } else {
      EXPECT_GE(control->getFrameRect().top, below) << "one below the other";
    }
    below = control->getFrameRect().bottom;
  }
  EXPECT_GE(page->getHeight(), below) << "the page holds them all";
  for (GPreferenceValue* value : values) {
    SCOPED_TRACE(value->getName().text());
    EXPECT_TRUE(value->isOnPage());
    EXPECT_NE(value->getPageCopy(), nullptr);
  }
  EXPECT_TRUE(toggle->isOnPage());
  EXPECT_TRUE(folder->isOnPage());

  UValue* box = values[GPreferenceValue::kValueBox]->getPageCopy();
  const int32_t before = values[GPreferenceValue::kValueBox]->getValue()->getValue();
  // Moves the page copy away from the applied value, so the reset has something to undo.
  box->setValue(before + 77);
  clickButton(GPreferenceEditor::kDefaultsTag);
  EXPECT_EQ(box->getValue(), values[GPreferenceValue::kValueBox]->getDefaultCopy()->getValue());
  EXPECT_EQ(values[GPreferenceValue::kValueBox]->getValue()->getValue(), before) << "not applied";
  // The editor works on the manager's tree, so it closes before the manager is released. The loop
  // after it still needs the preferences alive.
  closeEditor();
  for (GPreferenceValue* value : values) EXPECT_EQ(value->getPageCopy(), nullptr);
  manager->release();
}

TEST(PreferenceEditorPaths, AnEntrysPathIsItsNamesBelowTheRootJoinedByDashes) {
  auto* tree = new GTree("Preferences", nullptr, GTree::kTakeDataReference);
  GTreeEntry* general = tree->addNamedEntry(tree->getRoot(), "General", -1);
  GTreeEntry* leaf = tree->addEntry(general, new GPreference("Leaf"), nullptr, -1);
  // Done by hand here, since this test has no fixture and so no add() to do it.
  leaf->setFlag(GTreeEntry::kFolder, false);
  GTreeEntry* audio = tree->addNamedEntry(general, "Audio", -1);
  // A preference whose folder flag is left set: it counts as a folder, with index 2, and its own
  // name serves as the path.
  GTreeEntry* links = tree->addEntry(tree->getRoot(), new GPreference("Links"), nullptr, -1);
  const std::pair<GTreeEntry*, const char*> paths[] = {
      {general, "General"}, {leaf, "General-Leaf"}, {audio, "General-Audio"}, {links, "Links"},
      {tree->getRoot(), ""},
  };
  for (const auto& c : paths) {
    CmText path;
    // The root gives an empty path and still succeeds; a null entry is what makes the call fail.
    EXPECT_TRUE(GPreferenceEditor::getEntryPath(c.first, path));
    EXPECT_STREQ(path.text(), c.second);
  }
  CmText none;
  EXPECT_FALSE(GPreferenceEditor::getEntryPath(nullptr, none));
  // Folders only: the leaf (a preference with a view) is not counted.
  const std::pair<GTreeEntry*, int32_t> folders[] = {
      {general, 0}, {audio, 1}, {links, 2}, {leaf, -1}, {nullptr, -1},
  };
  // The leaf comes between General and Audio in the tree but takes no number, so Audio is 1. A
  // non-folder and a null entry both give -1.
  for (const auto& c : folders) EXPECT_EQ(GPreferenceEditor::folderIndexOf(tree, c.first), c.second);
  tree->release();
}

}  // namespace preference_editor_tests
