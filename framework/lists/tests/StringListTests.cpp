// UStringList, UStringListWithTranslation and UListBox outside windows: rows, the selected row
// value, column widening, translation keys, edit options and the list box's value range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/Form.h"
#include "framework/controls/TextMeasure.h"
#include "framework/controls/tests/FixedAdvanceDevice.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/ListBox.h"
#include "framework/lists/tests/ListSchemeRig.h"
#include "framework/lists/Registration.h"
#include "framework/lists/StringList.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/ValueKinds.h"

namespace string_list_tests {

using controls_test_support::FixedAdvanceDevice;

using list_scheme_rig::kRowHeight;

// A port that draws nothing and records the strokes and texts asked of it.
class RecordingPort : public UDrawPort {
 public:
  explicit RecordingPort(UView* view) : UDrawPort(view) {}
  void moveTo(const UPoint& point) override { log.push_back("move " + at(point)); }
  void lineTo(const UPoint& point) override { log.push_back("line " + at(point)); }
  // The font isn't logged by itself. Its bold bit is kept until the next font is set and marks the
  // texts drawn in between.
  void setFont(const UFont& font) override { bold = (font.getStyle() & UFont::kBold) != 0; }
  // Only the left edge is logged, so a change in a text's vertical place or alignment goes
  // unnoticed here.
  void drawStringInRect(const char* text, const URect& rect, int, int) override {
    log.push_back(std::string("text ") + text + " at " + std::to_string(rect.left) + (bold ? " bold" : ""));
  }
  std::vector<std::string> log;
  bool bold = false;

