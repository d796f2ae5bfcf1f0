// The preference model: the kinds' values and controls; bind, load, page edits (Apply, Cancel,
// Defaults) and save read back from Defaults.xml; stepping; callbacks; bool and path
// preferences; the manager's category tree; the framework's own preferences ("Language",
// "Mouse Mode", "Popup Toolbox", the edit-modifier page, the cross-hair cursor).
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Translation.h"
#include "framework/base/Container.h"
#include "framework/base/Language.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/editing/CrossHair.h"
#include "framework/editing/EditModifiers.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "framework/controls/TextDisplay.h"
#include "framework/io/tests/TestFiles.h"
#include "framework/lists/CrossHairPreference.h"
#include "framework/lists/EditModifierPage.h"
#include "framework/lists/FrameworkPreferences.h"
#include "framework/lists/PathSelector.h"
#include "framework/lists/Preferences.h"
#include "framework/lists/Registration.h"
#include "framework/views/Controller.h"
#include "framework/views/Geometry.h"
#include "framework/views/KnobMode.h"
#include "framework/views/View.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/ValueKinds.h"

namespace preference_tests {

// The store group used by most tests. getStorageName joins group and key with nothing between
// them, so "Key 3" becomes "PreferenceTestsKey 3".
constexpr const char* kGroup = "PreferenceTests";

// A stand-in editor made by name: keeps what the manager told it.
class GPreferenceEditor : public CmObject {
  CM_CLASS(GPreferenceEditor, CmObject)
 public:
  // Returns 1 for the setup message and 0 for others. The tree pointer is kept only to be compared
  // with the manager's tree.
  int notify(FMessage& message) override {
    if (!message.isName(GPreferenceManager::kEditorSetup)) return 0;
    tree = message.getObject("Tree");
    focus = message.getInt64("FocusIndex");
    return 1;
  }
  // Static, because runEditor makes the editor from its class name and the test gets no pointer to
  // the instance.
  static CmObject* tree;
  static int64_t focus;
};
CmObject* GPreferenceEditor::tree = nullptr;
// -2 differs from the -1 that runEditor sends for an unknown category, so a message that never
// came can be told from one without a match.
int64_t GPreferenceEditor::focus = -2;
CM_REGISTER_CLASS(GPreferenceEditor, CmObject, 0);

// The value's text: the string, else the integer.
std::string textOf(UValue* value) {
  // The string is copied into the result, so the text stays valid after the value changes.
  if (value->isKindOf("UStringValue")) return static_cast<UStringValue*>(value)->getString().text();
  return std::to_string(value->getValue());
}

// Sets the value as a user would (its target hears it).
void edit(UValue* value, const std::string& text) {
  // For a value that is not a string the text must begin with a number, since std::stoi throws
  // otherwise.
  if (value->isKindOf("UStringValue"))
    value->setText(text.c_str());
  else
    value->writeValue(std::stoi(text));
}

// Depth-first search through the view and its nested sub-views, because a kind may wrap its
// control: kind 4 must hold both a slider and a label. A null view holds nothing.
bool holds(UView* view, const char* className) {
  if (!view) return false;
  if (view->isKindOf(className)) return true;
  for (int i = 0; i < view->getSubViewCount(); ++i)
    if (holds(view->getSubView(i), className)) return true;
  return false;
}

// The fixture itself is installed as the source of standard folders and as the modal seam.
// Defaults.xml therefore lands in a temporary folder, and alerts and dialogs are recorded and
// answered at once instead of waiting for a user.
class Preferences : public ::testing::Test, public FStandardFolders, public FModalSeam {
 protected:
  // The order matters: the folder hook is in place before the pool is used, the pool is emptied of
  // what an earlier test left, and the manager comes last so that preferences have one to join.
  void SetUp() override {
    registerFrameworkLists();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test runs that go on at the same time out of each other's files.
    root_ = std::string(temp) + "rx_preferences_" + std::to_string(GetCurrentProcessId()) + "\\";
    user_ = root_ + "user\\";
    CreateDirectoryA(root_.c_str(), nullptr);
    CreateDirectoryA(user_.c_str(), nullptr);
    FStandardFolders::install(this);
    FModalSeam::install(this);
    emptyPool();
    FDefaultPool::global().restoreAutoSavers();  // ready to save, before any preference exists
    manager_ = new GPreferenceManager;
  }
  // The manager goes first, then the stored values. Both hooks are taken out before the fixture
  // they point to is destroyed, and the folder is deleted last, once nothing more is written to
  // it.
  void TearDown() override {
    manager_->release();
    emptyPool();
    FStandardFolders::install(nullptr);
    FModalSeam::install(nullptr);
    FNPath root(root_.c_str(), FPath::kFolder);
    FNFileSystem::instance().deleteFolder(&root, true);
  }
  // Ignores which folder is asked for, so every standard folder resolves to the test's user
  // folder.
  bool getFolder(int, CmTextBase& out) override {
    out.assign(user_.c_str());
    return true;
  }
  // A null text is recorded as an empty string, since std::string cannot be built from null.
  int alert(const char* text, const char*, uint32_t) override {
    alerts_.emplace_back(text ? text : "");
    return kOk;
  }
  // Notes the dialog's class name and reports OK without running it; RunEditorMakesTheEditorByName
  // reads the names.
  int runModal(CmObject* dialog) override {
    modal_.emplace_back(dialog ? dialog->getClassName() : "");
    return kOk;
  }

