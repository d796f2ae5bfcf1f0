// Option menus, preset menus, bendy sliders and text fields on a two-page panel opened
// by the real editor (fixture bitmaps and text tables); pop-ups are answered through
// the menu seam, timer ticks through the timer's notification.
#include "editor/BendySliders.h"
#include "editor/OptionMenus.h"
#include "editor/TextFields.h"
#include "editor/tests/EditorTestKit.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgTooltip.h"
#include "engine/presets/StringParam.h"

#include <cstring>

namespace paramcontrolstest {
using namespace edtest;

// Answers the pop-up seam with the item whose text is wanted (nothing chosen when none
// is); records every text offered, "-" for a separator.
struct MenuPicker {
  // The tracker is a plain function without an object to refer to, so its state lives in function
  // statics that outlast each test. They are cleared here to keep one test's answer out of the
  // next. The former tracker is kept and put back by the destructor, so pickers have to be nested,
  // not interleaved.
  MenuPicker() : old(kgSetMenuTracker(pick)) {
    wanted().clear();
    offered().clear();
  }
  ~MenuPicker() { kgSetMenuTracker(old); }
  static std::string& wanted() {
    static std::string text;
    return text;
  }
  static std::vector<std::string>& offered() {
    static std::vector<std::string> texts;
    return texts;
  }
  static POINT& at() {
    // The constructor does not reset this point, so it means something only after a pop-up in the
    // same test.
    static POINT point;
    return point;
  }
  static UINT pick(HMENU menu, HWND, int x, int y, UINT) {
    at() = POINT{x, y};
    // Cleared here and not in find(), which calls itself for submenus and would lose what the
    // outer levels recorded.
    offered().clear();
    return find(menu);
  }
  static UINT find(HMENU menu) {
    // Zero stands for no choice, as in the result of TrackPopupMenu with TPM_RETURNCMD.
    UINT chosen = 0;
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
      char text[256] = {};
      GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
      const bool separator = (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_SEPARATOR) != 0;
      // The title of a submenu is recorded before its entries, which gives the order "Kits",
      // "Rock", "Jazz", "Latin" and so on.
      offered().push_back(separator ? "-" : text);
      if (HMENU sub = GetSubMenu(menu, i)) {
        // The walk goes on after a match so that the record is complete; the test of chosen makes
        // the first match win over later entries of the same text.
        if (UINT id = find(sub); id && !chosen) chosen = id;
      } else if (!chosen && !separator && !wanted().empty() && wanted() == text) {
        chosen = GetMenuItemID(menu, i);
      }
    }
    return chosen;
  }
  KgMenuTracker old;
};

