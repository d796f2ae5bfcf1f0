// Combo boxes: the pick-list path through a scripted list, the menu path through the modal
// seam, the quiet choice, the Down key and the drop button.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/ComboBox.h"
#include "framework/app/OptionMenu.h"
#include "framework/views/KeyCode.h"
#include "framework/controls/PopupList.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/UpDownBox.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"
#include "MenuSeam.h"

namespace combo_box_tests {

using namespace window_test_support;

// Counts every update and ignores who sent it, so a test with two senders needs two of these.
class Told : public CmObject {
 public:
  void update(CmObject*, int32_t) override { ++count; }
  int count = 0;
};

// Copied, so a test can still check the rows, the selected row and the height after showList() has
// returned.
UPickListRequest gRequest;
// The row index the scripted list answers with; -1 stands for closing it without a choice.
int32_t gAnswer = -1;
int gPicks = 0;
std::function<void()> gWhileShown;  // runs while the list is up
// Takes the place of a real list and returns at once. The request is stored before the hook runs,
// and gAnswer is read after it, so a hook may still change the answer.
int32_t scriptedList(const UPickListRequest& request) {
  gRequest = request;
  ++gPicks;
  if (gWhileShown) gWhileShown();
  return gAnswer;
}

// Tells when it goes.
class WatchedBox : public UComboBox {
 public:
  // The flag is written from the destructor, so it must outlive the box.
  WatchedBox(UValue* text, UValue* list, bool& gone)
      : UComboBox(URect(10, 10, 160, 30), 0, text, list, "field", 0), gone_(gone) {}
  ~WatchedBox() override { gone_ = true; }

 private:
  bool& gone_;
};

// A null text reads as "", so the result can be compared without a check.
std::string textOf(UValue* value) {
  CmText text;
  value->getText(text);
  return text.text() ? text.text() : "";
}

// Holds one panel, one text value and one list value per test. The list runs from 2 to 5 and
// stands at 3, so its current row is 3 - 2 = 1. The two targets count separately, which shows
// which value told its target.
class ComboBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    FModalSeam::install(&seam_);
    panel_ = new UPanel(URect(200, 200, 500, 420), UWindow::kCaption, "combo");
    text_ = new UStringValue("start");
    text_->setTarget(&textTold_, 7, false);
    list_ = new UIntValue(2, 5);
    list_->setValue(3);
    list_->setTarget(&listTold_, 8, false);
    gPicks = 0;
    gAnswer = -1;
    gWhileShown = nullptr;
    setPickListMaker(&scriptedList);
  }
  void TearDown() override {
    gWhileShown = nullptr;
    setPickListMaker(nullptr);
    // Null when a test has given the panel away itself; releasing it here again would be one
    // release too many.
    if (panel_) {
      panel_->close();
      panel_->release();
    }
    text_->release();
    list_->release();
    FModalSeam::install(nullptr);
    controller_.reset();
    deletePlacement();
  }
  // The panel takes over the box's one reference. The returned pointer is only borrowed and ends
  // with removeSubView() or the panel, unless something else holds the box.
  UComboBox* add(UValue* list) {
    auto* box = new UComboBox(URect(10, 10, 160, 30), 0, text_, list, "field", 0);
    panel_->addSubView(box);
    return box;
  }
  // Dispatches what is waiting in this thread's message queue and returns once it is empty,
  // without blocking. Tests call it before reading a Told count, because an update may still be
  // queued.
  static void settle() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }

  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  menu_seam::TrackSeam seam_;
  UPanel* panel_ = nullptr;
  UStringValue* text_ = nullptr;
  UIntValue* list_ = nullptr;
  Told textTold_, listTold_;
};

