// UColumn and UColumnList: adding, visibility, moving, sorting, the stored layout and the binary
// and attribute forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/base/BitSet.h"
#include "framework/base/Dependencies.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/TextMeasure.h"
#include "framework/controls/tests/FixedAdvanceDevice.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/Defaults.h"
#include "framework/io/MemoryStream.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/ColumnView.h"
#include "framework/lists/Registration.h"

namespace column_list_tests {

using controls_test_support::FixedAdvanceDevice;
using Bytes = std::vector<uint8_t>;

// Records the list's flags and sorting column at each notification.
class FlagSpy : public CmObject {
 public:
  // The sender is cast unchecked, so a spy may only be added to a UColumnList. Flags are copied
  // here because the transient bits are readable only during the notification; the list clears
  // them once it has told its dependents.
  void update(CmObject* sender, int32_t hint) override {
    auto* list = static_cast<UColumnList*>(sender);
    heard.push_back({hint, list->getFlags(), list->getSortingColumn()});
  }
  struct Heard {
    int32_t hint;
    uint16_t flags;
    int32_t sorting;
  };
  std::vector<Heard> heard;
};

class ColumnLists : public ::testing::Test {
 protected:
  // Runs once for the whole suite, before the first test: the list classes are registered here,
  // and later the archive tests read objects back by class name.
  static void SetUpTestSuite() {
    registerFrameworkLists();
    FDependencies::instance();
  }
  void SetUp() override {
    // With every character given a fixed advance, a width measured from a title can be computed in
    // the test instead of depending on a font.
    measure_ = new FixedAdvanceDevice;
    setMeasuringDevice(measure_);
  }
  void TearDown() override {
    // The process's pool outlives what its values need at exit: leave it empty.
    FDefaultPool::global().removeGroup("GridA", 0);
    FDefaultPool::global().removeGroup("GridB", 0);
    FDefaultPool::global().removeGroup("NoSuchGrid", 0);
    // The device is unhooked before its reference is given up, so the process-wide measuring
    // pointer never refers to a released object.
    setMeasuringDevice(nullptr);
    measure_->release();
    FDependencies::instance()->flushDeferred(nullptr);
  }
  // The column numbers in display order.
  static std::vector<int32_t> order(const UColumnList& list) {
    std::vector<int32_t> numbers;
    // getColumn takes a display position and answers null past the end, which stops the loop.
    // getNumber is the column's identity, so the result shows where each numbered column now
    // stands.
    for (int32_t i = 0; UColumn* c = list.getColumn(i); ++i) numbers.push_back(c->getNumber());
    return numbers;
  }
  FixedAdvanceDevice* measure_ = nullptr;
};

TEST_F(ColumnLists, AddColumnTakesWidthsNumbersAndFlagsFromItsArguments) {
  // A row with made false expects null from addColumn. Its three want values are then not
  // compared, because the loop moves on to the next row.
  struct Case {
    int32_t width;
    const char* title;
    int32_t minWidth;
    int32_t flags;
    bool made;
    int32_t wantWidth;
    int32_t wantMin;
    uint32_t wantFlags;
  };
  // A width of -1 asks for the title to be measured: "Name" has four characters, so the column is
  // four advances wide plus 11. With a minimum of -1 the minimum becomes that same width.
  const int32_t nameWidth = 4 * FixedAdvanceDevice::kAdvance + 11;
  // List flags 0x1F: movable, mouse, translated, sortable, hideable by default.
  const Case cases[] = {
      {-1, "Name", -1, 0, true, nameWidth, nameWidth, 0x0F},
      {-1, nullptr, -1, 0, false, 0, 0, 0},
      {0, "Zero", -1, 0, false, 0, 0, 0},
      {-5, nullptr, 3, 0, false, 0, 0, 0},
      {40, "A", 10, 0x1, true, 40, 10, 0x0E},
      {40, "B", -1, 0x2, true, 40, 40, 0x2F},
      {40, "C", -1, 0x4, true, 40, 40, 0x1F},
      {40, "D", -1, 0x8, true, 40, 40, 0x0B},
      {40, "E", -1, 0x10, true, 40, 40, 0x07},
      {40, "", -1, 0x1F, true, 40, 40, 0x32},
  };
  UColumnList list(0x1F);
  int32_t made = 0;
  // The column starts with 0x0F and each add flag alters one bit: 0x1 clears 0x1, 0x2 sets 0x20,
  // 0x4 sets 0x10, 0x8 clears 0x4 and 0x10 clears 0x8. All five together leave 0x02 from the
  // default, plus 0x20 and 0x10, which is 0x32.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title ? c.title : "(null)");
    UColumn* column = list.addColumn(c.width, c.title, c.minWidth, c.flags);
    ASSERT_EQ(column != nullptr, c.made);
    if (!column) continue;
    // The counter moves only for columns that were made, so a refused row uses up no number:
    // "Name" is 0 and "A" is 1, although three refused rows lie between them.
    EXPECT_EQ(column->getNumber(), made++) << "numbers count the columns before, whatever the flags";
    EXPECT_EQ(column->getWidth(), c.wantWidth);
    EXPECT_EQ(column->getMinWidth(), c.wantMin);
    EXPECT_EQ(column->getFlags(), c.wantFlags);
  }
  EXPECT_EQ(list.getColumnCount(), made);
}

