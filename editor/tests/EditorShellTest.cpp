// The editor shell, its root view and page builder, the text tables and the modal
// dialogs, in process: a recording plug-in over an engine graph built here, the fixture
// bitmaps and text tables as content, real windows.
#include "editor/ModalDialog.h"
#include "editor/PluginMultiPageView.h"
#include "editor/RhyvexEditor.h"
#include "editor/TextTables.h"
#include "editor/toolkit/KgOptionMenu.h"
#include "editor/tests/EditorTestKit.h"
#include "engine/kernel/HostTimeInfo.h"
#include "modules/Globals.h"
#include "plugin/KZOPlugin.h"
#include "plugin/RegistrySettings.h"

#include <array>
#include <cmath>
#include <thread>
#include <cstdio>
#include <limits>

namespace editorshelltest {
using namespace edtest;

// A module of named parameters: "name" plain 0..1, "name:N" enumerated with N entries.
class NamedModule : public ADspModule {
 public:
  // Splits each entry at its first colon: "MIDI Out:4" becomes an enumerated "MIDI Out" with the
  // entries e0 to e3, while "Limit Memory Usage" has no colon and becomes a plain parameter
  // starting at 0. The text after a colon must begin with a number, or std::stoi throws.
  NamedModule(CompoundModule* owner, const std::string& name, std::vector<std::string> params)
      : ADspModule(5, name, 44100, owner, false) {
    for (const std::string& p : params) {
      const size_t colon = p.find(':');
      if (colon == std::string::npos) {
        addParam(new ADspParam(this, p, 0.0f, 1.0f, 0.0f, true, false));
      } else {
        std::vector<std::string> entries;
        for (int i = 0; i < std::stoi(p.substr(colon + 1)); ++i) entries.push_back("e" + std::to_string(i));
        addParam(new EnumParam(this, p.substr(0, colon), entries, true));
      }
    }
  }
};

// The first parameter of that name, null when there is none. The callers here use the result at
// once, so they must pass a name the module has.
ADspParam* paramOf(ADspModule* module, const std::string& name) {
  for (ADspParam* p : module->getParamList())
    if (p->getName() == name) return p;
  return nullptr;
}

// The cast is not checked: the name must belong to an enumerated parameter, one written with a
// colon in the module's list.
int selected(ADspModule* module, const std::string& name) {
  return static_cast<EnumParam*>(paramOf(module, name))->getSelectedIndex();
}

// The fixture panel: three pages (the third named by the compound's background), the
// panel module's knob, enumerated knob and meter on page 0, "Level" and "Pan" both at
// (100, 50) on page 1 under an image, "Step" on page 2; a view and an image on page 7,
// which the panel does not have. With algorithm, the modules the shell's settings name.
struct PanelRig {
  explicit PanelRig(bool algorithm = true) {
    root = new CompoundModule(CompoundModule::kTypeId, "Drums", 44100, nullptr);
    panel = new PanelModule(root);
    root->addModule(panel);
    root->setBackgroundName("page-c.bmp");
    for (const char* name : {"page-a.bmp", "page-b.bmp", ""}) {
      auto* group = new GraphicalBackground;
      group->setName(name);
      root->addViewGroup(group);
    }
    // Each call takes an index into the panel module's parameters, then its places as page, x, y.
    // Index 0 stands on page 0 alone, while index 1 has a place on page 1 and another on page 7,
    // beyond the last page.
    place(0, {{0, 10, 10}});
    place(3, {{0, 70, 10}});
    place(4, {{0, 130, 10}});
    place(1, {{1, 100, 50}, {7, 5, 5}});
    place(2, {{2, 10, 10}});
    // The same place as index 1 on page 1, so the image's view and that knob share a position and
    // the tests can ask which one is found.
    image(1, 100, 50);
    image(7, 0, 0);
    if (algorithm) addAlgorithm();
  }
  // Hands over the whole list of page keys, then sets position and bitmap for each page under its
  // key. The host index is 100 + param, so index 1 reports as 101.
  void place(int param, std::vector<std::array<int, 3>> pages) {
    ADspParam* p = panel->getParamList()[size_t(param)];
    std::vector<int> keys;
    for (auto& page : pages) keys.push_back(page[0]);
    root->setParamViews(p, true, keys);
    for (auto& page : pages) {
      root->setParamViewX(p, page[1], page[0]);
      root->setParamViewY(p, page[2], page[0]);
      root->setParamViewBitmap(p, page[0], "");
    }
    p->setHostIndex(100 + param);
  }
  // Adds the descriptor that the page builder turns into a VtlImageView, provided its page exists.
  void image(int page, int x, int y) {
    auto* d = new GraphicalOffset;
    d->setPage(page);
    d->setX(x);
    d->setY(y);
    d->setWidth(8);
    d->setHeight(8);
    d->setBitmapName("image-005.bmp");
    d->setName("An image");
    root->addImage(d);
  }
  // The entry counts limit what a test may store: "MIDI Out:4" allows index 3 and "MuteKeyMode:3"
  // index 2. The settings test uses both of these highest values.
  void addAlgorithm() {
    algo = new CompoundModule(CompoundModule::kTypeId, "RX_algo", 44100, root);
    root->addModule(algo);
    controls = new NamedModule(algo, "Algo Controls", {"MIDI Type:2", "MIDI Out:4", "Limit Memory Usage"});
    algo->addModule(controls);
    // Entered with an empty page list, so these parameters get no view and the view counts in the
    // tests stay those of the panel module and the image.
    for (ADspParam* p : controls->getParamList()) algo->setParamViews(p, true, {});
    sampler = new NamedModule(algo, "RX3 Sampler", {"Ambience Split:2", "MuteKeyMode:3"});
    algo->addModule(sampler);
    midi = new NamedModule(algo, "Classic Midi", {"Crash:2", "SyncToHost:2"});
    algo->addModule(midi);
  }
  // "Level" on page 0, "Pan" on page 1 (before the image there), "Shape", "Meter".
  ADspParam* param(int i) const { return panel->getParamList()[size_t(i)]; }

