// The component matrix value created by class id, fed by the test component's data source and
// shown by a fixture skin's "matrix" element: columns, row counts, selection, drawing, check
// and picture cells, in-place edits driven by posted clicks, and the column layout a "columns"
// element's "autosave" keeps.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/HostClassRegistry.h"
#include "framework/controls/TextDisplay.h"
#include "framework/controls/tests/PressRig.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/ColumnView.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/MatrixView.h"
#include "framework/shell/HostServices.h"
#include "framework/shell/MatrixValue.h"
#include "framework/shell/Registration.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Bitmap.h"
#include "framework/views/DrawPort.h"
#include "framework/views/values/ControllerBase.h"

namespace matrix_value_tests {

// Seven columns, x ranges: num 0-30, name 30-100, title 100-170, on 170-200, tick 200-230,
// view 230-250, broken 250-270.
const char* const kSkin =
    "<skin><templates>"
    "<template name=\"mvtHost\" size=\"0,0,300,200\">"
    "<matrix name=\"table\" size=\"0,0,300,200\" style=\"title|vscroll|select\">"
    "<columns style=\"move|size\">"
    "<column name=\"num\" title=\"#\" width=\"30\" style=\"counter\"/>"
    "<column name=\"name\" title=\"Name\" width=\"70\" style=\"text|edit\"/>"
    "<column name=\"title\" title=\"Title\" width=\"70\" style=\"text|edit|doubleclick\" just=\"right\"/>"
    "<column name=\"on\" title=\"On\" width=\"30\" style=\"checkbox|edit|doubleclick\"/>"
    "<column name=\"tick\" title=\"Tick\" width=\"30\" style=\"checkbox|edit\" disable=\"move\"/>"
    "<column name=\"view\" title=\"View\" width=\"20\" style=\"checkbox\"/>"
    "<column name=\"broken\" title=\"B\" width=\"20\" style=\"text|edit\" tip=\"fails\"/>"
    "</columns></matrix></template>"
    "<template name=\"mvtPlain\" size=\"0,0,100,100\">"
    "<matrix name=\"plain\" size=\"0,0,100,100\"/></template>"
    // Picture columns, 30 wide each: x 0-30 num, 30-60 pic, 60-90 dpic, 90-120 broken, 120-150
    // still. No header and no row selection: a click changes nothing but what the cell does.
    "<template name=\"mvtPictures\" size=\"0,0,300,200\">"
    "<matrix name=\"table\" size=\"0,0,300,200\" style=\"vscroll\">"
    "<columns>"
    "<column name=\"num\" width=\"30\" style=\"counter\"/>"
    "<column name=\"pic\" width=\"30\" style=\"bitmap|edit\" bitmap=\"mvtDot\"/>"
    "<column name=\"dpic\" width=\"30\" style=\"bitmap|edit|doubleclick\" bitmap=\"mvtDot\"/>"
    "<column name=\"broken\" width=\"30\" style=\"bitmap|edit\" bitmap=\"mvtDot\"/>"
    "<column name=\"still\" width=\"30\" style=\"bitmap\" bitmap=\"mvtDot\"/>"
    "</columns></matrix></template>"
    // Three columns whose layout is kept under "CompTable": x 0-30, 30-100, 100-170.
    "<template name=\"mvtSaved\" size=\"0,0,300,200\">"
    "<matrix name=\"table\" size=\"0,0,300,200\" style=\"title|vscroll\">"
    "<columns style=\"move|size|hideable\" autosave=\"CompTable\">"
    "<column name=\"num\" title=\"#\" width=\"30\" style=\"counter\"/>"
    "<column name=\"name\" title=\"Name\" width=\"70\" minwidth=\"20\" style=\"text\"/>"
    "<column name=\"title\" title=\"Title\" width=\"70\" style=\"text\"/>"
    "</columns></matrix></template>"
    "</templates>"
    "<resources><bitmap name=\"mvtDot\" path=\"mvtDot.bmp\"/></resources></skin>";

// The picture of the picture columns: 10 x 8 in ink with a marked top-left pixel.
constexpr int32_t kDotWidth = 10, kDotHeight = 8;
// pictureIn looks for exactly these two values in the captured window, so nothing else in a
// picture cell may be drawn in them.
constexpr uint32_t kInk = 0x2060A0, kMark = 0xA02060;
// Column n of "mvtPictures" starts at x = 30 * n; the widths in the skin text have to stay equal
// to this.
constexpr int kPictureWidth = 30;
// Must be the same text as the "autosave" attribute in kSkin, or the clean-up and the layout
// checks look at another group.
constexpr const char* kSavedGroup = "CompTable";

// SetUp writes this into the scheme as metric 7, so a row's top is at row * 16 and clicks and
// captures can be worked out from it.
constexpr int kRowHeight = 16;
// Eight edges for seven columns: column c reaches from entry c to entry c + 1, so column 1 is 30
// to 100. A width changed in "mvtHost" has to be changed here too.
const int kColumnLeft[] = {0, 30, 100, 170, 200, 230, 250, 270};

using ObjectFunction = FUnknown* (*)(const char* role);

// Answers the fixture's value names: "table" the matrix value, "plain" an ordinary value.
class TableController : public FController {
 public:
  TableController() : plain(new UValue) {}
  // A copy would hold the same "plain" pointer and release its single reference a second time.
  TableController(const TableController&) = delete;
  TableController& operator=(const TableController&) = delete;
  ~TableController() override { plain->release(); }
  // Null and unknown names give nullptr. "table" is also null until SetUp has stored the matrix
  // value.
  UValue* findValue(const char* name) override {
    if (name && std::strcmp(name, "table") == 0) return table;
    if (name && std::strcmp(name, "plain") == 0) return plain;
    return nullptr;
  }
  UValue* table = nullptr;  // not counted
  UValue* plain;            // one reference
};

// Records the texts drawn into it.
class RecordingPort : public UDrawPort {
 public:
  using UDrawPort::UDrawPort;
  // Notes the call and then passes it on, so the drawing still takes place. A null text is kept as
  // an empty string, because std::string cannot be built from null. The three lists grow together:
  // entry i of each belongs to the same call.
  void drawStringInRect(const char* text, const URect& rect, int align, int margin) override {
    texts.push_back(text ? text : "");
    rects.push_back(rect);
    aligns.push_back(align);
    UDrawPort::drawStringInRect(text, rect, align, margin);
  }
  std::vector<std::string> texts;
  std::vector<URect> rects;
  std::vector<int> aligns;
};

// Joins the test component's data source, a matrix value made by class id and the fixture skin.
// SetUp makes them without a view; show() then builds a template into the rig's panel, and the
// click helpers post mouse input at computed cell centres. Results are read back from the source
// itself, through reads(), lastWrite(), textOf() and flagOf(), or from captured window pixels
// through pictureIn().
class MatrixValues : public control_rig::Rig {
 protected:
  void SetUp() override {
    // The rig comes first: the scheme, the clock and the panel used from here on belong to it.
    control_rig::Rig::SetUp();
    // The header height of 16 and the y positions the tests expect rest on these two metrics.
    scheme_->setMetric(6, 16);
    scheme_->setMetric(7, kRowHeight);
    // The wait for a second click reads the clock until the double-click time passed.
    clock_.advancePerRead = 1;
    // Registration has to be done before the skin is loaded and before the value is asked for by
    // class id.
    registerFrameworkSkin();
    registerFrameworkShell();
    runDeferredRegistrations();
    UIWizard::instance()->loadDescriptionText(kSkin);
    module_ = LoadLibraryA("fw_shell_testcomponent.dll");
    ASSERT_NE(module_, nullptr) << "the test component library is beside the program";
    auto make = reinterpret_cast<ObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, "testComponentObject")));
    ASSERT_NE(make, nullptr);
    source_ = static_cast<IPlugMatrixSource*>(make("matrix"));
    ASSERT_NE(source_, nullptr);
    // As a component does: the value by class id through the host context's class factory,
    // then its matrix interface.
    void* object = nullptr;
    ASSERT_EQ(UHostContext::context()->queryInterface(IHostClassFactory::kIid, &object), kResultOk);
    auto* factory = static_cast<IHostClassFactory*>(object);
    object = nullptr;
    // The result is kept and checked after the factory is released, because a failing ASSERT
    // returns at once and would skip the release.
    const FResult made = factory->createInstance(UMatrixValue::kClassId, &object);
    factory->releaseThunk();
    ASSERT_EQ(made, kResultOk);
    created_ = static_cast<FUnknown*>(object);
    ASSERT_NE(created_, nullptr);
    ASSERT_EQ(created_->queryInterface(FUID(), &object), kResultOk);
    // The query hands out a CmObject as a void pointer, so the cast goes through CmObject first;
    // going straight to UMatrixValue could give a wrong address.
    value_ = static_cast<UMatrixValue*>(static_cast<CmObject*>(object));
    ASSERT_EQ(created_->queryInterface(IPlugMatrix::kIid, &object), kResultOk);
    matrix_ = static_cast<IPlugMatrix*>(object);
    controller_table_ = new TableController;
    controller_table_->table = value_;
    // A layout left by an earlier run would change the column widths that the tests expect, so the
    // group is removed here and again in TearDown.
    FDefaultPool::global().removeGroup(kSavedGroup, 0);
    // The skin's picture is made here rather than read from a file.
    dot_ = UBitmap::createDibSection(kDotWidth, kDotHeight);
    ASSERT_NE(dot_, nullptr);
    std::fill(dot_->bits(), dot_->bits() + kDotWidth * kDotHeight, kInk);
    // One odd pixel in the corner tells a picture drawn upright from one drawn upside down or
    // mirrored, which has the same size and pixel count.
    dot_->bits()[0] = kMark;
    UIBitmapElement* element = UIWizard::instance()->peekDescription()->findBitmapElement("mvtDot");
    ASSERT_NE(element, nullptr);
    element->setBitmap(dot_);
  }
  // Also runs after an ASSERT has stopped SetUp halfway, so each pointer is tested before it is
  // used. The order matters: the view goes first, then what it works with, and the library last.
  void TearDown() override {
    if (host_) {
      panel_->removeSubView(host_);
    }
    if (controller_table_) controller_table_->release();
    // The target a test may have set is the rig's own object, so the link is cut before the rig is
    // torn down.
    if (value_) value_->setTarget(nullptr, 0, false);
    if (matrix_) matrix_->releaseThunk();
    if (created_) created_->releaseThunk();
    if (source_) source_->releaseThunk();
    // The skin element that was given the bitmap goes before the fixture drops its own reference.
    UIWizard::releaseInstance();
    if (dot_) dot_->release();
    FDefaultPool::global().removeGroup(kSavedGroup, 0);
    control_rig::Rig::TearDown();
    // The data source's code is in this library, so it stays loaded until source_ has been
    // released.
    if (module_) FreeLibrary(module_);
  }

  // The fixture's matrix in the panel with the data source and rows.
  UMatrixView* show(int rows, const char* name = "mvtHost") {
    // Source and count go to the value before there is a view; the new view is expected to take
    // both from it. A second call in one test, after closeWindow(), sets them again.
    matrix_->setDataSource(source_);
    matrix_->setRowCount(rows);
    host_ = UIWizard::instance()->createViewFromTemplate(name, controller_table_, nullptr);
    if (!host_ || host_->getSubViewCount() != 1) return nullptr;
    panel_->addSubView(host_);
    // Lets the messages that follow from attaching the view be handled before a test clicks or
    // counts reads.
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();
    UView* made = host_->getSubView(0);
    // Another kind of view gives nullptr, so a test stops at its ASSERT instead of using a wrong
    // cast.
    return made->isKindOf("UMatrixView") ? static_cast<UMatrixView*>(made) : nullptr;
  }
  // The cell reads the data source counted so far.
  long reads() {
    // Row -1 with a name starting in "#" asks the source about itself and not about a cell. -1
    // stands for a failed query.
    const char* text = nullptr;
    if (source_->getText(-1, "#reads", &text) != 0 || !text) return -1;
    return std::atol(text);
  }
  // The source describes its latest write as row, column and value, such as "2:name=Renamed" or
  // "3:pic=1". A failed query gives an empty string.
  std::string lastWrite() {
    const char* text = nullptr;
    return source_->getText(-1, "#last", &text) == 0 && text ? text : "";
  }
  // Asks the source directly, past the view, so it shows what was stored. "<failed>" keeps a
  // refused read apart from an empty text.
  std::string textOf(int row, const char* column) {
    const char* text = nullptr;
    return source_->getText(row, column, &text) == 0 && text ? text : "<failed>";
  }
  // A failed read gives -1, which equals neither state of a flag, so a check for 0 cannot pass by
  // mistake.
  int flagOf(int row, const char* column) {
    uint8_t flag = 0;
    return source_->getFlag(row, column, &flag) == 0 ? flag : -1;
  }
  // A fresh click (never the second of a double click) or a double click in a cell.
  void clickCell(UMatrixView* view, int column, int row, int count = 1) {
    // Without the reset, two quick clicks on one cell, as the toggle tests make, could be taken
    // for a double click.
    controller_->resetDoubleClick();
    // The press's time is the message's: the scripted clock starts there, so the wait for a
    // second click ends after the double-click time of reads.
    clock_.ticks = GetTickCount();
    // The middle of the cell: column 1, row 2 gives x = (30 + 100) / 2 = 65 and y = 2 * 16 + 8 =
    // 40. The sums assume that the cell area is not scrolled.
    const UPoint at((kColumnLeft[column] + kColumnLeft[column + 1]) / 2, row * kRowHeight + kRowHeight / 2);
    postClick(view->getCellArea(), at, 3, nullptr, count);
  }

  // Closes the panel, which takes the shown views with it, and opens a fresh one.
  void closeWindow() {
    // Closing is what stores an autosaved layout, so a test reads the stored group after this
    // call. View, header and column list pointers taken earlier are invalid afterwards.
    panel_->close();
    panel_->release();
    // The view went with the panel; cleared so that TearDown doesn't try to remove it from the new
    // one.
    host_ = nullptr;
    // Stored in the rig's own pointer, so the next show() attaches its view to this panel.
    panel_ = new UPanel(URect(200, 200, 520, 440), UWindow::kCaption, "matrix again");
    ASSERT_TRUE(panel_->open());
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();
  }
  // The picture pixels (ink or mark) shown in a cell of the picture columns, and their box
  // relative to the cell; the mark must be the box's top-left pixel.
  struct Shown {
    int count = 0;
    // Right and bottom are exclusive. Meaningful while count is above 0.
    URect box;
    bool markAtCorner = false;
  };
  Shown pictureIn(UMatrixView* view, int column, int row) {
    // The cell's corner in the cell area, turned into window coordinates because the capture is
    // taken from the window.
    UPoint origin(column * kPictureWidth, row * kRowHeight);
    view->getCellArea()->localToWindow(origin);
    const std::vector<uint32_t> pixels = window_test_support::captureWindow(
        HWND(panel_->getNativeWindow()), origin.x, origin.y, kPictureWidth, kRowHeight);
    Shown shown;
    // A capture of another size is given up with a count of 0, before the loops could index past
    // its end.
    if (pixels.size() != size_t(kPictureWidth * kRowHeight)) return shown;
    // Starts inside out so that the first matching pixel sets all four edges: a hit at (10, 4)
    // makes the box 10, 4, 11, 5, and later hits widen it.
    shown.box = URect(kPictureWidth, kRowHeight, -1, -1);
    for (int32_t y = 0; y < kRowHeight; ++y)
      for (int32_t x = 0; x < kPictureWidth; ++x) {
        const uint32_t pixel = pixels[size_t(y * kPictureWidth + x)];
        if (pixel != kInk && pixel != kMark) continue;
        ++shown.count;
        shown.box.left = std::min(shown.box.left, x);
        shown.box.top = std::min(shown.box.top, y);
        // One past the pixel, so that right minus left is the width.
        shown.box.right = std::max(shown.box.right, x + 1);
        shown.box.bottom = std::max(shown.box.bottom, y + 1);
      }
    // With no match the box is still inside out, and its corner would be index 16 * 30 + 30 = 510
    // in a list of 480 pixels.
    if (shown.count) {
      const uint32_t corner = pixels[size_t(shown.box.top * kPictureWidth + shown.box.left)];
      shown.markAtCorner = corner == kMark;
    }
    return shown;
  }
  // A fresh click or a double click in a cell of the picture columns.
  void clickPicture(UMatrixView* view, int column, int row, int count = 1) {
    // Same reset and clock start as in clickCell, with the columns evenly spaced: column 1, row 3
    // is clicked at x 45, y 56.
    controller_->resetDoubleClick();
    clock_.ticks = GetTickCount();
    const UPoint at(column * kPictureWidth + kPictureWidth / 2, row * kRowHeight + kRowHeight / 2);
    postClick(view->getCellArea(), at, 3, nullptr, count);
  }

  HMODULE module_ = nullptr;
  UBitmap* dot_ = nullptr;
  IPlugMatrixSource* source_ = nullptr;
  // The reference from the class factory; released in TearDown.
  FUnknown* created_ = nullptr;
  // The same object as created_ and matrix_, seen as its class. TearDown does no release through
  // this pointer, so it is valid as long as the other two hold the object.
  UMatrixValue* value_ = nullptr;
  // A reference of its own, from the interface query; released separately from created_.
  IPlugMatrix* matrix_ = nullptr;
  TableController* controller_table_ = nullptr;
  // Null before show() and after closeWindow().
  UView* host_ = nullptr;
};

