// The preset list value over a tree of lists: flat indexes and texts, menu-extension entries,
// store / overwrite / rename with their name clashes, reselecting, a refused store, the
// controller's values and view, and a skin's "preset" resources landing in the pool.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/PresetViews.h"
#include "framework/shell/tests/PresetTestSupport.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/DescriptionReader.h"
#include "framework/skin/description/Element.h"

namespace preset_value_tests {

using namespace preset_test_support;

// Each test gets a fresh tree and drives the preset value through scripted answers. PresetRig,
// constructed before SetUp, replaces alerts, pop-ups and name questions, so a test first queues
// names and buttons, then calls the value, then compares the tree, the selected index, the change
// count and the record of what was asked. The queueing has to come first, because a question that
// finds no answer counts as Cancel. Further tests bring in a snapshot source, the controller, the
// shared preset pool fed from files on disk, and the menu chooser.
class PresetValue : public ::testing::Test, public PresetRig {
 protected:
  void SetUp() override {
    tree_ = makeTree();
    counter_ = new ChangeCounter;
  }
  void TearDown() override {
    // Tests that build their own value leave value_ null. The counter is detached while it is
    // still alive, and the tree goes last because the value was built over it.
    if (value_) {
      value_->removeDependent(counter_);
      value_->release();
    }
    counter_->release();
    tree_->release();
  }
  // A value over the tree on the target (mode 0), change notices counted at once.
  UPresetListValue* valueOn(CmObject* target) {
    // Call this once per test: a second call would overwrite value_ without releasing the first
    // value. The counter is attached after construction, so it counts from there on.
    value_ = new UPresetListValue(target, tree_, 0);
    value_->setImmediate(true);
    value_->addDependent(counter_);
    return value_;
  }
  std::string text(int32_t v) {
    CmText out;
    value_->getTextForValue(v, out);
    return out.text();
  }