TEST_F(ComboBoxes, TheListShowsTheRangeAndAChoiceWritesItsText) {
  struct Case {
    const char* what;
    int32_t answer;
    bool quiet;  // "noTargetUpdateOnSelect"
    int result;
    int32_t list;
    std::string text;
    int textTold;
  };
  const Case cases[] = {
      {"row 0", 0, false, 0, 2, "2", 1},
      {"row 0 without telling the target", 0, true, 0, 2, "2", 0},
      {"closed without a choice", -1, false, -1, 3, "start", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    text_->setString("start");
    list_->setValue(3);
    // Lets updates from the two resets above arrive before the counts are zeroed; otherwise they
    // could be taken for the choice's own.
    settle();
    textTold_.count = listTold_.count = 0;
    UComboBox* box = add(list_);
    // Clearing the flags makes the choice quiet: the text still becomes "2" and the list's target
    // is still told, but the text's target hears nothing.
    if (c.quiet) box->setFlags(0);
    gAnswer = c.answer;
    EXPECT_EQ(box->showList(), c.result);
    EXPECT_EQ(gRequest.rows, (std::vector<std::string>{"2", "3", "4", "5"}));
    EXPECT_EQ(gRequest.selected, 1) << "3 in 2..5";
    EXPECT_EQ(gRequest.height, 100);
    EXPECT_EQ(list_->getValue(), c.list);
    EXPECT_EQ(textOf(text_), c.text);
    settle();
    // Reduced to 0 or 1, since the test asks whether the target was told and not how often.
    EXPECT_EQ(textTold_.count > 0 ? 1 : 0, c.textTold);
    EXPECT_EQ(listTold_.count > 0, c.result >= 0) << "the list value's target hears a choice";
    EXPECT_EQ(text_->getTargetObject(), &textTold_) << "the target is put back";
    EXPECT_EQ(text_->getTag(), 7);
    panel_->removeSubView(box);
  }
}

TEST_F(ComboBoxes, DownAndTheDropButtonOpenTheListOtherKeysDoNot) {
  UComboBox* box = add(list_);
  // The second number is the key: 14 is Down and opens the list, 13 below is Up and leaves the
  // pick count at 1.
  EXPECT_TRUE(box->onKeyDown(UKeyCode(0, 14, 0)));
  EXPECT_EQ(gPicks, 1);
  box->onKeyDown(UKeyCode(0, 13, 0));
  EXPECT_EQ(gPicks, 1) << "Up is the default handling";
  UControl* button = nullptr;
  // The box has no accessor used here for its button, so it is found by class name among the
  // subviews.
  for (int i = 0; i < box->getSubViewCount(); ++i)
    if (box->getSubView(i)->isKindOf("UUpDownBox"))
      button = static_cast<UControl*>(box->getSubView(i));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->getValue()->getTag(), UComboBox::kDropTag);
  EXPECT_EQ(button->getFrameRect().getWidth(), 13);
  // Plays a press by hand: the value is set and the box is told directly, so no message has to be
  // dispatched before the second pick is counted.
  button->getValue()->setValue(1);
  box->update(button->getValue(), 1);
  EXPECT_EQ(gPicks, 2);
  ASSERT_NE(box->getEditControl(), nullptr);
  EXPECT_TRUE(box->getEditControl()->isKindOf("UTextEdit"));
  // The box spans 10 to 160, which is 150 wide; the button takes 13 and leaves 137 for the text.
  EXPECT_EQ(box->getEditControl()->getFrameRect().getWidth(), 150 - 13);
}

// Two separate ways to get -1: a box without a list value, and a box with one while no list maker
// is installed. Neither may touch the list value or the text.
TEST_F(ComboBoxes, WithoutAListOrAPickListNothingChanges) {
  UComboBox* none = add(nullptr);
  EXPECT_EQ(none->showList(), -1);
  setPickListMaker(nullptr);
  UComboBox* box = add(list_);
  EXPECT_EQ(box->showList(), -1);
  EXPECT_EQ(list_->getValue(), 3);
  EXPECT_EQ(textOf(text_), "start");
}

TEST_F(ComboBoxes, AMenuValuePopsUpItsMenuAndTellsItsTarget) {
  auto* menu = new UMenu("Ports");
  for (const char* item : {"In 1", "In 2", "In 3"}) menu->appendItem(item, 0);
  auto* menuValue = new UMenuValue(menu);
  // Only the test's reference goes; the menu is still shown below, so it lives on through the
  // value.
  menu->release();
  Told told;
  menuValue->setTarget(&told, 3, false);
  UComboBox* box = add(menuValue);
  // Counted from zero, so 2 picks "In 3".
  seam_.choose = 2;
  EXPECT_EQ(box->showList(), 2);
  ASSERT_EQ(seam_.shown.size(), 1u);
  EXPECT_EQ(seam_.shown[0], (menu_seam::Texts{"In 1", "In 2", "In 3"}));
  EXPECT_EQ(gPicks, 0) << "no pick list";
  EXPECT_EQ(menuValue->getValue(), 2);
  EXPECT_EQ(textOf(text_), "In 3");
  settle();
  EXPECT_GT(told.count, 0);
  menuValue->release();
}