// No view exists in this test. Row counts are kept all the same, while selecting, scrolling and
// redrawing report success and change nothing.
TEST_F(MatrixValues, ACreatedValueAnswersTheMatrixInterfaceAndKeepsItsCountsWithoutAView) {
  EXPECT_STREQ(value_->getClassName(), "UMatrixValue");
  void* again = nullptr;
  // Asked through the matrix interface, the object must come back at the address it has as a
  // CmObject, which is how both interfaces are shown to belong to one object.
  ASSERT_EQ(matrix_->queryInterface(FUID(), &again), kResultOk);
  EXPECT_EQ(again, static_cast<CmObject*>(value_)) << "one object behind both interfaces";
  const int32_t before = value_->getRefCount();
  void* second = nullptr;
  ASSERT_EQ(value_->queryInterface(IPlugMatrix::kIid, &second), kResultOk);
  EXPECT_EQ(second, static_cast<void*>(matrix_));
  // The query adds a reference, and the release through the matrix interface gives it back.
  EXPECT_EQ(value_->getRefCount(), before + 1);
  static_cast<IPlugMatrix*>(second)->releaseThunk();

  EXPECT_EQ(matrix_->getRowCount(), 0);
  EXPECT_EQ(matrix_->setRowCount(12), kResultOk);
  EXPECT_EQ(matrix_->getRowCount(), 12);
  // The maximum is the last row's index: 12 rows give 11.
  EXPECT_EQ(value_->getMax(), 11);
  EXPECT_EQ(value_->getMin(), 0);
  value_->setMax(30);
  EXPECT_EQ(matrix_->getRowCount(), 12) << "the maximum moves the count only with a view";
  // Success is reported although nothing can be selected: the row stays unselected, the first
  // selected row is -1 and the value stays 0.
  EXPECT_EQ(matrix_->selectRow(3), kResultOk);
  EXPECT_EQ(matrix_->isRowSelected(3), 0);
  EXPECT_EQ(matrix_->getFirstSelectedRow(), -1);
  EXPECT_EQ(value_->getValue(), 0);
  EXPECT_EQ(matrix_->scrollToColumn("name", 5), kResultOk);
  EXPECT_EQ(matrix_->redrawRow(-1), kResultOk);
}

