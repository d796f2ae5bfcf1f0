// The framework clipboard on the system clipboard of the test display: items put as plain text,
// plain and rich text moved both ways, bitmaps refused, and another program's text without
// its terminating zero read no further than its block.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/base/String.h"
#include "framework/editing/Clipboard.h"
#include "framework/editing/Registration.h"
#include "framework/editing/tests/ClipboardHolder.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace clipboard_tests {

struct Released {
  void operator()(CmObject* object) const {
    if (object) object->release();
  }
};
using StringPtr = std::unique_ptr<CmString, Released>;

// The raw bytes of a format on the clipboard; empty when it holds none.
std::string rawBytes(UINT format) {
  std::string bytes;
  if (!UClipboard::openSystemClipboard(nullptr)) return bytes;
  if (HANDLE data = GetClipboardData(format)) {
    if (const char* p = static_cast<const char*>(GlobalLock(data))) {
      bytes.assign(p, GlobalSize(data));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return bytes;
}

// Puts bytes as another program would: an owner window, emptied first, the block as given.
void putForeign(UINT format, const std::string& bytes, HWND owner) {
  ASSERT_TRUE(UClipboard::openSystemClipboard(owner));
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
  GlobalUnlock(memory);
  EXPECT_NE(SetClipboardData(format, memory), nullptr);
  CloseClipboard();
}

void emptyClipboard() {
  if (UClipboard::openSystemClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkEditing();
    UController::setApplicationName("RxClipboardTests");
    window_test_support::deletePlacement();
    controller_.reset(new UController(UController::kSingleFrame, nullptr));
    owner_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    emptyClipboard();
  }
  void TearDown() override {
    emptyClipboard();
    DestroyWindow(owner_);
    controller_.reset();
    window_test_support::deletePlacement();
  }
  std::unique_ptr<UController> controller_;
  HWND owner_ = nullptr;
};

TEST_F(Clipboard, PlainAndRichTextBothWaysBitmapsRefused) {
  putForeign(CF_TEXT, std::string("before", 7), owner_);
  // A bitmap with type 2: refused, the clipboard as it was.
  UBitmap bitmap(UPoint(4, 4));
  EXPECT_FALSE(UClipboard::putText(&bitmap, UClipboard::kBitmap));
  StringPtr text(UClipboard::getText(UClipboard::kPlainText));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->text(), "before");
  // Wrong pairs of object and type.
  CmString words("words");
  EXPECT_FALSE(UClipboard::putText(&words, UClipboard::kBitmap));
  EXPECT_FALSE(UClipboard::putText(&bitmap, UClipboard::kPlainText));
  EXPECT_FALSE(UClipboard::putText(&words, 7));
  EXPECT_FALSE(UClipboard::putText(nullptr, UClipboard::kPlainText));
  EXPECT_EQ(UClipboard::getText(UClipboard::kBitmap), nullptr);

  // The rich-text format is registered under its name; no program put rich text yet.
  EXPECT_FALSE(UClipboard::hasFormat(UClipboard::kRichText));
  EXPECT_EQ(UClipboard::systemFormat(UClipboard::kRichText), RegisterClipboardFormatA("Rich Text Format"));
  EXPECT_NE(UClipboard::systemFormat(UClipboard::kRichText), 0u);
  EXPECT_TRUE(UClipboard::hasFormat(UClipboard::kPlainText));
  EXPECT_EQ(UClipboard::getText(UClipboard::kRichText), nullptr) << "only plain text is there";

  // An empty text is a single zero byte.
  emptyClipboard();
  CmString empty("");
  ASSERT_TRUE(UClipboard::putText(&empty, UClipboard::kPlainText));
  const std::string raw = rawBytes(CF_TEXT);
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ(raw[0], '\0');
  text.reset(UClipboard::getText(UClipboard::kPlainText));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->text(), "");

  // Rich text put beside the plain text (not emptied first) and read back.
  CmString rich("{\\rtf1 kick}");
  ASSERT_TRUE(UClipboard::putText(&rich, UClipboard::kRichText));
  EXPECT_TRUE(UClipboard::hasFormat(UClipboard::kRichText));
  text.reset(UClipboard::getText(UClipboard::kRichText));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->text(), "{\\rtf1 kick}");
  EXPECT_FALSE(UClipboard::hasFormat(UClipboard::kBitmap));
}

