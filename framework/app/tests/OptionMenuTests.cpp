// Option menus and menu values: the three pop-up paths answered through the modal seam or a
// recording pick list, keys, the wheel over separators, the menu value's range and texts, and
// the drop-down arrow's pixels.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/OptionMenu.h"
#include "framework/controls/PopupList.h"
#include "framework/io/Message.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/StringListValue.h"
#include "MenuSeam.h"

namespace option_menu_tests {

using namespace window_test_support;
using menu_seam::Texts;
using menu_seam::TrackSeam;

// Counts what the target is told.
class Told : public CmObject {
 public:
  void update(CmObject*, int32_t) override { ++count; }
  int count = 0;
};

// The pick list as the lists library will run it: records the request, answers a row.
UPickListRequest gRequest;
int32_t gPickAnswer = -1;
int gPicks = 0;
int32_t recordingPickList(const UPickListRequest& request) {
  gRequest = request;
  ++gPicks;
  return gPickAnswer;
}

const char* const kDrivers[] = {"Driver A", "Driver B", "Driver C", nullptr};

UMenu* menuOf(std::initializer_list<std::pair<const char*, int32_t>> items) {
  auto* menu = new UMenu("Ports");
  for (const auto& item : items) menu->appendItem(item.first, item.second);
  return menu;
}

class OptionMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    FModalSeam::install(&seam_);
    panel_ = new UPanel(URect(200, 200, 500, 420), UWindow::kCaption, "options");
  }
  void TearDown() override {
    setPickListMaker(nullptr);
    panel_->close();
    panel_->release();
    FModalSeam::install(nullptr);
    controller_.reset();
    deletePlacement();
  }
  UOptionMenu* add(UOptionMenu* menu) {
    panel_->addSubView(menu);
    return menu;
  }

  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  TrackSeam seam_;
  UPanel* panel_ = nullptr;
};