// addRefThunk returns the new count, so each check adds a probing reference, compares and releases
// it. With "held" as the count at the start, held + 2 means the definition's reference plus the
// probe, and held + 1 means the probe alone.
TEST_F(MatrixValues, TheDefinitionHoldsOneReferenceToTheDataSourceUntilItGoes) {
  const uint32_t held = source_->addRefThunk() - 1;
  source_->releaseThunk();
  matrix_->setDataSource(source_);
  EXPECT_EQ(source_->addRefThunk(), held + 2);
  source_->releaseThunk();
  matrix_->setDataSource(nullptr);
  EXPECT_EQ(source_->addRefThunk(), held + 1) << "the old source is released";
  source_->releaseThunk();
  matrix_->setDataSource(source_);
  // The clone shares the definition; the last value to go releases the source.
  auto* copy = static_cast<UMatrixValue*>(value_->clone());
  // The definition is shared and not copied, so the two values together account for one reference
  // to the source.
  EXPECT_EQ(copy->getDefinition(), value_->getDefinition());
  matrix_->releaseThunk();
  // Both owning pointers are cleared after their release so that TearDown doesn't release them
  // again; value_ is cleared because nothing of the fixture keeps that object any longer.
  matrix_ = nullptr;
  created_->releaseThunk();
  created_ = nullptr;
  value_ = nullptr;
  EXPECT_EQ(source_->addRefThunk(), held + 2) << "the copy still holds the definition";
  source_->releaseThunk();
  // The returned 0 says that this was the copy's last reference. The definition goes with it and
  // lets go of the source, which the next check sees.
  EXPECT_EQ(copy->release(), 0);
  EXPECT_EQ(source_->addRefThunk(), held + 1);
  source_->releaseThunk();
}