  // Restoring the pool from attributes that hold nothing leaves it without stored values.
  // saveAndReload relies on this to prove that what it reads afterwards came from the file.
  static void emptyPool() {
    FAttributes* empty = new FAttributes;
    FDefaultPool::global().restoreState(*empty);
    empty->release();
  }
  // Looked up again on each call, so no test keeps a group reference across emptyPool.
  static FDefaults& group() { return *FDefaultPool::global().getGroup(kGroup, 0, true); }
  // The caller says whether the key holds text. A missing string comes back as "(missing)", which
  // keeps it apart from a stored empty string.
  static std::string storedText(const std::string& key, bool text) {
    if (!text) return std::to_string(group().getIntValue(key.c_str()));
    const char* stored = group().getString(key.c_str());
    return stored ? stored : "(missing)";
  }

  // The store written (the save callbacks first) and read back from the file into an emptied
  // store; the start-up callbacks then load every preference. The file's text.
  std::string saveAndReload() {
    FDefaultPool& pool = FDefaultPool::global();
    EXPECT_TRUE(pool.save(true));
    // The text is read before the pool is emptied and loaded again, so it shows exactly what the
    // save wrote.
    const std::string text = test_files::readAll(user_ + "Defaults.xml");
    emptyPool();
    EXPECT_TRUE(pool.load());
    pool.restoreAutoSavers();
    return text;
  }

  // Returns the pointer with its own type so that a test can make and register in one line.
  // Preferences added here are left to the manager, while tests that make one without adding it
  // release it themselves.
  template <typename T>
  T* add(T* preference, const char* category) {
    // Category paths are arrays of names closed by a null.
    const char* path[] = {category, nullptr};
    EXPECT_TRUE(manager_->addPreference(preference, path, nullptr));
    return preference;
  }

  std::string root_, user_;
  std::vector<std::string> alerts_, modal_;
  GPreferenceManager* manager_ = nullptr;
  UView* view_ = nullptr;  // the page control made last (the test releases it)
};

// ---------------------------------------------------------------- kinds

struct KindCase {
  // Also the number in the preference's name and key: kind 3 becomes "Kind 3" stored under "Key
  // 3".
  int32_t kind;
  const char* valueClass;
  const char* control;  // a class the made view is or holds
  const char* extra;    // a second one, or null
  // For the text kinds this is the preference's own name, which the constructor uses when no value
  // is passed.
  const char* initial;  // the made value's text
  const char* stored;   // put in the store before load
  const char* edited;   // typed on the page
};

// One row per kind, and the save test pairs row i with the i-th preference it made, so the order
// must match. The edited text differs from the stored text in each row, so a dropped edit shows.
// The numbers for kinds 2 to 5 stay within the made range, which ends at 1000.
const KindCase kKinds[] = {
    {0, "UValue", "UCheckBox", nullptr, "0", "1", "0"},
    {1, "UStringValue", "UTextEdit", nullptr, "Kind 1", "stored text", "edited text"},
    {2, "UIntValue", "UOptionMenu", nullptr, "0", "7", "9"},
    {3, "UIntValue", "UValueBox", nullptr, "0", "250", "300"},
    {4, "UIntValue", "USlider", "ULabel", "0", "400", "600"},
    {5, "UIntValue", "UFrame", "UTextDisplay", "0", "500", "700"},
    {6, "UValue", "UTextButton", nullptr, "0", "0", "1"},
    {7, "UStringValue", "UPasswordDisplay", nullptr, "Kind 7", "secret", "changed"},
};

TEST_F(Preferences, EachKindMakesItsValueAndControl) {
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(c.kind);
    const std::string name = "Kind " + std::to_string(c.kind);
    // With a null value the preference makes one of its own to suit the kind, which is what the
    // table's class names describe.
    auto* preference = new GPreferenceValue(c.kind, name.c_str(), nullptr);
    preference->setUnitText("ms");
    EXPECT_TRUE(preference->getValue()->isEqualClass(c.valueClass)) << preference->getValue()->getClassName();
    EXPECT_EQ(textOf(preference->getValue()), c.initial);
    // The integer kinds get a range that ends at 1000 when the caller passes no value.
    if (c.kind >= 2 && c.kind <= 5) {
      EXPECT_EQ(preference->getValue()->getMax(), 1000);
    }
    // Changes to the default copy are reported to the preference itself. The copies carry
    // different tags, kDefaultTag here and kPageTag below, by which their changes can be told
    // apart.
    EXPECT_EQ(preference->getDefaultCopy()->getTargetObject(), preference);
    EXPECT_EQ(preference->getDefaultCopy()->getTag(), GPreferenceValue::kDefaultTag);
    EXPECT_TRUE(preference->hasView());
    // The page copy exists from createView until releaseView; outside that time there is only the
    // value and its default copy.
    EXPECT_EQ(preference->getPageCopy(), nullptr);

    UView* view = preference->createView(URect(0, 0, 400, 200));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(holds(view, c.control)) << view->getClassName();
    if (c.extra) {
      EXPECT_TRUE(holds(view, c.extra));
    }
    ASSERT_NE(preference->getPageCopy(), nullptr);
    EXPECT_EQ(preference->getPageCopy()->getTag(), GPreferenceValue::kPageTag);
    EXPECT_TRUE(preference->isOnPage());
    // For these kinds the made view is itself a text display, so the cast holds and the unit text
    // set before createView can be read from it.
    if (c.kind == 1 || c.kind == 3 || c.kind == 7) {
      ASSERT_TRUE(view->isKindOf("UTextDisplay"));
      EXPECT_STREQ(static_cast<UTextDisplay*>(view)->getUnitText().text(), "ms");
    }
    // The view belongs to the test and is released here, while releaseView makes the preference
    // drop its page copy and its on-page state.
    view->release();
    preference->releaseView();
    EXPECT_EQ(preference->getPageCopy(), nullptr);
    EXPECT_FALSE(preference->isOnPage());
    // This preference never joined the manager, so the test gives up the reference itself.
    preference->release();
  }
}