TEST_F(OptionMenus, EachPathShowsTheChoicesAndSetsTheChosenOneThroughTheSeam) {
  struct Case {
    const char* what;
    int kind;  // 0 string list, 1 menu value by position, 2 menu value by id, 3 int 2..5
    uint32_t style;
    bool pickList;  // a pick list is installed
    int choose;     // the shown position (or row) chosen, -1 for none
    Texts shown;    // the native menu, empty when none was shown
    int defaultItem;
    int32_t expected;
    int told;
  };
  const uint32_t select = UOptionMenu::kPopupSelect, command = UOptionMenu::kCommandMenu;
  const Case cases[] = {
      {"native menu, second chosen", 0, 0, false, 1, {"*Driver A", "Driver B", "Driver C"}, 0,
       1, 1},
      {"native menu, nothing chosen", 0, 0, false, -1, {"*Driver A", "Driver B", "Driver C"}, 0,
       0, 0},
      {"native menu, the current one again", 0, 0, false, 0, {"*Driver A", "Driver B", "Driver C"},
       0, 0, 0},
      {"command menu resends the current item", 0, command, false, 0,
       {"Driver A", "Driver B", "Driver C"}, -1, 0, 1},
      {"popupselect without a pick list: the native menu", 0, select, false, 2,
       {"*Driver A", "Driver B", "Driver C"}, 0, 2, 1},
      {"value menu by position", 1, 0, false, 2, {"*In 1", "In 2", "In 3"}, -1, 2, 1},
      {"value menu by id opens at the current item", 2, 0, false, 2, {"In 3", "*In 7", "In 12"},
       1, 12, 1},
      {"pick list rows", 3, select, true, 0, {}, -1, 2, 1},
      {"pick list closed without a choice", 3, select, true, -1, {}, -1, 4, 0},
      {"pick list by item ids", 2, select, true, 0, {}, -1, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UValue* value = nullptr;
    UOptionMenu* option = nullptr;
    const URect frame(10, 10, 150, 30);
    if (c.kind == 0) {
      value = new UStringListValue(kDrivers);
    } else if (c.kind == 3) {
      value = new UIntValue(2, 5);
      value->setValue(4);
    }
    if (value) {
      option = add(new UOptionMenu(frame, c.style, value, "", 0));
    } else {
      UMenu* menu = c.kind == 1 ? menuOf({{"In 1", 0}, {"In 2", 0}, {"In 3", 0}})
                                : menuOf({{"In 3", 3}, {"In 7", 7}, {"In 12", 12}});
      option = add(new UOptionMenu(frame, c.style, menu, "", 0, c.kind == 2));
      menu->release();
      value = option->getValue();
      value->addRef();
      value->setValue(c.kind == 2 ? 7 : 0);
    }
    Told told;
    value->setTarget(&told, 1, false);
    seam_.shown.clear();
    seam_.defaults.clear();
    seam_.choose = c.choose;
    gPicks = 0;
    gPickAnswer = c.choose;
    setPickListMaker(c.pickList ? &recordingPickList : nullptr);
    ASSERT_TRUE(panel_->isInShownWindow() || panel_->open());
    EXPECT_TRUE(option->onMouseDown(UPoint(2, 2)));
    if (c.shown.empty()) {
      EXPECT_TRUE(seam_.shown.empty());
    } else {
      ASSERT_EQ(seam_.shown.size(), 1u);
      EXPECT_EQ(seam_.shown[0], c.shown);
      EXPECT_EQ(seam_.defaults[0], c.defaultItem);
      UPoint corner(option->getBounds().left, option->getBounds().bottom);
      option->localToScreen(corner);
      EXPECT_TRUE(seam_.at.x == corner.x && seam_.at.y == corner.y) << "at the bottom-left corner";
    }
    EXPECT_EQ(gPicks, c.pickList ? 1 : 0);
    EXPECT_EQ(value->getValue(), c.expected);
    EXPECT_EQ(told.count, c.told);
    EXPECT_FALSE(option->isPressed());
    if (UMenu* menu = option->getMenu())
      for (int i = 0; i < menu->countOwnItems(); ++i) {
        EXPECT_FALSE(menu->getItem(i)->isChecked()) << "the tick goes again";
      }
    value->setTarget(nullptr, 0, false);
    panel_->removeSubView(option);
    value->release();
  }
  // The pick list of 2..5 at 4 selected row 2 and had the four texts.
  setPickListMaker(&recordingPickList);
  auto* value = new UIntValue(2, 5);
  value->setValue(4);
  auto* option = add(new UOptionMenu(URect(10, 10, 150, 30), select, value, "", 0));
  option->setPopupRect(URect(5, 6, 0, 0));
  gPickAnswer = -1;
  option->onMouseDown(UPoint(2, 2));
  EXPECT_EQ(gRequest.selected, 2);
  EXPECT_EQ(gRequest.rows, (std::vector<std::string>{"2", "3", "4", "5"}));
  EXPECT_EQ(gRequest.height, 100);
  EXPECT_EQ(gRequest.width, option->getWidth() + schemeOrPlain(option).getMetric(6));
  UPoint corner(option->getBounds().left + 5, option->getBounds().bottom + 6);
  option->localToScreen(corner);
  EXPECT_TRUE(gRequest.screenPoint.x == corner.x && gRequest.screenPoint.y == corner.y);
  // A disabled value opens nothing.
  value->setEnabled(false);
  gPicks = 0;
  EXPECT_FALSE(option->onMouseDown(UPoint(2, 2)));
  EXPECT_EQ(gPicks, 0);
  panel_->removeSubView(option);
  value->release();
}

// A menu value that shows its own choices: records where it was asked to.
class SelectingMenuValue : public UMenuValue, public IPopupSelector {
 public:
  using UMenuValue::UMenuValue;
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (id == IPopupSelector::kIid) {
      addRef();
      *object = static_cast<IPopupSelector*>(this);
      return kResultOk;
    }
    return UMenuValue::queryInterface(id, object);
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  void FW_COMCALL showPopupSelector(const UPoint& screenPoint) override {
    ++shown;
    at = screenPoint;
  }
  int shown = 0;
  UPoint at;
};

TEST_F(OptionMenus, AMenuValueWithItsOwnSelectorShowsItInPlaceOfThePickList) {
  setPickListMaker(&recordingPickList);
  gPicks = 0;
  UMenu* menu = menuOf({{"In 1", 0}, {"In 2", 0}});
  auto* value = new SelectingMenuValue(menu, false);
  menu->release();
  auto* option =
      add(new UOptionMenu(URect(10, 10, 150, 30), UOptionMenu::kPopupSelect, value, "", 0));
  ASSERT_TRUE(panel_->open());
  seam_.shown.clear();
  EXPECT_TRUE(option->onMouseDown(UPoint(2, 2)));
  UPoint corner(option->getBounds().left, option->getBounds().bottom);
  option->localToScreen(corner);
  EXPECT_EQ(value->shown, 1);
  EXPECT_TRUE(value->at.x == corner.x && value->at.y == corner.y) << "at the pop-up point";
  EXPECT_EQ(gPicks, 0) << "no pick list";
  EXPECT_TRUE(seam_.shown.empty()) << "no menu";
  EXPECT_EQ(value->getValue(), 0);
  panel_->removeSubView(option);
  value->release();
}

TEST_F(OptionMenus, KeysStepWithinTheEndsAndAreRefusedWithModifiersOrCommands) {
  struct Case {
    uint8_t key, modifiers;
    int32_t from;
    bool taken;
    int32_t expected;
  };
  // 0..4: End 9, Home 10, Up 12, Down 14, Page Up 15, Page Down 16, pad plus 35, pad minus 37.
  const Case cases[] = {
      {9, 0, 2, true, 4},   {10, 0, 2, true, 0},  {12, 0, 2, true, 1},  {15, 0, 2, true, 1},
      {37, 0, 2, true, 1},  {14, 0, 2, true, 3},  {16, 0, 2, true, 3},  {35, 0, 2, true, 3},
      {12, 0, 0, true, 0},  {14, 0, 4, true, 4},  {7, 0, 2, false, 2},  {14, 1, 2, false, 2},
      {9, 4, 2, false, 2},
  };
  auto* value = new UIntValue(0, 4);
  UOptionMenu option(URect(0, 0, 100, 20), 0, value, "", 0);
  UOptionMenu commands(URect(0, 0, 100, 20), UOptionMenu::kCommandMenu, value, "", 0);
  Told told;
  value->setTarget(&told, 1, false);
  for (const Case& c : cases) {
    value->setValue(c.from);
    told.count = 0;
    EXPECT_EQ(option.onKeyDown(UKeyCode(0, c.key, c.modifiers)), c.taken) << int(c.key);
    EXPECT_EQ(value->getValue(), c.expected) << int(c.key);
    EXPECT_EQ(told.count, c.expected != c.from ? 1 : 0) << int(c.key);
    value->setValue(c.from);
    EXPECT_FALSE(commands.onKeyDown(UKeyCode(0, c.key, c.modifiers))) << int(c.key);
    EXPECT_EQ(value->getValue(), c.from);
  }
  value->setEnabled(false);
  EXPECT_FALSE(option.onKeyDown(UKeyCode(0, 9, 0)));
  value->setTarget(nullptr, 0, false);
  value->release();
}

TEST_F(OptionMenus, TheWheelSkipsSeparatorsAndStopsAtTheEnds) {
  const char* const texts[] = {"a", "~-~", "b", "c", nullptr};
  struct Case {
    int32_t from;
    int64_t axis, distance;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 1, -1, 2},  // towards the user: next, over the separator
      {2, 1, 1, 0},   // back over it
      {3, 1, -1, 3},  // at the end
      {0, 1, 1, 0},   // at the start
      {0, 2, -1, 0},  // the horizontal axis does nothing
  };
  for (int kind = 0; kind < 2; ++kind) {
    UValue* value;
    if (kind == 0) {
      value = new UStringListValue(texts);
    } else {
      auto* menu = new UMenu("m");
      for (const char* const* t = texts; *t; ++t) menu->appendItem(*t, 0);
      value = new UMenuValue(menu, false);
      menu->release();
    }
    UOptionMenu option(URect(0, 0, 100, 20), 0, value, "", 0);
    for (const Case& c : cases) {
      value->setValue(c.from);
      FMessage wheel("Wheel");
      wheel.setInt64("Axis", c.axis);
      wheel.setInt64("Distance", c.distance);
      EXPECT_EQ(option.notify(wheel), 1);
      EXPECT_EQ(value->getValue(), c.expected) << kind << " from " << c.from;
    }
    UOptionMenu commands(URect(0, 0, 100, 20), UOptionMenu::kCommandMenu, value, "", 0);
    value->setValue(0);
    FMessage wheel("Wheel");
    wheel.setInt64("Axis", 1);
    wheel.setInt64("Distance", -1);
    EXPECT_EQ(commands.notify(wheel), 1);
    EXPECT_EQ(value->getValue(), 0) << "consumed without effect";
    value->release();
  }
}