// One skin element fills two structures: the view's column list, with titles, widths and
// movability, and the value's definition, with cell styles and justification. Both must hold the
// seven columns in the skin's order.
TEST_F(MatrixValues, TheSkinElementBuildsItsColumnsIntoTheListAndTheDefinition) {
  UMatrixView* view = show(20);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getMatrixDef(), value_->getDefinition());
  EXPECT_EQ(view->getRowCount(), 20) << "the stored count goes to the view";
  EXPECT_EQ(view->getHeaderHeight(), 16);
  UColumnList* list = view->getColumnList();
  ASSERT_EQ(list->getColumnCount(), 7);
  EXPECT_STREQ(list->getColumn(1)->getTitle().text(), "Name");
  EXPECT_EQ(list->getColumn(1)->getWidth(), 70);
  // "move" is set for the whole "columns" element, and a column's "disable" takes it away again,
  // as "tick" shows.
  EXPECT_TRUE(list->getColumn(1)->hasFlag(UColumn::kMovable));
  EXPECT_FALSE(list->getColumn(4)->hasFlag(UColumn::kMovable)) << "\"disable\" move";
  EXPECT_STREQ(list->getColumn(6)->getTip().text(), "fails");

  // The styles are sums of bits: text 0x1, counter 0x2, checkbox 0x4, edit 0x10000, doubleclick
  // 0x20000. So "text|edit|doubleclick" is 0x1 + 0x10000 + 0x20000 = 0x30001. Justification is 2
  // for "right" and 1 where the skin gives none.
  struct Expected {
    const char* name;
    uint32_t style;
    int32_t justification;
  };
  const Expected expected[] = {
      {"num", 0x2, 1},          {"name", 0x10001, 1},  {"title", 0x30001, 2},
      {"on", 0x30004, 1},       {"tick", 0x10004, 1},  {"view", 0x4, 1},
      {"broken", 0x10001, 1},
  };
  UPlugMatrixDef* def = value_->getDefinition();
  ASSERT_EQ(def->getColumnCount(), 7);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(def->getColumn(i)->getName(), expected[i].name);
    EXPECT_EQ(def->getColumn(i)->getStyle(), expected[i].style);
    EXPECT_EQ(def->getColumn(i)->getJustification(), expected[i].justification);
    // The lookup by name has to return the column's position, since cells are addressed by column
    // index.
    EXPECT_EQ(def->findColumn(expected[i].name), i);
  }
  EXPECT_EQ(def->findColumn("missing"), -1);
}