TEST_F(Clipboard, ItemsGoToTheSystemClipboardAsText) {
  auto* clipboard = new UClipboard;
  auto* clap = new CmString("clap");
  EXPECT_TRUE(clipboard->add(clap));
  clap->release();
  EXPECT_EQ(clipboard->getCount(), 1);
  EXPECT_EQ(rawBytes(CF_TEXT), std::string("clap", 5)) << "the text with its zero";
  StringPtr text(UClipboard::getText(UClipboard::kPlainText));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->text(), "clap");

  // An item with no text joins the package and leaves the system clipboard alone.
  auto* point = new UPoint(1, 2);
  EXPECT_TRUE(clipboard->add(point));
  point->release();
  EXPECT_EQ(clipboard->getCount(), 2);
  EXPECT_EQ(rawBytes(CF_TEXT), std::string("clap", 5));

  // An empty text empties the clipboard and sets nothing.
  auto* none = new CmString("");
  clipboard->add(none);
  none->release();
  EXPECT_FALSE(UClipboard::hasFormat(UClipboard::kPlainText));

  auto* copy = static_cast<UClipboard*>(clipboard->clone());
  EXPECT_EQ(copy->getCount(), 3);
  EXPECT_TRUE(copy->isKindOf("UDataPackage"));
  copy->release();

  auto* snare = new CmString("snare");
  clipboard->add(snare);
  snare->release();
  EXPECT_TRUE(UClipboard::hasFormat(UClipboard::kPlainText));
  clipboard->removeAll();
  EXPECT_EQ(clipboard->getCount(), 0);
  EXPECT_FALSE(UClipboard::hasFormat(UClipboard::kPlainText)) << "the system clipboard emptied";
  clipboard->release();
}

TEST_F(Clipboard, AnItemTheHeldSystemClipboardDidNotTakeIsRefused) {
  putForeign(CF_TEXT, std::string("old", 4), owner_);
  auto* clipboard = new UClipboard;
  auto* fresh = new CmString("new");
  {
    clipboard_holder::ClipboardHolder holder;
    ASSERT_TRUE(holder.held);
    EXPECT_FALSE(clipboard->add(fresh)) << "the system clipboard stayed closed";
    EXPECT_EQ(clipboard->getCount(), 0) << "not kept either";
  }
  EXPECT_EQ(rawBytes(CF_TEXT), std::string("old", 4)) << "other programs still see the old text";
  EXPECT_EQ(fresh->getRefCount(), 1) << "no reference kept";
  // Let go: the same item goes through.
  EXPECT_TRUE(clipboard->add(fresh));
  EXPECT_EQ(clipboard->getCount(), 1);
  EXPECT_EQ(rawBytes(CF_TEXT), std::string("new", 4));
  fresh->release();
  clipboard->release();
}

TEST_F(Clipboard, ASystemClipboardHeldForAMomentIsWaitedFor) {
  // Another program lets go well within the wait (a clipboard manager reading a change): the
  // copy and the paste go through.
  auto* clipboard = new UClipboard;
  auto* fresh = new CmString("new");
  {
    clipboard_holder::ClipboardHolder holder(150);
    ASSERT_TRUE(holder.held);
    EXPECT_TRUE(clipboard->add(fresh)) << "the copy waits for the clipboard";
  }
  EXPECT_EQ(rawBytes(CF_TEXT), std::string("new", 4));
  {
    clipboard_holder::ClipboardHolder holder(150);
    ASSERT_TRUE(holder.held);
    StringPtr text(UClipboard::getText(UClipboard::kPlainText));
    ASSERT_NE(text, nullptr) << "the paste waits for the clipboard";
    EXPECT_STREQ(text->text(), "new");
  }
  fresh->release();
  clipboard->release();
}

TEST_F(Clipboard, ForeignTextWithoutItsZeroIsReadWithinItsBlock) {
  // The text read is the block the system hands out, up to its first zero and never past its
  // end (Wine hands out such a block with its last byte made the zero).
  for (const std::string& bytes :
       {std::string("abcde"), std::string("ab\0cd", 5), std::string("x"), std::string(5000, 'k')}) {
    SCOPED_TRACE(bytes.size());
    putForeign(CF_TEXT, bytes, owner_);
    const std::string raw = rawBytes(CF_TEXT);
    ASSERT_FALSE(raw.empty());
    StringPtr text(UClipboard::getText(UClipboard::kPlainText));
    ASSERT_NE(text, nullptr);
    const std::string expected = raw.substr(0, strnlen(raw.data(), raw.size()));
    EXPECT_EQ(std::string(text->text()), expected);
    EXPECT_LE(expected.size(), bytes.size());
    EXPECT_EQ(bytes.compare(0, expected.size(), expected), 0) << "a prefix of what was put";
  }
  emptyClipboard();
  EXPECT_EQ(UClipboard::getText(UClipboard::kPlainText), nullptr) << "nothing there";
}

}  // namespace clipboard_tests
