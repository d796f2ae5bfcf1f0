// The built-in key command editor in a shown window: keys posted to its key field, questions
// answered through the modal seam, the menus' keys read back from a bar; assign, conflicts,
// remove, reset, Reset All, the last command record, OK saving and how the manager opens it.
#include <gtest/gtest.h>

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/app/Menu.h"
#include "framework/app/MenuBar.h"
#include "framework/io/Message.h"
#include "framework/controls/DialogControl.h"
#include "framework/controls/tests/PressRig.h"
#include "framework/io/tests/TempSettingsFolders.h"
#include "framework/lists/StringList.h"
#include "framework/shell/CommandEditor.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/ShellTestSupport.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/Registration.h"

namespace command_editor_tests {

// SetUp hands these out: Ctrl+C to Copy, Ctrl+V and then Ctrl+Shift+V to Paste, Ctrl+J and then
// Ctrl+K to Link. The order matters, because the tests expect a menu item to show the last key of
// its command.
const UKeyCode kCtrlC('C', 0, UKeyCode::kCtrl);
const UKeyCode kCtrlK('K', 0, UKeyCode::kCtrl);
const UKeyCode kCtrlJ('J', 0, UKeyCode::kCtrl);
const UKeyCode kCtrlV('V', 0, UKeyCode::kCtrl);
const UKeyCode kCtrlShiftV('V', 0, UKeyCode::kCtrl | UKeyCode::kShift);

// Settings folders of their own; questions answered from a script (Cancel when it runs out)
// and recorded with their first button; modal runs recorded by class.
class Seam final : public test_files::TempSettingsFolders {
 public:
  Seam() : TempSettingsFolders("rx_command_editor_") {}
  // Logs the question as "text|first button" and takes the next scripted answer from the front. 1
  // stands for the first button and 2 for Cancel, so a question that no test scripted changes no
  // key but still shows up in asked.
  int askAlert(const char* text, const char* button1, const char*, const char*, bool*) override {
    asked.push_back(std::string(text) + "|" + (button1 ? button1 : ""));
    if (answers.empty()) return 2;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // Returns kCancel at once without running anything, so a test never blocks in a modal loop. A
  // null dialog is logged as an empty class name. Only a UWindow adds to titles and controllers,
  // so their indexes can fall behind those of ran.
  int runModal(CmObject* dialog) override {
    ran.push_back(dialog ? dialog->getClassName() : "");
    if (dialog && dialog->isKindOf("UWindow")) {
      auto* window = static_cast<UWindow*>(dialog);
      titles.push_back(window->getName().text());
      CmObject* controller = window->getController();
      controllers.push_back(controller ? controller->getClassName() : "");
    }
    return kCancel;
  }
  std::vector<std::string> asked;
  std::deque<int> answers;
  std::vector<std::string> ran, titles, controllers;
};

std::string textOf(const UKeyCode& key) {
  CmText text;
  key.toString(text, true, false);
  return text.text();
}

// Fixture around the one global command manager. Commands, keys and the remembered editor
// selection outlive a test unless TearDown clears them. controller_, scheme_ and clock_ come from
// the rig, so the base SetUp has to run first and the base TearDown last.
class EditorWindow : public control_rig::Rig {
 protected:
  void SetUp() override {
    control_rig::Rig::SetUp();
    registerFrameworkShell();
    initKeyNames();
    // The macro panel test counts on this 6 as the gap between the editor view and the panel.
    scheme_->setMetric(0, 6);
    UScheme::setApplicationScheme(scheme_);
    // Nothing here hands the seam on, so constructing it puts it in place and deleting it takes it
    // away. It has to exist before an editor can ask a question or save keys.
    seam_ = new Seam;
    GCommandManager& m = manager();
    // A locked manager refuses new keys, so it is unlocked before the defaults below are defined.
    m.setNoCreate(false);
    // The editor reopens on the remembered command, so a selection left by an earlier test would
    // change what the first opening shows.
    m.setEditorSelection("", "");
    // These keys are also the defaults that Reset and Reset All return to. Defining the same
    // category and title again adds a further key to the command instead of making a second one.
    copy_ = m.defineCommandKey("Edit", "Copy", kCtrlC);
    paste_ = m.defineCommandKey("Edit", "Paste", kCtrlV);
    m.defineCommandKey("Edit", "Paste", kCtrlShiftV);
    link_ = m.defineCommandKey("View", "Link", kCtrlJ);
    m.defineCommandKey("View", "Link", kCtrlK);
    bar_ = new UMenuBar();
    auto* menu = new UMenu("Menu");
    // The command is passed as the item's receiver, which is how menuKey finds the item again
    // later.
    for (GCommand* command : {copy_, paste_, link_}) items_.push_back(menu->appendItem(command->getTitle().text(), 0, command));
    // adopt takes over the reference from new, so the menu is not released here, while the bar's
    // own reference stays with the fixture until TearDown.
    bar_->appendMenu(CmRef<UMenu>::adopt(menu));
    bar_->install(nullptr);
    controller_->setMenuBar(bar_);
    m.updateAllMenuKeys();
  }
  // Takes things down from the user to the used: the editor goes while the manager, the bar and
  // the seam still exist, and the controller lets go of the bar before the bar's reference is
  // dropped.
  void TearDown() override {
    closeEditor();
    controller_->setMenuBar(nullptr);
    bar_->release();
    manager().clearKeyCommands();
    manager().removeAllCommands();
    manager().setEditorSelection("", "");
    delete seam_;
    UScheme::setApplicationScheme(nullptr);
    control_rig::Rig::TearDown();
  }
  static GCommandManager& manager() { return GCommandManager::get(); }

