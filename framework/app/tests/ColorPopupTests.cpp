// Colour-set popups, the colour-set strip and the grid popup menu: the native pop-ups they hand
// the modal seam (cells, pictures, columns, ticks), the choices they set, drawing by pixels and
// creation by name.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/ColorPopups.h"
#include "framework/app/Registration.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/tests/PopupListHold.h"
#include "framework/io/Message.h"
#include "framework/skin/ColorSet.h"
#include "framework/skin/tests/ViewDibRig.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace color_popup_tests {

using namespace window_test_support;

// One cell of a native pop-up as the seam saw it.
struct Cell {
  int id = 0;
  bool newColumn = false;
  bool checked = false;
  std::string label;
  int width = 0, height = 0;
  uint32_t centre = 0, corner = 0;  // picture pixels 0x00RRGGBB
};

// Answers the pop-ups by position and records their cells.
class CellSeam : public FModalSeam {
 public:
  int trackPopupMenu(void* menu, int x, int y, uint32_t, void*) override {
    HMENU native = static_cast<HMENU>(menu);
    std::vector<Cell> cells;
    for (int i = 0, n = GetMenuItemCount(native); i < n; ++i) {
      char text[128] = {};
      MENUITEMINFOA info{};
      info.cbSize = sizeof(info);
      info.fMask = MIIM_ID | MIIM_BITMAP | MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
      info.dwTypeData = text;
      info.cch = sizeof(text);
      GetMenuItemInfoA(native, UINT(i), TRUE, &info);
      Cell cell;
      cell.id = int(info.wID);
      cell.newColumn = (info.fType & MFT_MENUBREAK) != 0;
      cell.checked = (info.fState & MFS_CHECKED) != 0;
      cell.label = text;
      DIBSECTION dib{};
      if (info.hbmpItem && GetObjectA(info.hbmpItem, sizeof(dib), &dib) == sizeof(dib)) {
        cell.width = dib.dsBm.bmWidth;
        cell.height = dib.dsBm.bmHeight;
        const auto* bits = static_cast<const uint32_t*>(dib.dsBm.bmBits);
        cell.centre = bits[(cell.height / 2) * cell.width + cell.width / 2] & 0xFFFFFF;
        cell.corner = bits[0] & 0xFFFFFF;
      }
      cells.push_back(cell);
    }
    shown.push_back(cells);
    at = UPoint(x, y);
    return choose >= 0 && choose < int(cells.size()) ? cells[size_t(choose)].id : 0;
  }
  std::vector<std::vector<Cell>> shown;
  UPoint at;
  int choose = -1;  // the position chosen, -1 for none
};

// Counts what the target is told.
class Told : public CmObject {
 public:
  void update(CmObject*, int32_t) override { ++count; }
  int count = 0;
};

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

UColorSet* makeSet() {
  auto* set = new UColorSet("Track");
  set->insertColor("Red", UColor::UColorFromRGB(kRed), 99);
  set->insertColor("Green", UColor::UColorFromRGB(kGreen), 99);
  set->insertColor("Blue", UColor::UColorFromRGB(kBlue), 99);
  return set;
}

uint32_t predefined(int i) { return UColor::UColorPredefined(i).toRGB(); }

class Popups : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    FModalSeam::install(&seam_);
    panel_ = new UPanel(URect(200, 200, 500, 420), UWindow::kCaption, "popups");
  }
  void TearDown() override {
    set_->release();
    panel_->close();
    panel_->release();
    FModalSeam::install(nullptr);
    controller_.reset();
    deletePlacement();
  }
  template <class View>
  View* add(View* view) {
    panel_->addSubView(view);
    return view;
  }
  UPoint screenOf(UView* view, int x, int y) {
    UPoint p(x, y);
    view->getParent()->localToScreen(p);
    return p;
  }

  controls_test_support::PopupListHold hold_;
  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  CellSeam seam_;
  UPanel* panel_ = nullptr;
  UColorSet* set_ = makeSet();
};