TEST_F(Preferences, EachKindBindsLoadsEditsAndSavesThroughDefaultsXml) {
  std::vector<GPreferenceValue*> made;
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(c.kind);
    const std::string name = "Kind " + std::to_string(c.kind);
    const std::string key = "Key " + std::to_string(c.kind);
    auto* preference = add(new GPreferenceValue(c.kind, name.c_str(), nullptr), "Kinds");
    made.push_back(preference);
    // Text and numbers are stored differently, so the kind of value decides which setter and
    // getter the store checks use.
    const bool text = preference->getValue()->isKindOf("UStringValue");

    // An absent key gets the initial value; a present one is never overwritten.
    preference->bind(kGroup, key.c_str());
    EXPECT_EQ(storedText(key, text), c.initial);
    if (text) {
      group().setString(key.c_str(), c.stored);
    } else {
      group().setInt(key.c_str(), std::stoi(c.stored));
    }
    // Binding again must leave the stored text alone. For kind 3 the first bind wrote 0, the test
    // put 250 there, and 250 must still be there.
    preference->bind(kGroup, key.c_str());
    EXPECT_EQ(storedText(key, text), c.stored);
    CmText storage;
    EXPECT_TRUE(preference->getStorageName(storage));
    EXPECT_EQ(std::string(storage.text()), kGroup + key);

    preference->load();
    EXPECT_EQ(textOf(preference->getValue()), c.stored);

    // Cancel: the page's edit is dropped (kind 6 applied it at once).
    view_ = preference->createView(URect(0, 0, 400, 100));
    // A fresh page copy starts from the current value, here the one just loaded.
    EXPECT_EQ(textOf(preference->getPageCopy()), c.stored);
    edit(preference->getPageCopy(), c.edited);
    // Kind 6 is the button: its page edit reaches the value at once, while the other kinds hold it
    // back until applyPage.
    EXPECT_EQ(textOf(preference->getValue()), c.kind == 6 ? c.edited : c.stored);
    view_->release();
    preference->releaseView();
    EXPECT_EQ(textOf(preference->getValue()), c.kind == 6 ? c.edited : c.stored);
    // Sets the button back to its stored state, so the Apply part starts from the same point for
    // all kinds.
    if (c.kind == 6) edit(preference->getValue(), c.stored);

    // Apply, then Defaults: the page copy takes the value made at construction.
    view_ = preference->createView(URect(0, 0, 400, 100));
    edit(preference->getPageCopy(), c.edited);
    preference->applyPage();
    EXPECT_EQ(textOf(preference->getValue()), c.edited);
    // For kind 3 the page copy goes from 300 back to 0 while the value stays at 300; a further
    // applyPage would be needed to carry the 0 over. Kind 6 is left out of the checks, as its page
    // does not wait for Apply.
    preference->revertPage();
    if (c.kind != 6) {
      EXPECT_EQ(textOf(preference->getPageCopy()), c.initial);
      EXPECT_EQ(textOf(preference->getValue()), c.edited) << "Defaults resets only the page";
    }
    view_->release();
    preference->releaseView();
  }

  // saveAll runs before the file is written; loading runs loadAll.
  const std::string file = saveAndReload();
  for (size_t i = 0; i < made.size(); ++i) {
    const KindCase& c = kKinds[i];
    SCOPED_TRACE(c.kind);
    const std::string key = "Key " + std::to_string(c.kind);
    // The attribute text is matched as written, for example name="Key 3" value="300".
    EXPECT_NE(file.find("name=\"" + key + "\" value=\"" + c.edited + "\""), std::string::npos) << file;
  }
  for (size_t i = 0; i < made.size(); ++i) {
    const KindCase& c = kKinds[i];
    SCOPED_TRACE(c.kind);
    // Changed in memory, then loaded again from the store read back from the file.
    edit(made[i]->getValue(), c.stored);
  }
  // The in-memory values were just set back to the stored column, so finding the edited column
  // afterwards proves that loadAll read the store.
  manager_->loadAll();
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(textOf(made[i]->getValue()), kKinds[i].edited) << i;
}

TEST_F(Preferences, StartUpCallbackLoadsEveryPreference) {
  auto* preference = add(new GPreferenceValue(3, "Loaded", nullptr), "A");
  preference->bind(kGroup, "Loaded");
  group().setInt("Loaded", 42);
  // Runs the start-up callbacks again, through which the manager loads its preferences; the test
  // never calls load itself.
  FDefaultPool::global().restoreAutoSavers();
  EXPECT_EQ(preference->getValue()->getValue(), 42);
  edit(preference->getValue(), "17");
  // Saving the pool runs the save callbacks first, so the 17 reaches the group without a call to
  // save on the preference.
  EXPECT_TRUE(FDefaultPool::global().save(true));
  EXPECT_EQ(group().getIntValue("Loaded"), 17);
}

