// The preset views: the option menu's pop-up (plain entries for a flat list, the tree with
// sub-menus first otherwise) through the pop-up seam, renaming on a double click only for a
// modifiable preset, the preset view's buttons, and the organize dialog's delete, rename, OK
// and Cancel.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/lists/StringList.h"
#include "framework/shell/PresetViews.h"
#include "framework/shell/tests/PresetTestSupport.h"
#include "framework/views/Controller.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace preset_view_tests {

using namespace preset_test_support;

// A controller whose every mouse-down is, or is not, the first of a double click.
class ClickController : public UController {
 public:
  // The answer holds until a test changes the field, so one setting covers all the clicks that
  // follow.
  bool FW_COMCALL isDoubleClick() override { return doubleClick; }
  bool doubleClick = false;
};

// Gives each test a controller with settable double clicks, a scheme of known metrics and a fresh
// list tree. The names a test queues answer the rename question, and the pop-ups it causes are
// collected in answers.
class PresetViews : public ::testing::Test, public PresetRig {
 protected:
  void SetUp() override {
    UController::setApplicationName(window_test_support::appName());
    controller_.reset(new ClickController);
    scheme_ = new UScheme;
    // The four metrics become 8, 16, 24 and 32; the size test further down computes its expected
    // width and height from them.
    for (int i = 0; i < 4; ++i) scheme_->setMetric(i, 8 + 8 * i);
    UScheme::setCurrent(scheme_);
    tree_ = makeTree();
  }
  void TearDown() override {
    tree_->release();
    // The scheme is taken out of use before the fixture gives up its own reference to it.
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    window_test_support::deletePlacement();
  }
  // An option menu over a value on the list; the caller releases it.
  UPresetOptionMenu* menuOn(FPresetList* list) {
    auto* value = new UPresetListValue(static_cast<CmObject*>(nullptr), list, 0);
    auto* menu = new UPresetOptionMenu(URect(0, 0, 120, 20), 0, value);
    // The menu must hold its own reference, because the tests go on using the value through
    // getPresetValue() after this release.
    value->release();
    return menu;
  }

  std::unique_ptr<ClickController> controller_;
  UScheme* scheme_ = nullptr;
  FPresetList* tree_ = nullptr;
};

TEST_F(PresetViews, ATreeShowsSubMenusFirstAndAFlatListThePlainEntries) {
  UPresetOptionMenu* menu = menuOn(tree_);
  UPresetListValue* value = menu->getPresetValue();
  // Starts on P1, so the 4 expected below can only come from the choice in the pop-up.
  value->setValue(1);
  answers.choose = "a1";
  EXPECT_TRUE(menu->onMouseDown(UPoint(5, 5)));
  ASSERT_EQ(answers.popups.size(), 1u);
  // Sub-menus lead the pop-up, but the values count the list's own presets first: P0 to P2 are 0
  // to 2, a0 is 3 and a1 is 4.
  EXPECT_EQ(answers.popups[0], "A>[a0,a1],B>[b0],P0,P1,P2");
  EXPECT_EQ(value->getValue(), 4) << "the chosen item went to the value";
  menu->release();

  // This list lives on the stack, so the menu over it has to be released before the test returns.
  FPresetList flat("Flat");
  flat.addPreset(new Kit(1), "One", true, -1);
  flat.addPreset(new Kit(2), "Two", true, -1);
  UPresetOptionMenu* plain = menuOn(&flat);
  answers.choose = "Two";
  EXPECT_TRUE(plain->onMouseDown(UPoint(5, 5)));
  ASSERT_EQ(answers.popups.size(), 2u);
  EXPECT_EQ(answers.popups[1], "One,Two") << "the entries from the silent minimum, 0";
  EXPECT_EQ(plain->getPresetValue()->getValue(), 1);
  plain->release();
}

TEST_F(PresetViews, ADoubleClickRenamesOnlyAModifiablePreset) {
  UPresetOptionMenu* menu = menuOn(tree_);
  UPresetListValue* value = menu->getPresetValue();
  controller_->doubleClick = true;
  value->setValue(0);
  // The queued name is the answer the rename question will get.
  Names::queue().push_back("Renamed");
  EXPECT_TRUE(menu->onMouseDown(UPoint(5, 5)));
  EXPECT_TRUE(answers.popups.empty()) << "no pop-up";
  EXPECT_EQ(presetNames(*tree_), (std::vector<std::string>{"Renamed", "P1", "P2"}));

  value->setValue(2);  // read-only
  EXPECT_TRUE(menu->onMouseDown(UPoint(5, 5)));
  EXPECT_EQ(answers.popups.size(), 1u) << "the pop-up opens instead";
  // The one question counted is the earlier rename of P0; the read-only preset added none.
  EXPECT_EQ(Names::offered().size(), 1u) << "no rename question";

  controller_->doubleClick = false;
  value->setValue(0);
  EXPECT_TRUE(menu->onMouseDown(UPoint(5, 5)));
  // The first pop-up came from the double click on the read-only preset, the second from this
  // single click on a modifiable one.
  EXPECT_EQ(answers.popups.size(), 2u) << "a single click opens the pop-up";
  menu->release();
}