// Two pages; a module of an enumerated "Kit" (five names), integer "Pattern" 0..15,
// "Tempo" 40..240 at 120, a text "Name", and the bendy sliders' parameters.
struct ControlsRig {
  // Parameters are made here but the module is not yet put into the graph, so a test can still add
  // its own before attach().
  ControlsRig() {
    root = new CompoundModule(CompoundModule::kTypeId, "Drums", 44100, nullptr);
    module = new ADspModule(5, "panel", 44100, root, false);
    for (const char* name : {"page-a.bmp", "page-b.bmp"}) {
      auto* group = new GraphicalBackground;
      group->setName(name);
      root->addViewGroup(group);
    }
    const std::vector<std::string> kits{"Rock", "Jazz", "Salsa", "Samba", "Pop"};
    kit = add(new EnumParam(module, "Kit", kits, true));
    half = add(new EnumParam(module, "Half Kit", kits, true));
    // Leaves this parameter the lower half of its range, so its menu offers fewer names than that
    // of "Kit".
    half->setMax(0.5f);
    pattern = add(new IntegerParam(module, "Pattern", 0.0f, 15.0f, 0.0f, true, false));
    tempo = add(new IntegerParam(module, "Tempo", 40.0f, 240.0f, 120.0f, true, false));
    name = add(new StringParam(module, "Name", "Kick"));
    level = add(new ADspParam(module, "Level", 0.0f, 1.0f, 0.0f, true, false));
    upper = add(new IntegerParam(module, "Upper", 0.0f, 7.0f, 0.0f, true, false));
    lower = add(new IntegerParam(module, "Lower", 0.0f, 7.0f, 0.0f, true, false));
    linked = add(new EnumParam(module, "Linked", std::vector<std::string>{"Off", "On"}, true));
    style = add(new EnumParam(module, "Style", std::vector<std::string>{"Rock", "Jazz", "Salsa", "Samba"}, true));
  }
  template <class P>
  P* add(P* p) {
    module->addParam(p);
    return p;
  }
  // Places are listed once the module is in the graph (attach).
  void at(ADspParam* p, int page, int x, int y, int kind = 0) { places.push_back({p, page, x, y, kind}); }
  void attach() {
    // The preset tests attach early and open() attaches again; without this check the module and
    // places would be added twice. Parameters and places added after the first call are not picked
    // up.
    if (attached) return;
    attached = true;
    root->addModule(module);
    // Goes through the module's whole list, so parameters a test added with add() are covered. The
    // places come afterwards, when the parameters they refer to are listed.
    for (ADspParam* p : module->getParamList()) root->setParamViews(p, true, {});
    for (const Place& at : places) root->addParamPlace(at.param, at.x, at.y, at.page, at.kind);
  }
  template <class D = GraphicalImage>
  D* descriptor(int page, int x, int y, int width = 60, int height = 16) {
    auto* d = new D;
    d->setPage(page);
    d->setX(x);
    d->setY(y);
    d->setWidth(width);
    d->setHeight(height);
    return d;
  }
  // Nothing here names a parameter. The tests pair each descriptor with a call of at() for the
  // same page and corner, and the two are matched by place.
  GraphicalImage* optionMenu(int page, int x, int y, bool numbers = false, bool groups = false) {
    GraphicalImage* d = descriptor(page, x, y);
    d->setFirstMenuOption(numbers);
    d->setSecondMenuOption(groups);
    root->addOptionMenu(d);
    return d;
  }
  GraphicalTextField* textField(int page, int x, int y, bool showName, bool timed = false, int period = 0) {
    auto* d = descriptor<GraphicalTextField>(page, x, y, 80, 14);
    d->setFlag(showName);
    // The tag carries the clearing period: 40 here is what the view's timer reports as its fire
    // time. Plain text fields leave it at 0.
    d->setTag(period);
    d->setSettings(3, 0, 0);
    if (timed) root->addTimeTextField(d);
    else root->addTextField(d);
    return d;
  }
  // Segments of 10 x 20 from x on row y, each taking the clicks of its own columns.
  void bendySliders(int page, int x, int y, int count, bool special, const char* tip = "") {
    auto container = std::make_unique<GraphicalBendySliderContainer>();
    // Both halves get identical segments over the full height of 20; the first slider made is the
    // upper one. Which half takes a click is therefore not decided by these descriptors.
    for (int side = 0; side < 2; ++side) {
      auto slider = std::make_unique<GraphicalBendySlider>(side == 0, special);
      slider->setPage(page);
      // The tooltip text goes to the upper slider only.
      if (side == 0) slider->setLabel(tip);
      for (int i = 0; i < count; ++i) {
        auto* segment = new GraphicalObject;
        segment->setPage(page);
        segment->setX(x + 10 * i);
        segment->setY(y);
        segment->setWidth(10);
        segment->setHeight(20);
        // Only the columns are given and the rows stay 0: with x 100, segment 2 takes 120 to 130.
        segment->setMouseArea(std::make_unique<MouseArea>(x + 10 * i, x + 10 * i + 10, 0, 0));
        slider->addObject(std::unique_ptr<GraphicalObject>(segment));
      }
      container->addSlider(std::move(slider));
    }
    // The image stands 20 to the left of the segments, yet parameters are placed at x, y, the
    // corner of the first segment.
    container->setImage(std::unique_ptr<GraphicalImage>(descriptor(page, x - 20, y)));
    // Ownership moves upwards: segments to their slider, sliders and image to the container, and
    // release() hands the container over to root as a raw pointer.
    root->addBendySliderContainer(container.release());
  }
  // The kind stays 0 for menus and text fields; bendy sliders pass kUpperMode or kLowerMode to
  // tell which half a parameter belongs to.
  struct Place {
    ADspParam* param;
    int page, x, y, kind;
  };
  std::vector<Place> places;
  bool attached = false;
  CompoundModule* root;
  ADspModule* module;
  EnumParam *kit, *half, *linked, *style;
  IntegerParam *pattern, *tempo, *upper, *lower;
  StringParam* name;
  ADspParam* level;
};