TEST_F(Preferences, MissingKeysAndGroupsChangeNothingOrReadEmpty) {
  auto* number = new GPreferenceValue(3, "Number", nullptr);
  edit(number->getValue(), "5");
  // Without a group and key both calls do nothing, so the 5 stays.
  number->load();  // no group or key
  number->save();
  EXPECT_EQ(number->getValue()->getValue(), 5);
  CmText storage;
  EXPECT_FALSE(number->getStorageName(storage));
  // With a key but no group, the storage name is the key alone.
  number->setKey("Alone");
  EXPECT_TRUE(number->getStorageName(storage));
  EXPECT_STREQ(storage.text(), "Alone");
  // Bind would write an absent key again, so the key has to be removed after it to get a bound
  // preference with nothing stored. The load then replaces the 5 with 0 and does not keep the old
  // value.
  number->bind("No Such Group", "Gone");
  FDefaultPool::global().getGroup("No Such Group", 0, true)->remove("Gone");
  number->load();
  EXPECT_EQ(number->getValue()->getValue(), 0) << "a key removed after bind reads 0";
  auto* text = new GPreferenceValue(1, "Text", nullptr);
  text->bind("No Such Group", "GoneText");
  FDefaultPool::global().getGroup("No Such Group", 0, true)->remove("GoneText");
  // The same case for text: the initial "Text" is replaced by an empty string.
  text->load();
  EXPECT_EQ(textOf(text->getValue()), "");
  number->release();
  text->release();
}

// The preference is given its own float value, and the store must keep the fraction. 2.5, 7.25 and
// 1.5 are exact in both float and double, so the comparisons hold across the conversions.
TEST_F(Preferences, FloatValuesAreStoredAsFloats) {
  auto* preference = add(new GPreferenceValue(3, "Gain", new UFloatValue(0.f, 10.f)), "A");
  static_cast<UFloatValue*>(preference->getValue())->setFloatValue(2.5f);
  // The key is absent, so bind stores the value set just before, 2.5.
  preference->bind(kGroup, "Gain");
  double stored = 0;
  EXPECT_TRUE(group().getFloat("Gain", stored));
  EXPECT_DOUBLE_EQ(stored, 2.5);
  group().setFloat("Gain", 7.25);
  preference->load();
  EXPECT_FLOAT_EQ(static_cast<UFloatValue*>(preference->getValue())->getFloatValue(), 7.25f);
  static_cast<UFloatValue*>(preference->getValue())->setFloatValue(1.5f);
  // The 1.5 is still only in the value here; the save callback carries it into the group before
  // the file is written.
  saveAndReload();
  EXPECT_DOUBLE_EQ(group().getFloatValue("Gain"), 1.5);
}

// step returns the new value, or -1 when it refuses. With the range 0 to 3 and a start of 2 it
// gives 3, 0 and 1; a check box alternates between 1 and 0, and a value box cannot be stepped at
// all.
TEST_F(Preferences, SteppingWrapsAndIsRefusedWhileThePageIsOpen) {
  auto* choice = add(new GPreferenceValue(2, "Choice", new UIntValue(0, 3)), "A");
  auto* toggle = add(new GPreferenceValue(0, "Toggle", nullptr), "A");
  auto* box = add(new GPreferenceValue(3, "Box", nullptr), "A");
  edit(choice->getValue(), "2");
  EXPECT_EQ(choice->step(), 3);
  EXPECT_EQ(choice->step(), 0) << "the maximum wraps to the minimum";
  EXPECT_EQ(choice->step(), 1);
  EXPECT_EQ(toggle->step(), 1);
  EXPECT_EQ(toggle->step(), 0);
  EXPECT_EQ(box->step(), -1);
  UView* view = choice->createView(URect(0, 0, 300, 40));
  // While the page is open the step is refused and the value stays at 1. After releaseView,
  // stepping goes on from there to 2.
  EXPECT_EQ(choice->step(), -1);
  EXPECT_EQ(choice->getValue()->getValue(), 1);
  view->release();
  choice->releaseView();
  EXPECT_EQ(choice->step(), 2);
}

// Global because the callback is a plain function, with no way to reach a test's local variables.
int gApplicationNumber = 0;
std::vector<int> gApplied;
// Direction 0 copies the application's number into the value; any other direction copies the value
// out to the application. A callback that mixed these up would overwrite the setting it should
// report.
void numberCallback(UValue* value, int32_t direction) {
  if (direction == 0) {
    value->setValue(gApplicationNumber);
  } else {
    gApplicationNumber = value->getValue();
    gApplied.push_back(gApplicationNumber);
  }
}

TEST_F(Preferences, CallbackReachesTheApplicationVariable) {
  gApplicationNumber = 33;
  gApplied.clear();
  // The constructor already asks the callback for the application's number, so 33 becomes both the
  // value and the default. The 5 is the value's tag.
  auto* preference = add(new GPreferenceValue(3, "Linked", &numberCallback, 5, nullptr), "A");
  EXPECT_EQ(preference->getValue()->getTag(), 5);
  EXPECT_EQ(preference->getDefaultCopy()->getValue(), 33) << "the default copy holds the application's value";
  preference->bind(kGroup, "Linked");
  EXPECT_EQ(group().getIntValue("Linked"), 33);
  group().setInt("Linked", 44);
  // Load takes the 44 from the store into the value and passes it on through the callback.
  preference->load();
  EXPECT_EQ(gApplicationNumber, 44);
  EXPECT_EQ(preference->getValue()->getValue(), 44);
  gApplicationNumber = 55;  // the application changed it
  // Save asks the application first, so the 55 it set on its own is stored and not the 44 the
  // value still held.
  preference->save();
  EXPECT_EQ(group().getIntValue("Linked"), 55);
  view_ = preference->createView(URect(0, 0, 300, 40));
  EXPECT_EQ(preference->getPageCopy()->getValue(), 55);
  edit(preference->getPageCopy(), "66");
  // The page edit stays in the page copy; the callback hears of the 66 at applyPage.
  EXPECT_EQ(gApplicationNumber, 55);
  preference->applyPage();
  EXPECT_EQ(gApplicationNumber, 66);
  // The default copy's change reaches the value and through it the application.
  edit(preference->getDefaultCopy(), "11");
  EXPECT_EQ(preference->getValue()->getValue(), 11);
  view_->release();
  preference->releaseView();
}