// "plain" resolves to an ordinary UValue, which has no matrix definition to offer, so the element
// must not build a matrix view on it.
TEST_F(MatrixValues, AMatrixElementOfAnotherValueMakesNoMatrixView) {
  UView* host = UIWizard::instance()->createViewFromTemplate("mvtPlain", controller_table_, nullptr);
  ASSERT_NE(host, nullptr);
  for (int i = 0; i < host->getSubViewCount(); ++i)
    EXPECT_FALSE(host->getSubView(i)->isKindOf("UMatrixView"));
  // This host was not put into the panel or stored in host_, so the test releases it itself.
  host->release();
}

// Setting the count that is already there serves as a redraw request: scroll position and
// selection must survive it. A different count is passed on to the view and stored in the
// definition.
TEST_F(MatrixValues, TheCurrentRowCountRedrawsWithoutResetAndAnotherCountIsTaken) {
  UMatrixView* view = show(40);
  ASSERT_NE(view, nullptr);
  matrix_->selectRow(3);
  // Ten rows down, 160 pixels. The position is then read back, so the later check compares with
  // what the view really took.
  view->setVerticalPosition(kRowHeight * 10);
  const int32_t position = view->getVerticalPosition();
  const long before = reads();
  EXPECT_EQ(matrix_->setRowCount(40), kResultOk);
  // No message is handled between the call and this check, so the drawing must happen inside
  // setRowCount.
  EXPECT_GT(reads(), before) << "the visible rows were drawn again";
  EXPECT_EQ(view->getVerticalPosition(), position);
  EXPECT_EQ(matrix_->getFirstSelectedRow(), 3);
  EXPECT_EQ(view->getRowCount(), 40);

  matrix_->setRowCount(25);
  EXPECT_EQ(view->getRowCount(), 25);
  EXPECT_EQ(matrix_->getRowCount(), 25);
  EXPECT_EQ(value_->getDefinition()->getStoredRowCount(), 25);
  // A maximum of 29 means rows 0 to 29, so 30 rows. Without a view the same call leaves the count
  // alone, as the first test shows.
  value_->setMax(29);
  EXPECT_EQ(matrix_->getRowCount(), 30) << "with a view the maximum sets the count";
}

// The value follows the first selected row, not the latest one: selecting 4 and then 2 gives 2,
// and deselecting 2 gives 4 again. It also works the other way, where setting the value to 5
// selects row 5.
TEST_F(MatrixValues, SelectAndDeselectOfMinusOneTakeEveryRowAndTheValueFollows) {
  UMatrixView* view = show(6);
  ASSERT_NE(view, nullptr);
  matrix_->selectRow(-1);
  EXPECT_EQ(view->getSelectedCount(), 6);
  EXPECT_EQ(matrix_->getFirstSelectedRow(), 0);
  matrix_->deselectRow(-1);
  EXPECT_EQ(view->getSelectedCount(), 0);
  EXPECT_EQ(matrix_->getFirstSelectedRow(), -1);
  matrix_->selectRow(4);
  matrix_->selectRow(2);
  EXPECT_EQ(matrix_->isRowSelected(4), 1);
  EXPECT_EQ(matrix_->getFirstSelectedRow(), 2);
  EXPECT_EQ(value_->getValue(), 2);
  matrix_->deselectRow(2);
  EXPECT_EQ(value_->getValue(), 4);
  value_->setValue(5);
  EXPECT_EQ(matrix_->isRowSelected(5), 1);
}