class ParamControlsTest : public ShellTest {
 protected:
  void open() {
    // Has to come first, because the editor is built from what root lists at that moment.
    rig.attach();
    openEditor(rig.root);
  }
  template <class V>
  V* viewOf(PageBuilder::Kind kind, size_t i = 0) {
    // Gives null when the view at this index is of another class. The index follows the order in
    // which descriptors of that kind were added.
    return dynamic_cast<V*>(rootView().builder()->viewsOf(kind).at(i));
  }
  static std::vector<std::string> entries(KgOptionMenu* menu) {
    std::vector<std::string> out;
    // An entry whose text is not delivered is skipped, so the result can be shorter than
    // entryCount().
    char text[KgOptionMenu::kTextSize];
    for (int32_t i = 0; i < menu->entryCount(); ++i)
      if (menu->entry(i, text)) out.push_back(text);
    return out;
  }
  // The text of the closed menu, which can differ from its current entry: with submenus the entry
  // is a group, while the text is the chosen name.
  static std::string shown(VTLOptionMenu* menu) {
    std::string text;
    menu->displayText(text);
    return text;
  }
  // Opens the menu's pop-up and answers it with the entry named text.
  static void choose(KgOptionMenu* menu, const char* text) {
    // Set before the press, because the pop-up opens and is answered within mouseDown and no
    // release follows. The answer stays in force for later pop-ups until it is changed or cleared.
    MenuPicker::wanted() = text;
    menu->mouseDown(ViewPoint(menu->size().left + 2, menu->size().top + 2), kgmouse::left);
  }

  // Declared before the rig, so the former tracker comes back only after the rig is gone.
  MenuPicker picker;
  ControlsRig rig;
};

// ---- option menus ----

TEST_F(ParamControlsTest, EnumeratedMenusShowTheShareOfNamesTheirMaximumAllows) {
  rig.optionMenu(0, 10, 10);
  rig.at(rig.kit, 0, 10, 10);
  rig.optionMenu(0, 10, 40);
  rig.at(rig.half, 0, 10, 40);
  // A hot spot's control parameter that drives "Kit" lends the menu its tag.
  auto* control = new ControlParam(rig.module, "Kit Ctl", 0.0f, 1.0f, 0.0f, true, false);
  control->setHostIndex(77);
  control->addControlled(rig.kit);
  // Adopted by root and not added to the module, so attach() does not list it with the panel's own
  // parameters.
  rig.root->adoptParam(std::unique_ptr<ADspParam>(control));
  auto* icon = new IconBinding;
  icon->param = control;
  rig.root->addIconBinding(icon);
  open();
  auto* full = viewOf<VTLOptionMenuView>(PageBuilder::kOptionMenus, 0);
  auto* half = viewOf<VTLOptionMenuView>(PageBuilder::kOptionMenus, 1);
  EXPECT_EQ(entries(full->control()), (std::vector<std::string>{"Rock", "Jazz", "Salsa", "Samba", "Pop"}));
  EXPECT_EQ(entries(half->control()), (std::vector<std::string>{"Rock", "Jazz", "Salsa"}));  // 2.5 + 0.5
  EXPECT_EQ(full->control()->tag(), 77);
  // No control parameter drives "Half Kit", so its menu keeps the tag 0.
  EXPECT_EQ(half->control()->tag(), 0);
  // A second binding of the same parameter changes nothing.
  EXPECT_FALSE(full->addConnectable(rig.kit));
  // The refused binding must leave the entries alone as well: filling the menu again would make
  // ten out of five.
  EXPECT_EQ(full->connectableCount(), 1);
  EXPECT_EQ(full->control()->entryCount(), 5);

  choose(full->control(), "Samba");
  EXPECT_EQ(rig.kit->getSelectedText(), "Samba");
  EXPECT_EQ(shown(full->control()), "Samba");
  EXPECT_EQ(plugin->edited, std::vector<std::string>{"Kit"});
  // The host hears of the edit under the menu's tag, the index 77 lent by the control parameter,
  // framed by one begin and one end.
  EXPECT_EQ(plugin->edits, (std::vector<std::string>{"begin 77", "end 77"}));
  rig.kit->setSelectedIndex(1);  // the engine's change is drawn from the parameter
  EXPECT_TRUE(full->control()->isDirty());
  EXPECT_EQ(full->control()->current(), 1);
  EXPECT_EQ(shown(full->control()), "Jazz");
  // and is no edit of the user's: nothing more reaches the host as one.
  EXPECT_EQ(plugin->edited, std::vector<std::string>{"Kit"});
  EXPECT_EQ(plugin->edits, (std::vector<std::string>{"begin 77", "end 77"}));
  MenuPicker::wanted().clear();  // the pop-up closed without a choice
  full->control()->mouseDown(ViewPoint(12, 12), kgmouse::left);
  EXPECT_EQ(rig.kit->getSelectedText(), "Jazz");
}

