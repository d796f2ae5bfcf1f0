// Combo boxes: the pick-list path through a scripted list, the menu path through the modal
// seam, the quiet choice, the Down key and the drop button.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/ComboBox.h"
#include "framework/app/OptionMenu.h"
#include "framework/controls/KeyCode.h"
#include "framework/controls/PopupList.h"
#include "framework/controls/UpDownBox.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"
#include "MenuSeam.h"

namespace combo_box_tests {

using namespace window_test_support;

class Told : public CmObject {
 public:
  void update(CmObject*, int32_t) override { ++count; }
  int count = 0;
};

UPickListRequest gRequest;
int32_t gAnswer = -1;
int gPicks = 0;
int32_t scriptedList(const UPickListRequest& request) {
  gRequest = request;
  ++gPicks;
  return gAnswer;
}

std::string textOf(UValue* value) {
  CmText text;
  value->getText(text);
  return text.text() ? text.text() : "";
}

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
    setPickListMaker(&scriptedList);
  }
  void TearDown() override {
    setPickListMaker(nullptr);
    panel_->close();
    panel_->release();
    text_->release();
    list_->release();
    FModalSeam::install(nullptr);
    controller_.reset();
    deletePlacement();
  }
  UComboBox* add(UValue* list) {
    auto* box = new UComboBox(URect(10, 10, 160, 30), 0, text_, list, "field", 0);
    panel_->addSubView(box);
    return box;
  }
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
    settle();
    textTold_.count = listTold_.count = 0;
    UComboBox* box = add(list_);
    if (c.quiet) box->setFlags(0);
    gAnswer = c.answer;
    EXPECT_EQ(box->showList(), c.result);
    EXPECT_EQ(gRequest.rows, (std::vector<std::string>{"2", "3", "4", "5"}));
    EXPECT_EQ(gRequest.selected, 1) << "3 in 2..5";
    EXPECT_EQ(gRequest.height, 100);
    EXPECT_EQ(list_->getValue(), c.list);
    EXPECT_EQ(textOf(text_), c.text);
    settle();
    EXPECT_EQ(textTold_.count > 0 ? 1 : 0, c.textTold);
    EXPECT_EQ(listTold_.count > 0, c.result >= 0) << "the list value's target hears a choice";
    EXPECT_EQ(text_->getTargetObject(), &textTold_) << "the target is put back";
    EXPECT_EQ(text_->getTag(), 7);
    panel_->removeSubView(box);
  }
}

TEST_F(ComboBoxes, DownAndTheDropButtonOpenTheListOtherKeysDoNot) {
  UComboBox* box = add(list_);
  EXPECT_TRUE(box->onKeyDown(UKeyCode(0, 14, 0)));
  EXPECT_EQ(gPicks, 1);
  box->onKeyDown(UKeyCode(0, 13, 0));
  EXPECT_EQ(gPicks, 1) << "Up is the default handling";
  UControl* button = nullptr;
  for (int i = 0; i < box->getSubViewCount(); ++i)
    if (box->getSubView(i)->isKindOf("UUpDownBox"))
      button = static_cast<UControl*>(box->getSubView(i));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->getValue()->getTag(), UComboBox::kDropTag);
  EXPECT_EQ(button->getFrameRect().getWidth(), 13);
  button->getValue()->setValue(1);
  box->update(button->getValue(), 1);
  EXPECT_EQ(gPicks, 2);
  ASSERT_NE(box->getEditControl(), nullptr);
  EXPECT_TRUE(box->getEditControl()->isKindOf("UTextEdit"));
  EXPECT_EQ(box->getEditControl()->getFrameRect().getWidth(), 150 - 13);
}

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
  menu->release();
  Told told;
  menuValue->setTarget(&told, 3, false);
  UComboBox* box = add(menuValue);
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

}  // namespace combo_box_tests