  CompoundModule* root;
  PanelModule* panel;
  CompoundModule* algo = nullptr;
  NamedModule* controls = nullptr;
  NamedModule* sampler = nullptr;
  NamedModule* midi = nullptr;
};

class EditorShellTest : public ShellTest {
 protected:
  RhyvexEditor* open(PanelRig& rig) { return openEditor(rig.root); }
  RegistrySettings settings{kRhyvexSettingsKey, false};
};

// ---- root view and page builder ----

TEST_F(EditorShellTest, OnePagePerViewGroupWithItsBackgroundAndTheFrameTakesTheLastPagesSize) {
  PanelRig rig;
  open(rig);
  ASSERT_EQ(rootView().pageCount(), 3);
  const char* names[] = {"page-a.bmp", "page-b.bmp", "page-c.bmp"};
  const int widths[] = {200, 220, 240};
  for (int i = 0; i < 3; ++i) {
    KgMyViewContainer* page = rootView().pageAt(i);
    EXPECT_EQ(page->pageIndex(), i);
    ASSERT_NE(page->background(), nullptr) << i;
    EXPECT_EQ(page->background()->width(), widths[i]);
    EXPECT_EQ(page->getBackground()->getName(), names[i]);
  }
  // Building the pages must leave the compound's own groups as they were, neither adding nor
  // dropping one.
  EXPECT_EQ(rig.root->getViewGroups().size(), 3u);
  // The client area leaves out any window border. Page 0 is the one shown, yet the width is the
  // 240 of page-c.bmp, the last page.
  RECT client{};
  GetClientRect(editor->frame()->window(), &client);
  EXPECT_EQ(client.right, 240);
  EXPECT_EQ(client.bottom, 180);
  EXPECT_TRUE(editor->frame()->containsView(rootView().pageAt(0)));
  EXPECT_EQ(rootView().learnMenus().size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rootView().pageAt(i)->containsView(rootView().learnMenus()[size_t(i)]));
}

TEST_F(EditorShellTest, EachParameterPlaceGetsOneViewOfItsKindAndPagesOutsideThePanelMakeNone) {
  PanelRig rig;
  open(rig);
  struct Case {
    int param, page, x, y;
    const char* kind;
  };
  // Lists the places on pages 0 to 2. The place of parameter 1 on page 7 has no case, so a view
  // made for it would upset the total below.
  const Case cases[] = {{0, 0, 10, 10, "knob"}, {3, 0, 70, 10, "enum"}, {4, 0, 130, 10, "meter"},
                        {1, 1, 100, 50, "knob"}, {2, 2, 10, 10, "knob"}};
  std::vector<PluginObjView*> views = rootView().copyViews();
  size_t paramViews = 0;
  for (const Case& c : cases) {
    int found = 0;
    for (PluginObjView* v : views) {
      auto* pv = dynamic_cast<PluginParamView*>(v);
      if (!pv || pv->param() != rig.param(c.param) || v->page() != c.page) continue;
      ++found;
      EXPECT_EQ(v->graphicX(), c.x);
      EXPECT_EQ(v->graphicY(), c.y);
      // Enumerated and meter views pass the PluginParamView cast above as well, so these two
      // classes are tried first and what is left counts as a knob.
      const std::string kind = dynamic_cast<PluginVuMeterView*>(v)     ? "meter"
                               : dynamic_cast<PluginEnumParamView*>(v) ? "enum"
                                                                       : "knob";
      EXPECT_EQ(kind, c.kind) << c.param;
    }
    EXPECT_EQ(found, 1) << c.param;
    paramViews += size_t(found);
  }
  // Plus the one image on an existing page; nothing for page 7.
  EXPECT_EQ(views.size(), paramViews + 1);
  for (PluginObjView* v : views) EXPECT_LT(v->page(), 3);
  // The five places split into three knobs, one enumerated knob and one meter; copyKnobViews
  // leaves the last two out. With the image that makes six views.
  EXPECT_EQ(rootView().meterViews().size(), 1u);
  EXPECT_EQ(rootView().copyKnobViews().size(), 3u);
}

TEST_F(EditorShellTest, TwoParametersAtOnePlaceReachTheViewThereInIndexOrderAndFindViewAtAnswersTheLaterView) {
  PanelRig rig;
  // A second parameter at the image's place, after "Pan" in the index.
  rig.place(0, {{0, 10, 10}, {1, 100, 50}});
  open(rig);
  PluginObjView* at = nullptr;
  ASSERT_TRUE(rootView().findViewAt(1, 100, 50, at));
  auto* image = dynamic_cast<VtlImageView*>(at);
  ASSERT_NE(image, nullptr) << "the image is made after the knobs at its place";
  ASSERT_EQ(image->connectableCount(), 2);
  // Parameter 0 comes first although its place here was entered after that of parameter 1: the
  // order follows the index, not the order of the calls.
  EXPECT_EQ(image->connectableAt(0), rig.param(0));
  EXPECT_EQ(image->connectableAt(1), rig.param(1));
  EXPECT_EQ(rootView().builder()->viewsOf(PageBuilder::kImages).size(), 1u);
  // One pixel off is a miss, as the position has to match exactly. A miss also clears the pointer,
  // which still held the image's view.
  EXPECT_FALSE(rootView().findViewAt(1, 101, 50, at));
  EXPECT_EQ(at, nullptr);
}

TEST_F(EditorShellTest, EveryDescriptorKindHasAViewClass) {
  // Collects the names of all kinds without a factory, so a single failure lists every one. Kinds
  // bound as page pairs are exempt.
  std::string missing;
  for (const auto& kind : PageBuilder::kinds())
    if (!kind.factory && kind.binding != PageBuilder::Binding::kPagePairs) missing += std::string(kind.name) + "; ";
  EXPECT_EQ(missing, "");
}

TEST_F(EditorShellTest, ALoadedEffectRebuildsThePanelWithAsManyPagesAsGroups) {
  PanelRig rig;
  open(rig);
  // Sent on the test's own thread, so the rebuild is done when notify returns and no idle turn is
  // needed; the next test shows the other case.
  rig.root->notify(NotifyCode::EffectLoaded);
  EXPECT_EQ(rootView().pageCount(), 3);
  EXPECT_EQ(rig.root->getViewGroups().size(), 3u);
  EXPECT_EQ(rootView().learnMenus().size(), 3u);
  // Five parameter views and one image, as after the first build: the old views must be gone and
  // not counted beside the new ones.
  EXPECT_EQ(rootView().copyViews().size(), 6u);
  // The editor observes the new views: a change reaches the plug-in.
  PluginParamView* knob = rootView().copyKnobViews().front();
  // Takes the path of a user's edit: the control gets its value first, then its view is told.
  // Exactly one report may reach the plug-in, so a view observed twice would fail here.
  knob->control()->setValue(0.75f);
  knob->valueChanged(knob->control());
  ASSERT_EQ(plugin->edited.size(), 1u);
  EXPECT_EQ(plugin->edited[0], knob->param()->getName());
}

TEST_F(EditorShellTest, ALoadedEffectReportedOffTheGuiThreadWaitsForIdle) {
  PanelRig rig;
  open(rig);
  std::vector<PluginObjView*> before = rootView().copyViews();
  std::thread other([&] { rig.root->notify(NotifyCode::EffectLoaded); });
  // Once joined, the notification has fully returned, so the comparison below cannot race with it.
  other.join();
  // Compares the pointers, not just their number: the very same views must still stand, since
  // window work belongs to the GUI thread.
  EXPECT_EQ(rootView().copyViews(), before);
  // The waiting rebuild is carried out here, on the thread that opened the editor.
  editor->idleTurn();
  EXPECT_EQ(rootView().pageCount(), 3);
  EXPECT_EQ(rootView().copyViews().size(), before.size());
}

TEST_F(EditorShellTest, AStoredPageOutsideThePanelShowsPageZeroAndSetCurrentPageIgnoresIt) {
  PanelRig rig;
  // The panel has pages 0 to 2, so 9 names none of them.
  rig.root->setEditorValue(9);
  open(rig);
  EXPECT_TRUE(editor->frame()->containsView(rootView().pageAt(0)));
  rootView().setCurrentPage(5);
  // Still the stored 9, not the 0 on display: falling back to page 0 changes what is shown but not
  // the remembered number, and the 5 was turned away.
  EXPECT_EQ(rootView().getCurrentPage(), 9);
  rootView().showPage(-1);
  EXPECT_TRUE(editor->frame()->containsView(rootView().pageAt(0)));
}

// ---- text tables ----

TEST_F(EditorShellTest, TheMouseTableReachesTheViewAtItsPlaceSecondNumberFirst) {
  PanelRig rig;
  open(rig);
  PluginObjView* at = nullptr;
  ASSERT_TRUE(rootView().findViewAt(1, 100, 50, at));
  ASSERT_EQ(at->areas().size(), 1u);
  // The same 2, 1, 3 that the reader test below gets from the line "1|2|3".
  EXPECT_EQ(at->areas()[0].a, 2);
  EXPECT_EQ(at->areas()[0].b, 1);
  EXPECT_EQ(at->areas()[0].c, 3);
}

TEST(TextTablesTest, MouseBlocksReadTheirLinesAndApplyTriplesToTheirInfoRecordsOnly) {
  // Page gives the number of Info lines and then of triples, and an x line closes the block. The
  // first page has no Info line, so its three triples belong to no record; the second has two, the
  // third one, which makes three records.
  NonMouseAreaReader reader(std::string("Size|3\nx\nPage|0|3\n1|2|3\n4|5|6\n7|8|9\nx\n"
                                        "Page|2|1\nInfo|4|10|20\nInfo|5|30|40|99\n1|2|3\nx\n"
                                        "Page|1|2\nInfo|-1|-2|-3|-4|-5\n-7|8|+9\n11|12\nx\n"));
  ASSERT_TRUE(reader.isGood());
  reader.parse();
  ASSERT_EQ(reader.records().size(), 3u);
  const MouseRecord& a = reader.records()[0];
  EXPECT_EQ(std::vector<int>({a.page, a.x, a.y}), std::vector<int>({4, 10, 20}));
  ASSERT_EQ(a.triples.size(), 1u);
  EXPECT_EQ(std::vector<int>({a.triples[0].a, a.triples[0].b, a.triples[0].c}), std::vector<int>({2, 1, 3}));
  EXPECT_EQ(reader.records()[1].x, 30);  // the fourth number is read and not used
  const MouseRecord& c = reader.records()[2];
  EXPECT_EQ(std::vector<int>({c.page, c.x, c.y}), std::vector<int>({-1, -2, -3}));
  ASSERT_EQ(c.triples.size(), 2u);
  // From "-7|8|+9": either sign is accepted, and the first two numbers change places.
  EXPECT_EQ(std::vector<int>({c.triples[0].a, c.triples[0].b, c.triples[0].c}), std::vector<int>({8, -7, 9}));
  // From "11|12": the missing third number reads as 0.
  EXPECT_EQ(std::vector<int>({c.triples[1].a, c.triples[1].b, c.triples[1].c}), std::vector<int>({12, 11, 0}));
}

TEST(TextTablesTest, AnInfoLineWithThreeNumbersStillPlacesItsRecord) {
  NonMouseAreaReader reader(std::string("Size|1\nx\nPage|1|0\nInfo|2|3|4\nx\n"));
  reader.parse();
  ASSERT_EQ(reader.records().size(), 1u);
  EXPECT_EQ(std::vector<int>({reader.records()[0].page, reader.records()[0].x, reader.records()[0].y}),
            std::vector<int>({2, 3, 4}));
}

TEST(TextTablesTest, HugeOrNegativeCountsStopAtTheEndOfTheText) {
  struct Case {
    const char* text;
    size_t records;
    bool atEnd;
  };
  // A count is just an upper limit, so two billion announced lines end where the text does; the
  // twenty-digit one does not even fit 64 bits. atEnd tells running out of text from stopping
  // early: with -5 the reader stops after the count and leaves the rest unread.
  const Case cases[] = {
      {"Size|2000000000\nx\nPage|2000000000|2000000000\nInfo|1|2|3|4\n1|2|3\n", 2, true},
      {"Size|99999999999999999999\n", 0, true},
      {"Size|-5\nx\nPage|1|1\nInfo|1|2|3|4\n", 0, false},  // a negative count reads nothing
  };
  for (const Case& c : cases) {
    NonMouseAreaReader mouse{std::string(c.text)};
    mouse.parse();
    EXPECT_EQ(mouse.atEnd(), c.atEnd) << c.text;
    EXPECT_EQ(mouse.records().size(), c.records) << c.text;
  }
  // The first Size counts the groups and the second the GUI records, so -3 gives no records while
  // the groups are still read. The group announces two billion members and keeps the single one
  // the text holds.
  GenreReader genres(std::string("Size|2000000000\nx\nSize|-3\nx\n2000000000|Big\none\n"));
  genres.parse();
  EXPECT_TRUE(genres.records().empty());
  ASSERT_EQ(genres.groups().size(), 1u);
  EXPECT_EQ(genres.groups()[0].members, std::vector<std::string>{"one"});
}

TEST(TextTablesTest, GenreGroupsAndMembersReachEveryGuiRecordInFileOrder) {
  // Both are longer than a group keeps, so sizes equal to the limits below show that the text was
  // cut and not refused.
  const std::string longName(1500, 'n'), longMember(1200, 'm');
  // A group line holds its member count and then its name, and what follows a further separator is
  // dropped: "2|Rock|ignored" gives Rock with two members, "Hard|x" gives Hard. The count 0 makes
  // a group without members, which still has its closing x line.
  GenreReader reader("Size|3\nx\nSize|2\nGUI|1|2|3\nGUI|4|5|6|7\nx\n2|Rock|ignored\nHard|x\nSoft\nx\n0|Empty\nx\n1|" +
                     longName + "\n" + longMember + "\nx\n");
  reader.parse();
  ASSERT_EQ(reader.records().size(), 2u);
  EXPECT_EQ(std::vector<int>({reader.records()[1].page, reader.records()[1].x, reader.records()[1].y}),
            std::vector<int>({4, 5, 6}));
  // Groups are not tied to one record: each GUI record gets the full list.
  for (const GuiRecord& record : reader.records()) {
    ASSERT_EQ(record.groups.size(), 3u);
    EXPECT_EQ(record.groups[0].name, "Rock");
    EXPECT_EQ(record.groups[0].members, (std::vector<std::string>{"Hard", "Soft"}));
    EXPECT_EQ(record.groups[1].name, "Empty");
    EXPECT_TRUE(record.groups[1].members.empty());
    EXPECT_EQ(record.groups[2].name.size(), GenreGroup::kMaxNameBytes);
    ASSERT_EQ(record.groups[2].members.size(), 1u);
    EXPECT_EQ(record.groups[2].members[0].size(), GenreGroup::kMaxMemberBytes);
  }
}

TEST_F(EditorShellTest, AMissingTableIsSkippedSilently) {
  // isGood reports a missing table for either value of the second argument, so it is to be asked
  // before parse.
  NonMouseAreaReader missing("C:/RX3/CommonFiles/Nothing.txt", true);
  EXPECT_FALSE(missing.isGood());
  NonMouseAreaReader disk("no such folder/Mouse.txt", false);
  EXPECT_FALSE(disk.isGood());
  GenreReader present(RhyvexEditor::kGenreTable, true);
  ASSERT_TRUE(present.isGood());
  present.parse();
  ASSERT_EQ(present.groups().size(), 2u);
  EXPECT_EQ(present.groups()[0].members, (std::vector<std::string>{"Rock", "Jazz"}));
  // The reader passes "Separator" on as an ordinary member in its place; it gives the word no
  // meaning of its own.
  EXPECT_EQ(present.groups()[1].members, (std::vector<std::string>{"Salsa", "Separator", "Samba"}));
}

// ---- modal dialogs ----

TEST_F(EditorShellTest, CloseButtonsAnswerOnlyTheLeftButtonAndAJumperShowsItsPage) {
  PanelRig rig;
  open(rig);
  KgFrame* frame = editor->frame();
  // The round without a target has to come first: both rounds share one editor, and page 0 is
  // current only until the jump to page 2.
  for (bool withTarget : {false, true}) {
    KZOModalDialog dialog(frame, nullptr, 10, 10);
    auto* button = new KZOModalButtonCloseJumper(&dialog, ViewRect(10, 10, 50, 30), editor, 0, nullptr, "");
    EXPECT_EQ(button->caption(), nullptr);  // an empty caption makes no line
    if (withTarget) button->setTarget(rootView().pageAt(2));
    ASSERT_TRUE(dialog.show());
    EXPECT_EQ(frame->modalView(), dialog.panel());
    // A refused right click must leave the dialog standing, hence the second look at the modal
    // view.
    EXPECT_EQ(button->mouseDown(ViewPoint(20, 20), kgmouse::right), kMouseNotHandled);
    EXPECT_EQ(frame->modalView(), dialog.panel());
    EXPECT_EQ(button->mouseDown(ViewPoint(20, 20), kgmouse::left), kMouseHandled);
    EXPECT_EQ(frame->modalView(), nullptr);
    EXPECT_FALSE(dialog.panel()->isAttached());
    // The dialog has closed by now, so the page in the frame is the one the button chose: page 2
    // with a target, else the page from before.
    EXPECT_EQ(frame->containsView(rootView().pageAt(2)), withTarget);
    EXPECT_EQ(frame->containsView(rootView().pageAt(0)), !withTarget);
    EXPECT_EQ(rootView().getCurrentPage(), withTarget ? 2 : 0);
  }
}

TEST_F(EditorShellTest, ButtonCaptionsAndTextsAreKeptAndCutAt255Characters) {
  PanelRig rig;
  open(rig);
  KZOModalDialog dialog(editor->frame(), nullptr, 0, 0);
  auto* button = new KZOModalButtonClose(&dialog, ViewRect(0, 0, 40, 20), editor, 0, nullptr, "OK");
  ASSERT_NE(button->caption(), nullptr);
  EXPECT_STREQ(button->caption()->text(), "OK");
  // The caption covers its button, so it must let the mouse through, or a click on the text would
  // not reach the button.
  EXPECT_FALSE(button->caption()->isMouseEnabled());
  // The caption lies over its button.
  EXPECT_EQ(dialog.panel()->viewAt(0), button);
  EXPECT_EQ(dialog.panel()->viewAt(1), button->caption());
  const std::string longText(400, 'x');
  dialog.addText(longText.c_str(), ViewRect(0, 0, 10, 10));
  EXPECT_EQ(std::string(dialog.texts()[0]->text()), longText.substr(0, 255));
}

TEST_F(EditorShellTest, TheOutputNoticeCountsOutputsAndNamesAMissingParameter) {
  struct Case {
    float value;
    int n;
  };
  // The cases fit 1 + 12 * value: 0.5 gives 7 and 1.0 gives 13. Values outside 0..1 end at 1 or
  // 13. NaN needs a case of its own because it compares false with every bound, and converting it
  // to an integer is undefined.
  const Case cases[] = {{0.0f, 1}, {1.0f, 13}, {0.5f, 7}, {-3.0f, 1}, {40.0f, 13},
                        {std::numeric_limits<float>::quiet_NaN(), 1}};
  for (const Case& c : cases) EXPECT_EQ(RhyvexEditor::outputCountFor(c.value), c.n) << c.value;

  PanelRig rig;
  open(rig);
  EXPECT_EQ(editor->showOutputSplash(nullptr, 0), nullptr);
  PluginObjView* bound = nullptr;
  ASSERT_TRUE(rootView().findViewAt(1, 100, 50, bound));
  // Parameter 1 is bound to the image's view at (100, 50), so the notice built for that view has
  // to read this value and name 13 outputs.
  rig.param(1)->setValue(1.0f, NotifyCode::ValueChanged);
  // The dialog comes back as a plain pointer that the caller has to delete.
  std::unique_ptr<KZOModalDialog> info(editor->showOutputSplash(bound, 2));
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->title()->text(), "Info");
  EXPECT_EQ(info->title()->textFont(), fontLarge);
  ASSERT_EQ(info->texts().size(), 2u);
  EXPECT_STREQ(info->texts()[0]->text(), "Rhyvex will have 13 stereo");
  EXPECT_STREQ(info->texts()[1]->text(), "outputs the next time it is started.");