  // A failing ASSERT leaves only this helper, not the calling test. The editor's one reference is
  // held in editor_ and given back by closeEditor.
  void openEditor() {
    editor_ = new GCommandEditor(&manager());
    ASSERT_TRUE(editor_->open());
    pump();
    view_ = editor_->getEditorView();
    ASSERT_NE(view_, nullptr);
  }
  // May be called twice: a test that closes the editor itself leaves null here, and TearDown then
  // returns early. view_ is cleared too, since it came from the editor.
  void closeEditor() {
    if (!editor_) return;
    editor_->close();
    editor_->release();
    editor_ = nullptr;
    view_ = nullptr;
  }
  // Runs a fixed ten steps instead of waiting for a condition, which bounds the time but also the
  // number of messages handled. postKey therefore waits for its own message to be taken.
  void pump() {
    for (int i = 0; i < 10; ++i) controller_->processNextMessage();
  }
  // Chooses the category and command through their lists' rows.
  void choose(const char* category, const char* title) {
    ASSERT_TRUE(view_->selectCommand(category, title)) << category << " " << title;
    ASSERT_NE(view_->getCurrentCommand(), nullptr);
  }
  // A key posted to the dialog while the key field has the focus.
  void postKey(UINT vk, int modifiers) {
    controller_->setFocusView(view_->getKeyField());
    // A posted key message carries no modifier state and does not alter the real keyboard, so the
    // modifiers are supplied through the rig's clock.
    clock_.modifiers = modifiers;
    HWND native = HWND(editor_->getNativeWindow());
    // Page keys come from the extended block, not the number pad.
    const LPARAM extended = (vk == VK_PRIOR || vk == VK_NEXT) ? LPARAM(1) << 24 : 0;
    // The low word is the repeat count 1 and the scan code starts at bit 16. For Tab, with scan
    // code 0x0F, the value is 0x000F0001. Page Up and Page Down add bit 24.
    PostMessageA(native, WM_KEYDOWN, vk, LPARAM(1 | (MapVirtualKeyA(vk, 0) << 16)) | extended);
    MSG peek;
    // Peeks without removing, so the loop itself takes and handles the key. The modifiers must
    // hold until then, because resetting them straight after the post would turn Ctrl+F1 into a
    // plain F1.
    window_test_support::pumpUntil(
        *controller_, [&] { return !PeekMessageA(&peek, native, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE); });
    clock_.modifiers = 0;
  }
  // The field's key as if typed.
  void type(const UKeyCode& key) { ASSERT_TRUE(view_->getKeyField()->onKeyDown(key)); }
  // A click on the button with the tag, sent to its native control.
  void press(int tag) {
    // The tag has to belong to a text button, since the result is cast to one without a check of
    // its class.
    UControl* control = UModalDialog::findControlByTag(editor_, tag);
    ASSERT_NE(control, nullptr) << tag;
    HWND button = static_cast<UTextButton*>(control)->getNativeControl();
    ASSERT_NE(button, nullptr);
    // Sent rather than posted, so press and release are handled in order before the calls return.
    // Both use the same point near the top left corner, which makes them one click, and the pump
    // then runs what the click left queued.
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    pump();
  }
  // Rows come back in list order, which tests rely on because a newly assigned key belongs at the
  // end.
  std::vector<std::string> keyRows() const {
    std::vector<std::string> rows;
    UStringList* keys = view_->getKeyList();
    for (int32_t row = 0; row < keys->getCount(); ++row) rows.emplace_back(keys->getString(row));
    return rows;
  }
  // The key the menu item of the command shows, "" for none.
  std::string menuKey(GCommand* command) const {
    for (UCommandMenuItem* item : items_) {
      // The first item whose receiver is the command decides. An empty result means the item has
      // no key, while "?" means the command has no item at all, so the two cannot be confused in a
      // failure.
      if (item->getReceiver() != command) continue;
      UKeyCode key;
      return item->getKey(key) ? textOf(key) : "";
    }
    return "?";
  }
  // Asks the manager rather than the editor's lists, so it shows whether an assignment really took
  // effect. The form is "Edit/Paste", or empty when no command holds the key.
  std::string owner(const UKeyCode& key) const {
    GKeyCommand* k = manager().findKeyCommand(key);
    return k ? std::string(k->getCategory().text()) + "/" + k->getCommandName().text() : "";
  }

