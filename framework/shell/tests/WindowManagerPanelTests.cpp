/*
 * Drives the organizer panel for workspaces and layouts, its lists and the dialog that asks for a
 * name, as a user would but without input devices. Presses are made by changing the value behind a
 * control; the panel passes them to the window manager, and the tests check the manager, the lists
 * and the desktop. A modal seam answers alerts, dialogs and menus, so no test waits for a person.
 * The skin template has to be loaded before a panel is constructed, since the panel builds its
 * contents from it at that point. Closing happens later in the message loop, so tests pump
 * messages before checking it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/controls/Control.h"
#include "framework/controls/Label.h"
#include "framework/controls/TextEdit.h"
#include "framework/io/Defaults.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixDef.h"
#include "framework/lists/MatrixView.h"
#include "framework/shell/Registration.h"
#include "framework/shell/WindowLayout.h"
#include "framework/shell/WindowManager.h"
#include "framework/shell/WindowManagerPanel.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/views/Brushes.h"
#include "framework/views/Desktop.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Value.h"

namespace window_manager_panel_tests {

// The digit in each name is the number of the scheme metric that SetUp fills with it. The values
// enter the panel's size limits.
constexpr int32_t kM0 = 6, kM1 = 22, kM2 = 80, kM9 = 10;  // the application scheme's

// The organizer's template: both lists, the title label and a control for every value.
const char* const kPanelSkin =
    "<skin><templates><template name=\"WindowManagerPanel\" size=\"0,0,560,420\">"
    "<label name=\"layoutsTitle\" title=\"-\" size=\"10,210,300,226\"/>"
    "<view name=\"workspaceList\" size=\"10,10,320,200\"/>"
    "<view name=\"layoutList\" size=\"10,230,320,410\"/>"
    "<button name=\"newWorkspace\" title=\"New\" size=\"340,10,440,34\"/>"
    "<button name=\"removeWorkspace\" title=\"Remove\" size=\"340,40,440,64\"/>"
    "<button name=\"activateWorkspace\" title=\"Activate\" size=\"340,70,440,94\"/>"
    "<button name=\"workspace2layout\" title=\"To Layouts\" size=\"340,100,440,124\"/>"
    "<checkbox name=\"useIDs\" title=\"IDs\" size=\"340,130,540,150\"/>"
    "<checkbox name=\"keepOpen\" title=\"Keep Open\" size=\"340,155,540,175\"/>"
    "<button name=\"newLayout\" title=\"New\" size=\"340,230,440,254\"/>"
    "<button name=\"removeLayout\" title=\"Remove\" size=\"340,260,440,284\"/>"
    "<button name=\"restoreLayout\" title=\"Restore\" size=\"340,290,440,314\"/>"
    "<button name=\"layout2workspace\" title=\"To Workspaces\" size=\"340,320,440,344\"/>"
    "<checkbox name=\"projectLayouts\" title=\"Project\" size=\"340,350,540,370\"/>"
    "<checkbox name=\"autoInstantiateLayouts\" title=\"Auto\" size=\"340,375,540,395\"/>"
    "<button name=\"ok\" title=\"OK\" size=\"450,380,550,404\"/>"
    "</template></templates></skin>";

// A view of the class below root, depth first, or null.
UView* findOfClass(UView* root, const char* className) {
  return root->findDeepFirst(
      [](UView* view, void* name) { return view->isEqualClass(static_cast<const char*>(name)); },
      const_cast<char*>(className));
}

// A control of the template bound to the named value, or null.
UControl* controlOf(UWindowManagerPanel& panel, const char* valueName) {
  // Controls are matched by the value object they hold, because the panel's value list is where
  // the names can be looked up.
  UValue* value = panel.getValues().findValue(valueName);
  // The callback has no captures and receives a single pointer, so what to look for and what was
  // found travel together in this local struct.
  struct Find {
    UValue* value;
    UControl* found = nullptr;
  } find{value};
  panel.findDeepFirst(
      [](UView* view, void* data) {
        auto* f = static_cast<Find*>(data);
        // The class test has to come first: the cast to UControl is valid only for views that pass
        // it.
        if (!view->isKindOf("UControl") || static_cast<UControl*>(view)->getValue() != f->value)
          return false;
        f->found = static_cast<UControl*>(view);
        // Stops the search, so the first match in depth-first order is the one returned.
        return true;
      },
      &find);
  return find.found;
}

// Presses the template's control of the value as a click would: its value at its maximum.
void press(UWindowManagerPanel& panel, const char* valueName) {
  UControl* control = controlOf(panel, valueName);
  // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on and
  // its own checks fail as well.
  ASSERT_NE(control, nullptr) << valueName;
  UValue* value = control->getValue();
  // Going to the maximum is the press, and the return to the minimum is the release. It also
  // leaves the value ready for another press, which the test that presses \"newWorkspace\" twice
  // needs.
  value->setValueUpdating(value->getMax(), true);
  value->setValueUpdating(value->getMin(), true);
}

void setSwitch(UWindowManagerPanel& panel, const char* valueName, bool on) {
  UControl* control = controlOf(panel, valueName);
  ASSERT_NE(control, nullptr) << valueName;
  // Unlike a button, a switch stays where it is put, so there is a single change and no return.
  control->getValue()->setValueUpdating(on ? 1 : 0, true);
}

std::vector<int> selectedRows(UMatrixView* list) {
  std::vector<int> rows;
  // A null list gives an empty result, so a failed comparison reports the problem instead of a
  // crash. The rows come out in ascending order.
  for (int row = 0; list && row < list->getRowCount(); ++row)
    if (list->isRowSelected(row)) rows.push_back(row);
  return rows;
}

// A port that draws nothing and records fills, frames, strokes and texts.
class RecordingPort : public UDrawPort {
 public:
  explicit RecordingPort(UView* view) : UDrawPort(view) {}
  // Only the number is remembered; the next fill writes it into its log entry.
  void setBrushColor(int predefined) override { brush_ = predefined; }
  UBrush* setBrush(const UBrush& brush) override {
    // A brush given as an object has no predefined number, so fills made with it are logged as
    // colour -1.
    brush_ = -1;
    return UDrawPort::setBrush(brush);
  }
  UPen* setPen(const UPen& pen) override {
    // Logged as a word to keep the expected texts readable: the pen counts as blue when its RGB
    // value equals predefined colour 18, whatever object it came from.
    pen_ = pen.color.toRGB() == UColor::UColorPredefined(18).toRGB() ? "blue" : "other";
    penWidth_ = pen.width;
    return UDrawPort::setPen(pen);
  }
  void setFont(const UFont& font) override {
    // Remembered until the next font is set and added to each text drawn meanwhile, so the tests
    // can tell greyed cells from normal ones.
    grey_ = font.getColor().toRGB() == UColor::UColorPredefined(7).toRGB();
    UDrawPort::setFont(font);
  }
  void fillRect(const URect& r) override { log.push_back("fill " + box(r) + " colour " + std::to_string(brush_)); }
  void frameRect(const URect& r) override { log.push_back("frame " + box(r)); }
  void moveTo(const UPoint& p) override { log.push_back("move " + at(p)); }
  void lineTo(const UPoint& p) override {
    log.push_back("line " + at(p) + " " + pen_ + " " + std::to_string(penWidth_));
  }
  // The last argument is not logged, so a change in it goes unnoticed by these tests.
  void drawStringInRect(const char* text, const URect& r, int align, int) override {
    log.push_back(std::string("text ") + text + " in " + box(r) + " align " + std::to_string(align) +
                  (grey_ ? " grey" : ""));
  }
  // Empties the log as it returns it, so each comparison sees only the drawing calls made since
  // the previous one.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
  std::vector<std::string> log;

 private:
  static std::string at(const UPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  static std::string box(const URect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }
  int brush_ = -1;
  std::string pen_ = "other";
  int32_t penWidth_ = 1;
  bool grey_ = false;
};

// Alerts, the new-layout dialog and pop-up menus answered by the test.
class Seam : public FModalSeam {
 public:
  // Being a fixture member, the seam is in place before SetUp runs and is removed after TearDown,
  // so the panel's closing is covered as well.
  Seam() { FModalSeam::install(this); }
  ~Seam() { FModalSeam::install(nullptr); }
  // Records the alert and answers as if the first button had been pressed. Missing texts are
  // recorded as empty strings.
  int askAlert(const char* message, const char* button1, const char*, const char*, bool*) override {
    alerts.emplace_back(message ? message : "");
    alertButtons.emplace_back(button1 ? button1 : "");
    return 1;
  }
  int runModal(CmObject* object) override {
    // Anything but the name dialog is left to the base class.
    if (!object || !object->isKindOf("UNewLayoutDialog")) return FModalSeam::runModal(object);
    ++dialogs;
    auto* dialog = static_cast<UNewLayoutDialog*>(object);
    // The test's callback sees the finished dialog and may type into it; its result chooses OK or
    // Cancel. Without a callback the dialog is cancelled.
    const bool ok = answer ? answer(*dialog) : false;
    UControl* button = UModalDialog::findControlByTag(dialog, ok ? 1 : -1);
    EXPECT_NE(button, nullptr);
    // The button's value is changed rather than the result being set, so the dialog's own handling
    // of OK and Cancel is what gets tested. It reacts at once, which is why the result can be read
    // on the next line without a message loop.
    if (button) button->getValue()->setValueUpdating(button->getValue()->getMax(), true);
    return dialog->getResult() ? kOk : kCancel;
  }
  // Chooses the item at the flat position pick (-1: none).
  int trackPopupMenu(void* menu, int, int, uint32_t, void*) override {
    ++popups;
    // Reset at each menu, so -1 afterwards means that this menu had no checked item.
    checkedAtPopup = -1;
    const int count = GetMenuItemCount(static_cast<HMENU>(menu));
    for (int i = 0; i < count; ++i)
      if (GetMenuState(static_cast<HMENU>(menu), UINT(i), MF_BYPOSITION) & MF_CHECKED) checkedAtPopup = i;
    itemsAtPopup = count;
    // The caller expects a command ID, not a position, and 0 stands for a menu closed without a
    // choice, as with TrackPopupMenu when it returns the command.
    return pick < 0 ? 0 : int(GetMenuItemID(static_cast<HMENU>(menu), pick));
  }

  std::vector<std::string> alerts, alertButtons;
  std::function<bool(UNewLayoutDialog&)> answer;
  int dialogs = 0, popups = 0, pick = -1, checkedAtPopup = -1, itemsAtPopup = 0;
};

// A controller on the real loop, the shell registered, known scheme metrics, a fresh manager.
class Panel : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = window_test_support::makeController();
    registerFrameworkSkin();
    registerFrameworkShell();
    // The metrics are set before the scheme is made the application's, and so before any panel can
    // read them.
    scheme_->setMetric(0, kM0);
    scheme_->setMetric(1, kM1);
    scheme_->setMetric(2, kM2);
    scheme_->setMetric(3, 20);
    scheme_->setMetric(9, kM9);
    UScheme::setApplicationScheme(scheme_);
    // Removes a manager left by an earlier test; the next getInstance starts with no workspaces,
    // no layouts and default options.
    UWindowManager::deleteInstance();
  }
  void TearDown() override {
    // The pointer is null when no panel was made through the fixture or when a test released it
    // itself. The panel goes before the manager and the scheme it works with.
    if (panel_) {
      panel_->close();
      panel_->release();
    }
    UWindowManager::uninstall();
    UWindowManager::deleteInstance();
    // Also drops the loaded template. Otherwise the test that expects an empty panel would find
    // the template of an earlier one.
    UIWizard::releaseInstance();
    // Both global references to the scheme are cleared before the fixture gives up its own.
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    MSG message;
    // Takes out only WM_QUIT. One left in this thread's queue would reach the loop of the next
    // test's controller and end it early.
    while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  // Looked up at each call rather than stored, since the instance is deleted between tests.
  UWindowManager& manager() { return *UWindowManager::getInstance(); }
  // The panel from the fixture template, held by the test.
  UWindowManagerPanel& makePanel(bool withTemplate = true) {
    // Has to precede the construction: the panel fills itself from the template in its
    // constructor.
    if (withTemplate) UIWizard::instance()->loadDescriptionText(kPanelSkin);
    panel_ = new UWindowManagerPanel;
    return *panel_;
  }
  // The panel shown: the desktop holds it, the test keeps a reference of its own.
  UWindowManagerPanel& openPanel() {
    UWindowManagerPanel& panel = makePanel();
    // The desktop drops its share when the panel closes. The extra reference keeps the object
    // alive, so tests may still compare its address and TearDown may release it.
    panel.addRef();
    panel.open();
    return panel;
  }
  bool onDesktop(UWindow* window) {
    // Compares addresses only and does not touch the window passed in.
    const std::vector<UWindow*>& panels = UDesktop::get().plane(UWindow::kPanelPlane);
    return std::find(panels.begin(), panels.end(), window) != panels.end();
  }
  // A fixed number of steps, used where nothing should happen: a wrongly requested close would get
  // its chance to run before the test checks that the panel is still there.
  void pump(int steps = 30) {
    for (int i = 0; i < steps; ++i) controller_->processNextMessage();
  }
  std::string workspaceName(int n) { return manager().getWorkspaceName(n); }

  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = new UScheme;
  // Holds one reference owned by the test. Whoever releases it early must set it to null, or
  // TearDown would release it again.
  UWindowManagerPanel* panel_ = nullptr;
  Seam seam_;
};

TEST_F(Panel, TheTemplateGetsTheListsTitleValuesAndSizeLimits) {
  // The workspace made last becomes the active one, so the panel is expected to open with row 1
  // selected.
  manager().newWorkspace(false);
  manager().newWorkspace(false);
  UWindowManagerPanel& panel = makePanel();
  EXPECT_STREQ(panel.getClassName(), "UWindowManagerPanel");
  EXPECT_STREQ(panel.getName().text(), "Organize Workspaces");
  UMatrixView* workspaces = panel.getWorkspaceList();
  UMatrixView* layouts = panel.getLayoutList();
  ASSERT_NE(workspaces, nullptr);
  ASSERT_NE(layouts, nullptr);
  EXPECT_EQ(workspaces->getColumnList()->getColumnCount(), 4) << "#, Name, Locked, ID";
  EXPECT_EQ(layouts->getColumnList()->getColumnCount(), 3) << "no ID column";
  EXPECT_EQ(workspaces->getRowHeight(), 16);
  EXPECT_EQ(workspaces->getMatrixFlags(), 0x0908001Au);
  // The template gives \"10,10,320,200\". A width of 320 means the third number is a width; as a
  // right edge it would give 310.
  EXPECT_EQ(workspaces->getFrameRect().getWidth(), 320) << "the element's rectangle";
  EXPECT_EQ(workspaces->getRowCount(), 2);
  EXPECT_EQ(selectedRows(workspaces), std::vector<int>{1}) << "the active workspace";
  EXPECT_EQ(layouts->getRowCount(), 0);
  ASSERT_NE(panel.getLayoutsTitle(), nullptr);
  EXPECT_STREQ(panel.getLayoutsTitle()->getName().text(), "Workspace Presets (Global)");
  for (const char* name : {"newWorkspace", "removeWorkspace", "activateWorkspace", "newLayout",
                           "removeLayout", "restoreLayout", "useIDs", "keepOpen", "projectLayouts",
                           "ok", "layout2workspace", "workspace2layout", "autoInstantiateLayouts"})
    EXPECT_NE(panel.getValues().findValue(name), nullptr) << name;
  // Two switches start from the panel's own defaults, while the third mirrors the manager's
  // setting.
  EXPECT_EQ(panel.getValues().getIntByName("keepOpen"), 1);
  EXPECT_EQ(panel.getValues().getIntByName("useIDs"), 0);
  EXPECT_EQ(panel.getValues().getIntByName("autoInstantiateLayouts"), 1) << "the manager's default";
  UScheme* scheme = panel.getScheme();
  ASSERT_NE(scheme, nullptr);
  // Read from the panel's scheme instead of the constants, so the formula is checked against the
  // metrics the panel really uses.
  const int32_t m0 = scheme->getMetric(0), m1 = scheme->getMetric(1), m2 = scheme->getMetric(2),
                m9 = scheme->getMetric(9);
  const URect& limits = panel.getSizeLimits();
  // With the fixture's metrics 6, 22, 80 and 10 this is 36 + 240 + 60 = 336. The top is 2 * (10 +
  // 36 + 22) + 150 = 286 and the right 480 + 60 + 140 = 680, so left and top hold the smallest
  // width and height, right and bottom the largest.
  EXPECT_EQ(limits.left, 6 * m0 + 3 * m2 + 60);
  EXPECT_EQ(limits.top, 2 * (m9 + 6 * m0 + m1) + 150);
  EXPECT_EQ(limits.right, 6 * m2 + 10 * m0 + 140);
  EXPECT_EQ(limits.bottom, 10000);
  ASSERT_EQ(panel.getSubViewCount(), 1);
  EXPECT_EQ(panel.getSubView(0)->getAttachment(), 0xF00u);

  // The switches act on the manager at once, without \"ok\", and the title above the layout list
  // follows the project switch.
  setSwitch(panel, "projectLayouts", true);
  EXPECT_TRUE(manager().usesProjectLayouts());
  EXPECT_STREQ(panel.getLayoutsTitle()->getName().text(), "Workspace Presets (in Project)");
  setSwitch(panel, "useIDs", true);
  EXPECT_TRUE(manager().usesLayoutIDs());
  setSwitch(panel, "autoInstantiateLayouts", false);
  EXPECT_FALSE(manager().autoInstantiates());
}

TEST_F(Panel, WithoutTheTemplateThePanelIsEmpty) {
  UWindowManagerPanel& panel = makePanel(false);
  EXPECT_EQ(panel.getSubViewCount(), 0);
  EXPECT_EQ(panel.getWorkspaceList(), nullptr);
  EXPECT_EQ(panel.getLayoutList(), nullptr);
  EXPECT_EQ(panel.getLayoutsTitle(), nullptr);
  EXPECT_EQ(panel.getValues().getIntByName("keepOpen"), 1) << "the values are there all the same";
}

TEST_F(Panel, PressingNewWorkspaceTwiceAddsTwoAndOpensTheRenameFieldOnEach) {
  // One workspace exists already, so the first press creates row 1, named \"Workspace 2\", and the
  // second row 2, named \"Workspace 3\".
  manager().newWorkspace(false);
  UWindowManagerPanel& panel = openPanel();
  UMatrixView* list = panel.getWorkspaceList();
  ASSERT_NE(list, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    press(panel, "newWorkspace");
    const int row = round + 1;
    ASSERT_EQ(manager().countWorkspaces(), row + 1);
    EXPECT_EQ(workspaceName(row), "Workspace " + std::to_string(row + 1));
    EXPECT_EQ(list->getRowCount(), row + 1);
    // The new row replaces the earlier selection instead of joining it.
    EXPECT_EQ(selectedRows(list), std::vector<int>{row});
    // The rename field has to move on to the new row at the second press, although the one from
    // the first press is still open.
    UTextDisplay* editor = list->getEditControl();
    ASSERT_NE(editor, nullptr) << "the rename field";
    CmText text;
    editor->getValue()->getText(text);
    EXPECT_EQ(std::string(text.text()), workspaceName(row));
  }
  // Setting the text is enough: the name reaches the manager with the change of the value, without
  // a closing Return.
  list->getEditControl()->getValue()->setText("Mixing");
  EXPECT_EQ(workspaceName(2), "Mixing") << "the field renames its workspace";
  EXPECT_EQ(seam_.dialogs, 0) << "no name asked";
}

TEST_F(Panel, RemovingASelectionWithTheActiveWorkspaceAlertsOnceAndRemovesTheOthers) {
  for (int i = 0; i < 3; ++i) manager().newWorkspace(false);
  ASSERT_EQ(manager().countWorkspaces(), 3);
  // The active workspace is put in the middle, so there is one to remove on either side of it.
  // Removing row 0 shifts the rows behind it, and the loop over the selection has to cope with
  // that.
  manager().activateWorkspace(1);
  UWindowManagerPanel& panel = makePanel();
  UMatrixView* list = panel.getWorkspaceList();
  ASSERT_NE(list, nullptr);
  list->selectAll();
  press(panel, "removeWorkspace");
  // One alert for a selection of three: the active workspace does not stop the removal of the
  // others.
  ASSERT_EQ(seam_.alerts.size(), 1u);
  EXPECT_EQ(seam_.alerts[0], "The active workspace cannot be removed!");
  EXPECT_EQ(seam_.alertButtons[0], "OK");
  ASSERT_EQ(manager().countWorkspaces(), 1);
  EXPECT_EQ(workspaceName(0), "Workspace 2") << "the active one stays";
  EXPECT_EQ(list->getRowCount(), 1);

  // Now only the active workspace is selected, so the press brings the alert and removes nothing.
  list->selectAll();
  press(panel, "removeWorkspace");
  EXPECT_EQ(seam_.alerts.size(), 2u) << "again for the active one alone";
  EXPECT_EQ(manager().countWorkspaces(), 1);
}

TEST_F(Panel, KeepOpenDecidesWhetherActivatingClosesThePanel) {
  manager().newWorkspace(false);
  manager().newWorkspace(false);
  UWindowManagerPanel& panel = openPanel();
  ASSERT_TRUE(onDesktop(&panel));
  UMatrixView* list = panel.getWorkspaceList();
  ASSERT_NE(list, nullptr);

  // The active row is selected from the start and selectRow adds to the selection, so it has to be
  // cleared to leave a single row to activate.
  list->deselectAll();
  list->selectRow(0);
  press(panel, "activateWorkspace");
  // Lets a close request run, if one was made, so that finding the panel still open means
  // something.
  pump();
  EXPECT_EQ(manager().getActiveWorkspacePosition(), 0);
  EXPECT_TRUE(onDesktop(&panel)) << "keepOpen 1: the panel stays";
  EXPECT_TRUE(panel.isVisible());

  setSwitch(panel, "keepOpen", false);
  list->deselectAll();
  list->selectRow(1);
  press(panel, "activateWorkspace");
  EXPECT_EQ(manager().getActiveWorkspacePosition(), 1);
  // The activation is done by now, but the panel closes through the message loop, so the test
  // pumps until it has left the desktop. The reference from openPanel keeps the address valid
  // meanwhile.
  EXPECT_TRUE(window_test_support::pumpUntil(*controller_, [&] { return !onDesktop(&panel); }))
      << "keepOpen 0: \"closeWindow\" closes it";
}

TEST_F(Panel, TheDestructorStoresKeepOpenAndANewPanelStartsWithItOn) {
  UWindowManagerPanel& panel = makePanel();
  setSwitch(panel, "keepOpen", false);
  // Releases the only reference, which runs the destructor that stores the setting; TearDown then
  // has nothing left to release.
  panel_->release();
  panel_ = nullptr;
  FDefaults* group = FDefaultPool::global().getGroup("Window Manager", 0, false);
  ASSERT_NE(group, nullptr);
  // Starts at a value the switch cannot have, so the 0 below must come from the stored entry.
  int64_t stored = -1;
  EXPECT_TRUE(group->getInt64("Keep Open", stored));
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(makePanel().getValues().getIntByName("keepOpen"), 1) << "nothing reads it back";
}

TEST_F(Panel, TheListKeysActivateAndClose) {
  manager().newWorkspace(false);
  manager().newWorkspace(false);
  UWindowManagerPanel& panel = openPanel();
  UMatrixView* list = panel.getWorkspaceList();
  ASSERT_NE(list, nullptr);
  // Keys go straight to the list's definition, so the test depends neither on focus nor on real
  // keyboard messages.
  UMatrixDef* definition = list->getMatrixDef();
  list->deselectAll();
  list->selectRow(0);
  EXPECT_TRUE(definition->keyDown(UKeyCode(0, 4, 0))) << "Return";
  EXPECT_EQ(manager().getActiveWorkspacePosition(), 0);
  list->deselectAll();
  list->selectRow(1);
  EXPECT_TRUE(definition->keyDown(UKeyCode(0, 19, 0))) << "keypad Enter";
  EXPECT_EQ(manager().getActiveWorkspacePosition(), 1);
  // An ordinary character is reported as not handled and so stays available to others.
  EXPECT_FALSE(definition->keyDown(UKeyCode('a', 0, 0)));
  pump();
  EXPECT_TRUE(onDesktop(&panel));
  // Closes the panel although \"keepOpen\" is still on; that switch concerns activating only.
  EXPECT_TRUE(definition->keyDown(UKeyCode(0, 6, 0))) << "Esc";
  EXPECT_TRUE(window_test_support::pumpUntil(*controller_, [&] { return !onDesktop(&panel); }));
}

TEST_F(Panel, TheLockColumnTogglesEverySelectedRowAndTheIDColumnOffersIDs) {
  for (int i = 0; i < 3; ++i) manager().newWorkspace(false);
  UWindowManagerPanel& panel = makePanel();
  UMatrixView* list = panel.getWorkspaceList();
  ASSERT_NE(list, nullptr);
  UMatrixDef* definition = list->getMatrixDef();
  // Rows 0 and 2 are selected and the click goes to row 0 alone. Both locks change, while row 1
  // between them stays as it is.
  list->deselectAll();
  list->selectRow(0);
  list->selectRow(2);
  // After the rectangle come the column and the row; the last argument is 0 for a mouse click and
  // 1 for a request to edit.
  definition->cellClicked(URect(0, 0, 55, 16), 2, 0, 0);
  EXPECT_TRUE(manager().getWorkspace(0)->isLocked());
  EXPECT_FALSE(manager().getWorkspace(1)->isLocked());
  EXPECT_TRUE(manager().getWorkspace(2)->isLocked());

  // A request (Return or an edit walk) acts on the name column only.
  EXPECT_FALSE(definition->cellClicked(URect(0, 0, 55, 16), 2, 1, 1));
  EXPECT_FALSE(manager().getWorkspace(1)->isLocked());
  EXPECT_EQ(list->getEditControl(), nullptr);
  // The same request that the lock column declines opens the rename field in the name column.
  EXPECT_TRUE(definition->cellClicked(URect(0, 16, 185, 32), 1, 1, 1));
  ASSERT_NE(list->getEditControl(), nullptr);
  list->getEditControl()->getValue()->setText("Renamed");
  EXPECT_EQ(workspaceName(1), "Renamed");
  // Removes the field, so the menu cases below start without an open editor.
  list->setEditControl(nullptr, false);

  // Without "UseLayoutIDs" the ID column offers nothing.
  seam_.pick = 4;
  // The seam is ready to pick an item, so the unchanged popup count shows that no menu was opened
  // at all.
  EXPECT_FALSE(definition->cellClicked(URect(0, 0, 25, 16), 3, 1, 0));
  EXPECT_EQ(seam_.popups, 0);
  setSwitch(panel, "useIDs", true);
  struct Case {
    int pick;
    int32_t id;      // after the choice
    int checked;     // the item checked when the menu opened
  };
  // The cases build on each other, as each menu shows the ID chosen before. Position 0 is
  // Undefined, 1 the separator, and positions 2 to 10 are the IDs 1 to 9, so the ID is the
  // position less 1. Picking 4 sets ID 3, and the next menu opens with item 4 checked. Picking 0
  // clears the ID to -1; closing the menu or hitting the separator leaves it there.
  const Case cases[] = {{4, 3, 0}, {10, 9, 4}, {0, -1, 10}, {-1, -1, 0}, {1, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    seam_.pick = c.pick;
    EXPECT_TRUE(definition->cellClicked(URect(0, 0, 25, 16), 3, 1, 0));
    EXPECT_EQ(seam_.itemsAtPopup, 11) << "Undefined, separator, 1-9";
    EXPECT_EQ(seam_.checkedAtPopup, c.checked);
    EXPECT_EQ(manager().getWorkspaceID(1), c.id);
  }
  EXPECT_FALSE(definition->cellClicked(URect(0, 0, 25, 16), 3, -1, 0)) << "no row";
}

TEST_F(Panel, LayoutButtonsCopyBetweenTheListsAndTheManagerRefreshesThem) {
  UWindowManager::install();  // an installed manager tells its dependants of changes
  manager().newWorkspace(false);
  UWindowManagerPanel& panel = openPanel();
  UMatrixView* workspaces = panel.getWorkspaceList();
  UMatrixView* layouts = panel.getLayoutList();
  ASSERT_NE(workspaces, nullptr);
  ASSERT_NE(layouts, nullptr);

  press(panel, "newLayout");
  ASSERT_EQ(manager().countLayouts(), 1);
  EXPECT_STREQ(manager().getLayoutName(0), "Layout 1");
  EXPECT_EQ(layouts->getRowCount(), 1);
  // The new layout is selected as well as added, and the next press relies on that:
  // \"layout2workspace\" copies the selected layout.
  EXPECT_EQ(selectedRows(layouts), std::vector<int>{0});
  ASSERT_NE(layouts->getEditControl(), nullptr) << "the rename field";
  layouts->getEditControl()->getValue()->setText("Overview");
  EXPECT_STREQ(manager().getLayoutName(0), "Overview");

  // Makes a copy under the same name, marked as a workspace; the layout itself stays in its list.
  press(panel, "layout2workspace");
  ASSERT_EQ(manager().countWorkspaces(), 2);
  EXPECT_EQ(workspaceName(1), "Overview");
  EXPECT_TRUE(manager().getWorkspace(1)->isWorkspace());
  EXPECT_EQ(workspaces->getRowCount(), 2) << "the manager's notice refreshes the list";

  workspaces->deselectAll();
  workspaces->selectRow(1);
  press(panel, "workspace2layout");
  ASSERT_EQ(manager().countLayouts(), 2);
  // The way back clears the workspace mark on the copy, which is what separates the two kinds of
  // layout.
  EXPECT_FALSE(manager().getLayout(1)->isWorkspace());
  EXPECT_EQ(layouts->getRowCount(), 2);

  layouts->deselectAll();
  layouts->selectRow(0);
  press(panel, "removeLayout");
  ASSERT_EQ(manager().countLayouts(), 1);
  // Both layouts are named \"Overview\" by now, so the remaining one is the copy made from the
  // workspace.
  EXPECT_STREQ(manager().getLayoutName(0), "Overview");
  EXPECT_EQ(layouts->getRowCount(), 1);
  EXPECT_TRUE(seam_.alerts.empty());

  // Goes past the panel's buttons, so only the manager's notice can have brought the list up to
  // date.
  manager().newWorkspace(false);
  EXPECT_EQ(workspaces->getRowCount(), 3) << "a change made elsewhere shows";
  pump();
  press(panel, "ok");
  EXPECT_TRUE(window_test_support::pumpUntil(*controller_, [&] { return !onDesktop(&panel); }))
      << "\"ok\" closes the panel";
}

TEST_F(Panel, CellsShowTheActiveRowNamesLocksAndIDsGreyWhereUnused) {
  manager().newWorkspace(false);
  manager().newWorkspace(false);  // active: row 1
  // Row 0 is locked and has no ID, row 1 is active, unlocked and has ID 4, so two rows cover both
  // looks of each column.
  manager().toggleWorkspaceLock(0);
  manager().setWorkspaceID(1, 4);
  UWindowManagerPanel& panel = makePanel();
  UMatrixView* list = panel.getWorkspaceList();
  ASSERT_NE(list, nullptr);
  UMatrixDef* definition = list->getMatrixDef();
  RecordingPort port(list);
  using Log = std::vector<std::string>;
  const URect cell(0, 16, 25, 32);

  // The fill is the cell drawn in by 1 on each side, and the text ends 3 short of the right edge:
  // 25 - 3 = 22.
  definition->drawCell(port, cell, 0, 1);
  EXPECT_EQ(port.take(), (Log{"fill 1,17,24,31 colour 19", "text 2 in 0,16,22,32 align 2"}))
      << "the active row is filled light blue";
  // The rectangle is row 1's although row 0 is drawn: the definition uses what it is given and
  // takes only the contents from the row number.
  definition->drawCell(port, cell, 0, 0);
  EXPECT_EQ(port.take(), (Log{"text 1 in 0,16,22,32 align 2"}));
  // Left-aligned text starts 3 inside the cell: 25 + 3 = 28.
  definition->drawCell(port, URect(25, 16, 210, 32), 1, 1);
  EXPECT_EQ(port.take(), (Log{"text Workspace 2 in 28,16,210,32 align 1"}));
  // The box is 12 x 12 and sits 2 inside the corner at 210,0. The cross stays another 2 inside the
  // box, from 214,4 to 222,12 and from 222,4 to 214,12.
  definition->drawCell(port, URect(210, 0, 265, 16), 2, 0);
  EXPECT_EQ(port.take(), (Log{"fill 212,2,224,14 colour -1", "frame 212,2,224,14", "move 214,4",
                              "line 222,12 blue 2", "move 222,4", "line 214,12 blue 2"}))
      << "a locked entry's box is crossed";
  definition->drawCell(port, URect(210, 16, 265, 32), 2, 1);
  EXPECT_EQ(port.take(), (Log{"fill 212,18,224,30 colour -1", "frame 212,18,224,30"}));
  definition->drawCell(port, URect(265, 16, 290, 32), 3, 1);
  EXPECT_EQ(port.take(), (Log{"text 4 in 268,16,290,32 align 1 grey"})) << "IDs unused: grey";
  definition->drawCell(port, URect(265, 0, 290, 16), 3, 0);
  EXPECT_EQ(port.take(), Log{}) << "no ID, IDs unused: nothing";

  // The switch reverses the roles: the # column turns grey, the ID column loses its grey, and a
  // missing ID, so far left blank, shows as \"-\".
  setSwitch(panel, "useIDs", true);
  definition->drawCell(port, cell, 0, 0);
  EXPECT_EQ(port.take(), (Log{"text 1 in 0,16,22,32 align 2 grey"})) << "IDs used: the # column is grey";
  definition->drawCell(port, URect(265, 0, 290, 16), 3, 0);
  EXPECT_EQ(port.take(), (Log{"text - in 268,0,290,16 align 1"}));
  definition->drawCell(port, URect(265, 16, 290, 32), 3, 1);
  EXPECT_EQ(port.take(), (Log{"text 4 in 268,16,290,32 align 1"}));
}

// ---------------------------------------------------------------- the new-layout dialog

class NewLayoutDialog : public Panel {};

TEST_F(NewLayoutDialog, TheLabelNamesAWorkspaceOrALayoutAndOKNamesIt) {
  struct Case {
    const char* what;
    bool workspace;
    bool ok;
    const char* typed;
    const char* label;
    bool result;
    const char* name;
  };
  // Only OK with a name that is more than blanks changes the layout. An empty or blank entry still
  // closes the dialog with a true result but keeps \"Proposed\", and Cancel drops the typed
  // \"Mix\".
  const Case cases[] = {
      {"workspace, OK", true, true, "Tracking", "Workspace Name", true, "Tracking"},
      {"layout, OK", false, true, "Mix", "Layout Name", true, "Mix"},
      {"layout, Cancel", false, false, "Mix", "Layout Name", false, "Proposed"},
      {"OK with an empty name keeps the proposed one", false, true, "", "Layout Name", true, "Proposed"},
      {"OK with blanks only", true, true, "  ", "Workspace Name", true, "Proposed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted by reference and released at the end of each case, once its name has been checked.
    auto* layout = new UWindowLayout;
    layout->setName("Proposed");
    layout->setFlag(UWindowLayout::kWorkspace, c.workspace);
    std::string label, shown, title;
    bool focused = false;
    // Runs while the dialog is open inside runNewLayoutDialog. What the checks need is copied into
    // locals, because the dialog cannot be relied on after that call.
    seam_.answer = [&](UNewLayoutDialog& dialog) {
      UTextEdit* edit = dialog.getEdit();
      EXPECT_NE(edit, nullptr);
      // The lambda returns a value, so ASSERT, which needs a void function, cannot be used; a
      // plain return ends it before the null pointer is used.
      if (!edit) return false;
      label = edit->getName().text();
      focused = dialog.getFocusView() == edit;
      title = dialog.getName().text();
      CmText text;
      edit->getValue()->getText(text);
      shown = text.text();
      // Typed for Cancel too, so an unchanged name there shows that typing alone does not reach
      // the layout.
      edit->getValue()->setText(c.typed);
      return c.ok;
    };
    EXPECT_EQ(runNewLayoutDialog(*layout, "New Window Layout"), c.result);
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(shown, "Proposed");
    EXPECT_TRUE(focused);
    EXPECT_EQ(title, "New Window Layout");
    EXPECT_STREQ(layout->getName().text(), c.name);
    layout->release();
  }
  // One dialog for each of the five cases; none is opened a second time after an empty name.
  EXPECT_EQ(seam_.dialogs, 5);
}

TEST_F(NewLayoutDialog, OnlyOKAndCancelClose) {
  auto* layout = new UWindowLayout;
  layout->setName("Kept");
  // Not run modally here: the notice from a value with a foreign tag is delivered by hand, and the
  // dialog must not take it for an answer.
  auto* dialog = new UNewLayoutDialog(layout, "Recapture Layout");
  UValue other;
  other.setTag(7);
  other.setValue(1);
  dialog->update(&other, 0);
  EXPECT_FALSE(dialog->getResult());
  // These are the two tags by which the seam finds the buttons, 1 for OK and -1 for Cancel.
  ASSERT_NE(UModalDialog::findControlByTag(dialog, 1), nullptr);
  ASSERT_NE(UModalDialog::findControlByTag(dialog, -1), nullptr);
  dialog->release();
  EXPECT_STREQ(layout->getName().text(), "Kept");
  layout->release();
}

TEST_F(NewLayoutDialog, TheManagerAsksThroughItAndOpensOnePanel) {
  // Registering the shell has put both functions into the manager's table, so the manager opens
  // the dialog and the panel through pointers.
  EXPECT_EQ(UWindowManager::getDialogs().askLayoutName, &runNewLayoutDialog);
  EXPECT_EQ(UWindowManager::getDialogs().createOrganizer, &createWindowManagerPanel);

  std::string label;
  seam_.answer = [&](UNewLayoutDialog& dialog) {
    label = dialog.getEdit()->getName().text();
    dialog.getEdit()->getValue()->setText("Editing");
    return true;
  };
  // The result is the position of the new workspace. After Cancel it is -1, and the count shows
  // that the unfinished workspace was not kept.
  EXPECT_EQ(manager().newWorkspace(true), 0);
  EXPECT_EQ(label, "Workspace Name");
  EXPECT_EQ(workspaceName(0), "Editing");
  seam_.answer = [](UNewLayoutDialog&) { return false; };
  EXPECT_EQ(manager().newWorkspace(true), -1) << "Cancel";
  EXPECT_EQ(manager().countWorkspaces(), 1);

  // This test lets the manager create the panel instead of makePanel, so it has to load the
  // template itself.
  UIWizard::instance()->loadDescriptionText(kPanelSkin);
  auto panelsOnDesktop = [] {
    int count = 0;
    for (UWindow* window : UDesktop::get().plane(UWindow::kPanelPlane))
      if (window->isEqualClass("UWindowManagerPanel")) ++count;
    return count;
  };
  manager().openOrganizer();
  // The second call has to find the open panel and bring that one up instead of creating another.
  manager().openOrganizer();
  EXPECT_EQ(panelsOnDesktop(), 1) << "found again by its class";
  UWindow* panel = UDesktop::get().findWindowByModel("UWindowManagerPanel", nullptr);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  // The fixture does not hold this panel, so the test closes it here. A direct close takes it off
  // the desktop at once, with no messages to pump.
  panel->close();
  EXPECT_EQ(panelsOnDesktop(), 0);
}

}  // namespace window_manager_panel_tests