  FPresetList* tree_ = nullptr;
  ChangeCounter* counter_ = nullptr;
  UPresetListValue* value_ = nullptr;
};

// One expected mapping. The index serves both as the flat index to map and as the entry whose text
// is read, so the text is checked even where list is null: -1 reads "-" and 6, one past the last
// preset, reads empty.
struct FlatCase {
  int index;
  const char* list;  // null: no preset there
  int local;
  const char* text;
};

// Root holds three presets, A two and B one, so Root covers 0 to 2, A starts at 3 and B at 5. Flat
// index 4 is therefore local 1 in A, as 4 - 3 = 1.
TEST_F(PresetValue, FlatIndexesNumberTheRootThenTheSubListsBreadthFirst) {
  valueOn(nullptr);
  const FlatCase cases[] = {
      {-1, nullptr, 0, "-"},   {0, "Root", 0, "P0"},     {2, "Root", 2, "P2"},
      {3, "A", 0, "A - a0"},   {4, "A", 1, "A - a1"},     {5, "B", 0, "B - b0"},
      {6, nullptr, 0, ""},
  };
  for (const FlatCase& c : cases) {
    FPresetList* list = nullptr;
    int local = -1;
    const bool mapped = mapPresetFlatIndex(tree_, c.index, list, local);
    EXPECT_EQ(mapped, c.list != nullptr) << c.index;
    // Both conditions are needed: when the mapping disagrees with the case, the EXPECT above
    // reports it and carries on, and one of the two list pointers may be null here.
    if (mapped && c.list) {
      EXPECT_STREQ(list->getName().text(), c.list) << c.index;
      EXPECT_EQ(local, c.local) << c.index;
    }
    EXPECT_EQ(text(c.index), c.text) << c.index;
  }
  EXPECT_EQ(getPresetTotalCount(tree_), 6);
  EXPECT_EQ(getPresetListOffset(tree_, tree_), 0);
  EXPECT_EQ(getPresetListOffset(tree_, tree_->getSubList(0)), 3);
  EXPECT_EQ(getPresetListOffset(tree_, tree_->getSubList(1)), 5);
  FPresetList stranger("Stranger");
  EXPECT_EQ(getPresetListOffset(tree_, &stranger), -1);
  // -1 stands for no selection, so the range runs from there to the last preset, 6 - 1 = 5.
  EXPECT_EQ(value_->getMin(), -1);
  EXPECT_EQ(value_->getMax(), 5);
}

TEST_F(PresetValue, AnUnnamedPresetShowsItsNumber) {
  tree_->getSubList(0)->renamePreset(0, "");
  valueOn(nullptr);
  // The number shown is the flat index plus one, not the place in the sub-list: a0 is local 0 in A
  // but flat index 3, hence 4.
  EXPECT_EQ(text(3), "A - Preset 4");
}

TEST_F(PresetValue, ExtensionCommandsFollowThePresetsAfterASeparator) {
  valueOn(nullptr);
  ASSERT_NE(value_->getExtensions(), nullptr) << "the host list stand-in is registered";
  auto* hook = new UPresetControllerHook(value_);
  value_->addExtension(hook->getExtension());  // the hook's reference passes to the value
  // Six presets take 0 to 5, the separator takes 6 and the hook's three commands take 7 to 9.
  EXPECT_EQ(value_->getMax(), 9);
  EXPECT_EQ(text(6), "~-~");
  EXPECT_EQ(text(7), "Store Preset");
  EXPECT_EQ(text(8), "Remove Preset");
  EXPECT_EQ(text(9), "Rename Preset");

  // Entry 8 runs "Remove Preset" on the selected P1; the entry itself is never selected.
  value_->setValue(1);
  value_->setValue(8);
  EXPECT_EQ(presetNames(*tree_), (std::vector<std::string>{"P0", "P2"}));
  EXPECT_EQ(value_->getValue(), -1);
  // Five presets now: entry 8 renames the selection through the name question.
  EXPECT_EQ(value_->getMax(), 8);
  // The removal left nothing selected, so a preset has to be picked before there is something to
  // rename. The separator is now 5, store 6, remove 7 and rename 8.
  value_->setValue(0);
  Names::queue().push_back("Zero");
  value_->setValue(8);
  EXPECT_EQ(presetNames(*tree_), (std::vector<std::string>{"Zero", "P2"}));
  EXPECT_EQ(Names::offered().back(), "P0");
}

TEST_F(PresetValue, ReselectingAppliesAgainWithoutAChangeNotice) {
  auto* target = new Kit(99);
  valueOn(target);
  // The value holds the target by itself from here on, so the test gives up the reference it got
  // from new.
  target->release();
  EXPECT_EQ(value_->getValue(), -1) << "no preset equals the target";
  value_->setValue(4);
  ASSERT_NE(dynamic_cast<Kit*>(value_->getTarget()), nullptr);
  EXPECT_EQ(static_cast<Kit*>(value_->getTarget())->number, 11) << "a clone of a1 is the target";
  EXPECT_EQ(counter_->count, 1);
  // Someone changes the target: the value applies a1 again on reselecting, without a notice.
  static_cast<Kit*>(value_->getTarget())->number = 55;
  // The 55 went into the target, which is a clone, so a1 in the tree still holds 11 and can be
  // applied again. The call must not be skipped because the index is already 4, yet the index does
  // not change, so the count stays 1.
  value_->setValue(4);
  EXPECT_EQ(static_cast<Kit*>(value_->getTarget())->number, 11);
  EXPECT_EQ(counter_->count, 1);
  EXPECT_EQ(value_->getValue(), 4);
}

TEST_F(PresetValue, ATargetEqualToAPresetSelectsItSilentlyAtConstruction) {
  // Kits compare by number alone, so this separate object equals P1.
  auto* target = new Kit(1);
  valueOn(target);
  target->release();
  EXPECT_EQ(value_->getValue(), 1);
  EXPECT_EQ(value_->getMin(), -1) << "notification is on again";
  EXPECT_EQ(counter_->count, 0);
}

TEST_F(PresetValue, StoreAddsAClonedTargetAndSelectsIt) {
  auto* target = new Kit(42);
  valueOn(target);
  target->release();
  Names::queue().push_back("Fresh");
  EXPECT_TRUE(value_->storePreset(nullptr));
  EXPECT_EQ(presetNames(*tree_), (std::vector<std::string>{"P0", "P1", "P2", "Fresh"}));
  // With nothing selected the clone goes to the end of Root, at flat index 3. That moves the
  // sub-list presets up by one: a0 to 4, a1 to 5 and b0 to 6.
  EXPECT_EQ(value_->getValue(), 3);
  EXPECT_EQ(counter_->count, 1);
  CmObject* stored = tree_->getPresetObject(3);
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored, value_->getTarget()) << "a clone, not the target itself";
  EXPECT_TRUE(stored->isEqual(value_->getTarget()));
  EXPECT_EQ(Names::offered(), (std::vector<std::string>{""})) << "nothing selected: no suggestion";

