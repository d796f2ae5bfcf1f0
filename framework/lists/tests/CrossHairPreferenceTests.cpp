// CrossHairCursorPreference: the defaults round trip (widths out of range held to 1..3), the
// preference state, the editor values, the key command that toggles the cursor, and colour cells
// with and without the colour selector.
#include <gtest/gtest.h>

#include <string>

#include "framework/app/Action.h"
#include "framework/app/CommandManager.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Text.h"
#include "framework/controls/Control.h"
#include "framework/editing/CrossHair.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/lists/CrossHairPreference.h"
#include "framework/lists/Registration.h"
#include "framework/skin/ColorSelection.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/views/Geometry.h"

namespace cross_hair_preference_tests {

// Answers for the user: the colour selector is offered a colour and, confirmed, picks 0x123456.
class AnswerSeam : public FModalSeam {
 public:
  // A null dialog is recorded as an empty name. The offered colour is noted before the answer is
  // applied, so it is the colour the caller passed in and not the one picked here.
  int runModal(CmObject* dialog) override {
    ran.push_back(dialog ? dialog->getClassName() : "");
    if (dialog && dialog->isKindOf("UColorSelector")) {
      auto* selector = static_cast<UColorSelector*>(dialog);
      offered = int64_t(selector->getColor().toRGB());
      if (answer == kOk) selector->setColor(UColor::UColorFromRGB(0x123456));
    }
    return answer;
  }
  std::vector<std::string> ran;
  int answer = kOk;
  // Wider than a colour and starting at -1, so "no selector ran" cannot be mistaken for any RGB
  // value, black included.
  int64_t offered = -1;
};

class Preference : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkLists();
    // The settings are shared by the whole process. They are copied before being reset, and
    // TearDown puts the copy back, so the tests neither depend on earlier settings nor leave their
    // own behind.
    saved_ = crossHairSettings();
    crossHairSettings() = UCrossHairSettings();
    FDefaultPool::global().removeGroup(CrossHairCursorPreference::kDefaultsGroup, 0);
    preference_ = new CrossHairCursorPreference;
  }
  void TearDown() override {
    // Null when a test has already released the preference itself, as the key command test does.
    if (preference_) preference_->release();
    FDefaultPool::global().removeGroup(CrossHairCursorPreference::kDefaultsGroup, 0);
    crossHairSettings() = saved_;
  }
  FDefaults* group() { return FDefaultPool::global().getGroup(CrossHairCursorPreference::kDefaultsGroup, 0, true); }
  int32_t stored(const char* key) {
    // A key that is not stored leaves this value in place, so a missing entry fails the comparison
    // instead of passing as 0.
    int32_t value = -99;
    group()->getInt(key, value);
    return value;
  }

  UCrossHairSettings saved_;
  CrossHairCursorPreference* preference_ = nullptr;
};

TEST_F(Preference, TheDefaultsRoundTrip) {
  UCrossHairSettings& s = crossHairSettings();
  // The order is enabled, mask width, mask colour, line colour, line style. As s is a reference to
  // the live settings, the values are in force at once and loadDefaults is seen through it later.
  s = {true, 3, 0x10FF20, 0x304050, 0};
  preference_->saveDefaults();
  EXPECT_EQ(stored("Show Cursor"), 1);
  EXPECT_EQ(stored("Mask Width"), 3);
  EXPECT_EQ(stored("Mask Color"), 0x10FF20);
  EXPECT_EQ(stored("Line Color"), 0x304050);
  EXPECT_EQ(stored("Line Style"), 0);
  // The settings are reset between saving and loading, so the checks below can only pass if the
  // values come from the stored defaults.
  s = UCrossHairSettings();
  preference_->loadDefaults();
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.maskWidth, 3);
  EXPECT_EQ(s.maskColor, 0x10FF20u);
  EXPECT_EQ(s.lineColor, 0x304050u);
  EXPECT_EQ(s.lineStyle, 0);
}

TEST_F(Preference, MissingDefaultsLeaveTheSettings) {
  preference_->loadDefaults();  // no group
  EXPECT_EQ(crossHairSettings().maskWidth, 2);
  // Only this one key exists now. Loading must take it and leave the others at their initial
  // values instead of zeroing them.
  group()->setInt("Line Style", 0);
  preference_->loadDefaults();
  EXPECT_EQ(crossHairSettings().lineStyle, 0);
  EXPECT_EQ(crossHairSettings().maskColor, 0xFFFFFFu);
  EXPECT_FALSE(crossHairSettings().enabled);
}

