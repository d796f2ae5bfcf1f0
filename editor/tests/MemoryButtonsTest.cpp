// Memory buttons in the real editor: plain slots that select and copy programs of the
// plug-in, silent slots of the compound "RX_algo" that keep presets in slot files of a
// fresh install folder, their copy buttons, and their observers across a rebuild.
#include "editor/MemoryButtons.h"
#include "editor/RhyvexEditor.h"
#include "editor/tests/EditorTestKit.h"
#include "editor/tests/FileTestKit.h"
#include "plugin/PluginUtils.h"

#include <fstream>
#include <iterator>

namespace memorybuttonstest {
using namespace edtest;

// Pages 0 and 1; "RX_algo" holds "Level A", "Play" and "Pan A". Silent slots 1 to 3 of
// the row "RX_algo" at y 10 of page 0 and slot 3 again on page 1, plain slots 0 to 2
// at y 50, and a copy button for each kind.
struct MemoryGraph {
  MemoryGraph() {
    root = new CompoundModule(CompoundModule::kTypeId, "Drums", 44100, nullptr);
    for (const char* name : {"page-a.bmp", "page-b.bmp"}) {
      auto* group = new GraphicalBackground;
      group->setName(name);
      root->addViewGroup(group);
    }
    algo = new CompoundModule(CompoundModule::kTypeId, "RX_algo", 44100, root);
    root->addModule(algo);
    auto* module = new ADspModule(5, "algo params", 44100, algo, false);
    for (const char* p : {"Level A", "Play", "Pan A"})
      module->addParam(new ADspParam(module, p, 0.0f, 1.0f, 0.0f, true, false));
    algo->addModule(module);
    for (ADspParam* p : module->getParamList()) algo->setParamViews(p, true, {});
    params = module->getParamList();
    for (int slot = 1; slot <= 3; ++slot) silent(slot, 0, slot * 20 - 20);
    silent(3, 1, 0);
    for (int slot = 0; slot < 3; ++slot) {
      auto* d = place(new GraphicalMemoryButton, 0, slot * 20, 50, "memory-004.bmp");
      d->setSlot(slot);
      root->addMemoryButton(d);
    }
    root->addSilentMemoryCopyButton(place(new GraphicalImage, 0, 100, 10, "meter-002.bmp"));
    root->addMemoryCopyButton(place(new GraphicalImage, 0, 100, 50, "meter-002.bmp"));
  }
  template <class D>
  static D* place(D* d, int page, int x, int y, const char* bitmap) {
    d->setPage(page);
    d->setX(x);
    d->setY(y);
    d->setWidth(12);
    d->setHeight(10);
    d->setBitmapName(bitmap);
    return d;
  }
  void silent(int slot, int page, int x) {
    auto* d = place(new SilentGraphicalMemoryButton, page, x, 10, "memory-004.bmp");
    d->setSlot(slot);
    d->setFolder("RX_algo");
    d->setFile("Slots");
    d->setFirstNumber(1);
    d->setSecondNumber(3);
    root->addSilentMemoryButton(d);
    algo->addMemorySlotObject(page, x, 10);
  }
  CompoundModule* root;
  CompoundModule* algo;
  std::vector<ADspParam*> params;
};

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MemoryButtonsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    install = std::make_unique<InstallFolder>("rx_install_memory");
    std::filesystem::create_directories(install->relative + "/Slots");
  }
  void TearDown() override {
    ShellTest::TearDown();
    install.reset();
  }
  // A new plug-in and editor over a new graph (the old ones go first).
  void openNew() {
    plugin.reset();
    graph = std::make_unique<MemoryGraph>();
    openEditor(graph->root);
  }
  std::vector<MemoryButtonView*> views(PageBuilder::Kind kind) {
    std::vector<MemoryButtonView*> out;
    for (PluginObjView* v : rootView().builder()->viewsOf(kind)) out.push_back(static_cast<MemoryButtonView*>(v));
    return out;
  }
  SilentMemoryButtonView* silentSlot(size_t i) {
    return static_cast<SilentMemoryButtonView*>(views(PageBuilder::kSilentMemoryButtons).at(i));
  }
  MemoryCopyButton* copyButton(PageBuilder::Kind kind) {
    return static_cast<MemoryCopyButtonView*>(rootView().builder()->viewsOf(kind).at(0))->button();
  }
  // Pressed inside, released far outside: the slot is selected all the same.
  static void press(MemoryButtonView* view) {
    view->button()->mouseDown(ViewPoint(1, 1), kgmouse::left);
    view->button()->mouseMoved(ViewPoint(500, 500), kgmouse::left);
    view->button()->mouseUp(ViewPoint(500, 500), kgmouse::left);
  }
  static void pressCopy(MemoryCopyButton* button) { button->mouseDown(ViewPoint(101, 11), kgmouse::left); }
  float level() const { return graph->params[0]->getValue(); }

  std::unique_ptr<InstallFolder> install;
  std::unique_ptr<MemoryGraph> graph;
};