  // Built directly and never given a connectable, so the notice finds no parameter to read and
  // turns into the error.
  VtlImageView unbound(&rootView(), ViewRect(0, 0, 4, 4), "", rig.root, rootView().pageAt(0), false, nullptr,
                       nullptr, 0, 0);
  std::unique_ptr<KZOModalDialog> error(editor->showOutputSplash(&unbound, 2));
  EXPECT_STREQ(error->title()->text(), "Error");
  ASSERT_EQ(error->texts().size(), 1u);
  EXPECT_STREQ(error->texts()[0]->text(), "No Param connected");
  ASSERT_TRUE(info->show());
  info.reset();  // shown and deleted: the frame lets it go
  EXPECT_EQ(editor->frame()->modalView(), nullptr);
}

// ---- shell ----

TEST_F(EditorShellTest, BoundsKnobModeAndSizeBeforeAnyOpen) {
  PanelRig rig;
  // Made by hand, as openEditor would open the view and this test is about the state before that.
  plugin = std::make_unique<RecordingPlugin>(rig.root);
  rig.root->setEditorWidth(321);
  rig.root->setEditorHeight(123);
  auto* shell = new RhyvexEditor(plugin.get());
  KzoEditorRect* rect = nullptr;
  ASSERT_TRUE(shell->getBounds(&rect));
  EXPECT_EQ(rect->right, 321);
  EXPECT_EQ(rect->bottom, 123);
  // The shell's own rectangle keeps its starting size of 50 although getBounds has just answered
  // 321 by 123 from the root compound.
  EXPECT_EQ(shell->rectangle().right, 50);
  // Each mode is accepted with true, yet the style stays 2: the answer does not mean that the mode
  // was taken over.
  for (int mode : {0, 1, 2}) {
    EXPECT_TRUE(shell->setKnobStyle(mode));
    EXPECT_EQ(shell->getKnobStyle(), 2);
  }
  EXPECT_FALSE(shell->isViewOpen());
}

