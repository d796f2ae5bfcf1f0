// A component's controller and values in the framework, driven through the test component
// library: one wrapper per value name, the component's own framework value kept, texts asked of
// the component always terminated, equal values not passed on, listener notices, the "Preset"
// sub-controller over the state's class id, sub-controllers, commands, apply, selection,
// conditions, both view factories with the description adapter, state, and the skin service
// building a component's template through the installed controller maker.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/base/Dependencies.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/io/Attributes.h"
#include "framework/io/Message.h"
#include "framework/shell/PlugView.h"
#include "framework/shell/PluginController.h"
#include "framework/shell/PresetValue.h"
#include "framework/shell/Presets.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/TestComponentController.h"
#include "framework/skin/WizardService.h"
#include "framework/skin/description/AttributeList.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Controller.h"
#include "framework/views/View.h"

namespace plugin_controller_tests {

// This is the Windows E_FAIL code. Its top bit makes it negative as int32_t, which separates it
// from kResultOk and from positive answers such as 5.
constexpr FResult kFail = int32_t(0x80004005u);

// The test component library beside the program, loaded once.
FUnknown* newComponentController() {
  // The static is initialised at the first call, and the library is not unloaded, so code and
  // objects from it stay valid for the rest of the process.
  static HMODULE library = [] {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    // Everything after the last separator is cut: "C:\bin\tests.exe" has it at index 6, so erasing
    // from 7 leaves "C:\bin\". With no separator, npos + 1 wraps to 0 and the folder becomes
    // empty.
    folder.erase(folder.find_last_of("\\/") + 1);
    return LoadLibraryA((folder + "fw_shell_testcomponent.dll").c_str());
  }();
  // A missing library or entry point yields null, which the fixture's SetUp turns into a failed
  // assertion instead of a crash.
  if (!library) return nullptr;
  using Entry = FUnknown* (*)(const char*);
  auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "testComponentObject")));
  return entry ? entry("controller") : nullptr;
}

// Counts the change notices a value sends its dependants.
class Notices : public CmObject {
 public:
  // Hints are kept in order, so comparing the whole vector checks the number of notices as well as
  // their kind.
  void update(CmObject*, int32_t hint) override { hints.push_back(hint); }
  std::vector<int32_t> hints;
};

// A plug view on the host's side, handed to the component to give back from its factories.
class HostPlug final : public FPlugView {
 public:
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    // The result pointer is checked before it is written, then set to null, so a refused id cannot
    // leave an old pointer behind.
    if (!object) return kNoInterface;
    *object = nullptr;
    if (id != FPlugView::kInterfaceId && id != kIUnknownId) return kNoInterface;
    ++refs;
    *object = static_cast<FPlugView*>(this);
    return kResultOk;
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++refs); }
  // Reaching zero deletes nothing, because the tests keep this object on the stack and read the
  // count after others have let go.
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(--refs); }
  FResult FW_COMCALL attached(void*) override { return kResultOk; }
  FResult FW_COMCALL removed() override { return kResultOk; }
  void FW_COMCALL idle() override {}
  FResult FW_COMCALL onWheel(float) override { return kResultFalse; }
  FResult FW_COMCALL onKeyDown(char, uint8_t, uint8_t) override { return kResultFalse; }
  FResult FW_COMCALL onSize(FPlugRect*) override { return kResultOk; }
  int32_t refs = 1;  // the test's own, never destroyed
};

