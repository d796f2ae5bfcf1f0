// Copies of the common input dialog and the window manager's auto-instantiate switch.
#include <gtest/gtest.h>

#include <windows.h>

#include "framework/shell/InputDialogs.h"
#include "framework/shell/Registration.h"
#include "framework/shell/WindowManager.h"
#include "framework/shell/tests/DialogTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace member_tests {

using shell_test_support::kCommonDialogSkin;

class CommonDialogCopy : public shell_test_support::DialogTest {
 protected:
  // Says OK to the dialog as its button would: tag 1 switched on.
  static void accept(UCommonDialog& dialog) {
    // The value starts with the one reference the test owns. It is released after update, so each
    // accept gives back what it made.
    auto* ok = new UIntValue(0, 1);
    ok->setTag(1);
    ok->setValue(1);
    // Calling update directly stands in for the button's notification, so no window message and no
    // mouse input are needed to set the result.
    dialog.update(ok, 0);
    ok->release();
  }
};

// Each row builds a dialog, optionally accepts it, clones it and compares the two. The rows vary
// whether a userinput view exists and whether the result is true, since the copy has to carry over
// both.
TEST_F(CommonDialogCopy, KeepsTagsNamesResultAndInputViewWithClonedValuesWithoutTarget) {
  struct Case {
    const char* what;
    bool templated;
    bool accepted;
  };
  const Case cases[] = {{"a template with a userinput view, accepted", true, true},
                        {"a template, not accepted", true, false},
                        {"no template: no input view", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second templated row skips the load when the fixture already holds a wizard from the
    // first one.
    if (c.templated && !wizard_) useSkin(kCommonDialogSkin);
    // Clearing the default wizard leaves the dialog without a template to build from, so
    // getUserInputView answers null. This is the last row, so no later row misses the wizard.
    if (!c.templated) UIWizard::setDefault(nullptr);
    auto* dialog = new UCommonDialog(URect(0, 0, 250, 100), "Title", 0,
                                     UCommonDialog::kTextType, "Prompt");
    ASSERT_EQ(dialog->getUserInputView() != nullptr, c.templated);
    if (c.accepted) accept(*dialog);
    ASSERT_EQ(dialog->getResult(), c.accepted);

    // clone answers a plain CmObject. The kind is asserted before the static_cast because the cast
    // itself checks nothing.
    CmObject* cloned = dialog->clone();
    ASSERT_NE(cloned, nullptr);
    ASSERT_TRUE(cloned->isKindOf("UCommonDialog"));
    auto* copy = static_cast<UCommonDialog*>(cloned);
    EXPECT_EQ(copy->getRefCount(), 1) << "the clone hands out one reference";
    EXPECT_NE(copy->getNativeWindow(), nullptr);
    EXPECT_NE(copy->getNativeWindow(), dialog->getNativeWindow()) << "a window of its own";
    EXPECT_EQ(copy->getStyleFlags(), dialog->getStyleFlags());
    EXPECT_STREQ(copy->getName().text(), "Title");
    EXPECT_EQ(copy->getResult(), c.accepted);
    // The pointer is shared, not cloned: both dialogs answer the same view, or both answer null in
    // the row without a template.
    EXPECT_EQ(copy->getUserInputView(), dialog->getUserInputView()) << "the same view";
    EXPECT_EQ(copy->getTemplateView(), nullptr);
    EXPECT_EQ(copy->getValues().getObject(), copy) << "the copy's values answer the copy";

    UValueList& from = dialog->getValues();
    UValueList& to = copy->getValues();
    // Both counts are asserted before the loop, which indexes the two lists side by side up to 3.
    ASSERT_EQ(to.getCount(), 4);
    ASSERT_EQ(from.getCount(), 4);
    const int32_t tags[] = {2000, 2001, 2002, 2003};
    const char* const names[] = {"title", "type", "prompt", "userinput"};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(names[i]);
      UValue* value = to.at(i);
      ASSERT_NE(value, nullptr);
      EXPECT_NE(value, from.at(i)) << "a clone, not the same value";
      EXPECT_STREQ(value->getClassName(), from.at(i)->getClassName());
      EXPECT_EQ(value->getTag(), tags[i]);
      // A target copied along would leave two dialogs' values reporting to one object, so the
      // clones start with none.
      EXPECT_EQ(value->getTargetObject(), nullptr);
      EXPECT_STREQ(to.getName(i), names[i]);
    }
    CmText text;
    to.getTextByName("prompt", text);
    EXPECT_STREQ(text.text(), "Prompt");
    EXPECT_EQ(to.getIntByTag(UCommonDialog::kTypeTag), UCommonDialog::kTextType);

    // Each holds its own values: the original goes first, the copy still reads its own.
    dialog->release();
    to.getTextByName("title", text);
    EXPECT_STREQ(text.text(), "Title");
    copy->release();
  }
}

// The switch touches bit 0x40 only: no refresh, no modified bit.
TEST(WindowManagerAutoInstantiate, SetsOnlyItsBitAndANewManagerStartsWithIt) {
  registerFrameworkShell();
  struct Case {
    const char* what;
    bool modified;
    bool screenCapture;
  };
  const Case cases[] = {{"no other bits", false, false},
                        {"modified", true, false},
                        {"screen-size capture", false, true},
                        {"both", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UWindowManager manager;
    EXPECT_TRUE(manager.autoInstantiates()) << "set when the manager is made";
    // Comparing the whole word, not just the bit, shows that a new manager starts with no other
    // flag set.
    EXPECT_EQ(manager.getFlags(), uint16_t(UWindowManager::kAutoInstantiate));
    if (c.modified) manager.setModified();
    if (c.screenCapture) manager.setScreenSizeCapture();
    // This is the expected word once the switch is off. With no other bits it is 0x40 & ~0x40 = 0;
    // with the modified bit set, that bit alone remains. The cast is needed because the & is
    // computed as int.
    const uint16_t others = uint16_t(manager.getFlags() & ~UWindowManager::kAutoInstantiate);
    manager.setAutoInstantiate(false);
    EXPECT_FALSE(manager.autoInstantiates());
    EXPECT_EQ(manager.getFlags(), others);
    manager.setAutoInstantiate(false);
    EXPECT_EQ(manager.getFlags(), others) << "clearing twice changes nothing";
    manager.setAutoInstantiate(true);
    // Switching on again has to give back the starting word plus the row's own bits, so the round
    // trip off and on loses nothing.
    EXPECT_EQ(manager.getFlags(), uint16_t(others | UWindowManager::kAutoInstantiate));
  }
}

}  // namespace member_tests