TEST_F(ParamControlsTest, IntegerMenusCountFromOneAndCapTheirRange) {
  auto* tooLong = rig.add(new IntegerParam(rig.module, "Long", 0.0f, 5000.0f, 0.0f, true, false));
  auto* empty = rig.add(new IntegerParam(rig.module, "Empty", 0.0f, 0.0f, 0.0f, true, false));
  auto* fromOne = rig.add(new IntegerParam(rig.module, "From One", 1.0f, 8.0f, 3.0f, true, false));
  // With the minimum 1 above the maximum 0, maximum - minimum + 1 comes to 0, so the menu has no
  // entries and shows an empty text.
  empty->setMin(1.0f);  // a range of none
  ADspParam* bound[] = {rig.pattern, tooLong, empty, fromOne};
  for (int i = 0; i < 4; ++i) {
    rig.optionMenu(0, 10, 10 + 20 * i);
    rig.at(bound[i], 0, 10, 10 + 20 * i);
  }
  open();
  auto menu = [this](size_t i) { return viewOf<VTLOptionMenuView>(PageBuilder::kOptionMenus, i)->control(); };
  std::vector<std::string> numbers;
  for (int i = 1; i <= 16; ++i) numbers.push_back(std::to_string(i));
  EXPECT_EQ(entries(menu(0)), numbers);
  // A range of 0 to 5000 would need 5001 entries; the menu stops at its limit.
  EXPECT_EQ(menu(1)->entryCount(), KgOptionMenu::kMaxEntries);
  EXPECT_EQ(menu(2)->entryCount(), 0);
  EXPECT_EQ(shown(menu(2)), "");

  choose(menu(0), "16");
  // Entry "16" is at position 15, and position 15 above the minimum 0 is the value 15.
  EXPECT_FLOAT_EQ(rig.pattern->getValue(), 15.0f);
  rig.pattern->setValue(4.0f, NotifyCode::ValueChanged);
  EXPECT_EQ(shown(menu(0)), "5");
  // From 1: the entries read "2" to "9", and the value 3 shows as its own entry "4".
  EXPECT_EQ(entries(menu(3)).front(), "2");
  EXPECT_EQ(shown(menu(3)), "4");
  choose(menu(3), "9");
  // Entry "9" is at position 7, and 7 above the minimum 1 is the value 8; the label is the value
  // plus one.
  EXPECT_FLOAT_EQ(fromOne->getValue(), 8.0f);
  EXPECT_EQ(shown(menu(3)), "9");
}

TEST_F(ParamControlsTest, NumberDisplayShowsThePositionOfTheEntry) {
  rig.optionMenu(0, 10, 10, true);
  rig.at(rig.kit, 0, 10, 10);
  open();
  VTLOptionMenu* menu = viewOf<VTLOptionMenuView>(PageBuilder::kOptionMenus)->control();
  rig.kit->setSelectedIndex(3);
  EXPECT_EQ(shown(menu), "4");
  menu->setPrefixWidth(2);
  // The prefix width is added to the position counted from one: 3 + 1 + 2 = 6.
  EXPECT_EQ(shown(menu), "6");
}

TEST_F(ParamControlsTest, GenreSubmenusFromTheTableFollowTheParameter) {
  rig.optionMenu(0, 10, 100, false, true);  // the table's record (0, 10, 100)
  rig.at(rig.kit, 0, 10, 100);
  // Selected before the editor opens, so the menu has to find the right group while it is being
  // built and not through a change.
  rig.kit->selectText("Samba");
  open();
  auto* view = viewOf<VTLOptionMenuView>(PageBuilder::kOptionMenus);
  VTLOptionMenu* main = view->control();
  // The main menu comes first, followed by one menu for each of the two groups.
  ASSERT_EQ(view->menus().size(), 3u);
  // The "-M" marks an entry that opens a submenu; the pop-up itself offers the title without it,
  // as the record further down shows.
  EXPECT_EQ(entries(main), (std::vector<std::string>{"-MKits", "-MLatin"}));
  EXPECT_EQ(entries(view->menus()[1]), (std::vector<std::string>{"Rock", "Jazz"}));
  EXPECT_EQ(entries(view->menus()[2]), (std::vector<std::string>{"Salsa", "Samba"}));  // "Pop" is in none
  // The main menu's current entry is the group, 1 for "Latin", not the position of "Samba" among
  // the kits.
  EXPECT_EQ(main->current(), 1);
  EXPECT_EQ(shown(main), "Samba");

  rig.kit->selectText("Jazz");
  EXPECT_EQ(main->current(), 0);
  EXPECT_EQ(shown(main), "Jazz");
  // A choice in a submenu reaches the parameter.
  choose(main, "Salsa");
  EXPECT_EQ(rig.kit->getSelectedText(), "Salsa");
  EXPECT_EQ(MenuPicker::offered(), (std::vector<std::string>{"Kits", "Rock", "Jazz", "Latin", "Salsa", "Samba"}));
  EXPECT_EQ(shown(main), "Salsa");
}