// An open page decides which number is stored: the value while closed, the page copy while open.
// Restoring writes to both while the page is open.
TEST_F(Preferences, StateInAttributesFollowsThePageCopy) {
  auto* preference = add(new GPreferenceValue(3, "State", nullptr), "A");
  edit(preference->getValue(), "12");
  FAttributes* attributes = new FAttributes;
  EXPECT_TRUE(preference->storeState(*attributes));
  EXPECT_EQ(attributes->getInt64("Value"), 12);
  view_ = preference->createView(URect(0, 0, 300, 40));
  edit(preference->getPageCopy(), "13");
  FAttributes* page = new FAttributes;
  // The value is still 12, but the page copy holds the unapplied 13, and that is what gets stored.
  preference->storeState(*page);
  EXPECT_EQ(page->getInt64("Value"), 13);
  // Puts 12 back into the page copy, which held 13, with no Apply needed.
  EXPECT_TRUE(preference->restoreState(*attributes));
  EXPECT_EQ(preference->getPageCopy()->getValue(), 12);
  EXPECT_EQ(preference->getValue()->getValue(), 12);
  view_->release();
  preference->releaseView();
  // With the page closed there is no page copy, so the stored 13 goes straight to the value.
  preference->restoreState(*page);
  EXPECT_EQ(preference->getValue()->getValue(), 13);
  attributes->release();
  page->release();
}

// ---------------------------------------------------------------- bool and path preferences

TEST_F(Preferences, BoolPreferenceKeepsTheApplicationBool) {
  bool flag = true;
  // The preference works on the test's own bool through its address, and the bool's state at
  // construction becomes the default.
  auto* preference = add(new GPrefBoolValue("Flag", &flag), "A");
  EXPECT_EQ(preference->getKind(), 0);
  EXPECT_EQ(preference->getDefaultCopy()->getValue(), 1);
  preference->bind(kGroup, "Flag");
  EXPECT_EQ(group().getIntValue("Flag"), 1);
  group().setInt("Flag", 0);
  preference->bind(kGroup, "Flag");
  EXPECT_EQ(group().getIntValue("Flag"), 0) << "bind writes only absent keys";
  // The 0 in the store reaches the application's bool as well as the preference's value.
  preference->load();
  EXPECT_FALSE(flag);
  EXPECT_EQ(preference->getValue()->getValue(), 0);

  view_ = preference->createView(URect(0, 0, 300, 40));
  EXPECT_TRUE(holds(view_, "UCheckBox"));
  edit(preference->getPageCopy(), "1");
  // Closing without applyPage drops the edit, so the flag stays false.
  view_->release();
  preference->releaseView();
  EXPECT_FALSE(flag) << "Cancel";
  view_ = preference->createView(URect(0, 0, 300, 40));
  edit(preference->getPageCopy(), "1");
  preference->applyPage();
  EXPECT_TRUE(flag) << "Apply";
  edit(preference->getPageCopy(), "0");
  preference->revertPage();
  // The flag was true when the preference was made, so Defaults shows 1, although the page had
  // just been set to 0.
  EXPECT_EQ(preference->getPageCopy()->getValue(), 1) << "Defaults: the bool at construction";
  FAttributes* state = new FAttributes;
  // Bool preferences keep their state under "State", where GPreferenceValue uses "Value".
  preference->storeState(*state);
  EXPECT_EQ(state->getInt64("State"), 1);
  view_->release();
  preference->releaseView();

  // The flag is changed behind the preference's back; save must read the bool itself and not a
  // remembered value.
  flag = false;
  preference->save();
  EXPECT_EQ(group().getIntValue("Flag"), 0);
  flag = true;
  preference->storeState(*state);
  const std::string file = saveAndReload();
  EXPECT_NE(file.find("name=\"Flag\" value=\"1\""), std::string::npos);
  // Cleared after the reload so that loadAll has to bring the true back from the store.
  flag = false;
  manager_->loadAll();
  EXPECT_TRUE(flag);
  // "State" read back sets the bool; a missing one changes nothing.
  state->setInt("State", 0);
  preference->restoreState(*state);
  EXPECT_FALSE(flag);
  FAttributes* empty = new FAttributes;
  preference->restoreState(*empty);
  EXPECT_FALSE(flag);
  empty->release();
  state->release();
}