TEST_F(ColumnLists, TheThirdFourthAndFifthColumnsAreNumberedTwoThreeFour) {
  UColumnList list(3);
  // Each column gets a different mix of add flags, so numbering that depended on any of them would
  // show as a gap or a repeat.
  const int32_t flags[] = {0x1F, 0, 0x8, 0x2, 0x10};
  std::vector<int32_t> numbers;
  for (int32_t f : flags) numbers.push_back(list.addColumn(20, "x", -1, f)->getNumber());
  EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(ColumnLists, DisplayTitlesAreTranslatedUnlessAskedNotTo) {
  // The translator is process-wide and changes only "Name". It has to be taken out again at the
  // end of the test, or later titles in the same run would be translated too.
  setTranslator([](const char* text) -> const char* {
    return std::strcmp(text, "Name") == 0 ? "Nom" : text;
  });
  // Translation needs list flag 0x4 and a column that has not opted out. The three columns cover
  // both set, the column opting out, and the list flag missing.
  UColumnList list(0x4);
  EXPECT_STREQ(list.addColumn(10, "Name")->getDisplayTitle().text(), "Nom");
  EXPECT_STREQ(list.addColumn(10, "Name", -1, UColumnList::kAddUntranslated)->getDisplayTitle().text(),
               "Name");
  UColumnList plain(0);
  EXPECT_STREQ(plain.addColumn(10, "Name")->getDisplayTitle().text(), "Name");
  setTranslator(nullptr);
}

TEST_F(ColumnLists, RangesAndLookUpsSkipHiddenColumns) {
  UColumnList list(0x10);
  // The widths are 10, 20, 30 and 40. With column 1 hidden the others close up: column 0 covers 0
  // to 10, column 2 covers 10 to 40 and column 3 covers 40 to 80.
  for (int i = 0; i < 4; ++i) list.addColumn(10 * (i + 1), "c");
  ASSERT_TRUE(list.setColumnVisible(1, false));
  int32_t left = -1, right = -1;
  // The position passed here still counts the hidden column: position 2 is the column of width 30.
  // Counting only visible columns would have given 40 to 80. getVisiblePosition, in contrast,
  // answers 1 for the same column.
  EXPECT_TRUE(list.getColumnRange(2, left, right));
  EXPECT_EQ(left, 10);
  EXPECT_EQ(right, 40);
  EXPECT_TRUE(list.getColumnRangeByNumber(3, left, right));
  EXPECT_EQ(left, 40);
  EXPECT_EQ(right, 80);
  EXPECT_FALSE(list.getColumnRange(4, left, right));
  EXPECT_EQ(list.getVisibleColumnCount(), 3);
  EXPECT_EQ(list.getTotalVisibleWidth(), 80);
  EXPECT_EQ(list.getVisiblePosition(1), -1);
  EXPECT_EQ(list.getVisiblePosition(2), 1);
  EXPECT_EQ(list.getVisibleColumnNumber(2), 3);
  EXPECT_EQ(list.getVisibleColumnNumber(3), -1);
  // Both sides of every edge are probed. A column includes its left edge and excludes its right
  // one, so x 10 already belongs to column 2, and x 80, the total width, belongs to none.
  const int32_t xs[] = {-1, 0, 9, 10, 39, 40, 79, 80};
  const int32_t positions[] = {-1, 0, 0, 1, 1, 2, 2, -1};
  const int32_t numbers[] = {-1, 0, 0, 2, 2, 3, 3, -1};
  for (size_t i = 0; i < sizeof xs / sizeof xs[0]; ++i) {
    EXPECT_EQ(list.getVisiblePositionAt(xs[i]), positions[i]) << xs[i];
    EXPECT_EQ(list.getColumnNumberAt(xs[i]), numbers[i]) << xs[i];
  }
  // All four columns share the title "c", so a duplicate title finds the first one in display
  // order.
  EXPECT_EQ(list.findColumnByTitle("c"), list.getColumn(0));
  EXPECT_EQ(list.findColumnByTitle("d"), nullptr);
}

TEST_F(ColumnLists, HidingTheSortingColumnResetsItAndNotifiesOnceWithBothFlags) {
  UColumnList list(0x1F);
  for (int i = 0; i < 3; ++i) list.addColumn(20, "c");
  list.setSortingColumn(2);
  FlagSpy spy;
  list.addDependent(&spy);
  EXPECT_TRUE(list.setColumnVisible(2, false));
  // Hiding the sorting column changes two things, but the list gathers them into one notification:
  // 0x100 for visibility and 0x40 for the sorting column. The sorting column is already back at 0
  // when dependents hear of it.
  ASSERT_EQ(spy.heard.size(), 1u);
  EXPECT_EQ(spy.heard[0].hint, 1);
  EXPECT_EQ(spy.heard[0].flags & 0x140, 0x140);
  EXPECT_EQ(spy.heard[0].sorting, 0);
  // The mask 0x1C0 is 0x40, 0x80 and 0x100. These bits describe a single change, and left set they
  // would make the next notification report it again.
  EXPECT_EQ(list.getFlags() & 0x1C0, 0) << "transient flags cleared after";
  EXPECT_FALSE(list.setColumnVisible(2, false)) << "unchanged";
  EXPECT_TRUE(list.setColumnVisible(1, false));
  ASSERT_EQ(spy.heard.size(), 2u);
  EXPECT_EQ(spy.heard[1].flags & 0x140, 0x100) << "not the sorting column: visibility only";
  list.removeDependent(&spy);
}

TEST_F(ColumnLists, AColumnThatCannotHideStaysVisible) {
  UColumnList list(0x10);
  // This add flag leaves the column without its hideable bit. Both ways of hiding, one column at a
  // time and the whole set, must respect that.
  list.addColumn(20, "fixed", -1, UColumnList::kAddNotHideable);
  list.addColumn(20, "free");
  FlagSpy spy;
  list.addDependent(&spy);
  EXPECT_FALSE(list.setColumnVisible(0, false));
  EXPECT_TRUE(list.findColumn(0)->isVisible());
  CmBitSet none(2);
  // The call succeeds although column 0 ignores its cleared bit. Reading the set back afterwards
  // therefore gives the real state, bit 0 set and bit 1 clear, and not the set that was passed in.
  EXPECT_TRUE(list.setVisibleColumns(none));
  EXPECT_TRUE(list.findColumn(0)->isVisible());
  EXPECT_FALSE(list.findColumn(1)->isVisible());
  ASSERT_EQ(spy.heard.size(), 1u) << "one notification for the whole set";
  EXPECT_EQ(spy.heard[0].flags & 0x100, 0x100);
  CmBitSet back;
  EXPECT_TRUE(list.getVisibleColumns(back));
  EXPECT_TRUE(back.isSet(0));
  EXPECT_FALSE(back.isSet(1));
  // Unlike setColumnVisible, which answers false when nothing changes, setVisibleColumns answers
  // true here. The unchanged count of notifications is what shows that nothing happened.
  EXPECT_TRUE(list.setVisibleColumns(none)) << "nothing to change";
  EXPECT_EQ(spy.heard.size(), 1u);
  list.removeDependent(&spy);
  UColumnList empty(0);
  EXPECT_FALSE(empty.getVisibleColumns(back));
}

TEST_F(ColumnLists, MoveColumnIsRefusedAcrossAFixedColumn) {
  UColumnList list(0x1);
  list.addColumn(20, "a");
  list.addColumn(20, "b", -1, UColumnList::kAddNotMovable);
  list.addColumn(20, "c");
  list.addColumn(20, "d");
  struct Case {
    int32_t from, to;
    bool moved;
  };
  // Column "b" at position 1 is fixed. Moves 0 to 2 and 2 to 0 would pass it, 1 to 3 would move
  // it, 2 to 2 goes nowhere and 5 does not exist. The last two rows swap "c" and "d" and swap them
  // back, so the order is as it began.
  const Case cases[] = {{0, 2, false}, {2, 0, false}, {1, 3, false}, {2, 2, false},
                        {5, 2, false}, {2, 3, true},  {3, 2, true}};
  FlagSpy spy;
  list.addDependent(&spy);
  size_t notes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from * 10 + c.to);
    EXPECT_EQ(list.moveColumn(c.from, c.to), c.moved);
    if (c.moved) ++notes;
    // Checked after every row, so a refused move that still notified would be caught at the row
    // that caused it.
    EXPECT_EQ(spy.heard.size(), notes);
  }
  // The rows above ended in the original order, so this single move gives 0, 1, 3, 2. Numbers
  // travel with their columns: moving changes positions but does not renumber, unlike inserting
  // and removing.
  list.moveColumn(2, 3);
  EXPECT_EQ(order(list), (std::vector<int32_t>{0, 1, 3, 2}));
  list.removeDependent(&spy);
  UColumnList single(0x1);
  single.addColumn(10, "x");
  EXPECT_FALSE(single.moveColumn(0, 1));
}