TEST_F(PresetViews, ThePresetViewsButtonsStoreAndRemove) {
  for (bool horizontal : {true, false}) {
    auto* value = new UPresetListValue(static_cast<CmObject*>(nullptr), tree_, 0);
    auto* view = new UPresetView(UPoint(10, 20), value, horizontal);
    // From here the view alone keeps the value alive; the pointer comparison below depends on
    // that.
    value->release();
    EXPECT_EQ(view->getFrameRect().getWidth(), UPresetView::preferredWidth(horizontal));
    EXPECT_EQ(view->getFrameRect().getHeight(), UPresetView::preferredHeight(horizontal));
    ASSERT_NE(view->getOptionMenu(), nullptr);
    EXPECT_EQ(view->getOptionMenu()->getPresetValue(), value);
    view->release();
  }
  // With the fixture's metrics this is 280, and the vertical height in the next line is 106.
  EXPECT_EQ(UPresetView::preferredWidth(true), 4 * 8 + 248);
  EXPECT_EQ(UPresetView::preferredHeight(false), 8 + 2 * 16 + 32 + 34);

  auto* target = new Kit(3);
  // Unlike the values above, this one has a target object, which gives the Store button something
  // to store.
  auto* value = new UPresetListValue(target, tree_, 0);
  target->release();
  auto* view = new UPresetView(UPoint(0, 0), value, true);
  value->release();
  // Plays the part of the view's buttons: the tag says which one, the value 1 that it is pressed.
  // Passing it to update() runs the action without a mouse or a window.
  UValue button;
  button.setTag(UPresetView::kStoreTag);
  button.setValue(1);
  Names::queue().push_back("Stored");
  view->update(&button, 1);
  EXPECT_EQ(presetNames(*tree_), (std::vector<std::string>{"P0", "P1", "P2", "Stored"}));
  // The value began at 0, so P0 would vanish here if storing had not moved the selection on to the
  // new preset "Stored".
  button.setTag(UPresetView::kRemoveTag);
  view->update(&button, 1);
  EXPECT_EQ(presetNames(*tree_), (std::vector<std::string>{"P0", "P1", "P2"}));
  view->release();
}

class OrganizeDialog : public PresetViews {
 protected:
  // Five presets; "R" (row 2) is read-only.
  void SetUp() override {
    // The base fixture comes first, so controller and scheme exist before a dialog is built;
    // TearDown goes in the opposite order.
    PresetViews::SetUp();
    list_ = new FPresetList("Organize");
    for (const char* name : {"A", "B", "R", "D", "E"})
      list_->addPreset(new Kit(0), name, std::string(name) != "R", -1);
  }
  void TearDown() override {
    list_->release();
    PresetViews::TearDown();
  }
  // Sends the dialog what a pressed button would: a value of 1 under the button's tag.
  static void press(UOrganizePresetsDialog& dialog, int32_t tag) {
    UValue command;
    command.setTag(tag);
    command.setValue(1);
    dialog.update(&command, 1);
  }
  // Reads the texts in row order, so they can be compared directly with the names of a preset
  // list.
  static std::vector<std::string> rows(UStringList& box) {
    std::vector<std::string> texts;
    for (int i = 0; i < box.getCount(); ++i) texts.emplace_back(box.getString(i));
    return texts;
  }

  FPresetList* list_ = nullptr;
};

TEST_F(OrganizeDialog, DeletesSelectedRowsBottomUpAndOkAssigns) {
  auto* dialog = new UOrganizePresetsDialog(list_);
  UStringList* box = dialog->getListBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(rows(*box), (std::vector<std::string>{"A", "B", "R", "D", "E"}));
  // These rows are B, R and E. Deleting from the top would move E from row 4 to row 3 once B is
  // gone; from the bottom, the rows still to be visited keep their numbers.
  for (int row : {1, 2, 4}) box->selectRow(row);
  ASSERT_TRUE(box->isRowSelected(1) && box->isRowSelected(2) && box->isRowSelected(4));
  press(*dialog, UOrganizePresetsDialog::kDeleteTag);
  EXPECT_EQ(rows(*box), (std::vector<std::string>{"A", "R", "D"})) << "the read-only row stays";
  // Rows and working copy must stay in step, since a row number is also the index of its preset.
  EXPECT_EQ(presetNames(*dialog->getWorkingCopy()), rows(*box));
  EXPECT_EQ(list_->getCount(), 5) << "the list waits for OK";
  press(*dialog, UOrganizePresetsDialog::kOkTag);
  EXPECT_EQ(presetNames(*list_), (std::vector<std::string>{"A", "R", "D"}));
  dialog->release();
}