 private:
  static std::string at(const UPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
};

// Logs what a value's target hears.
class TargetLog : public CmObject {
 public:
  // The cast holds only while the sender is a value, so this target may be attached to values
  // alone. It stores the number as it stands at the moment of the notice.
  void update(CmObject* sender, int32_t) override {
    heard.push_back(static_cast<UValue*>(sender)->getValue());
  }
  std::vector<int32_t> heard;
};

// Adds a measuring device with a fixed advance to the scheme rig, so that column widths can be
// computed from text lengths instead of depending on installed fonts.
class StringLists : public list_scheme_rig::SchemeRig {
 protected:
  void SetUp() override {
    SchemeRig::SetUp();
    measure_ = new FixedAdvanceDevice;
    setMeasuringDevice(measure_);
  }
  // Undoes SetUp backwards: the device is taken out of use before its reference is released, and
  // the rig goes last.
  void TearDown() override {
    setMeasuringDevice(nullptr);
    measure_->release();
    SchemeRig::TearDown();
  }
  static int32_t columnWidth(UMatrixView& view) { return view.getColumnList()->findColumn(0)->getWidth(); }
  // Counts bytes, which equals characters for the plain ASCII texts used here. A text of 38
  // characters gives 38 advances plus the margin.
  static int32_t textWidth(const char* text) {
    return int32_t(std::strlen(text)) * FixedAdvanceDevice::kAdvance + UStringList::kWidthMargin;
  }
  FixedAdvanceDevice* measure_ = nullptr;
};

TEST_F(StringLists, ASeparatorRowDrawsALineAndKeepsItsText) {
  auto* list = new UStringList(URect(0, 0, 120, 90), 0, 0, 0, nullptr);
  list->addString("one");
  list->addString(UStringList::kSeparator);
  // The highlighted row is drawn bold, which is why the expected log ends in "bold" for row 0.
  list->setHighlightedRow(0);
  RecordingPort port(list);
  UMatrixDef* def = list->getMatrixDef();
  // The line runs across the cell at mid-height: (20 + 38) / 2 = 29, from x 0 to x 100. The
  // separator's text isn't drawn.
  ASSERT_TRUE(def->drawCell(port, URect(0, 20, 100, 38), 0, 1));
  ASSERT_TRUE(def->drawCell(port, URect(0, 0, 100, 18), 0, 0));
  ASSERT_TRUE(def->drawCell(port, URect(0, 40, 100, 58), 0, 7)) << "a missing row still succeeds";
  // The log follows the order of the calls, so the separator comes first though it is row 1. The
  // missing row 7 adds nothing.
  EXPECT_EQ(port.log, (std::vector<std::string>{"move 0,29", "line 100,29", "text one at 3 bold"}));
  EXPECT_STREQ(list->getString(1), "~-~");
  list->release();
}

TEST_F(StringLists, GetStringOutsideTheRowsIsEmptyNeverNull) {
  auto* list = new UStringList(URect(0, 0, 120, 90), 0, 0, 0, nullptr);
  list->addString("a");
  list->addString("b");
  // One before the first row, the row just past the last of two, and one far outside.
  const int32_t rows[] = {-1, 2, 1000};
  for (int32_t row : rows) {
    ASSERT_NE(list->getString(row), nullptr) << row;
    EXPECT_STREQ(list->getString(row), "") << row;
  }
  EXPECT_STREQ(list->getString(1), "b");
  list->release();
}

TEST_F(StringLists, TheSelectedRowValueFollowsRowsAndSelection) {
  auto* list = new UStringList(URect(0, 0, 120, 90), UMatrixView::kRowSelection | UMatrixView::kSingleSelection, 0, 0, nullptr);
  UIntValue* value = list->getSelectedRowValue();
  // With no rows both the value and its maximum are -1. The maximum stays at the row count less
  // one, so three rows give 2.
  EXPECT_EQ(value->getValue(), -1);
  EXPECT_EQ(value->getMax(), -1);
  for (const char* text : {"c", "a", "b"}) list->addString(text);
  EXPECT_EQ(value->getMax(), 2);
  EXPECT_EQ(list->getRowCount(), 3);
  TargetLog target;
  // Attached after the rows are added, so the log starts with the first selection.
  list->setSelectionTarget(&target, 7);
  list->setSelectedRow(2);
  EXPECT_EQ(list->getSelectedRow(), 2);
  EXPECT_TRUE(list->isRowSelected(2));
  list->selectRow(1);
  EXPECT_EQ(list->getSelectedRow(), 1);
  EXPECT_FALSE(list->isRowSelected(2)) << "single selection";
  // Removing the selected row clears the selection instead of passing it to the row that moves up
  // into its place.
  EXPECT_TRUE(list->removeString(1));
  EXPECT_EQ(list->getSelectedRow(), -1) << "the selected row went";
  EXPECT_EQ(value->getMax(), 1);
  list->setSelectedRow(0);
  list->removeAll();
  EXPECT_EQ(value->getValue(), -1);
  EXPECT_EQ(value->getMax(), -1);
  EXPECT_EQ(list->getRowCount(), 0);
  list->addString("x");
  EXPECT_EQ(value->getMax(), 0);
  // In order: row 2 set, row 1 selected, its removal, row 0 set, and the clearing of the list.
  // Adding "x" afterwards moves only the maximum, so it isn't heard.
  EXPECT_EQ(target.heard, (std::vector<int32_t>{2, 1, -1, 0, -1}));
  // The target is a local object, so the list lets go of it first.
  list->setSelectionTarget(nullptr, 0);
  list->release();
}

TEST_F(StringLists, InsertsPlaceRowsAndSortedInsertsKeepOrder) {
  auto* list = new UStringList(URect(0, 0, 120, 90), 0, 0, 0, nullptr);
  // Duplicates are kept: both "apple" rows stay, next to each other.
  for (const char* text : {"pear", "apple", "quince", "fig", "apple"}) list->addStringSorted(text);
  EXPECT_TRUE(list->insertString(0, "first"));
  // An index equal to the count appends; one more is refused, as is -1.
  EXPECT_TRUE(list->insertString(list->getCount(), "last"));
  EXPECT_FALSE(list->insertString(-1, "x"));
  EXPECT_FALSE(list->insertString(list->getCount() + 1, "x"));
  std::vector<std::string> rows;
  for (int32_t i = 0; i < list->getCount(); ++i) rows.push_back(list->getString(i));
  EXPECT_EQ(rows, (std::vector<std::string>{"first", "apple", "apple", "fig", "pear", "quince", "last"}));
  // Replaces "fig" in place without sorting again. Row 7 is refused because the seven rows end at
  // index 6.
  EXPECT_TRUE(list->setString(3, "date"));
  EXPECT_FALSE(list->setString(7, "none"));
  EXPECT_STREQ(list->getString(3), "date");
  list->release();
}

TEST_F(StringLists, SortedInsertsWithTranslationCompareTheShownTextButKeepTheKey) {
  setTranslator([](const char* text) -> const char* {
    if (std::strcmp(text, "Zebra") == 0) return "Aardvark";
    return text;
  });
  auto* list = new UStringList(URect(0, 0, 120, 90), 0, 0, UStringList::kTranslate, nullptr);
  list->addStringSorted("Mouse");
  // By its own text "Zebra" would follow "Mouse". Its translation "Aardvark" puts it first.
  list->addStringSorted("Zebra");
  EXPECT_STREQ(list->getString(0), "Zebra") << "sorted by its translation, stored untranslated";
  EXPECT_STREQ(list->getMatrixDef()->getRowText(0), "Aardvark");
  list->release();
  // The translator is set outside any list, so it is taken back here to keep it from changing the
  // texts of later tests.
  setTranslator(nullptr);
}

TEST_F(StringLists, OnlyATitledListWidensItsColumnAndNeverNarrowsIt) {
  auto* titled = new UStringList(URect(0, 0, 200, 90), 0, 0, 0, "Title");
  auto* plain = new UStringList(URect(0, 0, 200, 90), 0, 0, 0, nullptr);
  // The width a column has before any text is added; the untitled list must still have it at the
  // end.
  EXPECT_EQ(columnWidth(*titled), 100);
  EXPECT_TRUE(titled->getMatrixFlags() & UMatrixView::kHeader);
  const char* longText = "a text far wider than a hundred pixels";
  for (UStringList* list : {titled, plain}) {
    list->addString("short");
    list->addString(longText);
    list->addString("short again");
  }
  EXPECT_EQ(columnWidth(*titled), textWidth(longText));
  EXPECT_EQ(columnWidth(*plain), 100) << "an untitled list keeps its width";
  // Shortening the widest row doesn't shrink the column, although "short again" would now be the
  // widest text.
  titled->setString(1, "tiny");
  EXPECT_EQ(columnWidth(*titled), textWidth(longText)) << "never narrowed";
  CmLinkedList source;
  // The source list owns the two strings and deletes them when it goes out of scope. It is read by
  // both lists, so filling the first must leave it intact for the second.
  source.setOwnership(CmContainer::kOwning);
  const char* widest = "an even longer text than that one before it";
  source.add(new CmString("x"));
  source.add(new CmString(widest));
  titled->setStrings(source);
  plain->setStrings(source);
  // The new strings replace the three old rows rather than joining them.
  EXPECT_EQ(titled->getCount(), 2);
  EXPECT_EQ(plain->getCount(), 2);
  EXPECT_EQ(columnWidth(*titled), textWidth(widest));
  EXPECT_EQ(columnWidth(*plain), 100);
  EXPECT_EQ(titled->getSelectedRowValue()->getMax(), 1);
  titled->release();
  plain->release();
}

TEST_F(StringLists, FlagsAndRowsFollowTheConstructor) {
  const uint32_t asked = UMatrixView::kDefinitionSelects | UMatrixView::kAcceptDrops | UMatrixView::kRowSelection;
  auto* list = new UStringList(URect(0, 0, 120, 100), asked, 0, 0, nullptr);
  // Of the three flags asked for, only row selection survives; the list drops the other two
  // itself.
  EXPECT_EQ(list->getMatrixFlags() & asked, uint32_t(UMatrixView::kRowSelection));
  EXPECT_EQ(list->getRowHeight(), kRowHeight);
  EXPECT_EQ(list->getStep(true), kRowHeight) << "the vertical step is one row";
  // The frame's height of 100 isn't what counts here: the client area is fitted so that no row is
  // cut off at the bottom.
  EXPECT_EQ(list->getClientHeight() % kRowHeight, 0) << "whole rows only";
  list->release();
}

TEST_F(StringLists, TheTranslatedListFindsEachRowsKey) {
  setTranslator([](const char* text) -> const char* {
    if (std::strcmp(text, "Red") == 0) return "Rouge";
    if (std::strcmp(text, "Green") == 0) return "Vert";
    return text;
  });
  auto* list = new UStringListWithTranslation(URect(0, 0, 120, 90), 0, nullptr);
  // With true the text is itself the key and is translated for display. With false, as for the
  // blue row, the text is shown as given and the last argument is its key.
  list->addString("Red", true, nullptr);
  list->addString("Green", true, nullptr);
  list->addString("Blue text", false, "blue-key");
  ASSERT_EQ(list->getCount(), 3);
  // Sorted by the shown text: "Blue text", "Rouge", "Vert".
  const char* shown[] = {"Blue text", "Rouge", "Vert"};
  // Keys have to move with their rows when a sorted insert shifts them: "Red" was added first but
  // ends at row 1, since "Blue text" goes in above it.
  const char* keys[] = {"blue-key", "Red", "Green"};
  for (int32_t row = 0; row < 3; ++row) {
    EXPECT_STREQ(list->getText(row, true), shown[row]);
    EXPECT_STREQ(list->getText(row, false), keys[row]);
  }
  // Outside the rows this gives null, unlike getString, which gives an empty text.
  EXPECT_EQ(list->getText(3, true), nullptr);
  EXPECT_EQ(list->getText(-1, false), nullptr);
  list->removeAll();
  EXPECT_EQ(list->getCount(), 0);
  list->addString("Green", true, nullptr);
  // Row 0 held "blue-key" before the list was cleared. If the old keys stayed behind, that would
  // come back here.
  EXPECT_STREQ(list->getText(0, false), "Green") << "the keys started over";
  list->release();
  setTranslator(nullptr);
}

TEST_F(StringLists, EditOptionsDecideWhetherAClickOpensAnEdit) {
  struct Case {
    uint32_t options;
    int row;
    int byKeyboard;
    bool opens;
  };
  // Option 0x1 asks the controller (a double click), which no test controller answers here.
  const Case cases[] = {{0, 0, 0, false}, {0x2, 0, 0, true},  {0x2, 0, 1, true}, {0x2, -1, 0, false},
                        {0x2, 5, 0, false}, {0x3, 0, 0, false}, {0x1, 0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.options) + " row " + std::to_string(c.row));
    // A new list for each case, so that an edit opened by one can't affect the next.
    auto* list = new UStringList(URect(0, 0, 120, 90), UMatrixView::kRowSelection, 0, c.options, nullptr);
    list->addString("edit me");
    list->setSelectedRow(0);
    EXPECT_EQ(list->getMatrixDef()->cellClicked(URect(0, 0, 100, 18), 0, c.row, c.byKeyboard), c.opens);
    EXPECT_EQ(list->getEditControl() != nullptr, c.opens);
    // Takes the edit away before the list is released; for cases that opened none there is nothing
    // to take.
    list->setEditControl(nullptr, false);
    list->release();
  }
}

TEST_F(StringLists, AnEditsTextValueWritesTheSelectedRow) {
  auto* list = new UStringList(URect(0, 0, 120, 90), UMatrixView::kRowSelection, 0, 0, nullptr);
  list->addString("old");
  list->addString("other");
  // The update carries no row number. The text goes to whichever row is selected, so a selection
  // must exist first.
  list->setSelectedRow(0);
  UStringValue text("new");
  list->getMatrixDef()->update(&text, 1);
  EXPECT_STREQ(list->getString(0), "new");
  // Rewriting the row's text must not disturb its selection.
  EXPECT_EQ(list->getSelectedRow(), 0);
  list->release();
}

TEST_F(StringLists, TheFormLayouterMakesARealStringList) {
  auto* target = new UView(URect(0, 0, 300, 300), nullptr);
  UFormLayouter form(target);
  UView* made = form.addStringList(200, 80);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isKindOf("UStringList"));
  EXPECT_EQ(static_cast<UStringList*>(made)->getStringListStyle(), UFormLayouter::kStringListStyle);
  // Only the target is released: the list made by the layouter lives in that view.
  target->release();
}