  // Into a sub-list: the selected preset's list, the value counting its offset.
  value_->setValue(6);  // b0, after the four root presets and A's two
  Names::queue().push_back("b1");
  EXPECT_TRUE(value_->storePreset(nullptr));
  EXPECT_EQ(presetNames(*tree_->getSubList(1)), (std::vector<std::string>{"b0", "b1"}));
  // b1 is local 1 in B, whose offset is now 4 + 2 = 6, so the value must read 7 and not 1.
  EXPECT_EQ(value_->getValue(), 7);
  EXPECT_EQ(Names::offered().back(), "b0") << "a modifiable selection is suggested";

  Names::queue().clear();
  EXPECT_FALSE(value_->storePreset(nullptr)) << "Cancel";
  EXPECT_EQ(value_->getValue(), 7);
}

TEST_F(PresetValue, StoringOverAModifiablePresetAsksToOverwrite) {
  auto* target = new Kit(42);
  valueOn(target);
  target->release();
  // Cancel keeps everything.
  Names::queue().push_back("P1");
  // Button 2 cancels and button 1 overwrites. A name is queued as well, because the clash can be
  // found only once the name question is answered.
  answers.buttons.push_back(2);
  EXPECT_FALSE(value_->storePreset(nullptr));
  ASSERT_EQ(answers.alerts.size(), 1u);
  EXPECT_NE(answers.alerts[0].find("\"P1\"!\nDo you want to overwrite it?"), std::string::npos)
      << answers.alerts[0];
  EXPECT_EQ(static_cast<Kit*>(tree_->getPresetObject(1))->number, 1);
  // Overwrite replaces it in place.
  Names::queue().push_back("P1");
  answers.buttons.push_back(1);
  EXPECT_TRUE(value_->storePreset(nullptr));
  // Same names in the same order: the kit was exchanged in slot 1, not removed and appended. The
  // selection then moves from -1 to 1.
  EXPECT_EQ(presetNames(*tree_), (std::vector<std::string>{"P0", "P1", "P2"}));
  EXPECT_EQ(static_cast<Kit*>(tree_->getPresetObject(1))->number, 42);
  EXPECT_EQ(value_->getValue(), 1);
}

TEST_F(PresetValue, StoringOverAReadOnlyPresetAsksForAnotherName) {
  auto* target = new Kit(42);
  valueOn(target);
  target->release();
  // The script for one round: P2 clashes with a preset that is not modifiable, button 1 leads back
  // to the question, and Other is free. Hence one alert but two questions.
  Names::queue().push_back("P2");
  Names::queue().push_back("Other");
  answers.buttons.push_back(1);  // OK: ask again
  EXPECT_TRUE(value_->storePreset(nullptr));
  ASSERT_EQ(answers.alerts.size(), 1u);
  EXPECT_NE(answers.alerts[0].find("It is read only. You can not overwrite it!"), std::string::npos);
  EXPECT_EQ(Names::offered().size(), 2u) << "asked twice";
  EXPECT_EQ(presetNames(*tree_), (std::vector<std::string>{"P0", "P1", "P2", "Other"}));
  EXPECT_EQ(static_cast<Kit*>(tree_->getPresetObject(2))->number, 2) << "read-only P2 untouched";
  // Cancel on the read-only message abandons.
  Names::queue().push_back("P2");
  answers.buttons.push_back(2);
  EXPECT_FALSE(value_->storePreset(nullptr));
  EXPECT_EQ(tree_->getCount(), 4);
}

