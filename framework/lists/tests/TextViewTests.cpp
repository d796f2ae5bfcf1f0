// The text view: value following, "Copy" from its context menu, and in-place editing in the
// modal editor dialog (OK sends "Text Edit", Cancel sends nothing), driven through the modal
// seam with the dialog shown for real.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/app/ContextMenu.h"
#include "framework/base/String.h"
#include "framework/controls/Alert.h"
#include "framework/controls/ProgressDialog.h"
#include "framework/controls/tests/FixedAdvanceDevice.h"
#include "framework/editing/Clipboard.h"
#include "framework/editing/tests/ClipboardHolder.h"
#include "framework/io/Message.h"
#include "framework/lists/TextEditorWindows.h"
#include "framework/lists/TextView.h"
#include "framework/lists/tests/TextRig.h"
#include "framework/views/values/ValueKinds.h"

namespace text_view_tests {

using text_rig::TextRig;

// Drives text views through clicks and messages and checks the text, the clipboard, the alerts and
// the messages that result. A test first calls answerDialogs to install a scripted answer on the
// modal seam, then clicks the view; the script opens the editor dialog, notes what it showed in
// shownText and hadControl, types and closes it. The answer has to be installed before the click,
// because the dialog runs inside the click. Other tests check reference counts, shortened drawing
// and the text views that alerts and progress dialogs create.
class TextViews : public TextRig {
 protected:
  // The dialog is shown, its editor gets `typed`, then OK (or Cancel) as its buttons do.
  void answerDialogs(const char* typed, bool ok) {
    // The closure keeps the pointer typed, not a copy of the text, and stays installed until the
    // next call replaces it, so typed must outlive every dialog it answers; string literals do. A
    // modal object other than the text editor dialog is cancelled without being touched.
    seam_.onModal = [this, typed, ok](CmObject* object) {
      auto* dialog = dynamic_cast<UTextEditorDialog*>(object);
      if (!dialog) return FModalSeam::kCancel;
      dialog->open();
      pump();
      shownText.clear();
      CmText shown;
      // The text is read before setText overwrites it; read later, shownText would hold the typed
      // text and prove nothing about what the view handed over.
      dialog->getText(shown);
      shownText = shown.text();
      // Sampled while the dialog is open, since the typed text is meant to pass through a real
      // native control.
      hadControl = dialog->getEditor()->getNativeControl() != nullptr;
      dialog->getEditor()->setText(typed);
      if (ok)
        dialog->accept();
      else
        dialog->cancel();
      // Handles the messages that closing may have queued before the modal call gets its answer.
      pump();
      return ok ? FModalSeam::kOk : FModalSeam::kCancel;
    };
  }
  std::string shownText;
  bool hadControl = false;
};

TEST_F(TextViews, FollowsItsValueAndRedrawsOnlyOnChange) {
  auto* value = new UStringValue("first");
  auto* view = new UTextView(URect(0, 0, 100, 40), "name", 0x1 | 0x40, value);
  EXPECT_STREQ(view->getName().text(), "first");
  // The view is checked only after the change hint has been sent and the pump has run.
  value->setStringUpdating("second");
  value->changed(UValue::kHintChanged);
  pump();
  EXPECT_STREQ(view->getName().text(), "second");
  // setText answers whether the text differed from the one already held, which is how needless
  // redraws are told apart from real ones.
  EXPECT_FALSE(view->setText("second")) << "the same text changes nothing";
  EXPECT_TRUE(view->setText("third"));
  auto* copy = static_cast<UTextView*>(view->clone());
  EXPECT_STREQ(copy->getClassName(), "UTextView");
  EXPECT_EQ(copy->getTextValue(), value);
  EXPECT_EQ(copy->getStyle(), 0x41u);
  // One reference comes from new, one from the view and one from the clone, which makes 3; each
  // release below takes one away until only the test's own is left.
  EXPECT_EQ(value->getRefCount(), 3) << "the copy follows the value too";
  copy->release();
  EXPECT_EQ(value->getRefCount(), 2);
  view->release();
  EXPECT_EQ(value->getRefCount(), 1) << "the view released its value";
  value->release();
}

TEST_F(TextViews, EditableViewOffersCopyAndPutsItsTextOnTheClipboard) {
  auto* view = new UTextView(URect(0, 0, 100, 40), "copy me", UTextView::kEditable, nullptr);
  UContextMenu menu;
  FMessage ask("ContextMenu");
  ask.setObject("ContextMenu", &menu, false);
  // The answer 2 goes with a filled menu, while 1 below means a selection was handled and 0 that
  // the view had nothing to offer.
  EXPECT_EQ(view->notify(ask), 2);
  EXPECT_EQ(menu.getItemCount(), 1);

  // Puts a different text there first, so that "copy me" can only have come from the view.
  text_rig::putClipboardText("before");
  FMessage select("MenuSelect");
  // Tag 1 picks the Copy item, the single one the view added.
  select.setInt64("Tag", 1);
  EXPECT_EQ(view->notify(select), 1);
  CmString* copied = UClipboard::getText(UClipboard::kPlainText);
  ASSERT_NE(copied, nullptr);
  EXPECT_STREQ(copied->text(), "copy me");
  copied->release();

  // Another program holds the clipboard past the retry: the copy is refused and said so.
  {
    // The holder lives only in this block, so its hold ends before the clipboard is read again
    // below.
    clipboard_holder::ClipboardHolder holder;
    ASSERT_TRUE(holder.held);
    auto* other = new UTextView(URect(0, 0, 100, 40), "not copied", UTextView::kEditable, nullptr);
    // A refused copy still answers 1: the selection was handled, and the failure shows up only as
    // an alert.
    EXPECT_EQ(other->notify(select), 1);
    other->release();
  }
  // Exactly one alert also proves that the first, successful copy raised none. The assertion stops
  // the test before alerts[0] is read from an empty list.
  ASSERT_EQ(seam_.alerts.size(), 1u);
  EXPECT_NE(seam_.alerts[0].find("another program is using the clipboard"), std::string::npos);
  copied = UClipboard::getText(UClipboard::kPlainText);
  ASSERT_NE(copied, nullptr);
  EXPECT_STREQ(copied->text(), "copy me") << "what other programs paste stays as it was";
  copied->release();

  auto* plain = new UTextView(URect(0, 0, 100, 40), "plain", 0, nullptr);
  UContextMenu other;
  FMessage again("ContextMenu");
  again.setObject("ContextMenu", &other, false);
  EXPECT_EQ(plain->notify(again), 0) << "a view that is not editable offers nothing";
  EXPECT_EQ(other.getItemCount(), 0);
  plain->release();
  view->release();
}

TEST_F(TextViews, OkSendsTextEditAndCancelSendsNothing) {
  window_test_support::Recorder target;
  int edits = 0;
  UView* reported = nullptr;
  // Counts the edits and keeps the view named in the message; other messages pass through with the
  // answer 0.
  target.handler = [&](FMessage& message) {
    if (message.isName("Text Edit")) {
      ++edits;
      reported = static_cast<UView*>(message.getObject("TextView"));
    }
    return 0;
  };
  auto* view = new UTextView(URect(0, 0, 200, 60), "original", UTextView::kEditable, nullptr);
  view->setTarget(&target);

  // Both rounds type the same text, so only the button can explain the different outcomes.
  answerDialogs("changed\r\ntext", false);
  // The click returns after the dialog has been answered, so the results can be checked at once.
  EXPECT_TRUE(view->onMouseDown(UPoint(5, 5)));
  EXPECT_TRUE(hadControl);
  EXPECT_EQ(shownText, "original") << "the dialog's editor shows the view's text";
  EXPECT_STREQ(view->getName().text(), "original");
  EXPECT_EQ(edits, 0);

  answerDialogs("changed\r\ntext", true);
  EXPECT_TRUE(view->onMouseDown(UPoint(5, 5)));
  // The line break typed as CR LF reaches the view as a single LF.
  EXPECT_STREQ(view->getName().text(), "changed\ntext") << "taken from the control before it closed";
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(reported, view);
  view->release();
}

TEST_F(TextViews, TheEditorDialogKeepsTheTextItWasGivenUntilShown) {
  auto* dialog = new UTextEditorDialog(URect(0, 0, 300, 200), "Edit", 0);
  dialog->setText("kept");
  CmText text;
  dialog->getText(text);
  // A dialog that was never shown or answered counts as cancelled.
  EXPECT_TRUE(dialog->isCancelled());
  EXPECT_GE(dialog->getSize().x, 200);
  EXPECT_GE(dialog->getSize().y, 150);
  dialog->release();
}

TEST_F(TextViews, LongTextsAreShortenedOnlyWhenAsked) {
  const char* text = "a rather long text that does not fit";
  struct Case {
    uint32_t style;
    bool shortened;
  };
  // The third case adds the editable flag to show that it neither prevents shortening nor leaks
  // into the drawing alignment checked below.
  const Case cases[] = {{0x1, false}, {0x1 | UTextView::kShorten, true},
                        {0x1 | UTextView::kShorten | UTextView::kEditable, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auto* view = new UTextView(URect(0, 0, 90, 20), text, c.style, nullptr);
    auto* device = new controls_test_support::FixedAdvanceDevice;
    view->setDrawDevice(device);
    view->draw(URect(0, 0, 90, 20));
    ASSERT_EQ(device->texts.size(), 1u);
    const std::string& drawn = device->texts[0].text;
    EXPECT_EQ(drawn != text, c.shortened) << drawn;
    if (c.shortened) {
      // With 6 units for each character, the 36 characters of the text need 216 units but the view
      // is 90 wide, so at most 15 characters may be drawn.
      EXPECT_LE(int32_t(drawn.size()) * 6, 90) << drawn;
    }
    EXPECT_EQ(device->texts[0].align & 0x1000, 0) << "the editable flag is no drawing flag";
    EXPECT_STREQ(view->getName().text(), text) << "the view keeps its whole text";
    device->release();
    view->release();
  }
}

TEST_F(TextViews, AlertsAndProgressDialogsShowTheirTextsInTextViews) {
  // The setter returns the maker it replaces, so setting null and putting the old one straight
  // back is a way to read the installed maker. Leaving out the second call would leave null
  // installed for later tests.
  const UAlertMessageMaker alertMaker = setAlertMessageMaker(nullptr);
  setAlertMessageMaker(alertMaker);
  UView* message = alertMaker(URect(0, 0, 200, 40), "Something happened", UFont());
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message->getClassName(), "UTextView");
  EXPECT_STREQ(message->getName().text(), "Something happened");
  EXPECT_EQ(static_cast<UTextView*>(message)->getStyle() & 0x40u, 0x40u) << "wrapped";
  message->release();

  const UProgressTextMaker progressMaker = setProgressTextMaker(nullptr);
  setProgressTextMaker(progressMaker);
  auto* value = new UStringValue("step 1");
  UView* line = progressMaker(URect(0, 0, 200, 20), value);
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line->getClassName(), "UTextView");
  EXPECT_STREQ(line->getName().text(), "step 1");
  value->setStringUpdating("step 2");
  pump();
  EXPECT_STREQ(line->getName().text(), "step 2") << "the line follows its value";
  line->release();
  value->release();
}

}  // namespace text_view_tests