TEST_F(Popups, AnOptionPopupOpensItsChoicesOnlyWhenEnabledAndHandlesTheClickEitherWay) {
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    auto* value = new UIntValue(0, 2);
    value->setEnabled(enabled);
    auto* popup = add(new UOptionPopup(URect(10, 10, 120, 30), 0, value, "", 0));
    seam_.shown.clear();
    seam_.choose = 2;
    EXPECT_TRUE(popup->onMouseDown(UPoint(2, 2)));
    EXPECT_EQ(seam_.shown.size(), enabled ? 1u : 0u);
    if (enabled) {
      EXPECT_EQ(seam_.shown[0].size(), 3u);
    }
    EXPECT_EQ(value->getValue(), enabled ? 2 : 0);
    value->release();
  }
}

TEST_F(Popups, TheStripShowsTheDefaultColourAndTheSetsEntriesAsCells) {
  struct Case {
    const char* what;
    bool labels;
    int32_t current;
    int choose;
    int32_t expected;
  };
  const Case cases[] = {
      {"second entry picked", false, -1, 2, 1},
      {"the default picked", true, 1, 0, -1},
      {"nothing picked keeps the current", false, 2, -1, 2},
  };
  const uint32_t colours[] = {predefined(7), kRed, kGreen, kBlue};
  const char* const labels[] = {"Default Color", "Red", "Green", "Blue"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seam_.shown.clear();
    seam_.choose = c.choose;
    EXPECT_EQ(showColorSetStrip(set_, UPoint(40, 50), UColor::UColorPredefined(7), c.current, 22,
                                16, c.labels),
              c.expected);
    ASSERT_EQ(seam_.shown.size(), 1u);
    EXPECT_EQ(seam_.at.x, 40);
    EXPECT_EQ(seam_.at.y, 50);
    const std::vector<Cell>& cells = seam_.shown[0];
    ASSERT_EQ(cells.size(), 4u);
    for (size_t k = 0; k < cells.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(cells[k].width, 22);
      EXPECT_EQ(cells[k].height, 16);
      EXPECT_EQ(cells[k].centre, colours[k]);
      EXPECT_EQ(cells[k].corner, 0u);  // framed in black
      EXPECT_EQ(cells[k].newColumn, k > 0);  // one row
      EXPECT_EQ(cells[k].checked, int32_t(k) - 1 == c.current);
      EXPECT_EQ(cells[k].label, c.labels ? labels[k] : "");
    }
  }
}

TEST_F(Popups, AColourSetPopupOpensTheStripAtItsTopRightAndAPickSetsTheValue) {
  auto* value = new UIntValue(-1, 2);
  value->setValue(-1);
  Told told;
  value->setTarget(&told, 1, false);
  auto* popup = add(new UColorSetPopup(set_, URect(10, 20, 40, 38), 0, value));
  EXPECT_EQ(popup->getSelectedIndex(), -1);
  EXPECT_EQ(popup->getColor().toRGB(), predefined(7));
  seam_.choose = 3;  // strip entry 3: the set's third colour
  EXPECT_TRUE(popup->onMouseDown(UPoint(3, 3)));
  ASSERT_EQ(seam_.shown.size(), 1u);
  const UPoint corner = screenOf(popup, 40, 20);
  EXPECT_EQ(seam_.at.x, corner.x);
  EXPECT_EQ(seam_.at.y, corner.y);
  for (const Cell& cell : seam_.shown[0]) EXPECT_EQ(cell.height, 18);
  EXPECT_EQ(value->getValue(), 2);
  EXPECT_EQ(popup->getSelectedIndex(), 2);
  EXPECT_EQ(popup->getColor().toRGB(), kBlue);
  EXPECT_EQ(told.count, 1);

  seam_.choose = 0;  // back to the default colour
  EXPECT_TRUE(popup->onMouseDown(UPoint(3, 3)));
  EXPECT_EQ(value->getValue(), -1);
  EXPECT_EQ(popup->getSelectedIndex(), -1);
  EXPECT_EQ(told.count, 2);
  value->release();
}