TEST_F(PresetValue, RenamingOntoAnotherPresetNeverOffersToOverwrite) {
  valueOn(nullptr);
  value_->setValue(0);
  // P1 is modifiable, yet the message below is the read-only one, so a rename does not go by the
  // other preset's flag as a store does.
  Names::queue().push_back("P1");
  answers.buttons.push_back(2);
  EXPECT_FALSE(value_->renamePreset());
  ASSERT_EQ(answers.alerts.size(), 1u);
  EXPECT_NE(answers.alerts[0].find("It is read only"), std::string::npos) << answers.alerts[0];
  EXPECT_EQ(presetNames(*tree_), (std::vector<std::string>{"P0", "P1", "P2"}));
  // OK asks again; a free name renames.
  Names::queue().push_back("P1");
  Names::queue().push_back("First");
  answers.buttons.push_back(1);
  EXPECT_TRUE(value_->renamePreset());
  EXPECT_EQ(presetNames(*tree_), (std::vector<std::string>{"First", "P1", "P2"}));
  // An unchanged name is fine; a read-only selection renames nothing and asks nothing.
  Names::queue().push_back("First");
  // First is the selected preset's own name, so the clash check has to leave that preset out. No
  // button is queued, so an alert here would be answered with Cancel.
  EXPECT_TRUE(value_->renamePreset());
  value_->setValue(2);
  // Counting the questions before and after shows that the refusal comes ahead of the name
  // question.
  const size_t asked = Names::offered().size();
  EXPECT_FALSE(value_->canRename());
  EXPECT_FALSE(value_->renamePreset());
  EXPECT_EQ(Names::offered().size(), asked);
}

TEST_F(PresetValue, AStoreTheListRefusesLeavesTheValueAlone) {
  auto* refusing = new RefusingList("Refusing");
  // addKept goes to the base class's addPreset, as the override would release this kit and return
  // -1 too.
  refusing->addKept(new Kit(5), "Kept");
  auto* target = new Kit(42);
  auto* value = new UPresetListValue(target, refusing, 0);
  target->release();
  value->setImmediate(true);
  value->addDependent(counter_);
  // -1 tries the store with nothing selected, 0 with Kept selected. The count is read after
  // setValue, because selecting may itself send a notice. New is unused in the list, so the
  // failure comes from the add and not from a name clash.
  for (int selected : {-1, 0}) {
    value->setValue(selected);
    const int before = counter_->count;
    Names::queue().push_back("New");
    EXPECT_FALSE(value->storePreset(nullptr)) << selected;
    EXPECT_EQ(value->getValue(), selected);
    EXPECT_EQ(counter_->count, before) << "no change notice";
  }
  EXPECT_EQ(presetNames(*refusing), (std::vector<std::string>{"Kept"}));
  value->removeDependent(counter_);
  value->release();
  refusing->release();
}

// A source that hands out kits and records what it was given.
struct KitSource : UPresetSource {
  CmObject* createSnapshot(void* argument) override {
    arguments.push_back(argument);
    return new Kit(next);
  }
  // Copies the number during the call and keeps no pointer to the object. The cast relies on the
  // list holding nothing but kits.
  void applySnapshot(void*, CmObject* object) override {
    applied.push_back(static_cast<Kit*>(object)->number);
  }
  int next = 7;
  std::vector<void*> arguments;
  std::vector<int> applied;
};

TEST_F(PresetValue, ASourceGivesAndTakesTheSnapshots) {
  KitSource source;
  int argument = 0;
  // With a source the first argument need not be an object: the value hands the pointer back to
  // the source as it is, so the address of a plain int will do.
  value_ = new UPresetListValue(&argument, tree_, &source);
  value_->setImmediate(true);
  value_->addDependent(counter_);
  value_->setValue(3);
  value_->setValue(3);
  EXPECT_EQ(source.applied, (std::vector<int>{10, 10}));
  EXPECT_EQ(counter_->count, 1);
  Names::queue().push_back("Made");
  EXPECT_TRUE(value_->storePreset(nullptr));
  // One recorded argument means that the store alone asked for a snapshot, not the construction or
  // the two selections.
  ASSERT_EQ(source.arguments.size(), 1u);
  EXPECT_EQ(source.arguments[0], &argument);
  EXPECT_EQ(presetNames(*tree_->getSubList(0)), (std::vector<std::string>{"a0", "a1", "Made"}));
  // The selection was a0, so Made goes into A as local 2, and A's offset of 3 makes that 5.
  EXPECT_EQ(value_->getValue(), 5);
}