TEST_F(EditorShellTest, StoredSettingsReachTheNamedParametersAtOpenAndASaveWritesThemBack) {
  // Written before the editor opens, because opening is what carries them into the parameters.
  settings.writeBool("GM Output", true);
  settings.writeInt("MIDI Output", 3);
  settings.writeBool("Ambience Split", true);
  settings.writeBool("Crash Symbol", false);
  settings.writeBool("Host Sync", false);
  settings.writeInt("MIDI Mute", 2);
  PanelRig rig;
  open(rig);
  EXPECT_EQ(editor->algorithmModule(), rig.algo);
  // The stored names differ from the parameters': "GM Output" sets "MIDI Type", "Crash Symbol"
  // sets "Crash", "Host Sync" sets "SyncToHost" and "MIDI Mute" sets "MuteKeyMode". A stored
  // boolean selects entry 0 or 1, an integer is the entry's index.
  EXPECT_EQ(selected(rig.controls, "MIDI Type"), 1);
  EXPECT_EQ(selected(rig.controls, "MIDI Out"), 3);
  EXPECT_EQ(selected(rig.sampler, "Ambience Split"), 1);
  EXPECT_EQ(selected(rig.sampler, "MuteKeyMode"), 2);
  EXPECT_EQ(selected(rig.midi, "Crash"), 0);
  EXPECT_EQ(selected(rig.midi, "SyncToHost"), 0);

  // With the key gone, whatever is read back below can come only from the save.
  platform::deleteRegistryKey(kRhyvexSettingsKey);
  // Two parameters move away from what was loaded and the others stay, so the save is checked for
  // both changed and unchanged values.
  static_cast<EnumParam*>(paramOf(rig.controls, "MIDI Out"))->setSelectedIndex(1);
  static_cast<EnumParam*>(paramOf(rig.midi, "Crash"))->setSelectedIndex(1);
  struct Lmu {
    float raw;
    bool expected;
  };
  // Every raw value but zero counts as on: 0.001 already does, so there is no threshold at one
  // half.
  for (const Lmu& c : {Lmu{0.0f, false}, Lmu{0.001f, true}, Lmu{1.0f, true}}) {
    paramOf(rig.controls, "Limit Memory Usage")->setValue(c.raw, NotifyCode::ValueChanged);
    // This notification is what makes the editor write its settings.
    editor->update(nullptr, NotifyCode::Editor);
    // Preset to the opposite, so a read that leaves it alone cannot pass.
    bool lmu = !c.expected;
    ASSERT_TRUE(settings.readBool("LMU", lmu));
    EXPECT_EQ(lmu, c.expected) << c.raw;
  }
  bool flag = false;
  int number = -1;
  EXPECT_TRUE(settings.readBool("GM Output", flag) && flag);
  EXPECT_TRUE(settings.readInt("MIDI Output", number) && number == 1);
  EXPECT_TRUE(settings.readBool("Ambience Split", flag) && flag);
  EXPECT_TRUE(settings.readInt("MIDI Mute", number) && number == 2);
  EXPECT_TRUE(settings.readBool("Crash Symbol", flag) && flag);
  EXPECT_TRUE(settings.readBool("Host Sync", flag) && !flag);
  EXPECT_TRUE(settings.readBool("Tooltip", flag) && flag);
}