// The rows are the values from low to high, cut off at kMostValueItems. The first two cases sit on
// the limit and one above it, and both end at 65535. From -10 the last row is -10 + 65535 = 65525,
// however far the range goes on.
TEST_F(ComboBoxes, AHugeRangeGivesTheListNoMoreRowsThanTheOptionMenus) {
  struct Case {
    int32_t low, high;
    size_t rows;
    std::string last;
  };
  const Case cases[] = {
      {0, kMostValueItems - 1, size_t(kMostValueItems), "65535"},
      {0, kMostValueItems, size_t(kMostValueItems), "65535"},
      {-10, 5000000, size_t(kMostValueItems), "65525"},
      {0, 5000000, size_t(kMostValueItems), "65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.high);
    auto* list = new UIntValue(c.low, c.high);
    list->setValue(c.low + 3);
    UComboBox* box = add(list);
    // Choosing the last row shows that a row maps to low plus its index: for -10 to 5000000 the
    // value becomes 65525, not the upper end of the range.
    gAnswer = int32_t(c.rows) - 1;  // the last row built
    EXPECT_EQ(box->showList(), gAnswer);
    ASSERT_EQ(gRequest.rows.size(), c.rows);
    EXPECT_EQ(gRequest.rows.front(), std::to_string(c.low));
    EXPECT_EQ(gRequest.rows.back(), c.last);
    EXPECT_EQ(gRequest.selected, 3);
    EXPECT_EQ(list->getValue(), c.low + gAnswer) << "the row's own value";
    EXPECT_EQ(textOf(text_), c.last);
    panel_->removeSubView(box);
    list->release();
  }
}

TEST_F(ComboBoxes, AWindowClosedAndReleasedWhileTheListIsUpStaysUntilTheListIsDone) {
  ASSERT_TRUE(panel_->open());
  // goneWhileShown starts as true so that the check below fails if the hook never runs.
  bool gone = false, goneWhileShown = true;
  auto* box = new WatchedBox(text_, list_, gone);
  panel_->addSubView(box);
  UPanel* panel = panel_;
  // Cleared so that TearDown does not close and release the panel a second time; the hook works
  // through the local pointer.
  panel_ = nullptr;  // the test's reference goes while the list is up
  int32_t boxRefs = 0, panelRefsBefore = 0, panelRefsAfter = 0;
  gWhileShown = [&] {
    boxRefs = box->getRefCount();
    panelRefsBefore = panel->getRefCount();
    // What a posted close and a deferred release do while the list's loop runs.
    panel->close();
    panel->release();
    goneWhileShown = gone;
    // The count is read only while the box still exists, since the panel could have gone along
    // with it.
    if (!gone) panelRefsAfter = panel->getRefCount();
  };
  gAnswer = 0;
  EXPECT_EQ(box->showList(), 0);
  EXPECT_FALSE(goneWhileShown) << "the box went with its window while its list was up";
  EXPECT_EQ(boxRefs, 2) << "the window's and the list's";
  EXPECT_EQ(panelRefsAfter, panelRefsBefore - 1) << "only the list holds the window now";
  EXPECT_GE(panelRefsAfter, 1);
  // From here on box and panel point to destroyed objects. The two values can still be read
  // because the fixture holds its own references.
  EXPECT_TRUE(gone) << "released with the list";
  EXPECT_EQ(list_->getValue(), 2);
  EXPECT_EQ(textOf(text_), "2");
}

TEST_F(ComboBoxes, ReplacedAndLastEditControlsGoWithTheBox) {
  UComboBox* box = add(list_);
  UView* old = box->getEditControl();
  ASSERT_NE(old, nullptr);
  old->addRef();  // the test's own, to read the count back
  auto* replacement = new UTextEdit(URect(), 0, text_, "other", 0);
  replacement->addRef();  // likewise
  // adopt() takes over the reference from new without adding one, so the replacement then has two:
  // the box's and the test's.
  box->setEditControl(CmRef<UView>::adopt(replacement));
  EXPECT_EQ(box->getEditControl(), replacement);
  EXPECT_EQ(old->getParent(), nullptr);
  // Set again, the same control stays and the holder's extra reference goes.
  box->setEditControl(CmRef<UView>::retain(replacement));
  EXPECT_EQ(replacement->getParent(), box);
  EXPECT_EQ(replacement->getRefCount(), 2);
  panel_->removeSubView(box);  // the panel held the box's one reference
  EXPECT_EQ(old->getRefCount(), 1) << "the box let go of the control it replaced";
  EXPECT_EQ(replacement->getRefCount(), 1) << "the box let go of its control";
  // release() returns the references left, so 0 means the test held the last one.
  EXPECT_EQ(old->release(), 0);
  EXPECT_EQ(replacement->release(), 0);
}

}  // namespace combo_box_tests