  Seam* seam_ = nullptr;
  GCommand* copy_ = nullptr;
  GCommand* paste_ = nullptr;
  GCommand* link_ = nullptr;
  UMenuBar* bar_ = nullptr;
  // Borrowed from the menu in the order copy, paste, link, and not released by the fixture.
  std::vector<UCommandMenuItem*> items_;
  GCommandEditor* editor_ = nullptr;
  GCommandEditorView* view_ = nullptr;
};

TEST_F(EditorWindow, OpensWithItsTitleSizeLimitsAndFilledLists) {
  openEditor();
  char caption[64] = {};
  GetWindowTextA(HWND(editor_->getNativeWindow()), caption, sizeof caption);
  EXPECT_STREQ(caption, "Key Commands");
  // The rectangle carries limits, not a position: left and top are the smallest width and height,
  // right is the largest width.
  const URect& limits = editor_->getSizeLimits();
  EXPECT_EQ(limits.left, 540);
  EXPECT_EQ(limits.top, 330);
  EXPECT_EQ(limits.right, 10000);
  // Five key definitions in SetUp make three commands in two categories, so repeated names must
  // not add rows.
  EXPECT_EQ(view_->getCategoryList()->getCount(), 2);
  EXPECT_EQ(view_->getKeyList()->getHeight() <= 120, true);
  choose("Edit", "Paste");
  EXPECT_EQ(keyRows(), (std::vector<std::string>{"Ctrl+V", "Ctrl+Shift+V"}));
  EXPECT_EQ(view_->getCommandList()->getCount(), 2);
}

TEST_F(EditorWindow, ReservedKeysAreLeftToTheDialogOthersAreTaken) {
  openEditor();
  choose("Edit", "Copy");
  struct Case {
    UINT vk;
    int modifiers;
    const char* shown;  // the field's text afterwards ("" : untouched)
  };
  // Page keys, Tab with or without Shift, a bare modifier and plain F1 must leave the field alone.
  // F1 is refused only without a modifier, as Ctrl+F1 in the last case is taken.
  const Case cases[] = {
      {VK_CONTROL, UKeyCode::kCtrl, ""}, {VK_TAB, 0, ""},  {VK_TAB, UKeyCode::kShift, ""},
      {VK_PRIOR, 0, ""},                 {VK_NEXT, 0, ""}, {VK_F1, 0, ""},
      {VK_F1, UKeyCode::kCtrl, "Ctrl+F1"},
  };
  for (const Case& c : cases) {
    // Both the text and the key code are cleared before a case, so an empty text afterwards means
    // the key was passed by and not that an older one lingers.
    view_->getKeyField()->setText("");
    view_->getKeyField()->setKeyCode(UKeyCode());
    postKey(c.vk, c.modifiers);
    EXPECT_STREQ(view_->getKeyField()->getText().text(), c.shown) << c.vk << "/" << c.modifiers;
  }
  // The field shows inverted colours while it has the focus.
  EXPECT_TRUE(view_->getKeyField()->hasInvertedColors());
  controller_->setFocusView(view_->getCategoryList());
  EXPECT_FALSE(view_->getKeyField()->hasInvertedColors());
  // Taken keys reach the holder label: Ctrl+J belongs to "View - Link".
  postKey('J', UKeyCode::kCtrl);
  EXPECT_STREQ(view_->getKeyField()->getText().text(), "Ctrl+J");
  EXPECT_STREQ(view_->getHolderText().text(), "View - Link");
}

TEST_F(EditorWindow, APresentKeyMovesToTheEndUnasked) {
  openEditor();
  choose("Edit", "Paste");
  type(kCtrlV);
  press(GCommandEditorView::kAssignTag);
  // Paste already holds Ctrl+V, so there is no other command to take it from and nothing to
  // confirm.
  EXPECT_TRUE(seam_->asked.empty());
  // The key is taken out and added again: Ctrl+V, Ctrl+Shift+V becomes Ctrl+Shift+V, Ctrl+V. Being
  // last now, it is also the key the menu shows.
  EXPECT_EQ(keyRows(), (std::vector<std::string>{"Ctrl+Shift+V", "Ctrl+V"}));
  EXPECT_EQ(owner(kCtrlV), "Edit/Paste");
  EXPECT_EQ(menuKey(paste_), "Ctrl+V");
}

TEST_F(EditorWindow, AConflictAsksCancelKeepsAssignMovesAndTheLoserFallsBack) {
  openEditor();
  choose("Edit", "Copy");
  type(kCtrlK);
  seam_->answers = {2};
  press(GCommandEditorView::kAssignTag);
  ASSERT_EQ(seam_->asked.size(), 1u);
  EXPECT_EQ(seam_->asked[0],
            "\"Ctrl+K\" is already used as key command by \"View->Link\".\nDo you want to "
            "reassign this existing key command?|Assign");
  // Cancel has to leave both sides alone: Link keeps the key and Copy gains no row.
  EXPECT_EQ(owner(kCtrlK), "View/Link");
  EXPECT_EQ(keyRows(), std::vector<std::string>{"Ctrl+C"});

  seam_->answers = {1};
  // Nothing is typed again: the field still holds Ctrl+K after the Cancel, so the second press
  // tries the same key.
  press(GCommandEditorView::kAssignTag);
  EXPECT_EQ(owner(kCtrlK), "Edit/Copy");
  EXPECT_EQ(keyRows(), (std::vector<std::string>{"Ctrl+C", "Ctrl+K"}));
  EXPECT_EQ(menuKey(copy_), "Ctrl+K");
  // Link had Ctrl+J and Ctrl+K. With the last one gone its item must fall back to Ctrl+J instead
  // of still showing a key that now runs Copy.
  EXPECT_EQ(menuKey(link_), "Ctrl+J");
}

TEST_F(EditorWindow, AKeyTheLockedManagerRefusesIsNotListed) {
  openEditor();
  choose("Edit", "Copy");
  // Locked only after the editor is open and the command chosen, so the refusal tested is that of
  // the assignment alone.
  manager().setNoCreate(true);
  type(kCtrlK);
  // A yes is ready although no question is expected. Had the editor asked, the key would have been
  // confirmed, so the empty log and the unchanged owner together prove the refusal.
  seam_->answers = {1};
  press(GCommandEditorView::kAssignTag);
  manager().setNoCreate(false);
  EXPECT_TRUE(seam_->asked.empty());
  EXPECT_EQ(owner(kCtrlK), "View/Link");
  EXPECT_EQ(keyRows(), std::vector<std::string>{"Ctrl+C"});
  EXPECT_EQ(menuKey(copy_), "Ctrl+C");
}

TEST_F(EditorWindow, RemovingTheLastRowShowsThePreviousOneOthersLeaveTheMenu) {
  openEditor();
  choose("Edit", "Paste");
  view_->selectKeyRow(0);
  // Puts the last row's key on the menu explicitly, so the check after the first removal starts
  // from a known key.
  manager().updateMenuKeys(paste_, kCtrlShiftV);
  seam_->answers = {2};
  press(GCommandEditorView::kRemoveTag);
  ASSERT_EQ(seam_->asked.size(), 1u);
  EXPECT_EQ(seam_->asked[0], "Do you want to remove this key command\n\"Ctrl+V\" ?|Remove");
  EXPECT_EQ(owner(kCtrlV), "Edit/Paste");
  // Not the last row: the menu keeps its key.
  seam_->answers = {1};
  press(GCommandEditorView::kRemoveTag);
  EXPECT_EQ(owner(kCtrlV), "");
  EXPECT_EQ(keyRows(), std::vector<std::string>{"Ctrl+Shift+V"});
  EXPECT_EQ(menuKey(paste_), "Ctrl+Shift+V");
  // Row 0 was removed and the remaining key moved up into it. The selection stays at 0, so the
  // next Remove works without choosing a row again.
  EXPECT_EQ(view_->getKeyIndex(), 0);
  // The last row: the menu shows what is left, here nothing.
  seam_->answers = {1};
  press(GCommandEditorView::kRemoveTag);
  EXPECT_TRUE(keyRows().empty());
  EXPECT_EQ(menuKey(paste_), "");
}

TEST_F(EditorWindow, ResetGivesBackTheDefaultsAskingForTakenOnes) {
  openEditor();
  choose("Edit", "Copy");
  // Copy gets a further default key that Link holds.
  copy_->addDefaultKey(kCtrlK);
  // Ctrl+Shift+V is a default of Paste, so this gives Copy a key that a reset must take away
  // again.
  type(kCtrlShiftV);
  seam_->answers = {1};
  press(GCommandEditorView::kAssignTag);  // taken from Paste
  EXPECT_EQ(owner(kCtrlShiftV), "Edit/Copy");
  // The first answer confirms the reset, the second refuses to take Ctrl+K from Link. With the
  // earlier assignment that makes three questions, and the reset question is at index 1.
  seam_->answers = {1, 2};  // reset yes, Ctrl+K stays with Link
  press(GCommandEditorView::kResetTag);
  ASSERT_GE(seam_->asked.size(), 3u);
  EXPECT_EQ(seam_->asked[1], "Do you want to reset this key command\n\"Edit->Copy\" ?|Reset");
  EXPECT_EQ(keyRows(), std::vector<std::string>{"Ctrl+C"});
  // Reset drops the extra key but does not hand it back to Paste, although it is one of Paste's
  // defaults. The key belongs to nobody until Paste is reset too.
  EXPECT_EQ(owner(kCtrlShiftV), "");
  EXPECT_EQ(owner(kCtrlK), "View/Link");
  EXPECT_EQ(menuKey(copy_), "Ctrl+C");
}

TEST_F(EditorWindow, ResetAllGivesACollidingDefaultToTheFirstInOrder) {
  // Paste comes after Copy in the manager's order and wants Copy's key too.
  paste_->addDefaultKey(kCtrlC);
  // Copy loses its default and Link gets it, so the reset has to undo a foreign assignment as well
  // as settle the collision between Copy and Paste.
  manager().removeKeyCommand(kCtrlC);
  manager().addKeyCommand("View", "Link", kCtrlC);
  openEditor();
  seam_->answers = {2};
  press(GCommandEditor::kResetAllTag);
  EXPECT_EQ(owner(kCtrlC), "View/Link");
  seam_->answers = {1};
  press(GCommandEditor::kResetAllTag);
  // One question for each press. Unlike the single reset, Reset All does not ask about defaults
  // that collide: Copy comes first and gets Ctrl+C, and Paste goes without it.
  ASSERT_EQ(seam_->asked.size(), 2u);
  EXPECT_EQ(seam_->asked[1], "Do you want to reset all key commands?|Reset All");
  EXPECT_EQ(owner(kCtrlC), "Edit/Copy");
  EXPECT_EQ(owner(kCtrlV), "Edit/Paste");
  EXPECT_EQ(owner(kCtrlK), "View/Link");
  EXPECT_EQ(menuKey(copy_), "Ctrl+C");
  // Paste's last non-empty default is Ctrl+C, which it did not get: the menu still says so.
  EXPECT_EQ(menuKey(paste_), "Ctrl+C");
  EXPECT_EQ(menuKey(link_), "Ctrl+K");
}

TEST_F(EditorWindow, ReopeningSelectsTheLastCommandAndOkSaves) {
  openEditor();
  choose("View", "Link");
  type(kCtrlShiftV);
  seam_->answers = {1};
  press(GCommandEditorView::kAssignTag);
  press(GCommandEditor::kOkTag);
  EXPECT_FALSE(IsWindowVisible(HWND(editor_->getNativeWindow())));
  EXPECT_STREQ(manager().getEditorCategory().text(), "View");
  EXPECT_STREQ(manager().getEditorCommand().text(), "Link");
  // Clears a quit message that closing may have left in the queue, before the second opening pumps
  // messages again.
  shell_test_support::dropQuit();
  closeEditor();
  // Saved: a reset and a load bring the assignment back.
  manager().resetToDefaultKeys();
  // Shows that the reset really undid the assignment, so the owner found after the load can only
  // come from the saved keys.
  EXPECT_EQ(owner(kCtrlShiftV), "Edit/Paste");
  ASSERT_TRUE(manager().loadKeyCommands());
  EXPECT_EQ(owner(kCtrlShiftV), "View/Link");

  openEditor();
  // No choose call comes before this: the category and title remembered by the manager select the
  // command.
  ASSERT_EQ(view_->getCurrentCommand(), link_);
  EXPECT_STREQ(view_->getCategoryList()->getText(view_->getCategoryIndex(), true), "View");
  EXPECT_EQ(keyRows(), (std::vector<std::string>{"Ctrl+J", "Ctrl+K", "Ctrl+Shift+V"}));
}

TEST_F(EditorWindow, SelectCommandChoosesRowsAndAKeyRowShowsItsTextOnly) {
  openEditor();
  FMessage select("SelectCommand");
  select.setString("Category", "View");
  select.setString("Title", "Link");
  EXPECT_EQ(view_->notify(select), 1);
  EXPECT_EQ(view_->getCurrentCommand(), link_);
  EXPECT_EQ(keyRows(), (std::vector<std::string>{"Ctrl+J", "Ctrl+K"}));
  // A chosen key row fills the field's text; the key code stays the last one typed.
  type(kCtrlC);
  // Row 1 holds Ctrl+K while the last typed key is Ctrl+C, so the field's text and its key code
  // now differ on purpose.
  view_->getKeyList()->setSelectedRow(1);
  EXPECT_EQ(view_->getKeyIndex(), 1);
  EXPECT_STREQ(view_->getKeyField()->getText().text(), "Ctrl+K");
  EXPECT_TRUE(view_->getKeyField()->getKeyCode().equals(kCtrlC));
  // An unknown title leaves the command as it was.
  select.setString("Title", "Nothing");
  view_->notify(select);
  EXPECT_EQ(view_->getCurrentCommand(), link_);
}

TEST_F(EditorWindow, TheMacroPanelGrowsAndShrinksTheDialog) {
  openEditor();
  const UPoint before = editor_->getSize();
  const int32_t viewHeight = view_->getFrameRect().getHeight();
  press(GCommandEditor::kMacrosTag);
  ASSERT_TRUE(editor_->isMacroPanelShown());
  const UPoint grown = editor_->getSize();
  // The dialog grows by the panel's height plus the gap of 6 set in SetUp, so the editor view
  // gives up no space.
  EXPECT_EQ(grown.y, before.y + GCommandEditor::kMacroPanelHeight + 6);
  // Below the editor view, which kept its height.
  EXPECT_EQ(editor_->getMacroPanel()->getFrameRect().top, view_->getFrameRect().bottom + 6);
  EXPECT_EQ(view_->getFrameRect().getHeight(), viewHeight);
  UControl* button = UModalDialog::findControlByTag(editor_, GCommandEditor::kMacrosTag);
  EXPECT_STREQ(button->getName().text(), "Hide Macros");
  // The same button toggles the panel and is only renamed, so the pointer found before stays
  // usable after the second press.
  press(GCommandEditor::kMacrosTag);
  EXPECT_FALSE(editor_->isMacroPanelShown());
  EXPECT_EQ(editor_->getSize().y, before.y);
  EXPECT_STREQ(button->getName().text(), "Show Macros");
}

TEST_F(EditorWindow, TheManagerRunsTheBuiltInEditorThroughTheSeamWithoutASkinTemplate) {
  // With true the call runs no dialog. With false it runs one, which the seam records without
  // showing it.
  manager().openKeyCommandEditor(true);
  EXPECT_TRUE(seam_->ran.empty());
  manager().openKeyCommandEditor(false);
  EXPECT_EQ(seam_->ran, std::vector<std::string>{"GCommandEditor"});
}

TEST_F(EditorWindow, ASkinWithAKeyCommandsTemplateRunsTheSkinEditorInItInstead) {
  registerFrameworkSkin();  // the template dialogs
  // A skin is loaded, but its only template has another name, so the built-in editor must still be
  // chosen.
  UIWizard::instance()->loadDescriptionText(
      "<skin><templates><template name=\"Other\" size=\"0,0,200,100\"/></templates></skin>");
  manager().openKeyCommandEditor(false);
  EXPECT_EQ(seam_->ran, std::vector<std::string>{"GCommandEditor"});
  // Emptied so that the lists hold only the second run, which the checks below compare as a whole.
  seam_->ran.clear();
  seam_->controllers.clear();
  seam_->titles.clear();
  UIWizard::instance()->loadDescriptionText(
      "<skin><templates><template name=\"KeyCommands\" size=\"0,0,200,100\">"
      "<view name=\"keyList\" size=\"10,10,150,80\"/></template></templates></skin>");
  manager().openKeyCommandEditor(false);
  // Released before the first ASSERT, which would leave the test on failure and keep this skin
  // loaded for the tests that follow.
  UIWizard::releaseInstance();
  ASSERT_EQ(seam_->ran.size(), 1u);
  EXPECT_NE(seam_->ran[0], "GCommandEditor");
  EXPECT_EQ(seam_->controllers, std::vector<std::string>{"GCommandEditController"});
  EXPECT_EQ(seam_->titles, std::vector<std::string>{"Key Commands"});
}

}  // namespace command_editor_tests
