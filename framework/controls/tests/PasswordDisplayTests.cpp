/*
 * Checks that a password field paints stars while its value, its text getter and its native edit
 * window keep the real text. The fixture opens a real window whose drawing goes to a device that
 * records the strings it is given, so a test adds fields, has the window draw once and compares
 * the recorded strings. A separate test focuses fields one after another and asks the Windows edit
 * control itself whether it hides its text. The last test needs no window and makes the field
 * through the class registry.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "framework/base/MetaClass.h"
#include "framework/controls/PasswordDisplay.h"
#include "framework/controls/Registration.h"
#include "framework/controls/TextMeasure.h"
#include "framework/controls/tests/FixedAdvanceDevice.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace password_display_tests {

using controls_test_support::FixedAdvanceDevice;
using namespace window_test_support;

// A window drawing through a device that records texts; fields carry no title.
class PasswordDisplays : public ::testing::Test {
 protected:
  // Two devices are in play: measure_ is installed globally for text measuring before the window
  // exists, while device_ paints on the canvas and is the one whose texts are read.
  void SetUp() override {
    measure_ = new FixedAdvanceDevice;
    setMeasuringDevice(measure_);
    controller_ = makeController();
    controller_->setSystem(&system_);
    window_ = new UPanel(URect(200, 200, 460, 280), UWindow::kCaption, "passwords");
    device_ = new FixedAdvanceDevice(canvas_.dc());
    window_->setDrawDevice(device_);
    ASSERT_TRUE(window_->open());
  }
  // The window goes first, since it still draws through device_. The global measuring device is
  // unset before measure_ is released, so that nothing is left pointing at a freed device.
  void TearDown() override {
    window_->close();
    window_->release();
    device_->release();
    controller_.reset();
    deletePlacement();
    setMeasuringDevice(nullptr);
    measure_->release();
  }
  // The non-empty texts drawn for the whole window.
  std::vector<std::string> drawnTexts() {
    // Both the canvas and the record are emptied first, so the result covers this one draw and
    // repeated calls do not add up.
    canvas_.clear();
    device_->texts.clear();
    window_->draw(URect(0, 0, 260, 80));
    std::vector<std::string> texts;
    for (auto& t : device_->texts)
      if (!t.text.empty()) texts.push_back(t.text);
    return texts;
  }
  void pumpSome(int steps = 20) {
    for (int i = 0; i < steps; ++i) controller_->processNextMessage();
  }

  DibCanvas canvas_{260, 80};
  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  FixedAdvanceDevice* measure_ = nullptr;
  FixedAdvanceDevice* device_ = nullptr;
  UPanel* window_ = nullptr;
};

TEST_F(PasswordDisplays, DrawsOneStarPerCharacterAndKeepsTheRealTextElsewhere) {
  struct Case {
    const char* value;
    const char* drawn;  // null: nothing drawn
  };
  // A space counts as a character: "pass word" has 8 letters and one space and so gives 9 stars.
  const Case cases[] = {{"abc", "***"}, {"", nullptr}, {"pass word", "*********"}};
  for (const Case& c : cases) {
    auto* field = new UPasswordDisplay(URect(10, 10, 210, 30), 0, c.value, "", 0);
    window_->addSubView(field);
    const std::vector<std::string> texts = drawnTexts();
    if (c.drawn) {
      ASSERT_EQ(texts.size(), 1u) << c.value;
      EXPECT_EQ(texts[0], c.drawn);
    } else {
      EXPECT_TRUE(texts.empty()) << "an empty value draws nothing";
    }
    EXPECT_FALSE(field->isMasking()) << "the mask is set only while drawing";
    CmText shown, held;
    field->getDisplayText(shown);
    field->getValue()->getText(held);
    EXPECT_STREQ(shown.text(), c.value) << "the text getter outside drawing";
    EXPECT_STREQ(held.text(), c.value) << "the value keeps the real text";
    EXPECT_EQ(field->getDisplayStyle() & 0x8000u, 0u) << "the display style is left alone";
    // The field has to leave the window before the next case, which expects exactly one drawn
    // text.
    window_->removeSubView(field);
  }
}

TEST_F(PasswordDisplays, AnImmediateStyleSurvivesDrawingAndAPlainEditStaysReadable) {
  auto* value = new UStringValue("xyz");
  auto* field = new UPasswordDisplay(URect(10, 10, 210, 30), UTextEdit::kImmediateStyle, value, "", 0);
  auto* plain = new UTextEdit(URect(10, 40, 210, 60), 0, value, "", 0);
  // One reference is the test's own from new, and each of the two fields adds one; the release at
  // the end gives up only the test's share.
  EXPECT_EQ(value->getRefCount(), 3) << "both fields reference the caller's value";
  window_->addSubView(field);
  window_->addSubView(plain);
  const std::vector<std::string> texts = drawnTexts();
  ASSERT_EQ(texts.size(), 2u);
  // The texts come in the order in which the fields were added, so index 0 is the password field
  // and index 1 the plain edit.
  EXPECT_EQ(texts[0], "***");
  EXPECT_EQ(texts[1], "xyz") << "a plain edit on the same value";
  EXPECT_EQ(field->getDisplayStyle(), uint32_t(UTextEdit::kImmediateStyle)) << "kept after drawing";
  EXPECT_TRUE(field->getCell().getFlags() & UTextEditCell::kImmediate);
  value->release();
}

TEST_F(PasswordDisplays, TheNativeEditHidesWhatIsTyped) {
  auto* own = new UPasswordDisplay(URect(10, 10, 210, 30), 0, "abc", "", 0);
  EXPECT_EQ(own->getValue()->getRefCount(), 1) << "the field holds its value's only reference";
  UPasswordDisplay* copy = static_cast<UPasswordDisplay*>(own->clone());
  auto* plain = new UTextEdit(URect(10, 40, 210, 60), 0, "abc", "", 0);
  window_->addSubView(own);
  window_->addSubView(copy);
  window_->addSubView(plain);
  pumpSome();
  struct Case {
    const char* what;
    UTextEdit* field;
    bool hidden;
  };
  const Case cases[] = {{"made with a text", own, true}, {"a copy", copy, true}, {"a plain edit", plain, false}};
  for (const Case& c : cases) {
    // The focus is what brings up the native edit, so the window handle is fetched only after this
    // call and anew for each field.
    controller_->setFocusView(c.field);
    HWND edit = c.field->getCell().getEditWindow();
    ASSERT_NE(edit, nullptr) << c.what;
    EXPECT_EQ((GetWindowLongA(edit, GWL_STYLE) & ES_PASSWORD) != 0, c.hidden) << c.what;
    EXPECT_EQ(SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0) != 0, c.hidden) << c.what;
    char typed[16] = {};
    GetWindowTextA(edit, typed, sizeof typed);
    EXPECT_STREQ(typed, "abc") << "the window holds the real text: " << c.what;
    if (c.hidden) {
      const std::vector<std::string> texts = drawnTexts();
      // All three fields hold "abc", so a count of 1 means that neither password field drew its
      // real text, even with its native edit open.
      EXPECT_EQ(std::count(texts.begin(), texts.end(), "abc"), 1) << "only the plain edit: " << c.what;
    }
  }
  controller_->setFocusView(nullptr);
}

TEST(PasswordDisplayClass, IsMadeByNameAsATextEdit) {
  // Registration has to come before createObject, which looks the class up by its name.
  registerFrameworkControls();
  CmObject* object = CmClassRegistry::createObject("UPasswordDisplay");
  ASSERT_NE(object, nullptr);
  for (const char* name : {"UPasswordDisplay", "UTextEdit", "UTextDisplay", "UControl"})
    EXPECT_TRUE(object->isKindOf(name)) << name;
  // An object made by name gets no style or text from the caller, so the password flag must
  // already come from its default construction.
  EXPECT_TRUE(static_cast<UPasswordDisplay*>(object)->getCell().getFlags() & UTextEditCell::kPassword);
  object->release();
}

}  // namespace password_display_tests