TEST_F(Preferences, PathPreferenceStoresAPathObject) {
  // The preference changes this same object, so the test reads results through its own pointer and
  // releases its reference at the end.
  FNPath* path = new FNPath("C:\\Samples\\Kits\\", FPath::kFolder);
  auto* preference = add(new GPathPreference("Kit Folder", path), "Paths");
  preference->bind(kGroup, "Kit Folder");
  auto* stored = static_cast<FNPath*>(group().getObject("Kit Folder", "FNPath"));
  ASSERT_NE(stored, nullptr);
  EXPECT_TRUE(stored->isEqual(path));
  // A different path is put in the store, so the second bind can show that it keeps what is there.
  // adopt hands the new object's reference to the CmRef, so the test does not release it.
  group().setObject("Kit Folder", CmRef<CmObject>::adopt(new FNPath("D:\\Other\\", FPath::kFolder)));
  preference->bind(kGroup, "Kit Folder");
  const FNPath other("D:\\Other\\", FPath::kFolder);
  EXPECT_TRUE(group().getObject("Kit Folder", "FNPath")->isEqual(&other)) << "bind keeps a stored path";
  preference->load();
  EXPECT_TRUE(path->isEqual(&other));
  // With no page open, Defaults acts on the path itself, unlike GPreferenceValue, where it resets
  // only the page copy.
  preference->revertPage();
  const FNPath original("C:\\Samples\\Kits\\", FPath::kFolder);
  EXPECT_TRUE(path->isEqual(&original)) << "Defaults: the path at construction";

  // The page: a selector showing the path; Apply takes its path, Defaults restores both.
  view_ = preference->createView(URect(0, 0, 400, 100));
  ASSERT_NE(view_, nullptr);
  ASSERT_TRUE(view_->isKindOf("UPathSelectorView"));
  auto* selector = static_cast<UPathSelectorView*>(view_);
  EXPECT_EQ(preference->getSelector(), selector);
  EXPECT_TRUE(selector->getFPath()->isEqual(&original));
  EXPECT_NE(std::string(selector->getTextValue()->getString().text()).find("Samples"), std::string::npos);
  // Typing changes the selector's path alone until applyPage.
  selector->getTextValue()->setText("F:\\Typed\\");
  const FNPath typed("F:\\Typed\\", FPath::kFolder);
  EXPECT_TRUE(path->isEqual(&original)) << "nothing before Apply";
  FAttributes* state = new FAttributes;
  preference->storeState(*state);
  preference->applyPage();
  EXPECT_TRUE(path->isEqual(&typed));
  preference->revertPage();
  EXPECT_TRUE(path->isEqual(&original));
  EXPECT_TRUE(selector->getFPath()->isEqual(&original));
  EXPECT_NE(std::string(selector->getTextValue()->getString().text()).find("Samples"), std::string::npos);
  preference->restoreState(*state);  // the typed path, into the open selector
  EXPECT_TRUE(selector->getFPath()->isEqual(&typed));
  // Restoring into an open page fills the selector and leaves the path for a later Apply.
  EXPECT_TRUE(path->isEqual(&original));
  state->release();
  view_->release();
  preference->releaseView();
  EXPECT_EQ(preference->getSelector(), nullptr);

  // This path is saved to the file, and then the object is set back to the original, so loadAll
  // has to fetch the changed one from the store.
  const FNPath changed("E:\\Changed\\", FPath::kFolder);
  *path = changed;
  saveAndReload();
  *path = original;
  manager_->loadAll();
  EXPECT_TRUE(path->isEqual(&changed));
  path->release();
}

// ---------------------------------------------------------------- the manager

TEST_F(Preferences, CategoriesAreSharedAndMadeOnFirstUse) {
  const char* general[] = {"General", nullptr};
  const char* deep[] = {"Editing", "Controls", nullptr};
  // With false the search makes nothing, so the category is still missing here.
  EXPECT_EQ(manager_->findCategory(general, false), nullptr);
  EXPECT_TRUE(manager_->addPreference(new GPreferenceValue(0, "One", nullptr), general, "b one"));
  EXPECT_TRUE(manager_->addPreference(new GPreferenceValue(0, "Two", nullptr), general, nullptr));
  EXPECT_TRUE(manager_->addPreference(new GPreference("Link Page"), deep, nullptr));
  // The same category given as one string with slashes; it must join the folder made by the array
  // form in the line before.
  EXPECT_TRUE(manager_->addPreferenceAt(new GPreferenceValue(3, "Three", nullptr), "Editing/Controls", nullptr));
  EXPECT_FALSE(manager_->addPreference(nullptr, general, nullptr));

  GTreeEntry* root = manager_->getTree()->getRoot();
  EXPECT_STREQ(root->getOwnName(), "Preferences");
  // Four preferences were added, but the root holds just two entries, General and Editing.
  ASSERT_EQ(root->childCount(), 2);
  GTreeEntry* folder = manager_->findCategory(general, false);
  ASSERT_NE(folder, nullptr);
  // Both preferences share one folder, whether or not they were given a sort key.
  EXPECT_EQ(folder->childCount(), 2);
  EXPECT_FALSE(folder->firstChild()->hasFlag(GTreeEntry::kFolder)) << "shown on its category's page";
  GTreeEntry* controls = manager_->findCategory(deep, false);
  ASSERT_NE(controls, nullptr);
  EXPECT_EQ(controls->childCount(), 2);
  // The plain GPreference gets an entry with the folder flag, while a GPreferenceValue is listed
  // on its category's page.
  EXPECT_TRUE(controls->firstChild()->hasFlag(GTreeEntry::kFolder)) << "a page of its own";

  const char* onePath[] = {"General", "One", nullptr};
  CmObject* one = manager_->findPreference(onePath);
  ASSERT_NE(one, nullptr);
  EXPECT_STREQ(static_cast<GPreference*>(one)->getSortKey().text(), "b one");
  const char* missing[] = {"General", "None", nullptr};
  EXPECT_EQ(manager_->findPreference(missing), nullptr);
  // "None" is neither a preference nor a folder, and asking for it must not create it.
  EXPECT_EQ(manager_->findCategory(missing, false), nullptr);
  EXPECT_EQ(root->childCount(), 2) << "finding makes no folders";

  CmArray found(0, 4);
  EXPECT_TRUE(manager_->collect(general, found));
  EXPECT_EQ(found.getCount(), 2);
  CmArray none(0, 4);
  EXPECT_FALSE(manager_->collect(missing, none));

  // The index counts entries with a page of their own, in tree order and without the root: General
  // 0, Editing 1, Controls 2, Link Page 3. One, Two and Three sit on their category's page and
  // take no number. Names are joined with a dash here; an unknown or empty name gives -1.
  EXPECT_EQ(manager_->findFocusIndex("General"), 0);
  EXPECT_EQ(manager_->findFocusIndex("Editing-Controls"), 2);
  EXPECT_EQ(manager_->findFocusIndex("Editing-Controls-Link Page"), 3);
  EXPECT_EQ(manager_->findFocusIndex("Nowhere"), -1);
  EXPECT_EQ(manager_->findFocusIndex(""), -1);
}