// ---- the list box

TEST_F(StringLists, AListBoxOverFiveToNineShowsFiveRowsAndSelectsTheValue) {
  // The range sets the rows: 9 - 5 + 1 = 5. A row stands for the minimum plus its index, so the
  // value 6 selects row 1.
  auto* value = new UIntValue(5, 9);
  value->setValue(6);
  auto* box = new UListBox(URect(0, 0, 120, 120), 0, "Pick", value);
  UMatrixView* view = box->getListView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getRowCount(), 5);
  EXPECT_EQ(view->getFirstSelectedRow(), 1);
  // Clears row 1 first, so that row 2 is the only selection when the value is taken from it: 5 + 2
  // = 7.
  view->deselectAll();
  view->selectRow(2);
  EXPECT_EQ(value->getValue(), 7);
  CmText text;
  box->getRowText(2, text);
  EXPECT_STREQ(text.text(), "7");
  // Row 5 would stand for 10, beyond the range, and gets an empty text.
  box->getRowText(5, text);
  EXPECT_STREQ(text.text(), "");
  value->setValue(9);
  // The value's change reaches the list through the deferred queue, so the selection is read only
  // after a flush: 9 - 5 = row 4.
  FDependencies::instance()->flushDeferred(nullptr);
  EXPECT_EQ(view->getFirstSelectedRow(), 4) << "the value's change selects its row";
  EXPECT_EQ(view->getColumnList()->findColumn(0)->getWidth(), 100) << "short texts keep the width";
  box->release();
  // The test keeps its own reference to the value, apart from the box's use of it, and gives it up
  // last.
  value->release();
}

TEST_F(StringLists, AListBoxOverStringsShowsThemAndWidensToTheWidest) {
  // The null pointer ends the array and isn't a choice, so three rows result.
  const char* const texts[] = {"alpha", "a much longer choice than a hundred pixels", "gamma", nullptr};
  auto* value = new UStringListValue(texts);
  // As a signed number this flag is negative. Widened to 64 bits, its sign fills the upper half,
  // which is why the high flags below read as all ones.
  auto* box = new UListBox(URect(0, 0, 120, 120), int32_t(UMatrixView::kGridToBottom), "Pick", value);
  UMatrixView* view = box->getListView();
  EXPECT_EQ(view->getRowCount(), 3);
  EXPECT_EQ(view->getMatrixFlagsHigh(), 0xFFFFFFFFu) << "negative flags give style -1";
  EXPECT_STREQ(view->getMatrixDef()->getRowText(1), texts[1]);
  // The second text is the widest, so it alone decides the column's width.
  EXPECT_EQ(view->getColumnList()->findColumn(0)->getWidth(), textWidth(texts[1]));
  box->release();
  value->release();
}

}  // namespace string_list_tests