TEST_F(PresetValue, AnInvalidPresetClearsTheSelection) {
  // The list accepts a preset without an object and puts it after P2, at flat index 3. The trouble
  // shows when it is selected: an alert, and a value of -1 instead of 3.
  tree_->addPreset(nullptr, "Empty", true, -1);
  valueOn(nullptr);
  value_->setValue(3);
  ASSERT_EQ(answers.alerts.size(), 1u);
  EXPECT_EQ(answers.alerts[0], "Preset is invalid!");
  EXPECT_EQ(value_->getValue(), -1);
}

TEST_F(PresetValue, TheControllerHandsOutItsValuesAndThePresetControl) {
  auto* value = new UPresetListValue(static_cast<CmObject*>(nullptr), tree_, 0);
  // adopt takes over the reference from new, so the test does not release value itself and must
  // not use it once the controller is released.
  auto* controller = new UPresetController(CmRef<UPresetListValue>::adopt(value));
  UValue* store = controller->findValue("store preset");
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(controller->findValue("store preset"), store) << "made once";
  EXPECT_NE(controller->findValue("remove preset"), nullptr);
  EXPECT_NE(controller->findValue("rename preset"), nullptr);
  EXPECT_EQ(controller->findValue("preset list"), value);
  EXPECT_EQ(controller->findValue("Preset List"), nullptr) << "exact names";
  EXPECT_EQ(store->getTargetObject(), controller);

  // The remove command removes the selected preset.
  value->setValue(1);
  // The command values have the controller as their target object, so this call plays the part of
  // the command value notifying it, with no view needed.
  controller->update(controller->findValue("remove preset"), 1);
  EXPECT_EQ(presetNames(*tree_), (std::vector<std::string>{"P0", "P2"}));

  UIDescriptionElement* view = createElement(kUITagView);
  view->setName("preset control");
  UIDescriptionElement* property = createElement(kUITagProperty);
  property->setName("hidefirst");
  property->setData("true");
  view->addChild(property);
  CmObject* made = controller->createView(view, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isKindOf("UPresetOptionMenu"));
  EXPECT_TRUE(made->isKindOf("UOptionMenu"));
  EXPECT_EQ(static_cast<UPresetOptionMenu*>(made)->getPresetValue(), value);
  made->release();
  view->setName("other");
  EXPECT_EQ(controller->createView(view, nullptr), nullptr);
  delete view;
  controller->release();
}

// ---- a skin's presets

std::string tempFolder() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The process id keeps simultaneous runs apart. CreateDirectoryA fails on a folder that exists
  // and its result is ignored, so a leftover folder is reused. The path ends in a backslash, which
  // the caller relies on when appending file names.
  std::string folder =
      std::string(temp) + "preset_skin_" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA((folder + "kits").c_str(), nullptr);
  return folder;
}

// A preset file: root "<list>Preset" holding the object "Preset" (a value set to number).
bool writePresetFile(const std::string& path, const char* list, int number) {
  FNPath file(path.c_str(), FPath::kFile);
  FStream* stream = FNFileSystem::instance().createFile(&file, FFileStream::kWrite, nullptr);
  if (!stream) return false;
  auto* set = new FAttributes;
  auto* object = new UValue;
  object->setValue(number);
  set->setObject("Preset", object, true);
  bool ok;
  {
    // The inner block ends the archive before the stream under it is closed. For the list SkinKits
    // the root element is named SkinKitsPreset.
    FAttributeArchive archive(stream, true);
    ok = archive.writeDocument((std::string(list) + "Preset").c_str(), *set);
  }
  set->release();
  // When closeStream returns false the stream is still held here, so its reference is dropped by
  // hand.
  if (!FNFileSystem::instance().closeStream(stream)) stream->release();
  return ok;
}