TEST_F(Preferences, ApplyAllPagesAppliesOnlyShownPreferences) {
  auto* shown = add(new GPreferenceValue(3, "Shown", nullptr), "A");
  auto* hidden = add(new GPreferenceValue(3, "Hidden", nullptr), "A");
  UView* a = shown->createView(URect(0, 0, 300, 40));
  UView* b = hidden->createView(URect(0, 0, 300, 40));
  edit(shown->getPageCopy(), "5");
  edit(hidden->getPageCopy(), "6");
  // The page copy with its 6 still exists; the on-page flag alone keeps applyAllPages from taking
  // it.
  hidden->setOnPage(false);
  manager_->applyAllPages(nullptr);
  EXPECT_EQ(shown->getValue()->getValue(), 5);
  EXPECT_EQ(hidden->getValue()->getValue(), 0);
  a->release();
  b->release();
  shown->releaseView();
  hidden->releaseView();
}

TEST_F(Preferences, RunEditorMakesTheEditorByName) {
  add(new GPreferenceValue(0, "One", nullptr), "General");
  EXPECT_EQ(GPreferenceManager::get(), manager_);
  // runEditor makes its editor from the class name, so the class must be registered first.
  CmClassRegistry::registerClasses({&GPreferenceEditor::kMetaClass});
  EXPECT_TRUE(manager_->runEditor("General"));
  EXPECT_EQ(GPreferenceEditor::tree, manager_->getTree());
  EXPECT_EQ(GPreferenceEditor::focus, 0);
  EXPECT_EQ(modal_, std::vector<std::string>{"GPreferenceEditor"});
  // An unknown category does not stop the editor: it still opens, with focus index -1.
  EXPECT_TRUE(manager_->runEditor("Elsewhere"));
  EXPECT_EQ(GPreferenceEditor::focus, -1);
}

// ---------------------------------------------------------------- the framework's preferences

TEST_F(Preferences, LanguageChoiceWritesTheRegistryAndAlerts) {
  UController::setCompanyName("RxPreferenceTests");
  UController::setApplicationName("PreferenceTests");
  // A copy of the program-wide settings, put back at the end of the test.
  const FLanguageSettings settings = *FLanguageSettings::instance();
  // Fixes the system language as already worked out, so the result does not depend on the
  // machine's language.
  FLanguageSettings::instance()->systemIndex = 0;
  FLanguageSettings::instance()->systemComputed = true;
  std::string key;
  UTranslationTable::getLanguageKey(key);
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  // The null name writes the key's default value; the 3 bytes are "us" and its closing zero.
  RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("us"), 3);
  RegCloseKey(handle);
  const std::string folder = root_ + "translation";
  CreateDirectoryA(folder.c_str(), nullptr);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // table loads it.
  std::ofstream(folder + "\\translation.xml", std::ios::binary)
      << "<LanguageTable>\n  <language key=\"us\">American English</language>\n"
         "  <language key=\"de\">Deutsch</language>\n</LanguageTable>\n";
  UTranslationTable& table = UTranslationTable::get();
  table.reset();
  table.loadTranslationsFrom(folder.c_str(), nullptr);

  GPreferenceValue* language = registerLanguagePreference();
  ASSERT_NE(language, nullptr);
  const char* path[] = {"General", "Language", nullptr};
  EXPECT_EQ(manager_->findPreference(path), language);
  EXPECT_EQ(language->getKind(), 2);
  EXPECT_EQ(language->getValue()->getTag(), 1000);
  EXPECT_STREQ(language->getSortKey().text(), "a language");
  ASSERT_TRUE(language->getValue()->isKindOf("UStringListValue"));
  auto* items = static_cast<UStringListValue*>(language->getValue());
  // The two languages in the file become the items, and the "us" in the registry selects index 0.
  ASSERT_EQ(items->getCount(), 2);
  EXPECT_STREQ(items->getStringAt(1), "Deutsch");
  EXPECT_EQ(items->getValue(), 0);

  view_ = language->createView(URect(0, 0, 300, 30));
  edit(language->getPageCopy(), "1");
  EXPECT_TRUE(alerts_.empty()) << "nothing before Apply";
  // Applying index 1 writes "de" to the registry and raises the restart alert, which the fixture
  // records instead of showing.
  manager_->applyAllPages(nullptr);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0], "You must restart the application for the language switch to take effect.");
  char value[16] = {};
  // One byte less than the zeroed buffer, so the text read stays closed by a zero even if the
  // stored value has none.
  DWORD size = sizeof(value) - 1;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle), ERROR_SUCCESS);
  RegQueryValueExA(handle, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(handle);
  EXPECT_STREQ(value, "de");
  view_->release();
  language->releaseView();

  RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
  // The file goes before its folder, because RemoveDirectoryA fails on a folder that is not empty.
  DeleteFileA((folder + "\\translation.xml").c_str());
  RemoveDirectoryA(folder.c_str());
  table.reset();
  *FLanguageSettings::instance() = settings;
}