TEST_F(MatrixValues, AClickedRowTellsTheValuesTarget) {
  UMatrixView* view = show(6);
  ASSERT_NE(view, nullptr);
  // The rig's target writes what it is told into log_. TearDown takes this target away again.
  value_->setTarget(&target_, kTag, false);
  // Column 0 is the counter, which is not edited, so the click does nothing but select the row.
  clickCell(view, 0, 3);
  EXPECT_EQ(matrix_->getFirstSelectedRow(), 3);
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back(), "report 3");
}

TEST_F(MatrixValues, ScrollingToAnUnknownColumnTakesColumnZero) {
  UMatrixView* view = show(200);
  ASSERT_NE(view, nullptr);
  // Row 150 lies at y 2400 to 2416. The checks ask that this whole row is visible and that the
  // left edge is at 0, without fixing where in the page the row ends up.
  matrix_->scrollToColumn("nothing", 150);
  URect visible;
  ASSERT_TRUE(view->getCellArea()->getVisibleRect(visible));
  EXPECT_LE(visible.top, 150 * kRowHeight);
  EXPECT_GE(visible.bottom, 151 * kRowHeight);
  EXPECT_EQ(visible.left, 0);
}

// Calls drawCell directly on a recording port, with no window paint in between, so the reads
// belonging to a single cell can be counted exactly.
TEST_F(MatrixValues, CellsDrawTheSourcesTextsACounterFromOneAndAskFlagsOfCheckCells) {
  UMatrixView* view = show(10);
  ASSERT_NE(view, nullptr);
  UPlugMatrixDef* def = value_->getDefinition();
  // One rectangle serves every case, because drawCell draws where it is told and takes column and
  // row as separate arguments.
  const URect cell(30, 4 * kRowHeight, 100, 5 * kRowHeight);
  struct Case {
    int column;
    int row;
    const char* drawn;  // null: no text
    long reads;
  };
  // A counter shows row + 1 and needs no read: row 4 gives "5". Text columns cost one read, and so
  // do check columns, which draw no text. The failing column 6 adds nothing to the counter, and
  // column 9, which does not exist, is passed over without an error.
  const Case cases[] = {
      {0, 0, "1", 0}, {0, 4, "5", 0}, {1, 4, "name 4", 1}, {2, 7, "title 7", 1},
      {3, 2, nullptr, 1}, {5, 2, nullptr, 1}, {6, 2, nullptr, 0}, {9, 2, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " " + std::to_string(c.row));
    // A fresh port for each case, so its lists hold the calls of this cell alone.
    RecordingPort port(view->getCellArea());
    const long before = reads();
    EXPECT_TRUE(def->drawCell(port, cell, c.column, c.row));
    EXPECT_EQ(reads() - before, c.reads);
    if (c.drawn) {
      ASSERT_EQ(port.texts.size(), 1u);
      EXPECT_EQ(port.texts[0], c.drawn);
      EXPECT_EQ(port.rects[0].left, cell.left + 3) << "inset 3";
    } else {
      EXPECT_TRUE(port.texts.empty());
    }
  }
  RecordingPort right(view->getCellArea());
  def->drawCell(right, cell, 2, 1);
  ASSERT_EQ(right.aligns.size(), 1u);
  EXPECT_EQ(right.aligns[0], 2) << "the column's justification";

  // The definition keeps its columns without a source, so column 1 still exists here but has
  // nowhere to get a text from.
  matrix_->setDataSource(nullptr);
  RecordingPort none(view->getCellArea());
  def->drawCell(none, cell, 1, 1);
  EXPECT_TRUE(none.texts.empty()) << "no source draws nothing";
}

// Whether a click changes a flag depends on two styles: without "edit" nothing happens, with
// "edit" a single click toggles, and with "doubleclick" added it takes a double click. The flags
// are read from the source, so a toggle counts once it has been written there.
TEST_F(MatrixValues, CheckCellsToggleAsTheirEditFlagsSay) {
  UMatrixView* view = show(6);
  ASSERT_NE(view, nullptr);
  clickCell(view, 5, 1);  // "view": no "edit"
  EXPECT_EQ(flagOf(1, "view"), 0);
  clickCell(view, 4, 1);  // "tick": "edit"
  EXPECT_EQ(flagOf(1, "tick"), 1);
  clickCell(view, 4, 1);
  EXPECT_EQ(flagOf(1, "tick"), 0);
  clickCell(view, 3, 2);  // "on": "edit" and "doubleclick"
  EXPECT_EQ(flagOf(2, "on"), 0) << "a single click does nothing";
  clickCell(view, 3, 2, 2);
  EXPECT_EQ(flagOf(2, "on"), 1) << "a double click toggles";
  clickCell(view, 0, 2, 2);  // the counter is never edited
  // Even a double click, which opens other editable cells, must open no edit control on the
  // counter.
  EXPECT_EQ(view->getEditControl(), nullptr);
}

// Called for the panel's child windows one by one; the data argument carries the address of the
// handle to fill in. Returning TRUE goes on to the next window.
BOOL CALLBACK takeEditWindow(HWND window, LPARAM data) {
  char name[16] = {};
  GetClassNameA(window, name, int(sizeof name));
  // Window class names ignore case, so the comparison does too. A longer name is cut to 15
  // characters by the buffer and still cannot equal "Edit".
  if (_stricmp(name, "Edit") != 0) return TRUE;
  *reinterpret_cast<HWND*>(data) = window;
  // Ends the enumeration, so the first match is the one kept.
  return FALSE;
}