// The component is driven from two sides: the controller under test uses it as a host would, while
// the probe interface of the same object switches its features, sets its answers and counts the
// calls that arrive.
class PluginControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkShell();
    FDependencies::instance();
    component_ = newComponentController();
    ASSERT_NE(component_, nullptr) << "the test component library";
    void* found = nullptr;
    ASSERT_EQ(component_->queryInterface(ITestControllerProbe::kIid, &found), kResultOk);
    // The reference from the query is kept along with the pointer and given back in TearDown.
    probe_ = static_cast<ITestControllerProbe*>(found);
    controller_ = new UPluginController(component_);
  }
  // The pointers are tested because a failed assertion in SetUp leaves some of them null, and some
  // tests release the controller early and clear it. The controller goes first, as it still uses
  // the component.
  void TearDown() override {
    if (controller_) controller_->release();
    if (probe_) probe_->releaseThunk();
    if (component_) component_->releaseThunk();
  }
  std::string textOf(UValue* value) {
    CmText text;
    value->getText(text);
    return text.text();
  }
  // Returns the controller's own answer: 1 for handled, 0 for not handled, -1 for a failure. The
  // action is attached just when a category is given. Message and action are locals, so the
  // controller must be done with both when it returns.
  int send(const char* name, const char* category = nullptr, const char* command = nullptr) {
    FMessage message(name);
    GAction action(category, command);
    if (category) message.setObject("Action", &action, false);
    return controller_->handleMessage(message);
  }

  FUnknown* component_ = nullptr;
  ITestControllerProbe* probe_ = nullptr;
  UPluginController* controller_ = nullptr;
};

TEST_F(PluginControllerTest, OneWrapperPerNameAndTheComponentsOwnValueKept) {
  UValue* level = controller_->findValue("level");
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(level->isKindOf("UPluginValue"));
  // A repeated lookup is answered from the controller's list, which is why the list still has one
  // entry afterwards.
  EXPECT_EQ(controller_->findValue("level"), level) << "the same wrapper again";
  EXPECT_EQ(controller_->getValueList().getCount(), 1);
  UValue* gain = controller_->findValue("gain");
  ASSERT_NE(gain, nullptr);
  EXPECT_NE(gain, level);
  EXPECT_EQ(controller_->getValueList().getCount(), 2);
  EXPECT_EQ(controller_->findValue("nothing"), nullptr);
  EXPECT_EQ(controller_->findValue(nullptr), nullptr);

  auto* own = new UValue;
  probe_->setOwnValue(own->getInterface());
  EXPECT_EQ(controller_->findValue("own"), own) << "a framework value is not wrapped";
  EXPECT_EQ(controller_->findValue("own"), own);
  EXPECT_EQ(controller_->getValueList().getCount(), 2);
  // The component lets go of the value so the remaining references can be counted. Two lookups by
  // the controller cost one reference, since the value was kept after the first.
  probe_->setOwnValue(nullptr);
  EXPECT_EQ(own->getRefCount(), 2) << "the test's and the controller's";
  controller_->release();
  controller_ = nullptr;
  EXPECT_EQ(own->getRefCount(), 1) << "the controller gave its reference back";
  own->release();

  // A controller built without a component has nothing to ask, so a lookup gives null.
  UPluginController empty;
  EXPECT_EQ(empty.findValue("level"), nullptr) << "no component interface, no value";
}