TEST_F(ParamControlsTest, ThePresetMenuStartsWithTheDefaultAndFollowsTheSelection) {
  auto* d = rig.descriptor(0, 10, 10);
  d->setName("Presets");
  rig.root->addPresetMenu(d);
  rig.attach();  // the presets hold the module's parameters
  // Pattern 0 goes into the default preset, which is what choosing "--" brings back below.
  rig.pattern->setValue(0.0f, NotifyCode::ValueChanged);
  rig.root->storeDefaultPreset();
  for (auto [text, value] : {std::pair<const char*, float>{"Rock", 7.0f}, {"Jazz", 3.0f}}) {
    rig.pattern->setValue(value, NotifyCode::ValueChanged);
    CmPreset preset = rig.root->capturePreset();
    preset.setName(text);
    rig.root->addPreset(preset);
  }
  // Preset 1 is "Jazz". The menu puts "--" in front, so preset n is entry n + 1 and the current
  // entry has to be 2.
  rig.root->setSelectedPreset(1);
  open();
  auto* view = viewOf<PresetOptionMenuView>(PageBuilder::kPresetMenus);
  VTLOptionMenu* menu = view->control();
  EXPECT_EQ(entries(menu), (std::vector<std::string>{"--", "Rock", "Jazz"}));
  EXPECT_EQ(menu->current(), 2);
  char tip[32] = {};
  int32_t size = 0;
  EXPECT_TRUE(menu->attribute(kAttrTooltip, sizeof tip, tip, size));
  EXPECT_STREQ(tip, "Presets");

  choose(menu, "Rock");
  EXPECT_FLOAT_EQ(rig.pattern->getValue(), 7.0f);
  EXPECT_EQ(rig.root->getSelectedPresetIndex(), 0);
  choose(menu, "--");
  EXPECT_FLOAT_EQ(rig.pattern->getValue(), 0.0f);
  // Minus one stands for the default, and -1 + 1 gives entry 0 again.
  EXPECT_EQ(rig.root->getSelectedPresetIndex(), -1);
  EXPECT_EQ(menu->current(), 0);
  // A preset stored later appears at the next selection change.
  CmPreset pop = rig.root->capturePreset();
  pop.setName("Pop");
  rig.root->addPreset(pop);
  // The selection change is what makes the menu fill itself again; preset 2 then lands on entry 3.
  rig.root->setSelectedPreset(2);
  EXPECT_EQ(entries(menu), (std::vector<std::string>{"--", "Rock", "Jazz", "Pop"}));
  EXPECT_EQ(menu->current(), 3);
}

// Two stored presets of one name: the index chosen is the one selected.
TEST_F(ParamControlsTest, ThePresetMenusChoiceIsTheSelectedIndexEvenUnderASharedName) {
  auto* d = rig.descriptor(0, 10, 10);
  rig.root->addPresetMenu(d);
  rig.attach();
  rig.root->storeDefaultPreset();
  for (float value : {7.0f, 3.0f}) {
    rig.pattern->setValue(value, NotifyCode::ValueChanged);
    CmPreset preset = rig.root->capturePreset();
    preset.setName("Rock");
    rig.root->addPreset(preset);
  }
  open();
  VTLOptionMenu* menu = viewOf<PresetOptionMenuView>(PageBuilder::kPresetMenus)->control();
  ASSERT_EQ(entries(menu), (std::vector<std::string>{"--", "Rock", "Rock"}));
  choose(menu, "Rock");  // the picker takes the first entry of that text
  EXPECT_FLOAT_EQ(rig.pattern->getValue(), 7.0f);
  EXPECT_EQ(rig.root->getSelectedPresetIndex(), 0);
}

TEST_F(ParamControlsTest, ABendyMenuMakesOnlyTheExactWordASeparator) {
  BendyOptionMenu menu(ViewRect(), nullptr, nullptr, 0, nullptr, true);
  // Case and a trailing blank both count: of these spellings only the second entry turns into "-".
  menu.setEntries({"Salsa", "Separator", "separator", "Separator ", "Samba"});
  EXPECT_EQ(entries(&menu), (std::vector<std::string>{"Salsa", "-", "separator", "Separator ", "Samba"}));
  // A separator cannot be made the current entry.
  EXPECT_FALSE(menu.setCurrent(1));
}