// The open native edit of the matrix, found among the panel's own child windows.
HWND findEditWindow(HWND panel) {
  // Stays null when no edit is open, which the caller has to check.
  HWND found = nullptr;
  EnumChildWindows(panel, &takeEditWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Follows an edit through the whole chain: a click opens the control with the source's text,
// Return ends it, and the new text arrives in the source. Before that, two clicks must open
// nothing: one on a cell that wants a double click, one on a cell whose text the source refuses.
TEST_F(MatrixValues, AnInPlaceEditOfATextCellReachesTheSourcesSetText) {
  UMatrixView* view = show(6);
  ASSERT_NE(view, nullptr);
  clickCell(view, 2, 1);  // "title" needs a double click
  EXPECT_EQ(view->getEditControl(), nullptr);
  clickCell(view, 6, 1);  // "broken": the source fails the text
  EXPECT_EQ(view->getEditControl(), nullptr);
  clickCell(view, 1, 2);
  UTextDisplay* edit = view->getEditControl();
  ASSERT_NE(edit, nullptr);
  CmText shown;
  edit->getDisplayText(shown);
  EXPECT_STREQ(shown.text(), "name 2");
  // Typed into the open native edit and finished with Return at once, with no message loop in
  // between where another program's window could take the focus and close the edit.
  HWND native = findEditWindow(HWND(panel_->getNativeWindow()));
  ASSERT_NE(native, nullptr);
  SetWindowTextA(native, "Renamed");
  // SendMessage returns after the key has been handled, so the source can be checked on the next
  // line. The LPARAM is laid out as for a real key press: repeat count 1 in the low word, the scan
  // code from bit 16 up.
  SendMessageA(native, WM_KEYDOWN, VK_RETURN, LPARAM(1 | (MapVirtualKeyA(VK_RETURN, 0) << 16)));
  EXPECT_EQ(textOf(2, "name"), "Renamed");
  // Exactly this row and column were written last, which a check of the cell's text alone would
  // not show.
  EXPECT_EQ(lastWrite(), "2:name=Renamed");
  clickCell(view, 2, 3, 2);
  EXPECT_NE(view->getEditControl(), nullptr) << "a double click opens the \"doubleclick\" cell";
}

// ---- picture cells

TEST_F(MatrixValues, APictureCellShowsTheColumnsBitmapCentredOnlyWhileItsFlagIsSet) {
  // Flags are set before the view is made, so the first full paint already has to show them.
  source_->setFlag(1, "pic", 1);
  source_->setFlag(1, "still", 1);
  source_->setFlag(2, "dpic", 1);
  UMatrixView* view = show(6, "mvtPictures");
  ASSERT_NE(view, nullptr);
  // 0x10000 for "edit" plus 0x10 for "bitmap".
  EXPECT_EQ(value_->getDefinition()->getColumn(1)->getStyle(), 0x10010u);
  EXPECT_EQ(value_->getDefinition()->getColumn(1)->getBitmap(), dot_);
  // Everything is marked for drawing and painted at once, because pictureIn reads the window's
  // pixels as they are at that moment.
  view->invalidate();
  panel_->paint(true);
  struct Case {
    int column;
    int row;
    bool shown;
  };
  const Case cases[] = {
      {1, 1, true},  {4, 1, true},   {2, 2, true},   // flag set
      {1, 0, false}, {2, 1, false},  {4, 2, false},  // flag clear
      {3, 1, false},                                 // the source fails the flag
  };
  // Centred in a 30 x 16 cell, the 10 x 8 picture starts at (30 - 10) / 2 = 10 and (16 - 8) / 2 =
  // 4, so the expected box is 10, 4, 20, 12.
  const int32_t left = (kPictureWidth - kDotWidth) / 2, top = (kRowHeight - kDotHeight) / 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " " + std::to_string(c.row));
    const Shown shown = pictureIn(view, c.column, c.row);
    if (!c.shown) {
      EXPECT_EQ(shown.count, 0);
      continue;
    }
    // All 80 pixels must be there, so a clipped, scaled or partly covered picture fails.
    EXPECT_EQ(shown.count, kDotWidth * kDotHeight);
    EXPECT_TRUE(shown.box.equals(URect(left, top, left + kDotWidth, top + kDotHeight)))
        << shown.box.left << "," << shown.box.top << "," << shown.box.right << "," << shown.box.bottom;
    EXPECT_TRUE(shown.markAtCorner) << "drawn the right way up";
  }
}

TEST_F(MatrixValues, AnEditablePictureCellTogglesThroughTheSourceAndRedrawsItsRow) {
  UMatrixView* view = show(6, "mvtPictures");
  ASSERT_NE(view, nullptr);
  view->invalidate();
  // Starts from a fully drawn window. Later captures follow the clicks with no paint call between,
  // so a change on screen must come from the click itself.
  panel_->paint(true);
  const int32_t pictureSize = kDotWidth * kDotHeight;
  clickPicture(view, 1, 3);  // "pic": "edit"
  EXPECT_EQ(flagOf(3, "pic"), 1);
  EXPECT_EQ(lastWrite(), "3:pic=1");
  EXPECT_EQ(pictureIn(view, 1, 3).count, pictureSize) << "the row was drawn again at once";
  clickPicture(view, 1, 3);
  // The second click clears the flag, and the picture has to disappear as well, which means the
  // row is erased and not just drawn over.
  EXPECT_EQ(flagOf(3, "pic"), 0);
  EXPECT_EQ(pictureIn(view, 1, 3).count, 0);

  clickPicture(view, 4, 3);  // "still": no "edit"
  EXPECT_EQ(flagOf(3, "still"), 0);
  clickPicture(view, 3, 3);  // "broken": the source fails
  // The last write is still the one from the second click on "pic", so neither the column without
  // "edit" nor the failing one has written anything.
  EXPECT_EQ(lastWrite(), "3:pic=0") << "nothing written";
  EXPECT_EQ(pictureIn(view, 3, 3).count, 0);

  clickPicture(view, 2, 4);  // "dpic": "edit" and "doubleclick"
  // As with check cells, "doubleclick" makes the first click harmless: flag and pixels both stay
  // as they were.
  EXPECT_EQ(flagOf(4, "dpic"), 0) << "a single click does nothing";
  EXPECT_EQ(pictureIn(view, 2, 4).count, 0);
  clickPicture(view, 2, 4, 2);
  EXPECT_EQ(flagOf(4, "dpic"), 1) << "a double click toggles";
  EXPECT_EQ(pictureIn(view, 2, 4).count, pictureSize);
}