// A stored width outside 1..3 reads as the nearest bound (the band arithmetic would overflow).
TEST_F(Preference, AStoredMaskWidthOutsideItsRangeReadsAsTheNearestBound) {
  const struct {
    int32_t stored;
    int32_t read;
  } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {3, 3}, {4, 3}, {2147483647, 3}, {int32_t(0x80000000), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    group()->setInt("Mask Width", c.stored);
    preference_->loadDefaults();
    EXPECT_EQ(crossHairSettings().maskWidth, c.read);
    FAttributes state;
    // The state holds 64-bit values, so the limit has to be applied before narrowing. 2147483647 *
    // 1000 cut to 32 bits would be -1000 and read as 1, where 3 is expected.
    state.setInt("MaskWidth", int64_t(c.stored) * 1000);
    // Set to the middle value first, so that a restore that did nothing would fail: each expected
    // result is 1 or 3.
    crossHairSettings().maskWidth = 2;
    preference_->restoreState(state);
    EXPECT_EQ(crossHairSettings().maskWidth, c.stored > 0 ? 3 : 1);
  }
}

TEST_F(Preference, TheStateTakesTheEditorValuesWhenThereAreAny) {
  crossHairSettings() = {true, 1, 0x0000FF, 0x00FF00, 1};
  FAttributes state;
  EXPECT_TRUE(preference_->storeState(state));
  int64_t value = 0;
  EXPECT_TRUE(state.getInt64("Enabled", value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(state.getInt64("MaskWidth", value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(state.getInt64("UserMaskColor", value));
  EXPECT_EQ(value, 0x0000FF);
  EXPECT_TRUE(state.getInt64("UserLineColor", value));
  EXPECT_EQ(value, 0x00FF00);
  EXPECT_TRUE(state.getInt64("LineStyle", value));
  EXPECT_EQ(value, 1);

  // findValue makes the editor value on first use. From then on storeState takes the mask width
  // from it and not from the setting, so an edit can be stored before it is applied.
  preference_->findValue("maskWidth")->setValue(3);
  FAttributes edited;
  preference_->storeState(edited);
  EXPECT_TRUE(edited.getInt64("MaskWidth", value));
  EXPECT_EQ(value, 3) << "from the editor value";
  EXPECT_EQ(crossHairSettings().maskWidth, 1) << "the setting is not applied";

  crossHairSettings() = UCrossHairSettings();
  FAttributes partial;
  partial.setInt("LineStyle", 0);
  partial.setInt("UserLineColor", 0xABCDEF);
  EXPECT_TRUE(preference_->restoreState(partial));
  EXPECT_EQ(crossHairSettings().lineStyle, 0);
  EXPECT_EQ(crossHairSettings().lineColor, 0xABCDEFu);
  EXPECT_EQ(crossHairSettings().maskWidth, 2) << "missing keys leave their settings";
  // This editor value was made above and changed to 3. Restoring the state reloads it from the
  // settings, so it shows 2 again and the old edit is dropped.
  EXPECT_EQ(preference_->existingValue(CrossHairCursorPreference::kMaskWidth)->getValue(), 2)
      << "the editor values are loaded";
}

TEST_F(Preference, EditorValuesAreMadeOnRequestWithThePreferenceAsTarget) {
  // existingValue only looks and answers null for a value not made yet, while findValue makes it.
  // This loop must therefore run before the first findValue.
  for (int i = 0; i < CrossHairCursorPreference::kValueCount; ++i)
    EXPECT_EQ(preference_->existingValue(CrossHairCursorPreference::ValueIndex(i)), nullptr);
  const struct {
    const char* name;
    const char* kind;
  } values[] = {{"enabled", "UValue"}, {"maskWidth", "UIntValue"}, {"maskColor", "UColorValue"},
                {"lineColor", "UColorValue"}, {"lineStyle", "UIntValue"}};
  for (const auto& v : values) {
    UValue* value = preference_->getValueProvider()->findValue(v.name);
    ASSERT_NE(value, nullptr) << v.name;
    EXPECT_TRUE(value->isKindOf(v.kind)) << v.name;
    EXPECT_EQ(value->getTargetObject(), preference_);
    EXPECT_EQ(preference_->findValue(v.name), value) << "made once";
  }
  EXPECT_EQ(preference_->findValue("other"), nullptr);
  // The line style has a maximum of 1, which is also what the reset value is held to in
  // ResetThenApplySetsTheResetValues.
  EXPECT_EQ(preference_->findValue("lineStyle")->getMax(), 1);
  EXPECT_EQ(preference_->getValueProvider()->getObject(), preference_);
}

TEST_F(Preference, TheMaskWidthShowsTheDrawnWidth) {
  UValue* width = preference_->findValue("maskWidth");
  const struct {
    int32_t value;
    const char* text;
  } shown[] = {{1, "1"}, {2, "3"}, {3, "5"}};
  // The text is twice the value less one, so the values 1, 2 and 3 show as 1, 3 and 5.
  for (const auto& s : shown) {
    width->setValue(s.value);
    CmText text;
    width->getText(text);
    EXPECT_STREQ(text.text(), s.text);
  }
  const struct {
    const char* text;
    int32_t value;
  } typed[] = {{"1", 1}, {"3", 2}, {"5", 3}, {"4", 2}, {"2", 1}, {"99", 3}, {"-9", 1}};
  // Typing goes the other way, and an even width takes the next smaller drawn one: "4" gives 2,
  // shown as 3, and "2" gives 1. Numbers past either end are held to 1 and 3.
  for (const auto& t : typed) {
    width->setText(t.text);
    EXPECT_EQ(width->getValue(), t.value) << t.text;
  }
  // The last row left the value at 1, and text that is no number keeps it there.
  width->setText("wide");
  EXPECT_EQ(width->getValue(), 1) << "unreadable text changes nothing";
}

TEST_F(Preference, ResetThenApplySetsTheResetValues) {
  crossHairSettings() = {true, 3, 0x000001, 0x000002, 0};
  // Resetting touches only the editor values. The settings stay at 3 and the other odd values
  // until applyEditorValues copies all five across.
  preference_->resetEditorValues();
  EXPECT_EQ(preference_->findValue("enabled")->getValue(), 0);
  EXPECT_EQ(preference_->findValue("maskWidth")->getValue(), 2);
  EXPECT_EQ(preference_->findValue("lineStyle")->getValue(), 1) << "held at its maximum";
  EXPECT_EQ(crossHairSettings().maskWidth, 3) << "not applied yet";
  preference_->applyEditorValues();
  const UCrossHairSettings& s = crossHairSettings();
  EXPECT_FALSE(s.enabled);
  EXPECT_EQ(s.maskWidth, 2);
  EXPECT_EQ(s.maskColor, 0xAAFFAAu) << "not the initial white";
  EXPECT_EQ(s.lineColor, 0u);
  EXPECT_EQ(s.lineStyle, 1);
}

TEST_F(Preference, PathIdentityAndEditorView) {
  CmText path;
  EXPECT_TRUE(preference_->getPath(path));
  EXPECT_STREQ(path.text(), "Cross Hair Cursor");
  EXPECT_TRUE(preference_->hasEditorView());
  EXPECT_TRUE(preference_->isKindOf("GPreference"));
  // The class name is the general one, so it does not tell this preference from others of that
  // kind.
  EXPECT_STREQ(preference_->getClassName(), "GPreference");
  EXPECT_EQ(preference_->createEditorView(UPoint(10, 20)), nullptr) << "no template loaded";
}

TEST_F(Preference, TheEditorViewIsBuiltFromItsTemplateAtThePoint) {
  registerFrameworkSkin();
  UIWizard* wizard = UIWizard::instance();
  wizard->loadDescriptionText(
      "<skin><templates><template name=\"CrossHairCursorPreference\" size=\"0,0,200,100\">"
      "<checkbox name=\"enabled\" style=\"cross\" size=\"10,10,100,26\"/>"
      "</template></templates></skin>");
  // Switched on before the view is made, so the check box can only show 1 if the editor value was
  // loaded from the setting.
  setCrossHairEnabled(true);
  UView* view = preference_->createEditorView(UPoint(30, 40));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getFrameRect().left, 30);
  EXPECT_EQ(view->getFrameRect().top, 40);
  EXPECT_EQ(view->getFrameRect().getWidth(), 200);
  EXPECT_EQ(view->getFrameRect().getHeight(), 100);
  // One sub view of the right kind is asserted before the cast below, which is unchecked.
  ASSERT_EQ(view->getSubViewCount(), 1);
  ASSERT_TRUE(view->getSubView(0)->isKindOf("UControl"));
  UValue* shown = static_cast<UControl*>(view->getSubView(0))->getValue();
  // The check box is named "enabled" in the template, and that name binds it to the preference's
  // own editor value, not to a copy.
  EXPECT_EQ(shown, preference_->existingValue(CrossHairCursorPreference::kEnabled));
  EXPECT_EQ(shown->getValue(), 1) << "loaded from the setting";
  view->release();
  // The wizard is shared, and its template would otherwise stay loaded for later tests.
  // PathIdentityAndEditorView expects no view because no template is there.
  UIWizard::releaseInstance();
}

TEST_F(Preference, TheKeyCommandTogglesTheCursorWhateverItsState) {
  preference_->release();  // only the registered one handles the command here
  preference_ = nullptr;
  CrossHairCursorPreference* registered = registerCrossHairCursorPreference("Tools");
  ASSERT_NE(registered, nullptr);
  EXPECT_EQ(registerCrossHairCursorPreference("Tools"), registered) << "once";
  GCommandManager& manager = GCommandManager::get();
  GCommand* command = manager.findCommand("Preferences", "Tools - Use Cross Hair Cursor");
  ASSERT_NE(command, nullptr);
  UKeyCode key;
  EXPECT_FALSE(manager.firstKeyOf("Preferences", "Tools - Use Cross Hair Cursor", key))
      << "no default key";
  // Made before the first toggle, so the loop can check that the command updates an existing
  // editor value along with the setting.
  UValue* enabled = registered->findValue("enabled");
  GAction action("Preferences", "Tools - Use Cross Hair Cursor");
  // The cursor starts switched off by SetUp, so three runs of the command give on, off, on. The
  // command can be interpreted in either state.
  for (bool expected : {true, false, true}) {
    EXPECT_TRUE(manager.canInterpret(&action));
    EXPECT_EQ(manager.interpret(&action), 1);
    EXPECT_EQ(isCrossHairEnabled(), expected);
    EXPECT_EQ(enabled->getValue(), expected ? 1 : 0);
  }
  GAction other("Preferences", "Something Else");
  // The same kind of message with an action the preference does not know is answered with 0, which
  // leaves it to others.
  FMessage ask("Interpret");
  ask.setObject("Action", &other, false);
  EXPECT_EQ(registered->notify(ask), 0);
  unregisterCrossHairCursorPreference();
  EXPECT_FALSE(manager.canInterpret(&action)) << "the handler left with the preference";
  // Unregistering takes away the handler but the command itself is still in the shared manager, so
  // it is removed separately.
  manager.removeCommand("Preferences", "Tools - Use Cross Hair Cursor");
}

TEST_F(Preference, AColourCellOpensTheSelectorOnlyWhenOneIsRegistered) {
  AnswerSeam seam;
  FModalSeam::install(&seam);
  auto* colour = new UColorValue;
  colour->setColor(UColor::UColorFromRGB(0x00FF00));
  UControl cell(URect(0, 0, 20, 20), "cell", colour);
  // A control whose value is a plain number, for the case of a cell that holds no colour.
  UControl plain(URect(0, 0, 20, 20), "plain", 0, 0, 5);
  FMessage selected("ColorCell Selected");
  selected.setObject("ColorCell", &cell, false);
  FMessage notAColour("ColorCell Selected");
  notAColour.setObject("ColorCell", &plain, false);

  registerFrameworkSkin();  // the real colour selector
  // The class is taken out of the registry after the skin has registered it. The message is still
  // answered with 1, so it counts as handled even when no selector can open.
  CmClassRegistry::instance()->remove(&UColorSelector::kMetaClass);
  EXPECT_EQ(preference_->notify(selected), 1);
  EXPECT_TRUE(seam.ran.empty()) << "no selector registered: nothing opens";
  EXPECT_EQ(colour->getColor().toRGB(), 0x00FF00u);

  // Put back for the rest of the test. From here on it is the cell's value and the user's answer
  // that decide what happens.
  CmClassRegistry::registerClasses({&UColorSelector::kMetaClass});
  EXPECT_EQ(preference_->notify(notAColour), 1);
  EXPECT_TRUE(seam.ran.empty()) << "a value that is no colour opens nothing";
  seam.answer = FModalSeam::kCancel;
  EXPECT_EQ(preference_->notify(selected), 1);
  // The selector opens with the cell's current colour. After a cancel that colour must remain,
  // although the selector did run.
  EXPECT_EQ(seam.offered, 0x00FF00);
  EXPECT_EQ(seam.ran.back(), "UColorSelector");
  EXPECT_EQ(colour->getColor().toRGB(), 0x00FF00u) << "cancelled";
  seam.answer = FModalSeam::kOk;
  EXPECT_EQ(preference_->notify(selected), 1);
  EXPECT_EQ(seam.ran.size(), 2u);
  EXPECT_EQ(colour->getColor().toRGB(), 0x123456u) << "confirmed";
  // The seam lives on this test's stack, so it is uninstalled before the test ends. Without it the
  // next message reaches the system dialog hook.
  FModalSeam::install(nullptr);

  // Without a test seam the selector runs its system dialog (here a stand-in choosing blue).
  UColorSelector::startUp();
  UColorSelector::setSystemDialog([](uint32_t& colorRef) {
    // The system dialog keeps red in the low byte and blue in the high one, so 0xFF0000 here
    // becomes 0x0000FF as RGB. A missing swap would show as red.
    colorRef = 0xFF0000;  // 0x00BBGGRR
    return true;
  });
  EXPECT_EQ(preference_->notify(selected), 1);
  EXPECT_EQ(colour->getColor().toRGB(), 0x0000FFu) << "chosen in the system dialog";
  // The hook is shared by all selectors, so it is cleared before other tests can open one.
  UColorSelector::setSystemDialog(nullptr);

  FMessage unrelated("Something");
  EXPECT_EQ(preference_->notify(unrelated), 0);
  colour->release();
}

}  // namespace cross_hair_preference_tests