// ---- bendy sliders ----

TEST_F(ParamControlsTest, APressSelectsTheSegmentOfItsHalfAndTheLinkMovesBoth) {
  // Eight segments from x 100 to 180, one for each value 0 to 7 of "Upper" and "Lower".
  rig.bendySliders(0, 100, 30, 8, false, "Steps");
  for (ADspParam* p : {static_cast<ADspParam*>(rig.upper), static_cast<ADspParam*>(rig.linked)})
    rig.at(p, 0, 100, 30, BendySliderView::kUpperMode);
  rig.at(rig.lower, 0, 100, 30, BendySliderView::kLowerMode);
  open();
  auto* view = viewOf<BendySliderView>(PageBuilder::kBendySliders);
  BendySlider *up = view->slider(true), *down = view->slider(false);
  ASSERT_TRUE(up && down);
  // "Linked" is placed like an upper parameter but taken as the switch that couples the halves, so
  // it is missing from the lists and from the count of two.
  EXPECT_EQ(view->linkParameter(), rig.linked);
  EXPECT_EQ(view->parameters(true), std::vector<ADspParam*>{rig.upper});
  EXPECT_EQ(view->parameters(false), std::vector<ADspParam*>{rig.lower});
  EXPECT_EQ(view->connectableCount(), 2);
  char tip[16] = {};
  int32_t size = 0;
  EXPECT_TRUE(up->attribute(kAttrTooltip, sizeof tip, tip, size));
  EXPECT_STREQ(tip, "Steps");
  // Eight segments of 10 make the width, and the height is that of both halves. Each slider covers
  // the whole rectangle, so hitTest has to part them at y 40.
  EXPECT_EQ(up->size(), ViewRect(100, 30, 180, 50));

  // Upper half of the third segment; edges and the other half do not count.
  EXPECT_TRUE(up->hitTest(ViewPoint(125, 35), kgmouse::left));
  EXPECT_FALSE(up->hitTest(ViewPoint(125, 35), kgmouse::right));
  EXPECT_FALSE(up->hitTest(ViewPoint(125, 45), kgmouse::left));
  EXPECT_TRUE(down->hitTest(ViewPoint(125, 45), kgmouse::left));
  // Points on a border between segments, on the top edge and on the middle line belong to no
  // segment; only the inside counts.
  for (ViewPoint edge : {ViewPoint(100, 35), ViewPoint(120, 35), ViewPoint(125, 30), ViewPoint(125, 40)})
    EXPECT_FALSE(up->hitTest(edge, kgmouse::left)) << edge.x << "," << edge.y;

  EXPECT_EQ(up->mouseDown(ViewPoint(125, 35), kgmouse::left), kMouseTracking);
  // X 125 lies between 120 and 130, the columns of segment 2. With the link off, the lower slider
  // stays where it was.
  EXPECT_EQ(up->current(), 2);
  EXPECT_EQ(down->current(), 0);
  up->mouseMoved(ViewPoint(145, 35), kgmouse::left);
  EXPECT_FLOAT_EQ(rig.upper->getValue(), 0.0f);  // reported at the release only
  up->mouseUp(ViewPoint(145, 35), kgmouse::left);
  // The drag ended at x 145, inside 140 to 150, so segment 4 is the one reported.
  EXPECT_EQ(up->current(), 4);
  EXPECT_FLOAT_EQ(rig.upper->getValue(), 4.0f);
  EXPECT_FLOAT_EQ(rig.lower->getValue(), 0.0f);
  // Both halves are reported at the release although only "Upper" moved; "Lower" is reported with
  // its unchanged 0.
  EXPECT_EQ(plugin->edited, (std::vector<std::string>{"Upper", "Lower"}));  // upper first, once each

  rig.linked->setSelectedIndex(1);
  up->mouseDown(ViewPoint(125, 35), kgmouse::left);
  up->mouseUp(ViewPoint(125, 35), kgmouse::left);
  EXPECT_EQ(down->current(), 2);
  EXPECT_FLOAT_EQ(rig.upper->getValue(), 2.0f);
  EXPECT_FLOAT_EQ(rig.lower->getValue(), 2.0f);
  down->mouseDown(ViewPoint(165, 45), kgmouse::left);
  down->mouseUp(ViewPoint(165, 45), kgmouse::left);
  // The link works in both directions: x 165 is segment 6, pressed in the lower half, and the
  // upper parameter follows.
  EXPECT_FLOAT_EQ(rig.upper->getValue(), 6.0f);
  EXPECT_FLOAT_EQ(rig.lower->getValue(), 6.0f);
  // The engine moves a slider through its parameter.
  rig.lower->setValue(1.0f, NotifyCode::ValueChanged);
  EXPECT_EQ(down->current(), 1);
}

