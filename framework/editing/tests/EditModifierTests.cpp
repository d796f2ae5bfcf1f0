/*
 * Exercises named tables of modifier-key masks from the single table up to the mouse gestures that
 * read them. A set maps entry names to bit masks, a pool holds sets by name, and state travels
 * through attributes or a settings file as key names such as "Shift+Alt". The click and knob tests
 * change an entry in the program-wide pool and then check that a control follows the new mask.
 * Drag filters are built straight from a set and compared with held modifiers. Because the
 * program-wide pool outlives a single test, the tests that use it create a ModifierFolders object
 * first. The masks used are 1 for Shift, 2 for Alt, 4 for Ctrl and 8 for Meta.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/base/Hooks.h"
#include "framework/base/Lists.h"
#include "framework/controls/Control.h"
#include "framework/controls/Knob.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/editing/EditModifiers.h"
#include "framework/editing/Registration.h"
#include "framework/editing/tests/ModifierRig.h"
#include "framework/io/Attributes.h"
#include "framework/io/SettingsFile.h"
#include "framework/io/tests/TestFiles.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace edit_modifier_tests {

using modifier_rig::ModifierFolders;

// "Controls" and "Drag & Drop" as code registers them.
GEditModifiers* controlsSet(int32_t reset = 4) {
  // The caller gets the set with one reference and must hand it on or drop it: the pool tests pass
  // it to CmRef::adopt, and the filter test calls release.
  auto* set = new GEditModifiers("Controls");
  set->setModifiers("Reset to Default Value", reset);
  return set;
}
// The order of these calls is the order of the entries, and so of the lines in the stored file.
// The byte-exact comparison with kStoredFile fails if they are swapped.
GEditModifiers* dragSet(int32_t copy, int32_t shared, int32_t constraint) {
  auto* set = new GEditModifiers("Drag & Drop");
  set->setModifiers("Copy", copy);
  set->setModifiers("Shared Copy", shared);
  set->setModifiers("Constraint Direction", constraint);
  return set;
}

// A table grows by name but is also read by index. Setting an existing name overwrites its mask in
// place, so "Toggle" stays at index 0 with 5 and the count stays 2.
TEST(EditModifierSets, EntriesKeepTheirOrderAndMissingOnesReadZero) {
  GEditModifiers set("Select Tool");
  EXPECT_STREQ(set.getName(), "Select Tool");
  EXPECT_EQ(set.getCount(), 0);
  EXPECT_EQ(set.getEntryName(0), nullptr) << "no table yet";
  // Writing by index changes an existing entry and cannot create one, so it fails on an empty set,
  // and again below for index 2 in a set of two.
  EXPECT_FALSE(set.setEntryModifiers(0, 1));
  EXPECT_TRUE(set.setModifiers("Toggle", 1));
  EXPECT_TRUE(set.setModifiers("Add", 4));
  EXPECT_TRUE(set.setModifiers("Toggle", 5));  // replaced, not appended
  struct Case {
    int32_t index;
    const char* name;  // null: a bad index
    int32_t bits;
  };
  // Both ends of the range are covered: 2 is one past the last entry and -1 lies before the first.
  // A bad index yields a null name and mask 0 instead of an error.
  const Case cases[] = {{0, "Toggle", 5}, {1, "Add", 4}, {2, nullptr, 0}, {-1, nullptr, 0}};
  EXPECT_EQ(set.getCount(), 2);
  for (const Case& c : cases) {
    if (c.name)
      EXPECT_STREQ(set.getEntryName(c.index), c.name) << c.index;
    else
      EXPECT_EQ(set.getEntryName(c.index), nullptr) << c.index;
    EXPECT_EQ(set.getEntryModifiers(c.index), c.bits) << c.index;
  }
  EXPECT_EQ(set.getModifiers("Toggle"), 5);
  EXPECT_EQ(set.getModifiers("Missing"), 0);
  EXPECT_EQ(set.getModifiers(nullptr), 0);
  // Index 1 is "Add", so its mask goes from 4 to 8. The clone is taken after this, which is why it
  // is expected to hold 8 too.
  EXPECT_TRUE(set.setEntryModifiers(1, 8));
  EXPECT_FALSE(set.setEntryModifiers(2, 8));
  EXPECT_EQ(set.getModifiers("Add"), 8);

  // The set is reference counted, so the deleter calls release rather than delete.
  std::unique_ptr<GEditModifiers, void (*)(GEditModifiers*)> copy(
      static_cast<GEditModifiers*>(set.clone()), [](GEditModifiers* s) { s->release(); });
  EXPECT_STREQ(copy->getName(), "Select Tool");
  copy->setModifiers("Toggle", 2);
  EXPECT_EQ(copy->getModifiers("Toggle"), 2);
  EXPECT_EQ(set.getModifiers("Toggle"), 5) << "the clone has entries of its own";
  EXPECT_EQ(copy->getModifiers("Add"), 8);
}

// Storing turns each mask into text, joined in the order Shift, Ctrl, Alt, Meta, with "none" for
// 0. Restoring walks the other way but touches an entry only if the set already has it and the
// stored value is a string.
TEST(EditModifierSets, StatesAreModifierTextsAndOnlyNamedEntriesAreRestored) {
  GEditModifiers set("Drag & Drop");
  set.setModifiers("Copy", 2);
  set.setModifiers("Shared Copy", 1 | 2);
  set.setModifiers("Constraint Direction", 0);
  set.setModifiers("All", 15);
  FAttributes stored;
  ASSERT_TRUE(set.storeState(stored));
  const struct {
    const char* entry;
    const char* text;
  } texts[] = {{"Copy", "Alt"}, {"Shared Copy", "Shift+Alt"}, {"Constraint Direction", "none"},
               {"All", "Shift+Ctrl+Alt+Meta"}};
  for (const auto& t : texts) EXPECT_STREQ(stored.getStringPointer(t.entry), t.text) << t.entry;

  FAttributes file;
  // Option is read as Alt (2) and Command as Ctrl (4), so the mask becomes 2 + 4 = 6.
  file.setString("Copy", "Option+Command");
  // An explicit "none" is a value, not a gap: it clears the mask from 3 to 0. An absent entry
  // would have kept its 3.
  file.setString("Shared Copy", "none");
  file.setString("Unknown", "Shift");
  file.setInt("All", 1);  // not a string: kept
  ASSERT_TRUE(set.restoreState(file));
  EXPECT_EQ(set.getModifiers("Copy"), 6);
  EXPECT_EQ(set.getModifiers("Shared Copy"), 0);
  EXPECT_EQ(set.getModifiers("Constraint Direction"), 0);
  EXPECT_EQ(set.getModifiers("All"), 15);
  EXPECT_EQ(set.getModifiers("Unknown"), 0);
  EXPECT_EQ(set.getCount(), 4) << "restoring adds no entry";
}

// The pool's state nests one member per set, under the set's name. Restoring matches members to
// the sets the target already holds, so neither side has to know the other's full list.
TEST(EditModifierPools, SetsAreFoundByNameAndTheStateKeepsUnknownAndMissingSetsApart) {
  GEditModifierPool pool;
  EXPECT_FALSE(pool.addSet(nullptr));
  EXPECT_TRUE(pool.addSet(CmRef<GEditModifiers>::adopt(controlsSet())));
  EXPECT_TRUE(pool.addSet(CmRef<GEditModifiers>::adopt(dragSet(2, 3, 4))));
  EXPECT_EQ(pool.getCount(), 2);
  EXPECT_STREQ(pool.findSet("Drag & Drop")->getName(), "Drag & Drop");
  EXPECT_EQ(pool.findSet("drag & drop"), nullptr) << "names are exact";
  EXPECT_EQ(pool.findSet(nullptr), nullptr);
  EXPECT_EQ(pool.getModifiers("Controls", "Reset to Default Value"), 4);
  EXPECT_EQ(pool.getModifiers("Size Objects", "Common Position"), 0) << "a missing set";
  EXPECT_EQ(pool.getSet(2), nullptr);

  FAttributes state;
  ASSERT_TRUE(pool.storeState(state));
  ASSERT_NE(state.getMember("Controls"), nullptr);
  EXPECT_STREQ(state.getMember("Controls")->getStringPointer("Reset to Default Value"), "Ctrl");
  EXPECT_STREQ(state.getMember("Drag & Drop")->getStringPointer("Shared Copy"), "Shift+Alt");

  GEditModifierPool target;
  target.addSet(CmRef<GEditModifiers>::adopt(controlsSet()));
  target.addSet(CmRef<GEditModifiers>::adopt(new GEditModifiers("Only Here")));
  target.findSet("Only Here")->setModifiers("Entry", 8);
  // The stored text is changed so that it differs from the target's default of 4. Without this the
  // restore could do nothing and the check for 1 would have no counterpart.
  state.getMember("Controls")->setString("Reset to Default Value", "Shift");
  ASSERT_TRUE(target.restoreState(state));
  EXPECT_EQ(target.getModifiers("Controls", "Reset to Default Value"), 1);
  EXPECT_EQ(target.getCount(), 2) << "\"Drag & Drop\" is not held: ignored";
  EXPECT_EQ(target.findSet("Drag & Drop"), nullptr);
  EXPECT_EQ(target.getModifiers("Only Here", "Entry"), 8) << "missing from the state: kept";

  // The clone must be deep: changing its "Controls" to 8 leaves the source at 4 until
  // copyValuesFrom carries the 8 back. The clone is owned here and released at the end.
  auto* copy = static_cast<GEditModifierPool*>(pool.clone());
  ASSERT_EQ(copy->getCount(), 2);
  EXPECT_NE(copy->getSet(0), pool.getSet(0)) << "the sets are cloned";
  copy->findSet("Controls")->setModifiers("Reset to Default Value", 8);
  EXPECT_EQ(pool.getModifiers("Controls", "Reset to Default Value"), 4);
  pool.copyValuesFrom(*copy);
  EXPECT_EQ(pool.getModifiers("Controls", "Reset to Default Value"), 8);
  copy->release();
}

TEST(EditModifierPools, OnlyTheFirstSetOfTheProgramPoolRegistersAnEnabledPage) {
  ModifierFolders folders("modpage");
  // A static local can be used by the lambda without a capture. It is set to 0 separately because
  // its initial value is applied once per process, not once per run of the test.
  static int registered;
  registered = 0;
  GEditModifierPool::setPageRegistrar([] { ++registered; });
  GEditModifierPool::get().addSet(CmRef<GEditModifiers>::adopt(controlsSet()));
  EXPECT_EQ(registered, 0) << "the page is off at start";
  // Emptying the pool makes the next addSet a first one again, now with the page enabled. The
  // count is then 1 after two sets, since the second finds the pool already filled.
  GEditModifierPool::get().removeAll();
  GEditModifierPool::enablePreferencePage(true);
  GEditModifierPool other;
  other.addSet(CmRef<GEditModifiers>::adopt(controlsSet()));
  EXPECT_EQ(registered, 0) << "not the program-wide pool";
  GEditModifierPool::get().addSet(CmRef<GEditModifiers>::adopt(controlsSet()));
  GEditModifierPool::get().addSet(CmRef<GEditModifiers>::adopt(dragSet(2, 3, 4)));
  EXPECT_EQ(registered, 1);
  // The switch and the registrar are static, so they are put back for the tests that run later in
  // the same process.
  GEditModifierPool::enablePreferencePage(false);
  GEditModifierPool::setPageRegistrar(nullptr);
}

// The settings file as the pool of "Controls" and "Drag & Drop" writes it.
const char kStoredFile[] =
    "<EditModifiers>\r\n"
    "   <member name=\"Controls\">\r\n"
    "      <string name=\"Reset to Default Value\" value=\"Ctrl\"/>\r\n"
    "   </member>\r\n"
    "   <member name=\"Drag &amp; Drop\">\r\n"
    "      <string name=\"Copy\" value=\"Alt\"/>\r\n"
    "      <string name=\"Shared Copy\" value=\"Shift+Alt\"/>\r\n"
    "      <string name=\"Constraint Direction\" value=\"none\"/>\r\n"
    "   </member>\r\n"
    "</EditModifiers>\r\n";

// The round trip runs through a real file. Loading lays the file over the values already in the
// pool, so sets must be registered before the load, and whatever the file omits keeps its current
// mask.
TEST(EditModifierFiles, ThePoolIsWrittenByteExactAndReadBackOverItsDefaults) {
  ModifierFolders folders("modfile");
  GEditModifierPool& pool = GEditModifierPool::get();
  pool.addSet(CmRef<GEditModifiers>::adopt(controlsSet()));
  pool.addSet(CmRef<GEditModifiers>::adopt(dragSet(2, 3, 0)));
  ASSERT_TRUE(saveSettingsFile(GEditModifierPool::kFileName, GEditModifierPool::kRootName, &pool,
                               false));
  EXPECT_EQ(test_files::readAll(folders.settingsFile()), kStoredFile);

  // A file naming "Option+Command", a set never registered, and no "Drag & Drop".
  const std::string edited =
      "<EditModifiers>\r\n"
      "   <member name=\"Controls\">\r\n"
      "      <string name=\"Reset to Default Value\" value=\"Option+Command\"/>\r\n"
      "   </member>\r\n"
      "   <member name=\"Ghost Set\">\r\n"
      "      <string name=\"Copy\" value=\"Shift\"/>\r\n"
      "   </member>\r\n"
      "</EditModifiers>\r\n";
  // The edited file differs in three ways: a changed mask, a set the pool lacks, and a held set
  // left out. Expected are 6 for the first, no new set for the second, and the old 2 and 3 for the
  // third.
  ASSERT_TRUE(test_files::writeAll(folders.settingsFile(), edited));
  EXPECT_TRUE(loadSettingsFile(GEditModifierPool::kFileName, GEditModifierPool::kRootName, &pool));
  EXPECT_EQ(pool.getModifiers("Controls", "Reset to Default Value"), 6);
  EXPECT_EQ(pool.getCount(), 2) << "the unknown set is ignored";
  EXPECT_EQ(pool.findSet("Ghost Set"), nullptr);
  EXPECT_EQ(pool.getModifiers("Drag & Drop", "Copy"), 2) << "a set missing from the file";
  EXPECT_EQ(pool.getModifiers("Drag & Drop", "Shared Copy"), 3);

  // No file, or one that does not parse: the values stay.
  pool.findSet("Controls")->setModifiers("Reset to Default Value", 4);
  // With the file gone the load reports false. The 4 set just before differs from the 6 loaded
  // earlier, so it shows that the current value is kept.
  DeleteFileA(folders.settingsFile().c_str());
  EXPECT_FALSE(loadSettingsFile(GEditModifierPool::kFileName, GEditModifierPool::kRootName, &pool));
  EXPECT_EQ(pool.getModifiers("Controls", "Reset to Default Value"), 4);
  ASSERT_TRUE(test_files::writeAll(folders.settingsFile(), "<EditModifiers><member name="));
  loadSettingsFile(GEditModifierPool::kFileName, GEditModifierPool::kRootName, &pool);
  EXPECT_EQ(pool.getModifiers("Controls", "Reset to Default Value"), 4);
  EXPECT_EQ(pool.getModifiers("Drag & Drop", "Copy"), 2);
}

// Gives each test a controller wired to a scripted system, with the framework's editing parts
// registered first. The helper builds a fresh control per click, so one reset cannot influence the
// next check.
class ResetClicks : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkEditing();
    controller_ = window_test_support::makeController();
    controller_->setSystem(&system_);
  }
  void TearDown() override {
    // The controller was given a pointer to system_, so it is destroyed here while that member
    // still exists.
    controller_.reset();
    window_test_support::deletePlacement();
  }
  // Whether a left click with the modifiers resets a control at 70 with default 20.
  bool resets(int modifiers) {
    // The value 70 and the default 20 differ, so a reset is visible in the value. The check below
    // ties the returned flag to what really happened to the control.
    UControl control(URect(0, 0, 10, 10), "c", 70, 0, 100, 20);
    controller_->setEventMouseButtons(1);
    controller_->setModifiers(modifiers);
    const bool reset = control.resetOnModifierClick();
    EXPECT_EQ(control.getIntValue(), reset ? 20 : 70);
    return reset;
  }
  ModifierFolders folders_{"modreset"};
  controls_test_support::TurnClock system_;
  std::unique_ptr<UController> controller_;
};

TEST_F(ResetClicks, TheStartHookRegistersCtrlAndTheClickReadsThePool) {
  // The hook registered by the editing library, found by its name and run.
  bool found = false;
  if (CmLinkedList* hooks = getInitializerList()) {
    // The cast is unchecked, so this search relies on the list holding FInitializer elements.
    CmObject* element = hooks->findFirst([](CmObject* e) {
      return cmNameEquals(static_cast<FInitializer*>(e)->name, "Controls");
    });
    if (element) {
      found = true;
      auto* hook = static_cast<FInitializer*>(element);
      EXPECT_TRUE(hook->callback());
      EXPECT_TRUE(hook->callback()) << "a second run keeps the one set";
    }
  }
  if (!found) registerControlEditModifiers();  // the hooks already ran in this process
  EXPECT_EQ(GEditModifierPool::get().getCount(), 1);
  EXPECT_EQ(getEditModifierBits("Controls", "Reset to Default Value"), 4u);
  EXPECT_TRUE(resets(4));
  EXPECT_FALSE(resets(0));
  EXPECT_FALSE(resets(1));

  GEditModifierPool::get().findSet("Controls")->setModifiers("Reset to Default Value", 1);
  EXPECT_EQ(getEditModifierBits("Controls", "Reset to Default Value"), 1u);
  EXPECT_TRUE(resets(1)) << "Shift now";
  EXPECT_FALSE(resets(4)) << "Ctrl no more";

  // A missing set reads 0; a plain click then resets nothing.
  GEditModifierPool::get().removeAll();
  // A mask of 0 equals the modifiers of a plain click, so comparing the two alone would reset on
  // every unmodified click. Zero therefore has to count as "no gesture".
  EXPECT_EQ(getEditModifierBits("Controls", "Reset to Default Value"), 0u);
  EXPECT_FALSE(resets(0));
  EXPECT_FALSE(resets(4));
}

// Follows the same setting through a knob's mouse handling instead of calling the reset check
// directly.
TEST_F(ResetClicks, AShiftClickResetsAKnobWhenControlsIsSetToShift) {
  registerControlEditModifiers();
  GEditModifierPool::get().findSet("Controls")->setModifiers("Reset to Default Value", 1);
  auto* panel = new UPanel(URect(200, 200, 500, 400), UWindow::kCaption, "knob");
  auto* value = new UIntDefValue(0, 100, 20);
  value->setValue(70);
  auto* knob = new UKnob(URect(50, 50, 150, 150), 0, value);
  // Drops the test's own reference once the knob has been given the value; the knob goes on using
  // it below.
  value->release();
  panel->addSubView(knob);
  // The modifiers and the button are set on both the system and the controller, so the two sources
  // agree during the click.
  system_.modifiers = 1;
  controller_->setModifiers(1);
  controller_->setEventMouseButtons(1);
  system_.buttons = 1;
  // The button is let go on the first turn of the clock, so mouse tracking that waits for a
  // release can end.
  system_.onTurn = [](window_test_support::FakeSystem& s) { s.buttons = 0; };  // no drag
  EXPECT_TRUE(knob->onMouseDown(UPoint(50, 20)));
  EXPECT_EQ(knob->getIntValue(), 20);
  system_.onTurn = nullptr;
  system_.modifiers = 0;
  system_.buttons = 0;
  controller_->setModifiers(0);
  panel->close();
  panel->release();
}

TEST(DragModifierFilters, CopyWantsExactKeysAndConstraintAllOfThem) {
  struct Case {
    const char* what;
    int32_t copy, shared, constraint;
    int modifiers;
    bool isCopy, isConstrained;
  };
  // A copy needs the held keys to equal one of the two copy masks: held 6 against copy 2 fails,
  // though Alt is down. A constraint needs its whole mask among the held keys: 6 & 4 gives 4 and
  // passes, while 4 & 5 gives 4, not 5, and fails. A mask of 0 would satisfy both tests when no
  // key is held, so it must be ruled out separately.
  const Case cases[] = {
      {"copy keys exactly", 2, 3, 4, 2, true, false},
      {"shared-copy keys exactly", 2, 3, 4, 3, true, false},
      {"copy keys plus more", 2, 0, 4, 2 | 4, false, true},
      {"constraint with more held", 2, 3, 4, 4 | 1, false, true},
      {"constraint of two keys, one held", 0, 0, 5, 4, false, false},
      {"constraint of two keys, both held", 0, 0, 5, 5, false, true},
      {"no keys never copy nor constrain", 0, 0, 0, 0, false, false},
      {"no keys with a modifier", 0, 0, 0, 2, false, false},
  };
  for (const Case& c : cases) {
    GEditModifiers* set = dragSet(c.copy, c.shared, c.constraint);
    GDragModifierFilter filter(set);
    set->release();  // the filter took the masks
    EXPECT_EQ(filter.getCopyKeys(), c.copy) << c.what;
    EXPECT_EQ(filter.isCopy(c.modifiers), c.isCopy) << c.what;
    EXPECT_EQ(filter.isConstrained(c.modifiers), c.isConstrained) << c.what;
  }
  // A filter built from no set behaves like one whose masks are 0: even with 7 held, nothing is
  // constrained.
  GDragModifierFilter none(nullptr);
  EXPECT_FALSE(none.isCopy(0));
  EXPECT_FALSE(none.isConstrained(7));
  // Calling through the base type checks that the answer comes from the derived filter.
  UDragModifierFilter* base = &none;  // what the drag package asks
  EXPECT_FALSE(base->isCopy(2));
}

}  // namespace edit_modifier_tests