TEST_F(PresetValue, ASkinsPresetResourcesLandInThePool) {
  const std::string folder = tempFolder();
  ASSERT_TRUE(writePresetFile(folder + "kits\\warm.xml", "SkinKits", 1));
  ASSERT_TRUE(writePresetFile(folder + "kits\\temp.xml", "SkinKits", 1));
  // The root of this file is OtherPreset, which does not match the SkinKits list the skin names
  // for it.
  ASSERT_TRUE(writePresetFile(folder + "kits\\wrong.xml", "Other", 1));
  // This file exists and has the right root, so its absence from the list later on comes from the
  // ".." in the skin's path, not from its content.
  ASSERT_TRUE(writePresetFile(folder + "outside.xml", "SkinKits", 1));
  const std::string skin =
      "<skin><resources>"
      "<preset name=\"Warm\" data=\"SkinKits\" path=\"kits/warm.xml\"/>"
      "<preset name=\"Temp\" data=\"SkinKits\" path=\"kits/temp.xml\" flags=\"temporary\"/>"
      "<preset name=\"Wrong root\" data=\"SkinKits\" path=\"kits/wrong.xml\"/>"
      "<preset name=\"Missing\" data=\"SkinKits\" path=\"kits/none.xml\"/>"
      "<preset name=\"Escape\" data=\"SkinKits\" path=\"kits/../outside.xml\"/>"
      "</resources></skin>";
  {
    std::ofstream out(folder + "skin.xml", std::ios::binary);
    out << skin;
  }
  // The reader parses the text in memory; this path gives the description the place from which
  // relative paths such as kits/warm.xml are resolved.
  FNPath skinPath((folder + "skin.xml").c_str(), FPath::kFile);
  UIDescriptionReader reader(skin.data(), int(skin.size()));
  ASSERT_TRUE(reader.parse(nullptr));
  UIDescription* description = reader.detachDescription(false);
  ASSERT_NE(description, nullptr);
  description->setFileSystem(&FNFileSystem::instance(), &skinPath);
  description->loadPresets();
  description->release();

  FPresetList* list = FPresetPool::instance().findList("SkinKits", 0, nullptr);
  ASSERT_NE(list, nullptr);
  // The resources section keeps its elements in name order.
  EXPECT_EQ(presetNames(*list), (std::vector<std::string>{"Temp", "Warm"}));
  EXPECT_FALSE(list->isPresetModifiable(0)) << "temporary";
  EXPECT_TRUE(list->isPresetModifiable(1));
  CmObject* object = list->getPresetObject(1);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->isKindOf("UValue"));
  EXPECT_EQ(static_cast<UValue*>(object)->getValue(), 1);
  // Without the shell's loader the skin's presets stay unread.
  UIPresetLoader loader = getUIPresetLoader();
  // The loader is shared by the whole process, so it is saved first and put back below for the
  // tests that follow.
  setUIPresetLoader(nullptr);
  UIDescriptionReader again(skin.data(), int(skin.size()));
  ASSERT_TRUE(again.parse(nullptr));
  UIDescription* second = again.detachDescription(false);
  second->setFileSystem(&FNFileSystem::instance(), &skinPath);
  second->loadPresets();
  second->release();
  setUIPresetLoader(loader);
  // The second description named the same five resources, but the list still holds just the two
  // from the first load.
  EXPECT_EQ(list->getCount(), 2);
  FNPath created(folder.c_str(), FPath::kFolder);
  FNFileSystem::instance().deleteFolder(&created, true);
}

TEST_F(PresetValue, APresetChosenFromTheMenuComesWithAReferenceForTheCaller) {
  struct Case {
    const char* title;
    int number;
  };
  const Case cases[] = {{"P1", 1}, {"a1", 11}, {"b0", 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The title is the one inside the sub-menu, "a1" and not "A - a1", because findCommand
    // descends into sub-menus and compares each item's own title.
    answers.choose = c.title;
    CmObject* chosen = choosePresetFromMenu(UPoint(10, 10), tree_);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(static_cast<Kit*>(chosen)->number, c.number);
    // The list owns one reference and the chooser adds another, which the caller has to release;
    // the list keeps the preset alive afterwards.
    EXPECT_EQ(chosen->getRefCount(), 2) << "the list's and the caller's";
    chosen->release();
  }
  answers.choose.clear();
  EXPECT_EQ(choosePresetFromMenu(UPoint(10, 10), tree_), nullptr) << "nothing chosen";
}

}  // namespace preset_value_tests