TEST_F(EditorShellTest, WithoutTheAlgorithmModuleOnlyTooltipIsWrittenAndNothingIsWrittenOnClose) {
  PanelRig rig(false);
  open(rig);
  editor->closeView();
  std::string text;
  // Looked at between the close and the notification, so the two are told apart: closing writes
  // nothing, the notification writes the entry.
  EXPECT_FALSE(settings.readString("Tooltip", text));
  editor->update(nullptr, NotifyCode::Editor);
  bool flag = false;
  EXPECT_TRUE(settings.readBool("Tooltip", flag) && flag);
  int number = 0;
  // These settings belong to parameters of the algorithm's modules; with those absent there is no
  // value to store, and no made-up default may appear.
  for (const char* name : {"GM Output", "MIDI Output", "Ambience Split", "Crash Symbol", "Host Sync", "MIDI Mute", "LMU"})
    EXPECT_FALSE(settings.readInt(name, number)) << name;
}

TEST_F(EditorShellTest, KnobDefaultsHostInfoAndTheEditReport) {
  PanelRig rig;
  // Renamed before the editor opens, because the default is chosen by the parameter's name: 0 for
  // this one, 0.5 for the other knobs.
  rig.panel->getParamList()[0]->setName("Humanise");
  // In place with the host's tempo already set, so opening alone has to bring the 133 over to the
  // module.
  auto* lcd = new LCDHostInfo(190, "LCD", 44100, rig.root);
  rig.root->addModule(lcd);
  rig.root->getHostTimeInfo()->setTempo(133.0);
  open(rig);
  for (PluginParamView* view : rootView().copyKnobViews())
    EXPECT_FLOAT_EQ(view->control()->defaultValue(), view->param()->getName() == "Humanise" ? 0.0f : 0.5f);
  EXPECT_FLOAT_EQ(lcd->getTempo(), 133.0f);
  PluginParamView* knob = rootView().copyKnobViews()[1];
  // The value was not changed here: the call alone makes the report, with the parameter's name.
  knob->valueChanged(knob->control());
  EXPECT_EQ(plugin->edited, std::vector<std::string>{knob->param()->getName()});
}