TEST_F(ParamControlsTest, ASliderRedrawsTheSegmentItLeftUnselectedAndOutlinesAlone) {
  rig.bendySliders(0, 100, 30, 8, false);
  open();
  BendySlider* up = viewOf<BendySliderView>(PageBuilder::kBendySliders)->slider(true);
  // Both draws go into the same context, since the second repaints only what changed and relies on
  // the pixels left by the first.
  KgOffscreenContext context(editor->frame(), 200, 150);
  up->setCurrent(5);
  up->draw(&context);
  up->setCurrent(3);
  up->draw(&context);
  // Frame f is coloured (red 200 or blue 200 by parity, green 4 f + 10).
  auto frameColour = [](int f) { return f % 2 ? 0xC80000u | uint32_t(f * 4 + 10) << 8 : 0xC8u | uint32_t(f * 4 + 10) << 8; };
  Pixels p = readPixels(&context);
  // Frame 3 is odd with green 3 * 4 + 10 = 22, which gives 0xC81600. Frame 32 is even with green
  // 138, which gives 0x008AC8. A selected segment i shows frame i, an unselected one frame 27 + i.
  EXPECT_EQ(p.at(135, 40), frameColour(3));
  EXPECT_EQ(p.at(155, 40), frameColour(32));  // 27 + 5
  EXPECT_EQ(p.at(105, 40), frameColour(27));  // segment 0, left at the first draw

  // A fresh context, free of the frames drawn above, so that black inside a segment shows that no
  // bitmap was drawn there.
  KgOffscreenContext outlined(editor->frame(), 200, 150);
  rootView().setNormalMode(false);
  EXPECT_TRUE(up->outline());
  up->draw(&outlined);
  EXPECT_TRUE(up->isDirty());  // redrawn at every idle
  Pixels q = readPixels(&outlined);
  EXPECT_EQ(q.at(100, 40), 0xFFFFFFu);
  EXPECT_EQ(q.at(140, 30), 0xFFFFFFu);
  EXPECT_EQ(q.at(135, 40), 0u);
  // X 180 is the right bound of the slider and lies outside what it draws.
  EXPECT_EQ(q.at(180, 40), 0u);
}

TEST_F(ParamControlsTest, ASpecialSliderOpensItsGroupAtTheReleaseAndFollowsTheNames) {
  rig.bendySliders(1, 100, 30, 2, true);  // the table's record (1, 100, 30)
  rig.at(rig.style, 1, 100, 30, BendySliderView::kUpperMode);
  rig.style->selectText("Salsa");
  open();
  // The slider stands on the second page, which has to be current and shown before the mouse is
  // used on it.
  rootView().setCurrentPage(1);
  rootView().showPage(1);
  auto* view = viewOf<BendySliderView>(PageBuilder::kBendySliders);
  ASSERT_TRUE(view->isSpecial());
  BendySlider* up = view->slider(true);
  // A special slider's position is the group, not the index of the name: "Salsa" is name 2 but
  // lies in group 1.
  EXPECT_EQ(up->current(), 1);  // "Salsa" is in the second group

  MenuPicker::wanted() = "Jazz";
  up->mouseDown(ViewPoint(105, 35), kgmouse::left);
  // The pop-up opens and is answered inside mouseUp, so its choice has reached the parameter when
  // the call returns.
  EXPECT_EQ(up->mouseUp(ViewPoint(105, 35), kgmouse::left), kMouseTracking);
  EXPECT_EQ(MenuPicker::offered(), (std::vector<std::string>{"Rock", "Jazz"}));
  RECT window{};
  GetWindowRect(editor->frame()->window(), &window);
  // The pop-up seam gets screen coordinates, so the corner of the frame's window is added to the
  // release point.
  EXPECT_EQ(MenuPicker::at().x, window.left + 105);  // at the release point
  EXPECT_EQ(MenuPicker::at().y, window.top + 35);
  EXPECT_EQ(rig.style->getSelectedText(), "Jazz");
  EXPECT_EQ(up->current(), 0);
  EXPECT_EQ(editor->frame()->viewCount(), 1);  // the pop-up's menu is not kept

  // The second group: its "Separator" line is a separator; nothing chosen puts the
  // slider back where its parameter is.
  MenuPicker::wanted().clear();
  up->mouseDown(ViewPoint(115, 35), kgmouse::left);
  // The press moves the slider ahead of any choice; it is the release without an answer that takes
  // it back to 0, the group of "Jazz".
  EXPECT_EQ(up->current(), 1);
  up->mouseUp(ViewPoint(115, 35), kgmouse::left);
  EXPECT_EQ(MenuPicker::offered(), (std::vector<std::string>{"Salsa", "-", "Samba"}));
  EXPECT_EQ(up->current(), 0);
  EXPECT_EQ(rig.style->getSelectedText(), "Jazz");
}