TEST_F(PluginControllerTest, ValuesPassOnlyChangesAndReadTheComponent) {
  auto* level = static_cast<UPluginValue*>(controller_->findValue("level"));
  auto* gain = static_cast<UPluginValue*>(controller_->findValue("gain"));
  ASSERT_NE(level, nullptr);
  ASSERT_NE(gain, nullptr);
  // The two values cover the two kinds of component value: "level" has just the plain interface,
  // "gain" the extended one as well. The checks below use them in pairs to show which route a call
  // takes.
  EXPECT_EQ(level->getExtended(), nullptr);
  EXPECT_NE(gain->getExtended(), nullptr);
  EXPECT_EQ(level->getMin(), 0);
  EXPECT_EQ(level->getMax(), 100);
  EXPECT_EQ(gain->getMax(), 127);

  struct Case {
    UPluginValue* value;
    int32_t set;
    int32_t expected;
    int writes;
  };
  // The rows depend on their order, since each starts from the value the one before left. "level"
  // begins at 10 and "gain" at 64; 500 is limited to 100, so the following 100 is equal and causes
  // no write.
  const Case cases[] = {
      {level, 10, 10, 0},   // equal: nothing reaches the component
      {level, 20, 20, 1},
      {level, 500, 100, 1},  // limited to the range
      {level, 100, 100, 0},
      {gain, 64, 64, 0},
      {gain, 70, 70, 1},
      {gain, -3, 0, 1},
  };
  for (const Case& c : cases) {
    // The probe's counters run on through the test, so each row compares the count before and
    // after.
    const int32_t before = probe_->getCount("write");
    c.value->setValue(c.set);
    EXPECT_EQ(c.value->getValue(), c.expected) << c.set;
    EXPECT_EQ(probe_->getCount("write") - before, c.writes) << c.set;
  }
  // Half of 127 is 63.5, which truncation would turn into 63. The result 64 shows that the
  // component's extended interface did the conversion.
  gain->setNormalized(0.5f);
  EXPECT_EQ(gain->getValue(), 64) << "the extended interface places it";
  // Without the extended interface the wrapper calculates it: 0 + 100 * 0.255 = 25.5, cut to 25.
  level->setNormalized(0.255f);
  EXPECT_EQ(level->getValue(), 25) << "minimum + range * x, truncated";
  level->setText("33");
  EXPECT_EQ(level->getValue(), 33);
  const int32_t switches = probe_->getCount("switch");
  level->setNotifying(false);
  EXPECT_EQ(probe_->getCount("switch"), switches + 1) << "the value object's notification switch";
  level->setNotifying(true);
  gain->setNotifying(false);
  // Unlike "switch", which counts calls, this entry shows a state: 0 while the extended value's
  // notifications are off and 1 while they are on.
  EXPECT_EQ(probe_->getCount("notifying"), 0) << "the extended value's notifications off";
  // The three calls are level off, level on and gain off, so an extended value works the plain
  // switch as well as its own.
  EXPECT_EQ(probe_->getCount("switch"), switches + 3);
  gain->setNotifying(true);
  EXPECT_EQ(probe_->getCount("notifying"), 1);
  const int32_t outside = probe_->getCount("outside");
  // For "gain" the write takes the extended interface's separate route for values from outside;
  // "level" has no such route, yet the value 4 still arrives.
  gain->writeValue(12);
  EXPECT_EQ(gain->getValue(), 12);
  EXPECT_EQ(probe_->getCount("outside"), outside + 1) << "set from outside";
  level->writeValue(4);
  EXPECT_EQ(level->getValue(), 4);
  gain->beginEdit();
  EXPECT_TRUE(gain->isEditing()) << "the component's editing state";
  gain->endEdit();
  EXPECT_FALSE(gain->isEditing());
}

TEST_F(PluginControllerTest, TextsAskedOfTheComponentAreAlwaysTerminated) {
  UValue* level = controller_->findValue("level");
  UValue* gain = controller_->findValue("gain");
  ASSERT_NE(level, nullptr);
  ASSERT_NE(gain, nullptr);
  struct Case {
    int32_t mode;
    UValue* value;
    std::string expected;
  };
  // In the unterminated mode the component leaves out the closing zero. The wrapper returns 511
  // characters for the plain value and 600 for the extended one, so the two do not share a limit.
  // The negative mode has to give an empty text.
  const Case cases[] = {
      {ITestControllerProbe::kTextNormal, level, "Level 10"},
      {ITestControllerProbe::kTextNormal, gain, "Gain 64"},
      {ITestControllerProbe::kTextUnterminated, level, std::string(511, 'x')},
      {ITestControllerProbe::kTextUnterminated, gain, std::string(600, 'y')},
      {ITestControllerProbe::kTextNegative, gain, ""},
  };
  for (const Case& c : cases) {
    probe_->setTextMode(c.mode);
    EXPECT_EQ(textOf(c.value), c.expected) << "mode " << c.mode;
  }
  probe_->setTextMode(ITestControllerProbe::kTextNormal);
}

