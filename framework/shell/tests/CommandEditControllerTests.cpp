/*
 * Runs the key command editor as a skin template builds it and checks what its commands do to the
 * command manager, the trees, the lists and the settings files. The fixture fills the manager with
 * commands and default keys, then open() makes the controller, lets the template build take its
 * views and values from it, and sends "Before Open" by hand. Tests act through runCommand(),
 * notify() or the key field and read the result back from the manager or from the editor's rows.
 * Questions and dialogs end in the seam, which answers from its fields, so those must be set
 * before the command that asks. close() sends "Before Close", on which the editor records its
 * selection in the manager, where the next open() finds it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/CommandManager.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Attributes.h"
#include "framework/io/Message.h"
#include "framework/io/tests/TempSettingsFolders.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/StringList.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeView.h"
#include "framework/lists/TreeViewer.h"
#include "framework/shell/CommandEditController.h"
#include "framework/shell/CommandEditor.h"
#include "framework/shell/InputDialogs.h"
#include "framework/controls/Control.h"
#include "framework/controls/ModalDialog.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/CommandListTestSupport.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Value.h"

namespace command_edit_controller_tests {

// The editor's template: both trees, the key list and field, the set list, a macro block and
// a button for the values the tests press.
const char* const kKeyCommandsSkin =
    "<skin><templates><template name=\"KeyCommands\" size=\"0,0,640,480\">"
    "<view name=\"commandTree\" size=\"10,10,330,300\"/>"
    "<view name=\"keyList\" size=\"340,10,520,100\"/>"
    "<view name=\"keyInput\" size=\"340,110,520,130\"/>"
    "<view name=\"altKeySetList\" size=\"340,140,520,220\"/>"
    "<button name=\"assignKeyCommand\" title=\"Assign\" size=\"530,110,630,134\"/>"
    "<button name=\"showMacros\" title=\"-\" size=\"530,10,630,34\"/>"
    "<view name=\"macroControls\" size=\"10,310,330,470\">"
    "<view name=\"macroView\" size=\"0,0,320,130\"/>"
    "<button name=\"newMacro\" title=\"New\" size=\"0,135,100,159\"/>"
    "</view>"
    "<button name=\"ok\" title=\"OK\" size=\"530,440,630,464\"/>"
    "</template>"
    "<template name=\"CommonDialog\" size=\"0,0,320,90\">"
    "<text name=\"prompt\" size=\"8,8,300,20\"/>"
    "<edit name=\"userinput\" size=\"8,34,300,20\"/>"
    "</template></templates></skin>";

UKeyCode key(const char* text) {
  UKeyCode k;
  k.parse(text, false);
  return k;
}

// Gives the key text as the editor displays it, with true as the second argument of toString()
// where keysOf() passes false. Compare keyRows() and question texts with this form, and compare
// keysOf() with plain literals such as "Ctrl+O".
std::string shown(const char* text) {
  CmText out;
  key(text).toString(out, true, false);
  return out.text();
}

// Settings folders of the test's own; answers the questions with a set button (1 the first),
// recording their texts, and the name dialog with a set text (empty: Cancel).
class Seam : public test_files::TempSettingsFolders {
 public:
  // Named after the program too: copies running side by side may share a process id.
  Seam() : TempSettingsFolders((std::string(window_test_support::appName()) + "_").c_str()) {}
  // Both texts are recorded on every call, null as an empty string, so the same index in questions
  // and buttons belongs to one question. The other button texts are ignored, and the answer stays
  // in force until a test changes it.
  int askAlert(const char* message, const char* button1, const char*, const char*, bool*) override {
    questions.emplace_back(message ? message : "");
    buttons.emplace_back(button1 ? button1 : "");
    return answer;
  }
  // Sorts the modal objects three ways: a plain modal dialog goes to the callback if one is set, a
  // UCommonDialog is treated as the name dialog, and the rest goes to the base class. After the
  // callback the result is kOk whatever the callback did.
  int runModal(CmObject* object) override {
    if (object && dialog && !object->isKindOf("UCommonDialog") && object->isKindOf("UModalDialog")) {
      dialog(*static_cast<UModalDialog*>(object));
      return kOk;
    }
    if (!object || !object->isKindOf("UCommonDialog")) return FModalSeam::runModal(object);
    // From here on the name means this common dialog and hides the callback member of the same
    // name.
    auto* dialog = static_cast<UCommonDialog*>(object);
    UView* input = dialog->getUserInputView();
    const bool ok = !name.empty() && input;
    if (ok) static_cast<UControl*>(input)->getValue()->setText(name.c_str());
    // The press is imitated by raising the button's value to its maximum with updating on: tag 1
    // for a set name, tag -1 for an empty one or a dialog without an input view. The return value
    // is read from the dialog afterwards, so it shows what the press did and not what was
    // intended.
    UControl* button = UModalDialog::findControlByTag(dialog, ok ? 1 : -1);
    if (button) button->getValue()->setValueUpdating(button->getValue()->getMax(), true);
    return dialog->getResult() ? kOk : kCancel;
  }
  std::vector<std::string> questions, buttons;
  int answer = 1;
  std::string name;
  std::function<void(UModalDialog&)> dialog;
};

// Holds one editor and its view at a time, each with a reference that close() gives back. A test
// that opens the editor twice has to call close() in between, because open() overwrites both
// pointers.
class SkinEditor : public command_list_test_support::CommandManagerFixture {
 protected:
  void SetUp() override {
    CommandManagerFixture::SetUp();
    FStandardFolders::install(&seam_);  // after the controller: its own folders give way
    registerFrameworkSkin();
    initKeyNames();  // the translated key texts the editor shows
    GCommandManager& m = manager();
    m.setMacrosEnabled(false);
    // An empty remembered selection keeps open() from starting on a command chosen earlier; tests
    // that want one set it before they open the editor.
    m.setEditorSelection("", "");
    // The order of these commands matters to the search test: "pa" meets Paste before Pause
    // because Edit is added before Transport, and "TRANS" ends on Play because it is the first
    // command there. The three categories are also counted in the stored preset data.
    m.newCommand("File", "Open", nullptr, "Open");
    m.newCommand("File", "Save", nullptr, "Save");
    m.newCommand("Edit", "Copy", nullptr, "Copy");
    m.newCommand("Edit", "Paste", nullptr, "Paste");
    m.newCommand("Transport", "Play", nullptr, "Play");
    m.newCommand("Transport", "Pause", nullptr, "Pause");
    // Keys given by defineCommandKey() are active at once and are also the defaults that the reset
    // commands bring back. Keys added with addKeyCommand() are extras, which a reset takes away.
    m.defineCommandKey("File", "Open", key("Ctrl+O"));
    m.defineCommandKey("File", "Open", key("Ctrl+Shift+O"));
    m.defineCommandKey("File", "Save", key("Ctrl+S"));
    m.defineCommandKey("Edit", "Copy", key("Ctrl+C"));
    UIWizard::instance()->loadDescriptionText(kKeyCommandsSkin);
  }
  void TearDown() override {
    // Closing comes first because it writes the editor's selection into the manager; clearing the
    // selection before it would leave that entry behind. It also releases the view before the
    // wizard that built it goes.
    close();
    manager().setEditorSelection("", "");
    UIWizard::releaseInstance();
    CommandManagerFixture::TearDown();
  }

  // The editor built from the template and opened.
  GCommandEditController& open() {
    editor_ = new GCommandEditController(&manager());
    view_ = UIWizard::instance()->createViewFromTemplate("KeyCommands", editor_, nullptr);
    // A fatal ASSERT cannot be used here, since it needs a function that returns void and this one
    // returns the editor.
    EXPECT_NE(view_, nullptr);
    FMessage message("Before Open");
    editor_->notify(message);
    return *editor_;
  }
  // Does nothing without an editor, so TearDown() can follow a test that has already closed it.
  // The message goes out while view and controller both still exist, and the view is released
  // before the controller it was built with.
  void close() {
    if (!editor_) return;
    FMessage message("Before Close");
    editor_->notify(message);
    if (view_) view_->release();
    editor_->release();
    editor_ = nullptr;
    view_ = nullptr;
  }
  // Returns the manager's own keys in the manager's order, independent of what the editor shows.
  // Tests that compare the result unsorted therefore check the order of the keys too.
  std::vector<std::string> keysOf(const char* category, const char* name) {
    std::vector<GKeyCommand*> keys;
    manager().keyCommandsFor(category, name, keys);
    std::vector<std::string> texts;
    for (GKeyCommand* k : keys) {
      CmText text;
      k->getKey().toString(text, false, false);
      texts.emplace_back(text.text());
    }
    return texts;
  }
  std::vector<std::string> keyRows() {
    std::vector<std::string> rows;
    UStringList* list = editor_->getKeyList();
    for (int row = 0; list && row < list->getCount(); ++row) rows.emplace_back(list->getString(row));
    return rows;
  }
  std::string selectedName() {
    GCommand* command = editor_->getSelectedCommand();
    return command ? command->getName().text() : "";
  }
  // A failed ASSERT leaves only this helper and not the calling test, which then goes on with the
  // former selection.
  void select(const char* category, const char* name) {
    ASSERT_TRUE(editor_->selectCommand(manager().findCommand(category, name))) << name;
  }
  // Sets the code and the displayed text separately and then reports the change, as the field
  // would after real typing. Tests read the "assignedCommand" text straight after this call, so
  // the report is what has to bring it up to date.
  void typeKey(const char* text) {
    editor_->getKeyField()->setKeyCode(key(text));
    editor_->getKeyField()->setText(shown(text).c_str());
    editor_->getKeyField()->changed(0);
  }
  // Looks an entry up by the category or command object it carries, and gives null if the tree
  // does not list that object. ticked() uses the result unchecked, so it may only be asked about
  // listed objects.
  GTreeEntry* entryOf(CmObject* data) {
    return editor_->getCommandViewer()->getTree()->findEntryByPointer(data);
  }
  // Starts an edit in the store column, which flips the tick at once: a second click on the same
  // entry clears it again. The cell rectangle stays at its default because no position is
  // involved.
  void clickStore(CmObject* data) {
    URect cell;
    EXPECT_TRUE(editor_->getCommandInformer()->beginEdit(entryOf(data), cell, GCommandInformer::kStoreColumn,
                                                         editor_->getCommandViewer(), 0));
  }
  bool ticked(CmObject* data) { return entryOf(data)->hasFlag(GCommandInformer::kStoreFlag); }

  GCommandEditController* editor_ = nullptr;
  UView* view_ = nullptr;
  Seam seam_;
};

TEST_F(SkinEditor, TheTemplateGetsTheViewsValuesAndAHiddenMacroBlock) {
  GCommandEditController& editor = open();
  EXPECT_STREQ(editor.getClassName(), "GCommandEditController");
  ASSERT_NE(editor.getCommandTree(), nullptr);
  ASSERT_NE(editor.getKeyList(), nullptr);
  ASSERT_NE(editor.getKeyField(), nullptr);
  ASSERT_NE(editor.getAlternateSetList(), nullptr);
  ASSERT_NE(editor.getMacroTree(), nullptr);
  // Only ok, showMacros, newMacro and assignKeyCommand have a button in the template. The other
  // names must be answered as well, so the controller has to hold these values itself, whether or
  // not a skin shows them.
  const struct {
    const char* name;
    int32_t tag;
  } kValues[] = {{"ok", 1},
                 {"resetAll", 10000},
                 {"resetCurrent", 10008},
                 {"showMacros", 10001},
                 {"newMacro", 5000},
                 {"deleteMacro", 5001},
                 {"addToMacro", 5002},
                 {"expandAll", 10002},
                 {"collapseAll", 10003},
                 {"removeKeyCommand", 10006},
                 {"assignKeyCommand", 10007},
                 {"findCommandFromKey", 10005},
                 {"search", 10010},
                 {"storageFilter", 10011},
                 {"importKeyFile", 10012},
                 {"storeAlternateSet", 10013},
                 {"deleteAlternateSet", 10014},
                 {"loadAlternateSet", 10015},
                 {"searchText", 10009},
                 {"assignedCommand", 10004}};
  for (const auto& value : kValues) {
    UValue* found = editor.findValue(value.name);
    ASSERT_NE(found, nullptr) << value.name;
    EXPECT_EQ(found->getTag(), value.tag) << value.name;
  }
  EXPECT_EQ(editor.findValue("nothing"), nullptr);
  EXPECT_STREQ(editor.getMacroTree()->getName().text(), "Macros");
  EXPECT_EQ(editor.getKeyList()->getColumnList()->getColumnCount(), 1) << "titled \"Keys\"";
  EXPECT_EQ(editor.getCommandTree()->getViewer()->getColumnList()->getColumnCount(), 2)
      << "Commands and Keys; the store column hidden";

  UView* block = editor.getMacroControls();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->getParent(), nullptr) << "taken out after the build";
  ASSERT_NE(editor.getShowMacrosView(), nullptr);
  EXPECT_STREQ(editor.getShowMacrosView()->getName().text(), "Show Macros");
  // The command toggles: the first run puts the block back under a parent, the second takes it out
  // again. The title names what the next press will do, so it reads "Hide Macros" while the block
  // is shown.
  editor.runCommand(GCommandEditController::kShowMacros);
  EXPECT_NE(block->getParent(), nullptr);
  EXPECT_STREQ(editor.getShowMacrosView()->getName().text(), "Hide Macros");
  editor.runCommand(GCommandEditController::kShowMacros);
  EXPECT_EQ(block->getParent(), nullptr);
  EXPECT_STREQ(editor.getShowMacrosView()->getName().text(), "Show Macros");

  // The condition follows the manager's flag at the moment of asking, without reopening the
  // editor.
  EXPECT_FALSE(editor.testCondition("macroCommands"));
  manager().setMacrosEnabled(true);
  EXPECT_TRUE(editor.testCondition("macroCommands"));
  manager().setMacrosEnabled(false);
}

TEST_F(SkinEditor, OpeningSelectsTheLastCommandAndClosingRecordsTheSelection) {
  manager().setEditorSelection("Edit", "Copy");
  open();
  EXPECT_EQ(selectedName(), "Copy");
  EXPECT_EQ(keyRows(), std::vector<std::string>{shown("Ctrl+C")});
  EXPECT_EQ(editor_->getKeyList()->getSelectedRow(), 0);
  select("Transport", "Pause");
  close();
  EXPECT_STREQ(manager().getEditorCategory().text(), "Transport");
  EXPECT_STREQ(manager().getEditorCommand().text(), "Pause");
  open();
  EXPECT_EQ(selectedName(), "Pause") << "reopening selects the last command";
}

TEST_F(SkinEditor, AssigningAKeyTheCommandAlreadyHasDoesNothing) {
  open();
  select("File", "Open");
  typeKey("Ctrl+O");
  editor_->assignKey();
  EXPECT_TRUE(seam_.questions.empty());
  EXPECT_EQ(keysOf("File", "Open"), (std::vector<std::string>{"Ctrl+O", "Ctrl+Shift+O"}))
      << "the key stays where it was (the built-in dialog would move it to the end)";
  EXPECT_FALSE(editor_->isChanged());
}

TEST_F(SkinEditor, AKeyOfAnotherCommandIsReassignedOnlyWhenTheAnswerIsAssign) {
  open();
  select("File", "Open");
  typeKey("Ctrl+C");
  CmText assigned;
  editor_->getValues().getTextByName("assignedCommand", assigned);
  EXPECT_STREQ(assigned.text(), "Edit - Copy");

  // The same call runs twice with only the answer changed. Cancel must leave the key with Copy and
  // the editor unchanged; Assign moves it, so Copy goes from one key to none and Open from two to
  // three.
  seam_.answer = 2;  // Cancel
  editor_->assignKey();
  ASSERT_EQ(seam_.questions.size(), 1u);
  EXPECT_EQ(seam_.questions[0], "\"" + shown("Ctrl+C") +
                                    "\" is already used as key command by \"Edit->Copy\".\n"
                                    "Do you want to reassign this existing key command?");
  EXPECT_EQ(seam_.buttons[0], "Assign");
  EXPECT_EQ(keysOf("Edit", "Copy"), std::vector<std::string>{"Ctrl+C"});
  EXPECT_FALSE(editor_->isChanged());

  seam_.answer = 1;  // Assign
  editor_->assignKey();
  EXPECT_TRUE(keysOf("Edit", "Copy").empty());
  // Sorted because only the set of keys counts here, not the place where the new one lands. The
  // local name hides the fixture's open() for the rest of the test.
  std::vector<std::string> open = keysOf("File", "Open");
  std::sort(open.begin(), open.end());
  EXPECT_EQ(open, (std::vector<std::string>{"Ctrl+C", "Ctrl+O", "Ctrl+Shift+O"}));
  EXPECT_EQ(keyRows().size(), 3u);
  // The key field still holds Ctrl+C, so its owner has to be looked up again after the move: the
  // text changes from "Edit - Copy" to "File - Open".
  editor_->getValues().getTextByName("assignedCommand", assigned);
  EXPECT_STREQ(assigned.text(), "File - Open");
  EXPECT_TRUE(editor_->isChanged());
}

TEST_F(SkinEditor, ResetCurrentTakesTheDefaultKeysFromOtherCommandsUnasked) {
  // Before the reset Open holds Ctrl+Shift+O and the extra Ctrl+K, while Save holds Ctrl+S and the
  // borrowed Ctrl+O. Resetting Open drops Ctrl+K and takes Ctrl+O back, which leaves Save with
  // Ctrl+S alone.
  manager().removeKeyCommand(key("Ctrl+O"));
  manager().addKeyCommand("File", "Save", key("Ctrl+O"));
  manager().addKeyCommand("File", "Open", key("Ctrl+K"));
  open();
  select("File", "Open");
  editor_->runCommand(GCommandEditController::kResetCurrent);
  EXPECT_TRUE(seam_.questions.empty());
  EXPECT_EQ(keysOf("File", "Open"), (std::vector<std::string>{"Ctrl+O", "Ctrl+Shift+O"}))
      << "its own extra key gone, both defaults back";
  EXPECT_EQ(keysOf("File", "Save"), std::vector<std::string>{"Ctrl+S"});
  EXPECT_EQ(keyRows(), (std::vector<std::string>{shown("Ctrl+O"), shown("Ctrl+Shift+O")}));
  EXPECT_TRUE(editor_->isChanged());
}

TEST_F(SkinEditor, RemovingAKeyAsksAndEmptiesTheKeyFieldShowingIt) {
  open();
  select("Edit", "Copy");
  // The field is made to show the very key that is about to be removed. Without this the later
  // checks for an empty field and an empty owner text would prove nothing.
  typeKey("Ctrl+C");
  seam_.answer = 2;
  editor_->runCommand(GCommandEditController::kRemoveKeyCommand);
  ASSERT_EQ(seam_.questions.size(), 1u);
  EXPECT_EQ(seam_.questions[0], "Do you want to remove this key command\n\"" + shown("Ctrl+C") + "\" ?");
  EXPECT_EQ(keysOf("Edit", "Copy").size(), 1u);
  seam_.answer = 1;
  editor_->runCommand(GCommandEditController::kRemoveKeyCommand);
  EXPECT_TRUE(keysOf("Edit", "Copy").empty());
  EXPECT_TRUE(keyRows().empty());
  EXPECT_TRUE(editor_->getKeyField()->getText().isEmpty());
  CmText assigned;
  editor_->getValues().getTextByName("assignedCommand", assigned);
  EXPECT_STREQ(assigned.text(), "");
}

TEST_F(SkinEditor, FindingTheCommandOfATypedKeySelectsIt) {
  open();
  typeKey("Ctrl+S");
  editor_->runCommand(GCommandEditController::kFindCommandFromKey);
  EXPECT_EQ(selectedName(), "Save");
  typeKey("Ctrl+J");
  editor_->runCommand(GCommandEditController::kFindCommandFromKey);
  EXPECT_EQ(selectedName(), "Save") << "an unused key changes nothing";
}

TEST_F(SkinEditor, SearchingTwiceFindsTheNextMatchAndWraps) {
  open();
  // Each step starts from the selection the step before it left, so the rows cannot be reordered.
  // The second "pa" moves on from Paste to Pause, and the third finds nothing after Pause and
  // starts again at the top.
  const struct {
    const char* text;
    const char* expected;
  } kSteps[] = {
      {"pa", "Paste"},       // title, any case
      {"pa", "Pause"},       // the next match after the selected command
      {"pa", "Paste"},       // wrapped to the first
      {"TRANS", "Play"},     // a category's name: its first command
      {"p?ste", "Paste"},    // wildcards
      {"", "Paste"},         // an empty text does nothing
      {"nothing", "Paste"},  // no match keeps the selection
  };
  for (const auto& step : kSteps) {
    editor_->search(step.text);
    EXPECT_EQ(selectedName(), step.expected) << step.text;
  }
  editor_->getValues().setTextUpdatingByTag(GCommandEditController::kSearchText, "pla");
  EXPECT_EQ(selectedName(), "Play") << "every change of the text searches";
  editor_->getValues().setTextByName("searchText", "sav");
  editor_->runCommand(GCommandEditController::kSearch);
  EXPECT_EQ(selectedName(), "Save");
}

TEST_F(SkinEditor, WithTheStoreColumnShownNothingTickedStoresNothing) {
  open();
  // The caller owns the returned data and releases it. With the store column shown, null means
  // that nothing is ticked, so callers must allow for it.
  FAttributes* whole = editor_->createPresetData();
  ASSERT_NE(whole, nullptr) << "hidden store column: the manager's whole state";
  EXPECT_EQ(whole->getListCount("Categories"), 3);
  whole->release();

  editor_->showStoreColumn(true);
  EXPECT_EQ(editor_->getCommandViewer()->getColumnList()->getColumnCount(), 3);
  EXPECT_NE(editor_->getCommandViewer()->getOptions() & GTreeViewer::kColumnLines, 0);
  EXPECT_EQ(editor_->createPresetData(), nullptr);

  clickStore(manager().findCommand("File", "Open"));
  clickStore(manager().findCommand("Edit", "Copy"));
  FAttributes* taken = editor_->createPresetData();
  ASSERT_NE(taken, nullptr);
  std::vector<std::string> stored;
  while (FAttributes* category = taken->nextAttributes("Categories")) {
    CmText name;
    category->getString("Name", name);
    while (FAttributes* command = category->nextAttributes("Commands")) {
      CmText commandName, keyText;
      command->getString("Name", commandName);
      std::string keys;
      while (command->nextString("Key", keyText)) keys += std::string(" ") + keyText.text();
      // A command's keys may be held as a list or as a single string, so both forms are read. The
      // expected rows name each key once, so a key must not turn up through both.
      if (command->getString("Key", keyText)) keys += std::string(" ") + keyText.text();
      stored.push_back(std::string(name.text()) + "/" + commandName.text() + keys);
      command->release();
    }
    category->release();
  }
  taken->release();
  EXPECT_EQ(stored, (std::vector<std::string>{"File/Open Ctrl+O Ctrl+Shift+O", "Edit/Copy Ctrl+C"}));

  editor_->showStoreColumn(false);
  EXPECT_EQ(editor_->getCommandViewer()->getColumnList()->getColumnCount(), 2);
  EXPECT_EQ(editor_->getCommandViewer()->getOptions() & GTreeViewer::kColumnLines, 0);
}

TEST_F(SkinEditor, AStoreCellTicksItsChildrenAndWithAModifierTheWholeTree) {
  open();
  editor_->showStoreColumn(true);
  GCommandCategory* edit = manager().findCategory("Edit");
  clickStore(edit);
  EXPECT_TRUE(ticked(edit));
  EXPECT_TRUE(ticked(manager().findCommand("Edit", "Copy")));
  EXPECT_TRUE(ticked(manager().findCommand("Edit", "Paste")));
  EXPECT_FALSE(ticked(manager().findCommand("File", "Open")));
  EXPECT_FALSE(ticked(manager().findCategory("Transport")));

  // The modifier stays set on the fixture's controller until it is cleared at the end, so both
  // following clicks count as modified. The first ticks all entries from Save's cell, and the
  // second clears them all.
  controller_->setModifiers(UKeyCode::kCtrl);
  clickStore(manager().findCommand("File", "Save"));
  for (const char* category : {"File", "Edit", "Transport"}) {
    EXPECT_TRUE(ticked(manager().findCategory(category))) << category;
    for (GCommand* command : manager().findCategory(category)->commands())
      EXPECT_TRUE(ticked(command)) << command->getName().text();
  }
  clickStore(manager().findCommand("File", "Save"));
  EXPECT_FALSE(ticked(manager().findCommand("Transport", "Play"))) << "cleared the same way";
  controller_->setModifiers(0);
}

TEST_F(SkinEditor, AppliedPresetDataRestoresTheKeysAndRefreshes) {
  open();
  select("File", "Open");
  FAttributes* saved = editor_->createPresetData();
  ASSERT_NE(saved, nullptr);
  // The saved data is taken while the store column is hidden, so it covers all commands. Clearing
  // the manager afterwards makes sure that the keys found below can only come from applying that
  // data.
  manager().clearKeyCommands();
  editor_->applyPresetData(*saved);
  saved->release();
  EXPECT_EQ(keysOf("File", "Open"), (std::vector<std::string>{"Ctrl+O", "Ctrl+Shift+O"}));
  EXPECT_EQ(keyRows().size(), 2u) << "the key list refilled";
  EXPECT_TRUE(editor_->isChanged());
}

TEST_F(SkinEditor, ResetAllAsksFirst) {
  // Takes a default key away first, so that a refused reset (still no key) and an accepted one
  // (Ctrl+S back) can be told apart.
  manager().removeKeyCommand(key("Ctrl+S"));
  open();
  seam_.answer = 2;
  editor_->runCommand(GCommandEditController::kResetAll);
  ASSERT_EQ(seam_.questions.size(), 1u);
  EXPECT_EQ(seam_.questions[0], "Do you want to reset all key commands?");
  EXPECT_EQ(seam_.buttons[0], "Reset All");
  EXPECT_TRUE(keysOf("File", "Save").empty());
  seam_.answer = 1;
  editor_->runCommand(GCommandEditController::kResetAll);
  EXPECT_EQ(keysOf("File", "Save"), std::vector<std::string>{"Ctrl+S"});
}

TEST_F(SkinEditor, ThePresetControllerUsesTheFolderListKeyCommands) {
  open();
  UHandlerBase* presets = editor_->getSubController("Preset");
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(editor_->getSubController("Preset"), presets) << "made once";
  ASSERT_NE(editor_->getPresetList(), nullptr);
  EXPECT_STREQ(editor_->getPresetList()->getName().text(), "KeyCommands");
  EXPECT_EQ(editor_->getSubController("Other"), nullptr);
}

TEST_F(SkinEditor, AlternateSetsAreStoredUnderSafeNamesOnlyListedLoadedAndDeleted) {
  const std::string folder = seam_.user + "Alt_Keycommands\\";
  // The creation fails if the folder already exists, so this also makes sure that the test starts
  // without any stored sets.
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  open();
  UStringList* sets = editor_->getAlternateSetList();
  ASSERT_NE(sets, nullptr);
  EXPECT_EQ(sets->getCount(), 0);
  // These names hold characters that Windows does not allow in file names, path separators that
  // would lead to another folder, a control character, or dots at the end. Each must be refused
  // before a file is written or a row is added.
  for (const char* bad : {"a/b", "a\\b", "x:y", "q?", "st*r", "<in>", "pi|pe", "\"q\"", "..", "up..",
                          "tab\tname"}) {
    seam_.name = bad;
    editor_->runCommand(GCommandEditController::kStoreAlternateSet);
    EXPECT_EQ(sets->getCount(), 0) << bad;
  }
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*.xml").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "nothing written for a refused name";
  if (search != INVALID_HANDLE_VALUE) FindClose(search);

  editor_->showStoreColumn(true);
  seam_.name = "Nothing";
  editor_->runCommand(GCommandEditController::kStoreAlternateSet);
  EXPECT_EQ(GetFileAttributesA((folder + "Nothing.xml").c_str()), INVALID_FILE_ATTRIBUTES)
      << "nothing ticked: nothing stored";
  // With the column hidden again the whole state is stored, so "Studio" includes Ctrl+S, which the
  // loading step below looks for.
  editor_->showStoreColumn(false);

  seam_.name = "Studio";
  editor_->runCommand(GCommandEditController::kStoreAlternateSet);
  EXPECT_NE(GetFileAttributesA((folder + "Studio.xml").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(sets->getCount(), 1);
  EXPECT_STREQ(sets->getString(0), "Studio");

  manager().clearKeyCommands();
  editor_->runCommand(GCommandEditController::kLoadAlternateSet);
  EXPECT_TRUE(keysOf("File", "Save").empty()) << "no selected row: nothing loaded";
  // Loading and deleting both act on the selected row, so this one selection serves the two
  // commands that follow.
  sets->setSelectedRow(0);
  editor_->runCommand(GCommandEditController::kLoadAlternateSet);
  EXPECT_EQ(keysOf("File", "Save"), std::vector<std::string>{"Ctrl+S"});
  EXPECT_TRUE(editor_->isChanged());

  seam_.answer = 1;  // "Remove"
  editor_->runCommand(GCommandEditController::kDeleteAlternateSet);
  EXPECT_EQ(GetFileAttributesA((folder + "Studio.xml").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(sets->getCount(), 0);
}

TEST_F(SkinEditor, RunsAsTheKeyCommandsDialogThatItsOwnCommandCloses) {
  manager().setEditorSelection("Edit", "Paste");
  // This editor is kept out of editor_, because run() brings its own dialog and the test releases
  // the controller itself. TearDown() then finds nothing to close.
  auto* editor = new GCommandEditController(&manager());
  std::string title;
  bool selectedOnOpening = false, closed = false;
  int interpreted = -5;
  // Runs inside editor->run(), when the seam is handed the dialog. It captures locals by
  // reference, which works because run() returns before they go out of scope.
  seam_.dialog = [&](UModalDialog& dialog) {
    title = dialog.getName().text();
    dialog.open();  // "Before Open"
    selectedOnOpening = editor->getSelectedCommand() == manager().findCommand("Edit", "Paste");
    editor->selectCommand(manager().findCommand("Transport", "Play"));
    // Category and name stand for the command that opens this editor. The controller must answer
    // 1, meaning handled, and close the dialog; interpreted starts at -5 so that a callback that
    // never ran cannot pass.
    GAction action("File", "Key Commands");
    FMessage message("Interpret");
    message.setObject("Action", &action, false);
    interpreted = editor->notify(message);
    closed = !dialog.isVisible();
  };
  EXPECT_TRUE(editor->run());
  EXPECT_EQ(title, "Key Commands");
  EXPECT_TRUE(selectedOnOpening);
  EXPECT_EQ(interpreted, 1);
  EXPECT_TRUE(closed) << "the key that opens the editor closes it";
  EXPECT_STREQ(manager().getEditorCommand().text(), "Play") << "closing recorded the selection";
  editor->release();
}

TEST_F(SkinEditor, MacroCommandsReachTheMacroTreeAndTheCommandTreeShowsTheirMacros) {
  manager().setMacrosEnabled(true);
  open();
  editor_->runCommand(GCommandEditController::kNewMacro);
  // The second run must not add another macro while the first is still empty, so the count below
  // stays at one.
  editor_->runCommand(GCommandEditController::kNewMacro);
  GCommandCategory* macros = manager().findCategory("Macro");
  ASSERT_NE(macros, nullptr);
  ASSERT_EQ(macros->countCommands(), 1) << "one empty macro at a time";
  GCommand* macro = macros->getCommand(0);
  EXPECT_NE(entryOf(macro), nullptr) << "the command tree lists the new macro";
  EXPECT_TRUE(editor_->isChanged());

  GTreeViewer* macroViewer = editor_->getMacroTree()->getViewer();
  // Adding to a macro needs two selections: the macro current in the macro tree receives the step,
  // and the command selected in the command tree is the step. The new macro must therefore already
  // be current here.
  ASSERT_NE(macroViewer->getCurrent(), nullptr);
  ASSERT_EQ(macroViewer->getCurrent()->getData(), macro);
  select("Edit", "Copy");
  editor_->runCommand(GCommandEditController::kAddToMacro);
  ASSERT_TRUE(macro->isKindOf("GMacroCommand"));
  auto* steps = static_cast<GMacroCommand*>(macro);
  ASSERT_EQ(steps->countCommands(), 1);
  EXPECT_EQ(steps->getCommand(0), manager().findCommand("Edit", "Copy"));
  manager().setMacrosEnabled(false);
}

TEST_F(SkinEditor, TheHiddenMacroBlockFollowsTheWindowsSizeByItsAttachments) {
  open();
  UView* block = editor_->getMacroControls();
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->getParent(), nullptr);
  block->setAttachment(UView::kAttachLeft | UView::kAttachRight | UView::kAttachBottom);
  // A copy, so that the resize below cannot change it. The block has no parent at this point, so
  // no parent view can resize it and the controller has to do so from the message.
  const URect before = block->getFrameRect();
  UWindow window(URect(0, 0, 700, 500), "sized", UWindow::kPanelPlane);
  URect oldSize(0, 0, 640, 480);
  // The old size is worked out backwards from the window's present bounds, so the message always
  // reports a growth of 60 in width and 20 in height. For bounds of 700 by 500 the old size would
  // be 640 by 480.
  oldSize.right = oldSize.left + window.getBounds().getWidth() - 60;
  oldSize.bottom = oldSize.top + window.getBounds().getHeight() - 20;
  FMessage message("MsgWindowSized");
  message.setObject("Window", &window, false);
  message.setObject("OldSize", &oldSize, false);
  editor_->notify(message);
  const URect& after = block->getFrameRect();
  EXPECT_EQ(after.left, before.left) << "attached left and right: it widens";
  EXPECT_EQ(after.right, before.right + 60);
  EXPECT_EQ(after.top, before.top + 20) << "attached to the bottom only: it moves down";
  EXPECT_EQ(after.bottom, before.bottom + 20);
}

TEST_F(SkinEditor, OkSavesTheKeyCommands) {
  const std::string file = seam_.user + "Key Commands.xml";
  // A leftover file would let the check below pass without any saving, so it is deleted first.
  DeleteFileA(file.c_str());
  open();
  editor_->runCommand(GCommandEditController::kOk);
  EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
}

TEST_F(SkinEditor, IsMadeByName) {
  // Creation by name passes no manager, so the controller has to fall back on the shared one from
  // GCommandManager::get().
  CmObject* made = CmClassRegistry::createObject("GCommandEditController");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isKindOf("UDialogController"));
  EXPECT_EQ(static_cast<GCommandEditController*>(made)->getManager(), &GCommandManager::get());
  made->release();
}

}  // namespace command_edit_controller_tests