// ---- the kept column layout

// The stored "columns" entries as (number, width, visible) rows.
std::vector<std::vector<int32_t>> storedLayout(const char* group) {
  std::vector<std::vector<int32_t>> rows;
  // Nothing stored under the group gives null, and the caller gets an empty list.
  CmObject* stored = FDefaultPool::global().getObject(group, UColumnView::kSetupKey, "FAttributes");
  if (!stored) return rows;
  auto* layout = static_cast<FAttributes*>(stored);
  // Puts the list back to its start, so that reading it again gives every entry.
  layout->resetList("columns");
  while (FAttributes* entry = layout->nextAttributes("columns")) {
    // -1 is none of the values the tests expect, so an entry lacking one of its fields shows up in
    // the comparison.
    int32_t number = -1, width = -1, visible = -1;
    entry->getInt32("number", number);
    entry->getInt32("width", width);
    entry->getInt32("visible", visible);
    rows.push_back({number, width, visible});
    // nextAttributes hands over a reference with each entry, while the stored layout itself is not
    // released here.
    entry->release();
  }
  return rows;
}

// Two windows in turn: the first changes a width and hides a column, and closing it stores the
// layout; the second must come up with both changes, although the skin still says 70 wide and
// visible.
TEST_F(MatrixValues, AnAutosavedMatrixKeepsItsColumnsWidthsAndVisibilityAcrossWindows) {
  UMatrixView* view = show(6, "mvtSaved");
  ASSERT_NE(view, nullptr);
  UView* header = view->getHeaderView();
  ASSERT_NE(header, nullptr);
  ASSERT_TRUE(header->isKindOf("UColumnView"));
  EXPECT_STREQ(static_cast<UColumnView*>(header)->getSetupName().text(), kSavedGroup);
  // The layout is written on closing, not on showing.
  EXPECT_TRUE(storedLayout(kSavedGroup).empty()) << "nothing stored while it shows";
  // The right edge of "Name" (x 100) dragged 40 pixels right in the header.
  postClick(header, UPoint(100, 8), 40, [this, header](uint32_t t, control_rig::RigClock& clock) {
    // The cursor rests on the column edge for the first two steps and then stands 40 pixels to the
    // right, so the header sees a press followed by a drag.
    clock.cursor = screen(header, UPoint(100 + (t < 2 ? 0 : 40), 8));
  });
  UColumnList* list = view->getColumnList();
  // 70 from the skin plus the 40 dragged.
  ASSERT_EQ(list->findColumn(1)->getWidth(), 110) << "widened by the drag";
  ASSERT_TRUE(list->setColumnVisible(2, false));
  closeWindow();
  // The hidden column is stored too, with its width of 70 and a 0 for visible, so it can come back
  // at its old size.
  EXPECT_EQ(storedLayout(kSavedGroup),
            (std::vector<std::vector<int32_t>>{{0, 30, 1}, {1, 110, 1}, {2, 70, 0}}));

  view = show(6, "mvtSaved");
  ASSERT_NE(view, nullptr);
  // The earlier list went with the closed window and has to be fetched again.
  list = view->getColumnList();
  // findColumn goes by column number, while getVisibleColumn further down counts the visible
  // columns by position.
  EXPECT_EQ(list->findColumn(1)->getWidth(), 110);
  EXPECT_FALSE(list->findColumn(2)->isVisible());
  EXPECT_EQ(list->getVisibleColumnCount(), 2);
  // 30 + 110; the hidden column's 70 is left out.
  EXPECT_EQ(list->getTotalVisibleWidth(), 140);
  EXPECT_EQ(list->getVisibleColumn(1)->getNumber(), 1);
}

// The counterpart of the test above: the same drag resizes the column just as well, but with no
// setup name on the header nothing may reach the default pool.
TEST_F(MatrixValues, AMatrixWithoutAutosaveStoresNoLayout) {
  // Comparing the number of groups catches a layout stored under any new name, not just the
  // fixture's own.
  const int32_t groups = FDefaultPool::global().getGroupCount();
  UMatrixView* view = show(6);
  ASSERT_NE(view, nullptr);
  UView* header = view->getHeaderView();
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(static_cast<UColumnView*>(header)->getSetupName().isEmpty());
  postClick(header, UPoint(100, 8), 40, [this, header](uint32_t t, control_rig::RigClock& clock) {
    clock.cursor = screen(header, UPoint(100 + (t < 2 ? 0 : 40), 8));
  });
  // Checked so that there really was a changed width to store when the window closes.
  EXPECT_EQ(view->getColumnList()->findColumn(1)->getWidth(), 110);
  closeWindow();
  EXPECT_EQ(FDefaultPool::global().getGroupCount(), groups);
}

}  // namespace matrix_value_tests