TEST_F(PluginControllerTest, TheComponentsNoticesReachTheDependantsAndTheListenerLeaves) {
  UValue* level = controller_->findValue("level");
  ASSERT_NE(level, nullptr);
  // The wrapper signs on as a listener when it is made, so a single lookup is enough to give one
  // listener.
  EXPECT_EQ(probe_->getCount("listeners"), 1);
  Notices notices;
  level->addDependent(&notices);
  probe_->fireChanged("level");
  EXPECT_EQ(notices.hints, std::vector<int32_t>{UValue::kHintChanged}) << "told at once";
  // The notices object is a local and the value is destroyed further down, so the link is undone
  // while both still exist.
  level->removeDependent(&notices);

  // The listener interface answers the value object for the value's own name only.
  void* found = nullptr;
  ASSERT_EQ(level->queryInterface(IPluginValueListener::kIid, &found), kResultOk);
  auto* listener = static_cast<IPluginValueListener*>(found);
  FUnknown* object = nullptr;
  EXPECT_EQ(listener->getValue("level", &object), kResultOk);
  EXPECT_EQ(object, static_cast<UPluginValue*>(level)->getValueObject());
  // The value object came with a reference of its own, which is returned here.
  if (object) object->releaseThunk();
  // The variable still holds the earlier pointer, so finding it null afterwards proves that a
  // refused name clears the result.
  EXPECT_EQ(listener->getValue("gain", &object), kResultFalse);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(level->queryInterface(IValue::kIid, &found), kNoInterface) << "its own ids only";

  controller_->release();
  controller_ = nullptr;
  EXPECT_EQ(probe_->getCount("listeners"), 0) << "the wrapper took its listener back";
}

TEST_F(PluginControllerTest, PresetIsNullWithoutStateElseTheListOfTheClassIdsDigits) {
  // The mask takes just the state feature out of the full set, leaving the others on, so the null
  // answers can be put down to the missing state.
  probe_->setFeatures(ITestControllerProbe::kAll & ~ITestControllerProbe::kState);
  EXPECT_EQ(controller_->getSubController("Preset"), nullptr);
  EXPECT_EQ(controller_->getSubController("Preset"), nullptr) << "every time";
  EXPECT_EQ(controller_->storeState(), nullptr);

  // The same controller now succeeds, so the earlier null was not remembered; a controller that
  // was found is kept, as the repeated call shows.
  probe_->setFeatures(ITestControllerProbe::kAll);
  UHandlerBase* presets = controller_->getSubController("Preset");
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(controller_->getSubController("Preset"), presets) << "kept";
  CmObject* object = presets->getObject();
  ASSERT_NE(object, nullptr);
  // The kind is asserted because the cast on the next line is unchecked.
  ASSERT_TRUE(object->isKindOf("UPresetController"));
  UPresetListValue* list = static_cast<UPresetController*>(object)->getListValue();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->getList(), nullptr);
  // The list is named after the class id in the component's state, as 32 hexadecimal digits
  // without braces or hyphens.
  EXPECT_STREQ(list->getList()->getName().text(), "0123456789ABCDEFFEDCBA9876543210");
  EXPECT_EQ(list->getMode(), UPresetListValue::kAttributesMode);
}

TEST_F(PluginControllerTest, StateIsStoredAndRestoredThroughTheComponent) {
  probe_->setLevel(42);
  FAttributes* state = controller_->storeState();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(probe_->getCount("store"), 1);
  // The level is changed between storing and restoring, so that reading 42 again proves the
  // restore wrote it.
  probe_->setLevel(7);
  EXPECT_TRUE(controller_->restoreState(state));
  EXPECT_EQ(probe_->getLevel(), 42);
  UValue other;
  // A value is a framework object too, so the controller has to check the kind of what it is given
  // and not just for null.
  EXPECT_FALSE(controller_->restoreState(&other)) << "not an attribute set";
  EXPECT_FALSE(controller_->restoreState(static_cast<CmObject*>(nullptr)));
  state->release();
}