TEST_F(Popups, ClicksThatOpenNothingAreStillHandled) {
  auto* disabled = new UIntValue(-1, 2);
  disabled->setEnabled(false);
  auto* value = new UIntValue(-1, 2);
  UColorSetPopup* off = add(new UColorSetPopup(set_, URect(0, 0, 20, 20), 0, disabled));
  UColorSetPopup* noStrip =
      add(new UColorSetPopup(set_, URect(30, 0, 50, 20), UColorSetPopup::kNoStrip, value));
  seam_.choose = 1;
  EXPECT_TRUE(off->onMouseDown(UPoint(1, 1)));
  EXPECT_TRUE(noStrip->onMouseDown(UPoint(1, 1)));
  EXPECT_TRUE(seam_.shown.empty());
  EXPECT_EQ(disabled->getValue(), -1);
  EXPECT_EQ(value->getValue(), -1);
  disabled->release();
  value->release();
}

TEST_F(Popups, TheIndexAndTheDefaultColourResetEachOther) {
  auto* value = new UIntValue(-1, 2);
  auto* popup = add(new UColorSetPopup(set_, URect(0, 0, 20, 20), 0, value));
  popup->setDefaultColor(UColor::UColorFromRGB(0x123456));
  EXPECT_EQ(popup->getSelectedIndex(), -1);
  EXPECT_EQ(popup->getColor().toRGB(), 0x123456u);
  popup->setSelectedIndex(1);
  EXPECT_EQ(popup->getColor().toRGB(), kGreen);
  EXPECT_EQ(popup->getDefaultColor().toRGB(), predefined(7));
  popup->setSelectedIndex(-1);
  EXPECT_EQ(popup->getColor().toRGB(), predefined(7));
  FMessage wheel("Wheel");
  EXPECT_NE(popup->notify(wheel), -1);
  auto* noWheel =
      add(new UColorSetPopup(set_, URect(0, 30, 20, 50), UColorSetPopup::kNoWheel, value));
  EXPECT_EQ(noWheel->notify(wheel), -1);
  value->release();
}


TEST_F(Popups, APopupFillsItselfWithItsColourAndTheArrowContrasts) {
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t index;  // -2: the default colour set to dark blue
    bool enabled;
    uint32_t fill, arrow;  // 0xFFFFFF fill: nothing drawn
  };
  const uint32_t kDark = 0x000040, kWhite = 0xFFFFFF;
  const uint32_t arrow = UColorSetPopup::kArrow;
  const Case cases[] = {
      {"an entry", 0, 0, true, kRed, kRed},
      {"light colour, black arrow", arrow, 1, true, kGreen, 0x000000},
      {"dark default, white arrow", arrow, -2, true, kDark, kWhite},
      {"default hidden", UColorSetPopup::kHideDefault, -1, true, kWhite, kWhite},
      {"disabled hidden", UColorSetPopup::kHideDisabled, 0, false, kWhite, kWhite},
      {"disabled shown", 0, 0, false, kRed, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* value = new UIntValue(-1, 2);
    value->setEnabled(c.enabled);
    auto* popup = new UColorSetPopup(set_, URect(0, 0, 20, 16), c.flags, value);
    if (c.index == -2)
      popup->setDefaultColor(UColor::UColorFromRGB(kDark));
    else
      popup->setSelectedIndex(c.index);
    skin_test_support::ViewDibRig rig(popup);
    EXPECT_EQ(rig.canvas.at(1, 1), c.fill);
    EXPECT_EQ(rig.canvas.at(19, 15), c.fill);
    EXPECT_EQ(rig.canvas.at(9, 8), c.arrow);  // inside the triangle centred at (10, 8)
    value->release();
  }
}