TEST_F(Preferences, MouseModeSetsTheValueBoxes) {
  // The mouse mode is program-wide, so the old one is kept and put back at the end.
  const int32_t saved = getValueBoxMouseMode();
  setValueBoxMouseMode(0);
  GPreferenceValue* mode = registerMouseModePreference();
  ASSERT_NE(mode, nullptr);
  // The slash in the last name is part of the name; in the array form it separates nothing.
  const char* path[] = {"Editing", "Controls", "Value Box/Time Control Mode", nullptr};
  EXPECT_EQ(manager_->findPreference(path), mode);
  EXPECT_EQ(static_cast<UStringListValue*>(mode->getValue())->getCount(), 3);
  // Registering the preference already bound it, so its group exists and holds a value.
  EXPECT_TRUE(FDefaultPool::global().getGroup("UValueBox", 0, false)->getValues().getCount() > 0);
  FDefaultPool::global().getGroup("UValueBox", 0, true)->setInt("Mouse Mode", 2);
  // The 2 put in the store reaches the value boxes' setting through the preference.
  manager_->loadAll();
  EXPECT_EQ(getValueBoxMouseMode(), 2);
  view_ = mode->createView(URect(0, 0, 300, 30));
  edit(mode->getPageCopy(), "1");
  mode->applyPage();
  EXPECT_EQ(getValueBoxMouseMode(), 1);
  view_->release();
  mode->releaseView();
  // Writes the applied 1 into the group in memory; the file is not needed for this check.
  manager_->saveAll();
  EXPECT_EQ(FDefaultPool::global().getGroup("UValueBox", 0, true)->getIntValue("Mouse Mode"), 1);
  setValueBoxMouseMode(saved);
}

TEST_F(Preferences, PopupToolboxJoinsThroughTheEditingHook) {
  // The setting is returned by reference, so it can be assigned here. It starts false, so the true
  // seen later must come from the stored 1.
  popupToolboxSetting() = false;
  EXPECT_TRUE(registerPopupToolbox());  // the registrar the lists library installed
  const char* path[] = {"Editing", "Tools", "Popup Toolbox on right Click", nullptr};
  CmObject* found = manager_->findPreference(path);
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->isKindOf("GPrefBoolValue"));
  FDefaultPool::global().getGroup("GEditor", 0, true)->setInt("Popup Toolbox", 1);
  manager_->loadAll();
  EXPECT_TRUE(popupToolboxSetting());
  popupToolboxSetting() = false;
}

TEST_F(Preferences, EditModifierAndCrossHairSettingsRoundTrip) {
  // The page joins with the first set of the program-wide pool when switched on.
  GEditModifierPool& pool = GEditModifierPool::get();
  // The page joins with the first set, so the pool must be empty before one is added.
  pool.removeAll();
  GEditModifierPool::enablePreferencePage(true);
  // The pool takes over this reference through adopt; the raw pointer stays usable while the set
  // is in the pool.
  auto* set = new GEditModifiers("Preference Tests");
  set->setModifiers("Copy", 2);
  ASSERT_TRUE(pool.addSet(CmRef<GEditModifiers>::adopt(set)));
  // Switched off again once the page has joined, so sets added by other tests do not bring it in.
  GEditModifierPool::enablePreferencePage(false);
  const char* modifierPath[] = {"Editing", "Tool Modifiers", nullptr};
  CmObject* page = manager_->findPreference(modifierPath);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isKindOf("GEditModifierPreference"));
  EXPECT_TRUE(page->isKindOf("GPreference"));

  CrossHairCursorPreference* crossHair = registerCrossHairCursorPreference("Editing/Cursor");
  const char* crossPath[] = {"Editing", "Cursor", "Cross Hair Cursor", nullptr};
  EXPECT_EQ(manager_->findPreference(crossPath), crossHair);
  // A copy of the program-wide settings, put back after the preference is unregistered.
  const UCrossHairSettings saved = crossHairSettings();
  crossHairSettings().maskWidth = 3;
  crossHairSettings().lineColor = 0x102030;

  // The modifiers are saved to a file of their own, Edit Modifiers.xml, in the same user folder.
  manager_->saveAll();
  EXPECT_TRUE(test_files::present(user_ + "Edit Modifiers.xml"));
  // Overwrites what was saved, so that the 2, the width 3 and the color must come back from
  // loadAll.
  set->setModifiers("Copy", 4);
  crossHairSettings().maskWidth = 1;
  crossHairSettings().lineColor = 0;
  manager_->loadAll();
  EXPECT_EQ(pool.getModifiers("Preference Tests", "Copy"), 2);
  EXPECT_EQ(crossHairSettings().maskWidth, 3);
  EXPECT_EQ(crossHairSettings().lineColor, 0x102030u);

  unregisterCrossHairCursorPreference();
  crossHairSettings() = saved;
  // Empties the program-wide pool so the set does not stay behind for later tests.
  pool.removeAll();
}

}  // namespace preference_tests