TEST_F(PluginControllerTest, SubControllersAreAskedOnceAndCarryTheNumber) {
  // This second controller shares the component but is built with the number 7, which has to turn
  // up again in its sub-controller.
  UPluginController numbered(component_, 7);
  UHandlerBase* sub = numbered.getSubController("sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(probe_->getCount("sub"), 1);
  EXPECT_EQ(numbered.getSubController("sub"), sub) << "the same controller";
  EXPECT_EQ(probe_->getCount("sub"), 1) << "not asked again";
  ASSERT_TRUE(sub->getObject()->isKindOf("UPluginController"));
  EXPECT_EQ(static_cast<UPluginController*>(sub->getObject())->getNumber(), 7);
  EXPECT_EQ(numbered.getSubController("other"), nullptr);
  probe_->setFeatures(ITestControllerProbe::kAll & ~ITestControllerProbe::kSubControllers);
  // A new name is used since "sub" is already kept and would be found without asking the
  // component.
  EXPECT_EQ(numbered.getSubController("third"), nullptr);
}

TEST_F(PluginControllerTest, MessagesReachTheCommandApplyAndSelectionInterfaces) {
  struct Case {
    const char* message;
    FResult answer;
    int expected;
    const char* command;  // what reached the component, null: unchanged
  };
  // The recorded command reads category, name and a flag, which is 1 when the message merely asks
  // whether the command is possible. kResultOk becomes 1 and the failure code -1; kResultFalse and
  // the unexpected 5 both become 0.
  const Case cases[] = {
      {"Interpret", kResultOk, 1, "Edit|Copy|0"},
      {"CanInterpret", kResultOk, 1, "Edit|Copy|1"},
      {"CanInterpret", kResultFalse, 0, "Edit|Copy|1"},
      {"Interpret", kFail, -1, "Edit|Copy|0"},
      {"Interpret", 5, 0, "Edit|Copy|0"},
  };
  for (const Case& c : cases) {
    probe_->setAnswer(c.answer);
    EXPECT_EQ(send(c.message, "Edit", "Copy"), c.expected) << c.message << " " << c.answer;
    EXPECT_STREQ(probe_->getLastCommand(), c.command);
  }
  // With no action attached there is no command to pass on, so the message counts as not handled.
  EXPECT_EQ(send("Interpret"), 0) << "no action";
  probe_->setAnswer(kResultOk);
  EXPECT_EQ(send("Apply"), 1);
  EXPECT_EQ(send("modal apply"), 1);
  probe_->setAnswer(kFail);
  EXPECT_EQ(send("Apply"), -1);
  // The three calls are "Apply", "modal apply" and the "Apply" that failed; a failing call is
  // counted too.
  EXPECT_EQ(probe_->getCount("apply"), 3);
  EXPECT_EQ(send("Selection Changed"), 1);
  EXPECT_EQ(probe_->getCount("selection"), 1);
  EXPECT_EQ(send("Something Else"), 0);

  // With every feature off the component offers none of the interfaces. The messages then go
  // unhandled, and the unchanged counter shows that no command got through.
  probe_->setFeatures(0);
  const int commands = probe_->getCount("command");
  EXPECT_EQ(send("Interpret", "Edit", "Copy"), 0);
  EXPECT_EQ(send("Apply"), 0);
  EXPECT_EQ(send("Selection Changed"), 0);
  EXPECT_EQ(probe_->getCount("command"), commands);
}

TEST_F(PluginControllerTest, ConditionsComeFromTheConditionOrTheViewFactory) {
  struct Case {
    int32_t features;
    const char* name;
    bool expected;
  };
  // A row offers at most one of the two interfaces, so an answer can have one source. "yes" is
  // known to the condition interface and "pane" to the view factory; with neither, a condition is
  // false.
  const Case cases[] = {
      {ITestControllerProbe::kCondition, "yes", true},
      {ITestControllerProbe::kCondition, "pane", false},
      {ITestControllerProbe::kViewFactory, "pane", true},
      {ITestControllerProbe::kViewFactory, "yes", false},
      {0, "yes", false},
  };
  for (const Case& c : cases) {
    probe_->setFeatures(c.features);
    EXPECT_EQ(controller_->testCondition(c.name), c.expected) << c.features << " " << c.name;
  }
}

// A framework object that is also a component value object, without the listener interface.
class FrameworkValueObject final : public CmObject, public IPlugValue {
 public:
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (!object) return kNoInterface;
    *object = nullptr;
    // The default-constructed id gives out the CmObject itself without counting a reference, so
    // whoever asks borrows it. This is how a component object shows that it is a framework object.
    if (id == FUID()) {
      *object = static_cast<CmObject*>(this);
      return kResultOk;
    }
    // Ids other than IUnknown are refused, the listener interface among them, which leaves the
    // wrapper no way to hear of changes except as a dependant.
    if (id != kIUnknownId) return kNoInterface;
    addRef();
    *object = static_cast<IPlugValue*>(this);
    return kResultOk;
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  void FW_COMCALL getText(char* buffer) override { std::snprintf(buffer, kTextSize, "%d", int(value)); }
  void FW_COMCALL setText(const char*) override {}
  int32_t FW_COMCALL getValue() override { return value; }
  // The notice goes out even when the value is the same; holding back equal values is left to the
  // wrapper's setValue.
  void FW_COMCALL writeValue(int32_t v) override {
    value = v;
    CmObject::changed(UValue::kHintChanged);
  }
  int32_t FW_COMCALL getMin() override { return 0; }
  int32_t FW_COMCALL getMax() override { return 9; }
  int32_t value = 3;
};

// This test uses no fixture and so makes the framework registrations itself.
TEST(PluginValue, AFrameworkValueObjectWithoutListenersHasItAsDependant) {
  registerFrameworkShell();
  FDependencies::instance();
  auto* object = new FrameworkValueObject;
  auto* value = new UPluginValue(static_cast<IPlugValue*>(object), "x");
  // One reference is the test's and one the wrapper's.
  EXPECT_EQ(object->getRefCount(), 2);
  Notices notices;
  value->addDependent(&notices);
  // The change makes a full round: the wrapper writes 5 to the object, the object tells its
  // dependants, the wrapper is one of them and passes the hint on to the notices. Exactly one hint
  // must arrive.
  value->setValue(5);
  EXPECT_EQ(object->value, 5);
  EXPECT_EQ(notices.hints, std::vector<int32_t>{UValue::kHintChanged}) << "the object's change passed on";
  CmText text;
  value->getText(text);
  EXPECT_STREQ(text.text(), "5");
  value->removeDependent(&notices);
  value->release();
  EXPECT_EQ(object->getRefCount(), 1);
  object->writeValue(6);  // no longer a dependant: nothing to reach
  object->release();

  // With no value object behind it the wrapper reads 0 and ignores writes. The text still holds
  // "5" from above, so getText has to empty it and not merely leave it alone.
  UPluginValue none;
  EXPECT_EQ(none.getValue(), 0) << "a value of nothing";
  none.setValue(1);
  none.getText(text);
  EXPECT_STREQ(text.text(), "");
}

// A control element of the skin: name, title, rectangle and a "tag", with one property.
std::unique_ptr<UIControlElement> paneElement(const char* tag) {
  auto element = std::make_unique<UIControlElement>();
  UIAttributeList attributes;
  attributes.setAttribute("name", "pane");
  attributes.setAttribute("title", "Pane View");
  attributes.setAttribute("rect", "10,20,110,70");
  attributes.setAttribute("data", "third");
  // A null tag leaves the attribute out altogether, which the adapter treats differently from an
  // attribute with a text.
  if (tag) attributes.setAttribute("tag", tag);
  element->readAttributes(attributes);
  auto* property = new UIPropertyElement;
  UIAttributeList pair;
  pair.setAttribute("name", "colour");
  pair.setAttribute("value", "red");
  property->readAttributes(pair);
  // The element takes the property over here; this function does not delete it.
  element->addChild(property);
  return element;
}

TEST(ViewDescriptionAdapter, ShowsTheElementAndReadsIntegersInBothForms) {
  auto element = paneElement("#1F");
  UViewDescriptionAdapter adapter(element.get());
  EXPECT_STREQ(adapter.getName(), "pane");
  EXPECT_STREQ(adapter.getViewName(), "Pane View");
  EXPECT_STREQ(adapter.getData(), "third");
  EXPECT_STREQ(adapter.getAttribute("tag"), "#1F");
  EXPECT_EQ(adapter.getAttribute("absent"), nullptr);
  struct Case {
    const char* text;
    int32_t expected;
  };
  // A leading # means hexadecimal, so "#1F" is 1 * 16 + 15 = 31; other texts are read as signed
  // decimal. A lone #, a word and an absent attribute all fall back to the default of 5 passed
  // below.
  const Case cases[] = {{"#1F", 31}, {"#ff", 255}, {"42", 42}, {"-7", -7}, {"#", 5}, {"word", 5}, {nullptr, 5}};
  for (const Case& c : cases) {
    // The adapter reads from the element, which must therefore outlive it; declared first, the
    // element is destroyed last.
    auto tagged = paneElement(c.text);
    UViewDescriptionAdapter reader(tagged.get());
    EXPECT_EQ(reader.getIntAttribute("tag", 5), c.expected) << (c.text ? c.text : "absent");
  }
  EXPECT_EQ(adapter.countProperties(), 1);
  EXPECT_STREQ(adapter.getPropertyName(0), "colour");
  EXPECT_STREQ(adapter.getPropertyValue(0), "red");
  // Properties answer an index out of range or an unknown name with an empty string, whereas an
  // absent attribute gives null, so callers have to test the two differently.
  EXPECT_STREQ(adapter.getPropertyName(3), "");
  EXPECT_STREQ(adapter.getProperty("colour"), "red");
  EXPECT_STREQ(adapter.getProperty("size"), "");

  void* found = nullptr;
  ASSERT_EQ(adapter.queryInterface(IViewDescription::kIid, &found), kResultOk);
  EXPECT_EQ(found, static_cast<IViewDescription*>(&adapter));
  // The count starts at 1 and the query makes it 2. After both releases it is 0, yet the adapter,
  // a local of the test, still answers the next query.
  EXPECT_EQ(adapter.releaseThunk(), 1u);
  EXPECT_EQ(adapter.releaseThunk(), 0u) << "counted, not destroyed";
  EXPECT_EQ(adapter.queryInterface(IValue::kIid, &found), kNoInterface);
  EXPECT_EQ(found, nullptr);
}

TEST_F(PluginControllerTest, ViewsComeFromEitherFactory) {
  auto element = paneElement("#1F");
  HostPlug plug;
  // The component keeps a reference to the plug until another view or null is set, which is why
  // the count rests at 2 between builds.
  probe_->setMadeView(&plug);

  // The plain factory: a plug view in a UPlugView at the element's place.
  probe_->setFeatures(ITestControllerProbe::kViewFactory);
  CmObject* made = controller_->createView(element.get(), nullptr);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->isKindOf("UPlugView"));
  auto* plugView = static_cast<UPlugView*>(made);
  EXPECT_EQ(plugView->getPlugView(), &plug);
  EXPECT_STREQ(plugView->getName().text(), "Pane View");
  // The element's "rect" text gives left, top, right and bottom in that order, not a width and
  // height.
  const URect& frame = plugView->getFrameRect();
  EXPECT_EQ(frame.left, 10);
  EXPECT_EQ(frame.top, 20);
  EXPECT_EQ(frame.right, 110);
  EXPECT_EQ(frame.bottom, 70);
  made->release();
  EXPECT_EQ(plug.refs, 2) << "the test's and the component's";

  // The described factory reads the element through the adapter.
  probe_->setFeatures(ITestControllerProbe::kDescribedFactory | ITestControllerProbe::kViewFactory);
  made = controller_->createView(element.get(), nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isKindOf("UPlugView"));
  EXPECT_EQ(probe_->getLastTag(), 31) << "\"#1F\" read as hexadecimal";
  EXPECT_STREQ(probe_->getLastViewName(), "Pane View");
  made->release();
  EXPECT_EQ(plug.refs, 2);

  // A framework view made by the component is taken as it is.
  auto* own = new UView(URect(0, 0, 5, 5), "own");
  probe_->setMadeView(own);
  made = controller_->createView(element.get(), nullptr);
  EXPECT_EQ(made, own);
  // createView gives its caller a reference even to a view it did not wrap. Returning it here and
  // clearing the component's below leaves the test's single one.
  if (made) made->release();
  probe_->setMadeView(nullptr);
  EXPECT_EQ(own->getRefCount(), 1);
  own->release();

  probe_->setFeatures(0);
  EXPECT_EQ(controller_->createView(element.get(), nullptr), nullptr) << "no factory";
}