TEST_F(Popups, TheGridLaysCellsOutByColumnOrByRow) {
  struct Case {
    const char* what;
    bool byColumn;
    std::vector<std::vector<int32_t>> grid;  // rows of cells
    std::vector<int> menuOrder;              // cell ids in the menu's order
    std::vector<bool> breaks;
  };
  const Case cases[] = {
      {"row by row", false, {{0, 1, 2}, {3, 4, -1}}, {1, 4, 2, 5, 3},
       {false, false, true, false, true}},
      {"column by column", true, {{0, 2, 4}, {1, 3, -1}}, {1, 2, 3, 4, 5},
       {false, false, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* value = new UIntValue(0, 100);
    auto* grid = add(new UGridPopupMenu(URect(10, 10, 60, 30), 0, value, 5, 3, 12, 10, c.byColumn));
    EXPECT_EQ(value->getMax(), 4);
    ASSERT_EQ(grid->getRows(), 2);
    for (int32_t row = 0; row < 2; ++row)
      for (int32_t column = 0; column < 3; ++column)
        EXPECT_EQ(grid->cellAt(row, column), c.grid[size_t(row)][size_t(column)]);
    EXPECT_EQ(grid->cellAt(2, 0), -1);
    seam_.shown.clear();
    seam_.choose = 3;
    EXPECT_TRUE(grid->onMouseDown(UPoint(1, 1)));
    ASSERT_EQ(seam_.shown.size(), 1u);
    const std::vector<Cell>& cells = seam_.shown[0];
    ASSERT_EQ(cells.size(), 5u);
    for (size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(cells[i].id, c.menuOrder[i]);
      EXPECT_EQ(cells[i].newColumn, c.breaks[i]);
      EXPECT_EQ(cells[i].width, 12);
      EXPECT_EQ(cells[i].height, 10);
      EXPECT_EQ(cells[i].checked, cells[i].id == 1);
    }
    EXPECT_EQ(value->getValue(), c.menuOrder[3] - 1);
    const UPoint corner = screenOf(grid, 10, 10 + UGridPopupMenu::kDrop);
    EXPECT_EQ(seam_.at.x, corner.x);
    EXPECT_EQ(seam_.at.y, corner.y);
    seam_.choose = -1;
    grid->onMouseDown(UPoint(1, 1));
    EXPECT_EQ(value->getValue(), c.menuOrder[3] - 1);  // nothing chosen: unchanged
    value->release();
  }
}

TEST_F(Popups, TheGridStaysInsideTheDesktop) {
  auto* value = new UIntValue(0, 0);
  auto* grid = add(new UGridPopupMenu(URect(0, 0, 20, 20), 0, value, 6, 3, 10, 10, false));
  const URect desktop(0, 0, 200, 100);
  const struct {
    UPoint corner, expected;
  } cases[] = {
      {UPoint(50, 20), UPoint(50, 38)},
      {UPoint(190, 20), UPoint(170, 38)},
      {UPoint(50, 95), UPoint(50, 80)},
      {UPoint(-5, -30), UPoint(0, 0)},
  };
  for (const auto& c : cases) {
    const UPoint at = grid->popupOrigin(c.corner, desktop);
    EXPECT_EQ(at.x, c.expected.x);
    EXPECT_EQ(at.y, c.expected.y);
  }
  value->release();
}

TEST(ColorPopupClasses, MadeByNameWithAnEmptySet) {
  registerFrameworkApp();
  for (const char* name : {"UOptionPopup", "UColorSetPopup"}) {
    SCOPED_TRACE(name);
    CmObject* object = CmClassRegistry::createObject(name);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isKindOf("UOptionMenu"));
    if (object->isKindOf("UColorSetPopup")) {
      auto* popup = static_cast<UColorSetPopup*>(object);
      EXPECT_EQ(popup->getColorSet()->getCount(), 0);
      EXPECT_EQ(popup->getColor().toRGB(), predefined(7));
    }
    object->release();
  }
}

}  // namespace color_popup_tests