// ---- text fields ----

TEST_F(ParamControlsTest, TextFieldsShowNameAndValueAndKeepTextsWhenEmptied) {
  rig.textField(0, 10, 10, true);
  rig.at(rig.tempo, 0, 10, 10);
  rig.textField(0, 10, 30, false);
  rig.at(rig.tempo, 0, 10, 30);
  rig.textField(0, 10, 50, false);
  rig.at(rig.name, 0, 10, 50);
  open();
  // Font indices 0 to 5 from 18 down to 9 points; any other index 11.
  const std::pair<int32_t, int32_t> fonts[] = {{0, 18}, {1, 14}, {2, 12}, {3, 11}, {4, 10}, {5, 9}, {6, 11}, {-1, 11}};
  // The last two pairs lie beyond either end of the known indices and fall back to 11 points.
  for (auto [index, points] : fonts) EXPECT_EQ(textFieldFont(index)->fontSize(), points) << index;
  auto field = [this](size_t i) { return viewOf<TextFieldView>(PageBuilder::kTextFields, i)->control(); };
  EXPECT_EQ(field(0)->text(), "Tempo 120");
  EXPECT_EQ(field(1)->text(), "120");
  EXPECT_EQ(field(2)->text(), "Kick");
  rig.tempo->setValue(96.0f, NotifyCode::ValueChanged);
  EXPECT_EQ(field(0)->text(), "Tempo 96");
  rig.name->setText("");
  // An empty text is not taken over, so the field goes on showing the last one.
  EXPECT_EQ(field(2)->text(), "Kick");
  rig.name->setText(std::string(300, 'x'));
  // The 300 characters are cut at the field's limit instead of being refused.
  EXPECT_EQ(field(2)->text(), std::string(TextField::kMaxText, 'x'));
}

TEST_F(ParamControlsTest, ATimeFieldClearsAfterAWholePeriodWithoutChangeOnItsShownPageOnly) {
  // Both fields have the same period and differ in their page, so the different results below come
  // from which page is shown.
  rig.textField(0, 10, 10, false, true, 40);
  rig.at(rig.level, 0, 10, 10);
  rig.textField(1, 10, 10, false, true, 40);
  rig.at(rig.tempo, 1, 10, 10);
  open();
  auto* shownView = viewOf<TimeTextFieldView>(PageBuilder::kTimeTextFields, 0);
  auto* hiddenView = viewOf<TimeTextFieldView>(PageBuilder::kTimeTextFields, 1);
  EXPECT_EQ(shownView->timer()->fireTime(), 40);
  EXPECT_TRUE(shownView->timer()->isRunning());
  // Sends the notification by hand with the view's own timer as the sender, so the test does not
  // wait for real time.
  auto tick = [](TimeTextFieldView* v) { return v->notify(v->timer(), kMsgTimerFired); };
  EXPECT_EQ(shownView->control()->text(), "");  // nothing before the first change

  rig.level->setValue(0.5f, NotifyCode::ValueChanged);
  const std::string text = shownView->control()->text();
  EXPECT_FALSE(text.empty());
  // The first tick after a change only uses up the note of that change; the second finds none and
  // clears. A text therefore stays for more than one period and at most two, depending on when in
  // a period the change came.
  EXPECT_EQ(tick(shownView), 1);
  EXPECT_EQ(shownView->control()->text(), text);  // changed within this period
  EXPECT_EQ(tick(shownView), 1);
  EXPECT_EQ(shownView->control()->text(), "");
  // A notification from any sender but the view's own timer is not acted on and returns 0.
  EXPECT_EQ(shownView->notify(nullptr, kMsgTimerFired), 0);

  rig.tempo->setValue(90.0f, NotifyCode::ValueChanged);
  // A change is not written into a field on a page that is not shown.
  EXPECT_EQ(hiddenView->control()->text(), "");
  // Written directly, past the parameter, to have something a tick could clear; on the hidden page
  // the tick returns 0 and leaves it.
  hiddenView->control()->setText("left");
  EXPECT_EQ(tick(hiddenView), 0);
  EXPECT_EQ(hiddenView->control()->text(), "left");
}

}  // namespace paramcontrolstest