TEST_F(PluginControllerTest, CopiesShareTheComponentAndCopyTheValues) {
  UValue* level = controller_->findValue("level");
  ASSERT_NE(level, nullptr);
  // The clone points to the same component but makes its own wrapper for each listed value, with
  // its own listener. Changes through either controller therefore end in one value object.
  auto* copy = static_cast<UPluginController*>(controller_->clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getComponent(), controller_->getComponent());
  EXPECT_EQ(copy->getValueList().getCount(), 1);
  UValue* copied = copy->findValue("level");
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, level);
  EXPECT_EQ(probe_->getCount("listeners"), 2) << "the copy listens too";
  copied->setValue(55);
  EXPECT_EQ(level->getValue(), 55) << "one value object";
  // Destroying the copy takes away just its own listener; the original's stays signed on.
  copy->release();
  EXPECT_EQ(probe_->getCount("listeners"), 1);
}

TEST_F(PluginControllerTest, TheMakerWrapsComponentsOnlyAndTakesFrameworkHandlersAsTheyAre) {
  UHandlerBase* made = UPluginController::makeAdapter(component_);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->getObject()->isKindOf("UPluginController"));
  // The wrapper keeps the very component it was given, and without a parent controller its number
  // is 0.
  EXPECT_EQ(static_cast<UPluginController*>(made->getObject())->getComponent(), component_);
  EXPECT_EQ(static_cast<UPluginController*>(made->getObject())->getNumber(), 0);
  made->releaseHandler();

  // A framework controller (here one of these) is its own handler: no second table is assumed.
  EXPECT_EQ(UPluginController::makeAdapter(static_cast<CmObject*>(controller_)), controller_);
  // The controller itself comes back with a reference added, which releaseHandler() returns.
  EXPECT_EQ(controller_->getRefCount(), 2);
  controller_->releaseHandler();
  UValue plain;
  // A framework object that is not a handler gives null; it is not taken for a component and
  // wrapped.
  EXPECT_EQ(UPluginController::makeAdapter(static_cast<CmObject*>(&plain)), nullptr) << "no handler";
  EXPECT_EQ(UPluginController::makeAdapter(nullptr), nullptr);
}