TEST_F(ColumnLists, WidthsHonourTheMinimum) {
  UColumnList list(0);
  list.addColumn(50, "a", 20);
  FlagSpy spy;
  list.addDependent(&spy);
  // A width below the minimum is refused outright, not raised to it: 19 against a minimum of 20
  // fails and 20 itself is accepted. A column number that does not exist is refused as well.
  EXPECT_FALSE(list.setWidth(0, 19));
  EXPECT_FALSE(list.setWidth(7, 40));
  EXPECT_TRUE(list.setWidth(0, 20));
  // Raising the minimum to 30 pulls the width of 20 up with it. Lowering the minimum to 10
  // afterwards does not bring the old width back.
  EXPECT_TRUE(list.setMinWidth(0, 30));
  EXPECT_EQ(list.findColumn(0)->getWidth(), 30);
  EXPECT_TRUE(list.setMinWidth(0, 10));
  EXPECT_EQ(list.findColumn(0)->getWidth(), 30);
  EXPECT_EQ(spy.heard.size(), 2u);
  list.removeDependent(&spy);
}

TEST_F(ColumnLists, InsertsAndRemovalsRenumber) {
  UColumnList list(0x10);
  list.addColumn(10, "a");
  list.addColumn(10, "b");
  // The new column takes number 0 and the others move up, so "a" goes from 0 to 1 and "b" from 1
  // to 2. Numbers held from before an insert no longer name the same column.
  UColumn* first = list.insertColumnFirst(10, "z");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(order(list), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(list.insertColumnFirst(0, "none"), nullptr);
  // Inserted at position 2, "m" stands between "a" and "b" and takes number 2, and "b" becomes 3.
  // The title check is needed because the numbers alone would read the same wherever it went.
  list.insertColumnAt(2, 10, "m");
  EXPECT_EQ(order(list), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_STREQ(list.findColumn(2)->getTitle().text(), "m");
  EXPECT_FALSE(list.removeVisibleColumn(4));
  EXPECT_FALSE(list.removeVisibleColumn(-1));
  EXPECT_TRUE(list.removeVisibleColumn(0));
  EXPECT_EQ(order(list), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_TRUE(list.removeColumn(list.getColumn(0)));
  EXPECT_EQ(list.getColumnCount(), 2);
  list.removeAllColumns();
  EXPECT_EQ(list.getColumnCount(), 0);
}

TEST_F(ColumnLists, SortClicksSetThenToggleWithTheTransientFlags) {
  UColumnList list(0x0B);
  for (int i = 0; i < 3; ++i) list.addColumn(20, "c");
  FlagSpy spy;
  list.addDependent(&spy);
  // The first click on a column sets 0x40 alone. The second, on the same column, also flips the
  // direction bit 0x20 and adds 0x80. The third, on another column, clears the direction again.
  list.clickSortColumn(2);
  list.clickSortColumn(2);
  list.clickSortColumn(1);
  list.removeDependent(&spy);
  ASSERT_EQ(spy.heard.size(), 3u);
  EXPECT_EQ(spy.heard[0].flags & 0xE0, 0x40);
  EXPECT_EQ(spy.heard[0].sorting, 2);
  EXPECT_EQ(spy.heard[1].flags & 0xE0, 0xE0) << "toggle: direction flipped, 0x40 and 0x80";
  EXPECT_EQ(spy.heard[2].flags & 0xE0, 0x40) << "a new column sorts upwards again";
  // The direction bit 0x20 is left out of this mask because it is lasting state, not a mark of the
  // last change.
  EXPECT_EQ(list.getFlags() & 0x1C0, 0);
}

TEST_F(ColumnLists, CopiesCloneTheColumns) {
  UColumnList list(0x1B);
  list.addColumn(20, "a");
  list.setSortingColumn(0);
  // The copy holds its own column objects, so changing a column in one list does not reach the
  // other. The flags match exactly: setting the sorting column left no transient bit behind to be
  // copied.
  UColumnList copy(list);
  EXPECT_EQ(copy.getColumnCount(), 1);
  EXPECT_NE(copy.getColumn(0), list.getColumn(0));
  EXPECT_EQ(copy.getFlags(), 0x1B);
  UColumnList other(0);
  other.addColumn(5, "x");
  other.addColumn(5, "y");
  // copyFrom replaces what the target held: the two columns "x" and "y" go and only the clone of
  // "a" remains.
  other.copyFrom(list);
  EXPECT_EQ(other.getColumnCount(), 1);
  EXPECT_STREQ(other.getColumn(0)->getTitle().text(), "a");
}

// ---- stored layout

FAttributes* layoutEntry(int32_t number, int32_t width, int32_t visible) {
  auto* entry = new FAttributes;
  entry->setInt("number", number);
  // A width of 0 and a negative visible leave their keys out, so a test can also store entries
  // that say nothing about one of them.
  if (width) entry->setInt("width", width);
  if (visible >= 0) entry->setInt("visible", visible);
  return entry;
}

TEST_F(ColumnLists, AStoredLayoutRestoresItsOrderThenTheRest) {
  UColumnList list(0x10);
  // Column 1 is the only one the stored layout does not name. It keeps its width of 30 and goes
  // behind the named ones, which gives the order 2, 0, 3, 1.
  for (int i = 0; i < 4; ++i) list.addColumn(30, "c", 20);
  list.findColumn(3)->setFlag(UColumn::kHideable, false);
  auto* layout = new FAttributes;
  layout->appendAttributes("columns", layoutEntry(2, 55, 0));
  layout->appendAttributes("columns", layoutEntry(9, 70, 1));  // no such column
  layout->appendAttributes("columns", layoutEntry(0, 5, -1));  // below the minimum
  layout->appendAttributes("columns", layoutEntry(3, 0, 0));   // cannot hide
  // The pool takes over the reference from new, so the test does not release the layout. TearDown
  // removes the group that holds it.
  ASSERT_TRUE(
      FDefaultPool::global().setObject("GridA", UColumnView::kSetupKey, CmRef<CmObject>::adopt(layout)));
  FlagSpy spy;
  list.addDependent(&spy);
  ASSERT_TRUE(UColumnView::restoreLayout(list, "GridA"));
  list.removeDependent(&spy);
  EXPECT_TRUE(spy.heard.empty()) << "restoring does not notify";
  EXPECT_EQ(order(list), (std::vector<int32_t>{2, 0, 3, 1}));
  EXPECT_EQ(list.findColumn(2)->getWidth(), 55);
  EXPECT_FALSE(list.findColumn(2)->isVisible());
  EXPECT_EQ(list.findColumn(0)->getWidth(), 20) << "a stored width is at least the minimum";
  EXPECT_TRUE(list.findColumn(3)->isVisible()) << "a column that cannot hide stays visible";
  EXPECT_EQ(list.findColumn(1)->getWidth(), 30);
  EXPECT_FALSE(UColumnView::restoreLayout(list, "NoSuchGrid"));
}

TEST_F(ColumnLists, TheHeaderStoresItsLayoutWhenItGoesAndRestoresItByName) {
  // 0x11 is movable and hideable, which the move and the hiding below need. The list that receives
  // the layout has only 0x10: restoring may reorder columns that a user could not drag.
  auto* list = new UColumnList(0x11);
  for (int i = 0; i < 3; ++i) list->addColumn(30 + i, "c", 10);
  // The order becomes 2, 0, 1. The two calls after it take column numbers, not positions: number
  // 0, now at position 1, gets width 44, and number 1, now last, is hidden.
  list->moveColumn(2, 0);
  list->setColumnVisible(1, false);
  list->setWidth(0, 44);
  auto* header = new UColumnView(URect(0, 0, 200, 15), list, nullptr);
  EXPECT_EQ(list->getRefCount(), 2);
  header->setSetupName("GridB");
  // Releasing the named header is what writes the layout into the pool. It also gives back the
  // header's reference on the list, which drops from 2 to 1.
  header->release();
  EXPECT_EQ(list->getRefCount(), 1);
  auto* fresh = new UColumnList(0x10);
  for (int i = 0; i < 3; ++i) fresh->addColumn(30, "c", 10);
  // The stored layout knows three columns only, so this fourth one has no entry and keeps its
  // place behind them.
  fresh->addColumn(30, "new", 10);
  auto* second = new UColumnView(URect(0, 0, 200, 15), fresh, nullptr);
  second->setSetupName("GridB");
  EXPECT_EQ(order(*fresh), (std::vector<int32_t>{2, 0, 1, 3}));
  EXPECT_EQ(fresh->findColumn(0)->getWidth(), 44);
  EXPECT_FALSE(fresh->findColumn(1)->isVisible());
  second->setSetupName(nullptr);
  second->release();
  fresh->release();
  list->release();
}

// ---- binary forms

// Writes archive bytes by hand: the class records the binary archive would write.
class Fixture {
 public:
  void i16(int16_t v) { put(&v, 2); }
  void i32(int32_t v) { put(&v, 4); }
  void text(const char* t) {
    // Null and empty text differ: null is a bare length of 0, while an empty string has length 1
    // and its terminator. "Name" is length 5 followed by five bytes.
    if (!t) return i32(0);
    i32(int32_t(std::strlen(t) + 1));
    put(t, std::strlen(t) + 1);
  }
  // A class record (head -1, or -2 for an ancestor) with its version; answers its offset.
  int32_t classRecord(int32_t head, const char* name, int16_t version) {
    // The offset is that of the record's head. A later object of the same class refers back to it
    // instead of repeating the name and version.
    const int32_t at = int32_t(bytes.size());
    i32(head);
    text(name);
    i16(version);
    return at;
  }
  // The byte count after a class part: patched by endObject.
  size_t beginObject() {
    // The count is not known yet, so four zero bytes hold its place. The offset answered lies just
    // after them, and endObject relies on that to find the field at start - 4.
    i32(0);
    return bytes.size();
  }
  void endObject(size_t start) {
    // The count covers the body only, not its own four bytes. For the version 0 column below it is
    // 4 + 4 + 8 + 4 + 2 = 22.
    const int32_t count = int32_t(bytes.size() - start);
    std::memcpy(&bytes[start - 4], &count, 4);
  }
  Bytes bytes;

 private:
  void put(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
};

Bytes writeObject(CmObject* object) {
  FMemoryStream stream;
  {
    // The inner block ends the archive before the stream's buffer is copied, so nothing it may
    // still write is missed.
    FBinaryArchive out(&stream, true);
    EXPECT_TRUE(out.writeObject(object));
  }
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

// The offset of the first byte that differs, -1 when equal.
int firstDifference(const Bytes& a, const Bytes& b) {
  // Runs to the longer of the two, so if one is a prefix of the other the answer is the shorter
  // length: 3 equal bytes against 5 give 3.
  for (size_t i = 0; i < a.size() || i < b.size(); ++i)
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) return int(i);
  return -1;
}

CmObject* readObject(const Bytes& bytes, const char* className) {
  FMemoryStream stream;
  stream.write(bytes.data(), int64_t(bytes.size()));
  // Writing leaves the stream at its end, so it is rewound before the archive reads. The object
  // answered belongs to the caller, who checks it for null and releases it.
  stream.rewind();
  FBinaryArchive in(&stream, false);
  return in.readObject(className);
}

// Column body: width, minWidth, title, number, then the flags in the given form.
void columnBody(Fixture& f, int32_t width, int32_t minWidth, const char* title, int32_t number) {
  f.i32(width);
  f.i32(minWidth);
  f.text(title);
  f.i32(number);
}

TEST_F(ColumnLists, BinaryFormIsTheColumnContainerThenFlagsAndSortingColumn) {
  UColumnList list(0x1B);
  list.addColumn(40, "Name", 12);
  UColumn* second = list.addColumn(25, nullptr, -1, UColumnList::kAddFixedWidth);
  list.setSortingColumn(1);
  Fixture f;
  f.classRecord(-2, "CmObject", 0);
  f.classRecord(-1, "UColumnList", 0);
  const size_t listBody = f.beginObject();
  f.i16(1);  // owning
  f.i32(2);
  const int32_t columnClass = f.classRecord(-1, "UColumn", 1);
  size_t body = f.beginObject();
  columnBody(f, 40, 12, "Name", 0);
  f.i32(0x1F);  // untranslated (no list flag 0x4), movable, visible, sortable, hideable
  f.endObject(body);
  // The second column's class is not written again. Its place is taken by the offset of the first
  // UColumn record with the top bit set, which tells it from a new record.
  f.i32(int32_t(uint32_t(columnClass) | 0x80000000u));
  body = f.beginObject();
  // The minimum of -1 was replaced by the width when the column was added, so 25 is stored twice.
  // The missing title is stored as length 0.
  columnBody(f, 25, 25, nullptr, 1);
  f.i32(int32_t(second->getFlags()));
  f.endObject(body);
  // Flags and sorting column are written as two 16-bit values but read as one 32-bit value: 0x1B
  // and 1 read as 0x1001B. Only the low half is used, so the sorting column of 1 is lost on
  // reading.
  f.i16(0x1B);
  f.i16(1);
  f.endObject(listBody);
  const Bytes written = writeObject(&list);
  EXPECT_EQ(written.size(), f.bytes.size());
  EXPECT_EQ(firstDifference(written, f.bytes), -1);

  CmObject* read = readObject(f.bytes, "UColumnList");
  ASSERT_NE(read, nullptr);
  auto* back = static_cast<UColumnList*>(read);
  EXPECT_EQ(back->getFlags(), 0x1B | 0x4) << "one int32: the low half is the flags, 0x4 added";
  EXPECT_EQ(back->getSortingColumn(), 0) << "the sorting column is not read";
  ASSERT_EQ(back->getColumnCount(), 2);
  EXPECT_EQ(back->getColumn(0)->getWidth(), 40);
  EXPECT_EQ(back->getColumn(0)->getMinWidth(), 12);
  EXPECT_STREQ(back->getColumn(0)->getTitle().text(), "Name");
  EXPECT_EQ(back->getColumn(1)->getFlags(), second->getFlags());
  read->release();
}

TEST_F(ColumnLists, VersionZeroColumnsStoreOnlyTheMovableBit) {
  for (int16_t movable : {int16_t(0), int16_t(1)}) {
    SCOPED_TRACE(movable);
    Fixture f;
    f.classRecord(-2, "CmObject", 0);
    f.classRecord(-1, "UColumn", 0);
    const size_t body = f.beginObject();
    columnBody(f, 33, 8, "Old", 4);
    f.i16(movable);
    f.endObject(body);
    CmObject* read = readObject(f.bytes, "UColumn");
    ASSERT_NE(read, nullptr);
    auto* column = static_cast<UColumn*>(read);
    EXPECT_EQ(column->getWidth(), 33);
    EXPECT_EQ(column->getMinWidth(), 8);
    EXPECT_EQ(column->getNumber(), 4);
    // Version 0 has a 16-bit movable value where version 1 has 32 bits of flags. The rest is
    // filled in: 0x10 for untranslated and 0x02 for visible, with 0x01 added if movable. Such
    // columns are neither sortable nor hideable.
    EXPECT_EQ(column->getFlags(), movable ? 0x13u : 0x12u);
    read->release();
  }
}

TEST_F(ColumnLists, ReadColumnsKeepPositiveWidthsAndTheirVisibility) {
  Fixture f;
  f.classRecord(-2, "CmObject", 0);
  f.classRecord(-1, "UColumn", 1);
  const size_t body = f.beginObject();
  // Both sizes are negative and both read as 1. The flags of 0 would leave a hidden column without
  // the right to change its visibility, so reading makes it visible.
  columnBody(f, -40, -3, "Bad", 0);
  f.i32(0x0);  // neither visible nor hideable
  f.endObject(body);
  CmObject* read = readObject(f.bytes, "UColumn");
  ASSERT_NE(read, nullptr);
  auto* column = static_cast<UColumn*>(read);
  EXPECT_EQ(column->getMinWidth(), 1);
  EXPECT_EQ(column->getWidth(), 1);
  EXPECT_TRUE(column->isVisible());
  read->release();
}

TEST_F(ColumnLists, AttributeFormRoundTripsWithDefaultsForMissingWidths) {
  UColumnList list(0x1B);
  // The tip is set because the attribute form keeps it, while the binary column body has no field
  // for it. This form also restores the sorting column and the exact flags, without adding 0x4.
  list.addColumn(40, "Name", 12, 0, "tip");
  list.addColumn(25, "Size");
  list.setSortingColumn(1);
  FMemoryStream xml;
  {
    FAttributes set;
    ASSERT_TRUE(set.storeObject("List", &list));
    ASSERT_TRUE(FAttributeArchive(&xml, true).writeDocument("Grid", set));
  }
  xml.rewind();
  FAttributes set;
  ASSERT_TRUE(FAttributeArchive(&xml, false).readRoot("Grid", set));
  UColumnList back(0);
  // A column is put in first to show that restoring replaces the target's columns: two are left
  // afterwards, not three.
  back.addColumn(10, "gone");
  ASSERT_TRUE(set.restoreObject("List", &back));
  ASSERT_EQ(back.getColumnCount(), 2);
  EXPECT_STREQ(back.getColumn(0)->getTip().text(), "tip");
  EXPECT_EQ(back.getColumn(0)->getMinWidth(), 12);
  EXPECT_EQ(back.getFlags(), 0x1B);
  EXPECT_EQ(back.getSortingColumn(), 1);

  FAttributes bare;
  // Neither width is stored, so both take their defaults, 100 and 50, not the values of a new
  // column.
  bare.setString("Name", "x");
  UColumn column;
  ASSERT_TRUE(column.restoreState(bare));
  EXPECT_EQ(column.getWidth(), 100);
  EXPECT_EQ(column.getMinWidth(), 50);
  FAttributes narrow;
  narrow.setInt("Width", 10);
  narrow.setInt("MinWidth", 30);
  ASSERT_TRUE(column.restoreState(narrow));
  EXPECT_EQ(column.getWidth(), 30) << "a restored width is at least the minimum";
}

}  // namespace column_list_tests