TEST_F(OptionMenus, AMenuValueTakesItsRangeAndTextsFromTheMenu) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, int32_t>> items;
    bool itemValues;
    int32_t min, max;
    std::vector<std::pair<int32_t, const char*>> texts;
  };
  const Case cases[] = {
      {"ids 3, 7, 12", {{"three", 3}, {"seven", 7}, {"twelve", 12}}, true, 3, 12,
       {{3, "three"}, {5, " - "}, {12, "twelve"}}},
      {"positions", {{"x", 0}, {"~-~", 0}, {"y", 0}}, false, 0, 2,
       {{0, "x"}, {1, " - "}, {2, "y"}}},
      {"empty by id", {}, true, 0, 0, {{0, " - "}}},
      {"empty by position", {}, false, 0, -1, {{0, " - "}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* menu = new UMenu("m");
    for (const auto& item : c.items) menu->appendItem(item.first, item.second);
    auto* value = new UMenuValue(menu, c.itemValues);
    EXPECT_EQ(menu->getRefCount(), 2) << "one reference held";
    EXPECT_TRUE(menu->hasFlag(UMenuItem::kNoMnemonics));
    EXPECT_EQ(value->getMin(), c.min);
    EXPECT_EQ(value->getMax(), c.max);
    for (const auto& t : c.texts) {
      CmText text;
      value->getTextForValue(t.first, text);
      EXPECT_STREQ(text.text(), t.second) << t.first;
    }
    auto* copy = static_cast<UMenuValue*>(value->clone());
    EXPECT_EQ(copy->getMenu(), menu);
    EXPECT_EQ(menu->getRefCount(), 3);
    copy->release();
    value->release();
    EXPECT_EQ(menu->release(), 0);
  }
  // A new item changes the range once the menu reports it.
  auto* menu = new UMenu("m");
  auto* value = new UMenuValue(menu, true);
  menu->appendItem("forty", 40);
  menu->appendItem("minus", -2);
  value->menuChanged();
  EXPECT_EQ(value->getMin(), -2);
  EXPECT_EQ(value->getMax(), 40);
  value->setValue(100);
  EXPECT_EQ(value->getValue(), 100) << "ids are not clamped";
  value->release();
  menu->release();
}

TEST_F(OptionMenus, BuildValueMenuMakesOneItemPerValueAndShowValueMenuSetsTheChoice) {
  auto* value = new UIntValue(3, 6);
  value->setValue(5);
  Told told;
  value->setTarget(&told, 1, false);
  UMenu* menu = buildValueMenu(value, &told, true, false);
  ASSERT_EQ(menu->countOwnItems(), 4);
  EXPECT_TRUE(menu->hasFlag(UMenuValue::kMenuBreak));
  for (int i = 0; i < 4; ++i) {
    auto* item = menu->getItem(i);
    EXPECT_STREQ(item->title().text(), std::to_string(3 + i).c_str());
    EXPECT_EQ(item->getItemTag(), 3 + i);
    EXPECT_EQ(item->isChecked(), i == 2);
    EXPECT_EQ(item->getReceiver(), &told);
  }
  EXPECT_EQ(value->getValue(), 5) << "back at the current value";
  EXPECT_EQ(told.count, 0) << "silent while built";
  menu->release();
  // A range wider than a menu can hold gives its first values only.
  auto* wide = new UIntValue(-5, 2000000000);
  UMenu* capped = buildValueMenu(wide, nullptr, false, false);
  EXPECT_EQ(capped->countOwnItems(), kMostValueItems);
  EXPECT_EQ(capped->getItem(kMostValueItems - 1)->getItemTag(), kMostValueItems - 6);
  capped->release();
  wide->release();
  UMenu* unticked = buildValueMenu(value, nullptr, false, true);
  EXPECT_FALSE(unticked->getItem(2)->isChecked());
  EXPECT_FALSE(unticked->hasFlag(UMenuValue::kMenuBreak));
  unticked->release();

  seam_.choose = 0;
  EXPECT_EQ(showValueMenu(UPoint(40, 50), value, false, false), 3);
  EXPECT_EQ(value->getValue(), 3);
  EXPECT_EQ(told.count, 1);
  ASSERT_EQ(seam_.shown.size(), 1u);
  EXPECT_EQ(seam_.shown[0], (Texts{"3", "4", "*5", "6"}));
  seam_.choose = -1;
  EXPECT_EQ(showValueMenu(UPoint(40, 50), value, false, false), -1);
  EXPECT_EQ(told.count, 1);
  value->setTarget(nullptr, 0, false);
  value->release();

  auto* ports = menuOf({{"In 3", 3}, {"In 7", 7}});
  auto* menuValue = new UMenuValue(ports, true);
  ports->release();
  menuValue->setValue(7);
  seam_.choose = 0;
  EXPECT_EQ(showValueMenu(UPoint(0, 0), menuValue, false, true), 3);
  EXPECT_EQ(seam_.shown.back(), (Texts{"In 3", "In 7"})) << "no tick asked";
  EXPECT_EQ(menuValue->getValue(), 3);
  menuValue->release();
}

TEST_F(OptionMenus, TheDropDownArrowIsDrawnRightOfTheValueArea) {
  DibCanvas canvas(200, 60);
  auto* device = new UPhysicalDrawDevice(canvas.dc());
  auto* window = new UWindow(URect(0, 0, 200, 60), "window");
  window->setDrawDevice(device);
  window->open();
  auto* value = new UIntValue(0, 3);
  auto* option = new UOptionMenu(URect(10, 10, 110, 30), 0, value, "", 0);
  window->addSubView(option);
  EXPECT_EQ(option->getBounds().right, 88) << "12 pixels left for the arrow";
  canvas.clear();
  window->draw(URect(0, 0, 200, 60));
  // The arrow's centre: x 88 + 6 - 1, y 10, plus the frame's offset (10, 10).
  const int cx = 10 + 93, cy = 10 + 10;
  struct Pixel {
    int dx, dy;
    bool arrow;
  };
  // Lines include their last point: rows of 6, 4 and 2 pixels.
  const Pixel pixels[] = {
      {-2, -1, true},  {3, -1, true},  {0, -1, true},  {-1, 0, true},  {2, 0, true},
      {0, 1, true},    {1, 1, true},   {-3, -1, false}, {4, -1, false}, {-2, 0, false},
      {3, 0, false},   {-1, 1, false}, {2, 1, false},  {0, 2, false},  {0, -2, false},
  };
  for (const Pixel& p : pixels)
    EXPECT_EQ(canvas.at(cx + p.dx, cy + p.dy) == 0, p.arrow) << p.dx << "," << p.dy;
  // "nodropdown": no arrow and no room for it.
  auto* plain = new UOptionMenu(URect(10, 35, 110, 55), UOptionMenu::kNoDropDown, value, "x", 0);
  EXPECT_EQ(plain->getBounds().right, plain->getWidth());
  plain->release();
  window->removeSubView(option);
  value->release();
  window->close();
  window->release();
  device->release();
}

}  // namespace option_menu_tests