// The skin service builds a component's template with the controller maker the shell installs.
TEST_F(PluginControllerTest, TheSkinServiceBuildsAComponentsTemplate) {
  // The name is set before the controller is constructed, and that controller stays alive until
  // the end of the test, while the service is in use.
  UController::setApplicationName("RxPluginControllerTests");
  UController system(UController::kHosted);
  // The static makes the registration run once per process, even when the test is repeated; the
  // comma expression merely gives it a value to store.
  static const bool registered = (UIWizardService::registerHostClasses(), true);
  (void)registered;
  auto* service = static_cast<IUIWizardService*>(createHostObject(IUIWizardService::kClassId));
  ASSERT_NE(service, nullptr);
  service->loadDescriptionText(
      "<skin><templates><template name=\"Panel\" title=\"Panel\" rect=\"0,0,200,100\">"
      "<view name=\"pane\" title=\"Pane View\" rect=\"10,20,110,70\"/>"
      "</template></templates></skin>");
  HostPlug plug;
  probe_->setMadeView(&plug);
  probe_->setFeatures(ITestControllerProbe::kViewFactory);
  CmObject* built = nullptr;
  // The service turns the component into a controller through the installed maker, then asks it
  // for the template's "pane" view. The component's factory supplies the plug, which ends up in a
  // UPlugView beneath the template's root.
  ASSERT_EQ(service->createView("Panel", component_, &built), kResultOk);
  ASSERT_NE(built, nullptr);
  auto* root = static_cast<UView*>(built);
  ASSERT_EQ(root->getSubViewCount(), 1);
  EXPECT_TRUE(root->getSubView(0)->isKindOf("UPlugView"));
  // Releasing the root lets go of the whole tree, including the plug view's reference; the
  // component's goes with the next call, so just the test's remains.
  built->release();
  probe_->setMadeView(nullptr);
  EXPECT_EQ(plug.refs, 1) << "the plug view went with the build";
  service->releaseThunk();
}

}  // namespace plugin_controller_tests