TEST_F(MemoryButtonsTest, APlainSlotSelectsItsProgramAndTheCopyButtonCopiesTheActiveOne) {
  openNew();
  std::vector<MemoryButtonView*> slots = views(PageBuilder::kMemoryButtons);
  ASSERT_EQ(slots.size(), 3u);
  press(slots[2]);
  EXPECT_EQ(plugin->getCurrentProgram(), 2);
  EXPECT_EQ(slots[2]->button()->state(), MemoryButton::kActive);
  // The active slot does not take another press.
  EXPECT_EQ(slots[2]->button()->mouseDown(ViewPoint(41, 51), kgmouse::left), kMouseNotHandled);
  plugin->renameProgram("Two");

  pressCopy(copyButton(PageBuilder::kMemoryCopyButtons));
  EXPECT_TRUE(slots[2]->button()->copyArmed());
  press(slots[0]);
  char name[64] = {};
  plugin->getProgramNameAt(0, 0, name);
  EXPECT_STREQ(name, "Two");
  EXPECT_EQ(plugin->getCurrentProgram(), 0);
  EXPECT_TRUE(slots[0]->button()->edited());
  EXPECT_FALSE(copyButton(PageBuilder::kMemoryCopyButtons)->isOn());
  EXPECT_EQ(slots[2]->button()->state(), MemoryButton::kPlain);
  EXPECT_FALSE(slots[2]->button()->copyArmed());
  // A program change from the host lights its slot.
  plugin->selectProgram(1);
  EXPECT_EQ(slots[1]->button()->state(), MemoryButton::kActive);
  EXPECT_EQ(slots[0]->button()->state(), MemoryButton::kEdited);
}

TEST_F(MemoryButtonsTest, SilentSlotsKeepTheirEditsInSlotFilesAcrossCloseAndANewEditor) {
  openNew();
  ASSERT_EQ(views(PageBuilder::kSilentMemoryButtons).size(), 4u);
  EXPECT_EQ(silentSlot(2)->names(),
            (std::vector<std::string>{"Play", "Fill", "Accent", "LEDs", "MemSlot", "MIDI Out", "MIDI Type"}));
  press(silentSlot(2));
  // Its twin on page 1 lights with it.
  EXPECT_EQ(silentSlot(3)->button()->state(), MemoryButton::kActive);
  graph->params[0]->setValue(0.7f, NotifyCode::ValueChanged);
  graph->params[1]->setValue(1.0f, NotifyCode::ValueChanged);
  EXPECT_TRUE(silentSlot(2)->button()->edited());
  editor->closeView();

  const std::string text = fileText(install->relative + "/Slots/RX_algo_3.mem");
  EXPECT_NE(text.find("\r\nRX_algo\r\nRX_algo_3\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nLevel A\r\n0.7\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Play"), std::string::npos) << "the names are what a slot does not hold";
  for (int slot : {1, 2}) EXPECT_TRUE(fileExists(install->relative + "/Slots/RX_algo_" + std::to_string(slot) + ".mem"));

  // The next editor reads the slot back; "Play" keeps its own value.
  openNew();
  graph->params[1]->setValue(0.5f, NotifyCode::ValueChanged);
  EXPECT_EQ(level(), 0.0f);
  press(silentSlot(2));
  EXPECT_FLOAT_EQ(level(), 0.7f);
  EXPECT_FLOAT_EQ(graph->params[1]->getValue(), 0.5f);
}

TEST_F(MemoryButtonsTest, ASilentCopyTakesTheActiveSlotsStateAndEachSlotKeepsItsOwn) {
  openNew();
  press(silentSlot(0));
  graph->params[0]->setValue(0.3f, NotifyCode::ValueChanged);
  pressCopy(copyButton(PageBuilder::kSilentMemoryCopyButtons));
  EXPECT_TRUE(silentSlot(0)->button()->copyArmed());
  press(silentSlot(1));
  EXPECT_FLOAT_EQ(level(), 0.3f);
  EXPECT_TRUE(silentSlot(1)->button()->edited());
  EXPECT_FALSE(copyButton(PageBuilder::kSilentMemoryCopyButtons)->isOn());

  graph->params[0]->setValue(0.9f, NotifyCode::ValueChanged);
  press(silentSlot(0));
  EXPECT_FLOAT_EQ(level(), 0.3f);
  press(silentSlot(1));
  EXPECT_FLOAT_EQ(level(), 0.9f);
}

TEST_F(MemoryButtonsTest, ARebuildLeavesNoMemoryViewObserving) {
  openNew();
  auto counts = [&] {
    std::vector<size_t> out{graph->root->getObservers().size(), graph->algo->getObservers().size()};
    for (ADspParam* p : graph->params) out.push_back(p->getObservers().size());
    return out;
  };
  const std::vector<size_t> before = counts();
  EXPECT_GE(before[1], 4u);
  graph->root->notify(NotifyCode::EffectLoaded);
  EXPECT_EQ(counts(), before);
  plugin.reset();  // the editor goes, the graph with it
  graph.reset();
}

}  // namespace memorybuttonstest