TEST_F(EditorShellTest, ACurrentPageSurvivesCloseAndReopenWithTheControlsAtTheEngineValues) {
  PanelRig rig;
  open(rig);
  rootView().setCurrentPage(2);
  // The last knob is the one on page 2, the page that must be showing again after the reopening.
  PluginParamView* knob = rootView().copyKnobViews().back();
  ASSERT_EQ(knob->page(), 2);
  editor->closeView();
  EXPECT_FALSE(editor->isViewOpen());
  // Changed while no window is open, so the control can learn of it only through the reopening and
  // the idle turn.
  knob->param()->setValue(3.0f, NotifyCode::ValueChanged);  // "Step", 0..4
  ASSERT_TRUE(editor->openView(host.handle));
  // The same object as before: closing takes the window away but keeps the pages and their views,
  // so pointers to them stay good across a reopening.
  EXPECT_EQ(rootView().copyKnobViews().back(), knob);
  EXPECT_TRUE(editor->frame()->containsView(rootView().pageAt(2)));
  EXPECT_FALSE(editor->frame()->containsView(rootView().pageAt(0)));
  editor->idleTurn();
  // Paints at once instead of at some later message, so the control is compared after a full draw.
  RedrawWindow(editor->frame()->window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  pumpMessages();
  // Makes sure the comparison below is not merely zero against zero, which a control that never
  // followed would pass too.
  EXPECT_GT(knob->param()->normalizedAt(0), 0.0f);
  EXPECT_FLOAT_EQ(knob->control()->value(), knob->param()->normalizedAt(0));
}

TEST_F(EditorShellTest, OpenCloseCyclesLeaveNoToolkitObjectsOrBitmapsBehind) {
  PanelRig rig;
  open(rig);
  editor->closeView();
  // Counted after one full open and close, because the views and cached bitmaps made by the first
  // opening stay. The twenty rounds must add nothing to that.
  const int objects = KgBaseObject::liveCount();
  const size_t bitmaps = getBitmapCache()->size();
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(editor->openView(host.handle));
    editor->idleTurn();
    editor->closeView();
  }
  EXPECT_EQ(KgBaseObject::liveCount(), objects);
  EXPECT_EQ(getBitmapCache()->size(), bitmaps);
}

TEST_F(EditorShellTest, MessagesWaitingForAWindowShowOnceAtTheFirstOpen) {
  // Static so that the hook, a lambda without captures, can reach it; hence the clear for a
  // repeated run in the same process.
  static std::vector<std::string> shown;
  shown.clear();
  auto previous = platform::setMessageBoxHook([](const char* text, const char* caption, unsigned) {
    shown.push_back(std::string(caption) + ": " + text);
    return 1;
  });
  PanelRig rig;
  plugin = std::make_unique<RecordingPlugin>(rig.root);
  // Queued before the editor exists, so there is no window yet to show it. That is also why the
  // plug-in and the editor are made by hand here.
  plugin->addMessage("Rhyvex 3 Info", "A newer bank");
  editor = new RhyvexEditor(plugin.get());
  editor->openView(host.handle);
  editor->closeView();
  // The second opening must find the queue empty; a message that stayed in it would be listed
  // twice.
  editor->openView(host.handle);
  platform::setMessageBoxHook(previous);
  EXPECT_EQ(shown, std::vector<std::string>{"Rhyvex 3 Info: A newer bank"});
}

}  // namespace editorshelltest