TEST_F(OrganizeDialog, RenamesTheFirstSelectedRowAndCancelDropsEverything) {
  auto* dialog = new UOrganizePresetsDialog(list_, "Kits");
  UStringList* box = dialog->getListBox();
  // The lower row is selected last, so the test can tell the first row in the list (A) from the
  // first one selected (D).
  box->selectRow(3);
  box->selectRow(0);
  Names::queue().push_back("Alpha");
  press(*dialog, UOrganizePresetsDialog::kRenameTag);
  EXPECT_EQ(Names::offered(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(rows(*box), (std::vector<std::string>{"Alpha", "B", "R", "D", "E"}));
  EXPECT_EQ(presetNames(*dialog->getWorkingCopy()), rows(*box));
  // A read-only row keeps its text when the working copy refuses.
  box->deselectAll();
  box->selectRow(2);
  Names::queue().push_back("Changed");
  press(*dialog, UOrganizePresetsDialog::kRenameTag);
  EXPECT_EQ(rows(*box), (std::vector<std::string>{"Alpha", "B", "R", "D", "E"}));
  press(*dialog, UOrganizePresetsDialog::kCancelTag);
  // "Alpha" existed only in the working copy, so Cancel has nothing to undo in the list itself.
  EXPECT_EQ(presetNames(*list_), (std::vector<std::string>{"A", "B", "R", "D", "E"}));
  dialog->release();

  // OK without changes assigns an identical copy.
  auto* unchanged = new UOrganizePresetsDialog(list_);
  press(*unchanged, UOrganizePresetsDialog::kOkTag);
  EXPECT_EQ(presetNames(*list_), (std::vector<std::string>{"A", "B", "R", "D", "E"}));
  // "R" must still be read-only after being copied into the dialog and assigned back.
  EXPECT_FALSE(list_->isPresetModifiable(2));
  unchanged->release();
}

// A folder list's presets are files: Delete and Rename change nothing on disk until OK, Cancel
// leaves every file as it was, and OK deletes and renames the files.
TEST_F(OrganizeDialog, AFolderListsFilesChangeOnlyOnOk) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The process id keeps test programs that run at the same time out of each other's folders.
  const std::string folder = std::string(temp) + "rx_organize_" + std::to_string(GetCurrentProcessId());
  FNPath root(folder.c_str(), FPath::kFolder);
  // Clears what an earlier run with the same process id may have left; CreateDirectoryA fails if
  // the folder already exists.
  FNFileSystem::instance().deleteFolder(&root, true);
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  // Asks the disk itself rather than a preset list, so the check does not rest on the code under
  // test. FindFirstFileA promises no order, hence the sort.
  auto files = [&] {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*.xml").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.emplace_back(data.cFileName);
    while (FindNextFileA(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
  };
  {
    // This list only creates the files and is gone before the next one opens the folder. A preset
    // without an object still gets its file.
    FFilePresetList writer(CmRef<FNPath>::adopt(new FNPath(folder.c_str(), FPath::kFolder)), "Kit");
    for (const char* name : {"A", "B", "C", "D"}) ASSERT_GE(writer.addPreset(nullptr, name, true, -1), 0);
  }
  const std::vector<std::string> before{"A.xml", "B.xml", "C.xml", "D.xml"};
  ASSERT_EQ(files(), before);

  auto* list = new FFilePresetList(CmRef<FNPath>::adopt(new FNPath(folder.c_str(), FPath::kFolder)), "Kit");
  // Cancel has to come first: the second round expects the same four rows and files, which shows
  // that the first changed neither list nor disk. OK then makes the changes for good.
  for (int32_t last : {UOrganizePresetsDialog::kCancelTag, UOrganizePresetsDialog::kOkTag}) {
    SCOPED_TRACE(last);
    auto* dialog = new UOrganizePresetsDialog(list);
    UStringList* box = dialog->getListBox();
    ASSERT_EQ(rows(*box), (std::vector<std::string>{"A", "B", "C", "D"}));
    // Row 1 is B. Once it is deleted the rows are A, C, D, so D is found at row 2 below.
    box->selectRow(1);
    press(*dialog, UOrganizePresetsDialog::kDeleteTag);
    box->deselectAll();
    box->selectRow(2);  // "D"
    Names::queue().push_back("Zed");
    press(*dialog, UOrganizePresetsDialog::kRenameTag);
    box->deselectAll();
    box->selectRow(0);
    Names::queue().push_back("..\\Out");  // no file name: refused
    press(*dialog, UOrganizePresetsDialog::kRenameTag);
    EXPECT_EQ(rows(*box), (std::vector<std::string>{"A", "C", "Zed"}));
    EXPECT_EQ(files(), before) << "nothing on disk before OK";
    press(*dialog, last);
    dialog->release();
  }
  // B.xml is deleted and D.xml has become Zed.xml; A.xml kept its name because the new one was
  // refused.
  EXPECT_EQ(files(), (std::vector<std::string>{"A.xml", "C.xml", "Zed.xml"}));
  EXPECT_EQ(presetNames(*list), (std::vector<std::string>{"A", "C", "Zed"}));
  list->release();
  FNFileSystem::instance().deleteFolder(&root, true);
}

}  // namespace preset_view_tests
