// Internal drags: the package's system objects (data object, format enumerator, drop source),
// the file list and text given to other programs, copy and constraint from the modifiers, the
// effects of drops, auto-scroll while the mouse rests, copies of a package, and one drag
// through the system's own loop. Outside file lists are read within their blocks.
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/base/String.h"
#include "framework/editing/DesktopService.h"
#include "framework/editing/DocWindow.h"
#include "framework/editing/DropTarget.h"
#include "framework/editing/Registration.h"
#include "framework/editing/tests/OutsideData.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "framework/views/Controller.h"
#include "framework/views/ScrollView.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace drag_drop_tests {

using Bytes = std::vector<unsigned char>;

// The length comes from GlobalSize, so comparing the result with an expected vector also checks
// the size of the block: one byte too many after the last zero fails the test.
Bytes bytesOf(HGLOBAL memory) {
  Bytes bytes(GlobalSize(memory));
  std::memcpy(bytes.data(), GlobalLock(memory), bytes.size());
  GlobalUnlock(memory);
  return bytes;
}

// GetData of the current drag in one format: the result and the block's bytes.
HRESULT getData(CLIPFORMAT format, Bytes& bytes) {
  // An lindex of -1 asks for the whole content, and TYMED_HGLOBAL is the one medium accepted,
  // which bytesOf relies on.
  FORMATETC request{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  // The data object is the one of the current drag, so a package must be alive when this is
  // called.
  const HRESULT result = UDragPack::getDataObject()->GetData(&request, &medium);
  // Cleared before the result is looked at, so a refused request leaves an empty vector and not
  // the bytes of the request before.
  bytes.clear();
  if (result == S_OK) {
    EXPECT_EQ(medium.tymed, DWORD(TYMED_HGLOBAL));
    bytes = bytesOf(medium.hGlobal);
    // Whoever calls GetData owns the medium. It is released only after bytesOf has copied the
    // block.
    ReleaseStgMedium(&medium);
  }
  return result;
}

// Packages are reference counted, so the smart pointer gives back one reference instead of
// deleting. Whoever else still holds the package keeps it alive, which is why tests can check
// getRefCount for 1 after a drag.
struct Released {
  void operator()(CmObject* object) const { object->release(); }
};
using PackPtr = std::unique_ptr<UDragPack, Released>;

TEST(DragData, TheFileListAndTheTextGivenToOtherPrograms) {
  registerFrameworkEditing();
  OleInitialize(nullptr);
  auto* one = new FNPath("C:\\kits\\one.rxk", FPath::kFile);
  auto* words = new CmString("kick");
  auto* two = new FNPath("C:\\kits\\two", FPath::kFolder);
  PackPtr pack(new UDragPack(one, nullptr, 0));
  pack->add(words);
  pack->add(two);
  // The test gives up its own references here. The items are still read below, so they live by the
  // references the package took.
  one->release();
  words->release();
  two->release();
  ASSERT_EQ(UDragPack::getCurrent(), pack.get());
  ASSERT_NE(UDragPack::getDataObject(), nullptr);
  ASSERT_NE(UDragPack::getDropSource(), nullptr);

  Bytes bytes;
  ASSERT_EQ(getData(CF_HDROP, bytes), S_OK);
  // The DROPFILES record is 20 bytes. Its first field is the offset of the names, 20, so they
  // follow at once, and the zero flag at byte 16 says that they are single-byte characters.
  Bytes expected = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const char* name : {"C:\\kits\\one.rxk", "C:\\kits\\two"}) {
    // The + 1 takes the zero that ends each name.
    expected.insert(expected.end(), name, name + std::strlen(name) + 1);
  }
  // One more zero ends the list. The block is then 20 bytes of record, 15 + 1 and 11 + 1 bytes of
  // names and this one: 49 in all.
  expected.push_back(0);
  EXPECT_EQ(bytes, expected);
  // The system reads the same block back.
  const std::vector<std::string> names = readDropFileNames(bytes.data(), bytes.size());
  EXPECT_EQ(names, (std::vector<std::string>{"C:\\kits\\one.rxk", "C:\\kits\\two"}));

  ASSERT_EQ(getData(CF_TEXT, bytes), S_OK);
  EXPECT_EQ(bytes, (Bytes{'k', 'i', 'c', 'k', 0})) << "the first text item, with its zero";

  // Only single-byte text is offered. GetData answers a format it cannot fill with E_UNEXPECTED,
  // while QueryGetData below answers an unknown one with DV_E_FORMATETC.
  EXPECT_EQ(getData(CF_UNICODETEXT, bytes), E_UNEXPECTED);
  FORMATETC query{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(UDragPack::getDataObject()->QueryGetData(&query), S_OK);
  query.cfFormat = CF_HDROP;
  EXPECT_EQ(UDragPack::getDataObject()->QueryGetData(&query), S_OK);
  query.cfFormat = CF_BITMAP;
  EXPECT_EQ(UDragPack::getDataObject()->QueryGetData(&query), DV_E_FORMATETC);
  EXPECT_EQ(UDragPack::getDataObject()->SetData(&query, nullptr, FALSE), E_NOTIMPL);

  // Text only: no file list.
  pack.reset(new UDragPack(nullptr, nullptr, 0));
  auto* text = new CmString("");
  pack->add(text);
  text->release();
  // The argument of reset is built before the old package is released, so two packages lived for a
  // moment. This request must reach the newer one, which shows that the older did not take the
  // system objects with it.
  EXPECT_EQ(getData(CF_HDROP, bytes), E_UNEXPECTED);
  ASSERT_EQ(getData(CF_TEXT, bytes), S_OK);
  EXPECT_EQ(bytes, Bytes{0}) << "an empty text is its zero";
  // With the last package gone there is no current drag, and the data object goes with it. This
  // comes before OleUninitialize so that no OLE object outlives the library's use.
  pack.reset();
  EXPECT_EQ(UDragPack::getCurrent(), nullptr);
  EXPECT_EQ(UDragPack::getDataObject(), nullptr);
  OleUninitialize();
}

TEST(DragData, TheFormatEnumerator) {
  registerFrameworkEditing();
  auto* path = new FNPath("C:\\kits\\one.rxk", FPath::kFile);
  auto* words = new CmString("snare");
  PackPtr pack(new UDragPack(path, nullptr, 0));
  pack->add(words);
  path->release();
  words->release();
  IEnumFORMATETC* formats = nullptr;
  ASSERT_EQ(UDragPack::getDataObject()->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
  FORMATETC got[5] = {};
  // Preset to a value that no answer can give, so the check below proves that Next wrote the
  // count.
  ULONG fetched = 99;
  // Next fills what it has and reports S_FALSE when that is less than asked, so a caller has to
  // read the count and not only the result.
  EXPECT_EQ(formats->Next(5, got, &fetched), S_FALSE) << "5 asked, 2 offered";
  ASSERT_EQ(fetched, 2u);
  // Text comes first although the path was the first item: the order of the formats does not
  // follow the order of the items.
  EXPECT_EQ(got[0].cfFormat, CLIPFORMAT(CF_TEXT));
  EXPECT_EQ(got[1].cfFormat, CLIPFORMAT(CF_HDROP));
  for (ULONG i = 0; i < 2; ++i) {
    EXPECT_EQ(got[i].ptd, nullptr);
    EXPECT_EQ(got[i].dwAspect, DWORD(DVASPECT_CONTENT));
    EXPECT_EQ(got[i].lindex, -1);
    EXPECT_EQ(got[i].tymed, DWORD(TYMED_HGLOBAL));
  }
  EXPECT_EQ(formats->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(formats->Reset(), S_OK);
  // From the start, Skip(1) moves to position 1, between the text and the file list. The clone is
  // taken there and must keep that position while the original moves on.
  EXPECT_EQ(formats->Skip(1), S_OK);
  IEnumFORMATETC* copy = nullptr;
  ASSERT_EQ(formats->Clone(&copy), S_OK);
  EXPECT_EQ(formats->Skip(5), S_FALSE) << "past the end";
  EXPECT_EQ(formats->Next(1, got, &fetched), S_FALSE) << "the position stopped at the end";
  EXPECT_EQ(copy->Next(1, got, &fetched), S_OK) << "the clone kept position 1";
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0].cfFormat, CLIPFORMAT(CF_HDROP));
  // Each enumerator has a single reference of its own, so both counts reach 0 and neither holds
  // the other.
  EXPECT_EQ(copy->Release(), 0u);
  EXPECT_EQ(formats->Release(), 0u);

  // An empty package offers nothing.
  pack.reset(new UDragPack(nullptr, nullptr, 0));
  // Built straight from the package's formats, without the data object. An empty list must still
  // give a working enumerator, at its end from the start.
  formats = createFormatEnumerator(dragFormats(*pack));
  EXPECT_EQ(formats->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  formats->Release();
}

// Escape is looked at first and cancels even with no button down. Otherwise the left or the right
// button keeps the drag going, and anything else, the middle button and the modifier keys
// included, means a drop.
TEST(DragData, TheDropSourceAnswers) {
  struct Case {
    bool escape;
    uint32_t keys;
    int32_t answer;
  };
  const Case cases[] = {
      {true, MK_LBUTTON, DRAGDROP_S_CANCEL}, {false, MK_LBUTTON, S_OK},
      {false, MK_RBUTTON, S_OK},            {false, MK_MBUTTON, DRAGDROP_S_DROP},
      {false, 0, DRAGDROP_S_DROP},          {false, MK_SHIFT | MK_CONTROL, DRAGDROP_S_DROP},
      {true, 0, DRAGDROP_S_CANCEL},
  };
  PackPtr pack(new UDragPack(nullptr, nullptr, 0));
  IDropSource* source = UDragPack::getDropSource();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.escape << " " << c.keys);
    EXPECT_EQ(dropSourceContinue(c.escape, c.keys), c.answer);
    // The plain function and the system object must agree on every row, so the rule can be tested
    // without a running drag.
    EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.answer);
  }
  EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // The query raised the count from 1 to 2; releasing its result leaves the 1 held for the drag
  // itself.
  EXPECT_EQ(unknown->Release(), 1u);
  void* other = nullptr;
  EXPECT_EQ(source->QueryInterface(IID_IDataObject, &other), E_NOINTERFACE);
}

// A filter answering from tables, counting its instances.
struct TableFilter : UDragFilter {
  // The count lets a test see when the package deletes a filter it was given.
  static int alive;
  TableFilter() { ++alive; }
  ~TableFilter() override { --alive; }
  // True for the value 1 alone, which the tests pass as kShift. The package's own rule copies on
  // kAlt, so the answer tells which of the two decided.
  bool isCopy(int modifiers) override { return modifiers == 1; }
  bool isConstrained(int modifiers) override { return modifiers == 1; }
};
int TableFilter::alive = 0;

// Feedback that records its calls and counts its instances.
struct Recorder : UDragFeedback {
  static int alive;
  // Belongs to the test and must outlive the recorder, which is deleted by the package and not by
  // the test.
  std::vector<std::string>* calls;
  explicit Recorder(std::vector<std::string>* into) : calls(into) { ++alive; }
  ~Recorder() override { --alive; }
  void show(UDragPack*, UView*) override { calls->push_back("show"); }
  void hide(UDragPack*, UView*) override { calls->push_back("hide"); }
  void move(UDragPack*, UView*, const UPoint& p) override {
    calls->push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
};
int Recorder::alive = 0;

TEST(DragPack, CopyAndConstraintFromOptionsAndModifiers) {
  struct Case {
    int32_t options;
    int modifiers;
    bool copy, constrained;
  };
  const Case cases[] = {
      {0, 0, false, false},
      {0, UDragPack::kAlt, false, false},  // copying needs option 8
      {UDragPack::kCopy, UDragPack::kAlt, true, false},
      {UDragPack::kCopy, UDragPack::kShift, false, false},
      {UDragPack::kCopy, UDragPack::kCtrl | UDragPack::kAlt, true, true},
      {UDragPack::kConstrain, UDragPack::kCtrl, false, true},
      {0, UDragPack::kCtrl, false, true},
  };
  // Each option bit has its own flag at another place: 1, 2, 4 and 8 become 0x2, 0x8, 0x100 and
  // 0x80. All four together, 15, give their sum, 0x18A.
  const uint32_t optionFlags[][2] = {{1, 0x2}, {2, 0x8}, {4, 0x100}, {8, 0x80}, {15, 0x18A}};
  for (const auto& o : optionFlags) {
    PackPtr pack(new UDragPack(nullptr, nullptr, int32_t(o[0])));
    EXPECT_EQ(pack->getFlags(), o[1]) << o[0];
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options << " " << c.modifiers);
    PackPtr pack(new UDragPack(nullptr, nullptr, c.options));
    EXPECT_EQ(pack->isCopy(c.modifiers), c.copy);
    // This answers for the keys alone, so Ctrl gives true even with options 0. Whether a drag is
    // really held to an axis also depends on the constraint options, as the tests of the drop
    // target show.
    EXPECT_EQ(pack->isConstrained(c.modifiers), c.constrained);
  }
  // A filter decides instead; option 8 is still needed for copies.
  PackPtr pack(new UDragPack(nullptr, nullptr, UDragPack::kCopy));
  pack->setFilter(new TableFilter);
  // The package owns its filter, so setting a second one must delete the first or it would leak.
  pack->setFilter(new TableFilter);
  EXPECT_EQ(TableFilter::alive, 1) << "the old filter is deleted";
  EXPECT_TRUE(pack->isCopy(UDragPack::kShift));
  // Alt would copy by the package's own rule. The filter replaces that rule and does not add to
  // it.
  EXPECT_FALSE(pack->isCopy(UDragPack::kAlt));
  EXPECT_TRUE(pack->isConstrained(UDragPack::kShift));
  EXPECT_FALSE(pack->isConstrained(UDragPack::kCtrl));
  pack.reset();
  EXPECT_EQ(TableFilter::alive, 0);
}

TEST(DragPack, ACopyOwnsNoFeedbackOrFilterAndLeavesTheDragAlone) {
  std::vector<std::string> calls;
  auto* item = new CmString("hat");
  PackPtr pack(new UDragPack(item, nullptr, UDragPack::kCopy));
  item->release();
  pack->setDragRect(URect(5, 5, 30, 30));
  pack->setFilter(new TableFilter);
  pack->setFeedback(new Recorder(&calls));
  // Kept to check later that making and releasing a copy leaves this very object in place, not
  // just some data object.
  IDataObject* data = UDragPack::getDataObject();
  PackPtr copy(static_cast<UDragPack*>(pack->clone()));
  EXPECT_EQ(copy->getCount(), 1);
  EXPECT_EQ(copy->getFeedback(), nullptr);
  EXPECT_EQ(copy->getFlags(), pack->getFlags());
  // The drag rectangle is carried over to the copy, unlike the feedback and the filter.
  EXPECT_EQ(copy->getDragRect().right, 30);
  EXPECT_EQ(copy->doDragDrop(), UDragPack::kNotDropped) << "a copy runs no system drag";
  copy.reset();
  // Both counts are still 1 after the copy's end. Had the copy shared the pointers, its end would
  // have deleted objects the drag still uses.
  EXPECT_EQ(Recorder::alive, 1);
  EXPECT_EQ(TableFilter::alive, 1);
  EXPECT_EQ(UDragPack::getCurrent(), pack.get()) << "still the drag";
  EXPECT_EQ(UDragPack::getDataObject(), data);
  EXPECT_TRUE(pack->isCopy(UDragPack::kShift)) << "the filter still answers";
  FMessage idle("Idle");
  EXPECT_EQ(pack->notify(idle), 1);
  // The package was made without a source, so null compares equal to it.
  EXPECT_TRUE(pack->isSourceView(nullptr));
  pack.reset();
  EXPECT_EQ(Recorder::alive, 0);
  EXPECT_EQ(TableFilter::alive, 0);
  EXPECT_EQ(UDragPack::getCurrent(), nullptr);
  // A newer drag takes the system objects over; the older package leaves them to it.
  PackPtr first(new UDragPack(nullptr, nullptr, 0));
  PackPtr second(new UDragPack(nullptr, nullptr, 0));
  // The release of the older package must clear the shared system objects only if they are still
  // its own. Clearing them regardless would end the second drag.
  first.reset();
  EXPECT_EQ(UDragPack::getCurrent(), second.get());
  EXPECT_NE(UDragPack::getDataObject(), nullptr);
}

// The view's count runs 1 at creation, 2 with the package, 3 with the copy, 2 after the owner's
// release and 1 when the copy goes. The reference added then makes it 2 again, so the view can
// still be read after the last package.
TEST(DragPack, ThePackageAndItsCopiesHoldTheirSourceView) {
  auto* source = new UView(URect(0, 0, 50, 50), "source");
  PackPtr pack(new UDragPack(nullptr, source, 0));
  ASSERT_EQ(source->getRefCount(), 2) << "the package holds its source";
  PackPtr copy(static_cast<UDragPack*>(pack->clone()));
  ASSERT_EQ(source->getRefCount(), 3) << "and so does a copy";
  // From here on the view lives by the packages alone, so comparing it with their source below is
  // still valid.
  EXPECT_EQ(source->release(), 2) << "the view's owner lets go while the drag runs";
  EXPECT_TRUE(pack->isSourceView(source));
  EXPECT_TRUE(copy->isSourceView(source));
  copy.reset();
  EXPECT_EQ(source->getRefCount(), 1);
  source->addRef();  // the test's, to read the count back after the last package
  pack.reset();
  EXPECT_EQ(source->getRefCount(), 1);
  EXPECT_EQ(source->release(), 0);
}

TEST(DropFiles, BlocksAreReadWithinTheirSize) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
  };
  // Builds the 20-byte DROPFILES record: the offset of the names in bytes 0 to 3, the wide flag in
  // bytes 16 to 19, the rest zero.
  auto header = [](uint32_t offset, uint32_t wide) {
    std::string h(20, '\0');
    std::memcpy(&h[0], &offset, 4);
    std::memcpy(&h[16], &wide, 4);
    return h;
  };
  std::string wide = header(20, 1);
  // A plain character becomes a two-byte unit with its low byte first, so the second byte is zero.
  for (char c : std::string("C:\\w.rxk")) wide.append({c, '\0'});
  // Four zero bytes are two wide zeros: one ends the name, the other ends the list.
  wide.append(4, '\0');
  // The lengths are given because a literal without one would stop at its first zero. Offset 23
  // equals the block size of 20 + 3, so nothing is left to read. A name without its zero is
  // dropped while those before it stay. A name of 260 characters is passed over, and reading goes
  // on with the next one.
  const Case cases[] = {
      {"two names", header(20, 0) + std::string("a\0bc\0\0", 6), {"a", "bc"}},
      {"offset past the block", header(5000, 0) + std::string("a\0\0", 3), {}},
      {"offset inside the record", header(4, 0) + std::string("a\0\0", 3), {}},
      {"offset at the end", header(23, 0) + std::string("a\0\0", 3), {}},
      {"no zeros", header(20, 0) + "abcdef", {}},
      {"last name unended", header(20, 0) + std::string("a\0bc", 4), {"a"}},
      {"short record", std::string(12, '\0'), {}},
      {"wide names", wide, {"C:\\w.rxk"}},
      {"wide, cut in a unit", header(20, 1) + std::string("a\0b", 3), {}},
      {"offset further on", header(22, 0) + std::string("xxa\0\0", 5), {"a"}},
      {"a name of 260", header(20, 0) + std::string(260, 'n') + std::string("\0b\0\0", 4), {"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(readDropFileNames(c.bytes.data(), c.bytes.size()), c.names);
  }
  // Many names: the count is bounded.
  std::string many = header(20, 0);
  // Two bytes per name and no zero to end the list: the limit of 16384 is reached before the 20000
  // names run out.
  for (int i = 0; i < 20000; ++i) many.append("n\0", 2);
  EXPECT_EQ(readDropFileNames(many.data(), many.size()).size(), 16384u);
  // The third argument replaces the default limit.
  EXPECT_EQ(readDropFileNames(many.data(), many.size(), 3).size(), 3u);
  // A null block gives no names even when the size claims 40 bytes.
  EXPECT_TRUE(readDropFileNames(nullptr, 40).empty());
}

TEST(DropFiles, DroppedShortcutsStandForWhatTheyPointTo) {
  registerFrameworkEditing();
  OleInitialize(nullptr);
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string target = std::string(temp) + "rx_drop_target.rxk";
  // The target has to exist as a real file so that a link to it can be made and followed.
  HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  FNPath to(target.c_str(), FPath::kFile);
  FNPath link((std::string(temp) + "rx_drop_link").c_str(), FPath::kFile);
  if (!FNFileSystem::instance().createShellLink(&to, &link)) {
    // GTEST_SKIP leaves the test at once, so the file and the OLE initialization are undone by
    // hand first.
    DeleteFileA(target.c_str());
    OleUninitialize();
    GTEST_SKIP() << "no shell links here";
  }
  char linkName[FPath::kMaxPath] = {};
  // Read from the path object after the link was made, so the name dropped and later deleted is
  // the one createShellLink left there.
  link.getFullPathBuffer(linkName);
  drop_test_support::OutsideData data;
  // One shortcut and the file it points to. Both items must come out as the target's own path, so
  // the loop below compares both with the same name.
  data.setFiles({linkName, target});
  // The caller gets a reference of its own and gives it back below.
  UDragPack* pack = UDataPackage::fromDataObject(&data);
  ASSERT_EQ(pack->getCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    auto* path = static_cast<FNPath*>(pack->getItem(i, "FNPath"));
    ASSERT_NE(path, nullptr);
    char name[FPath::kMaxPath] = {};
    path->getFullPathBuffer(name);
    // Windows file names ignore case, and a path taken from a link may differ in case from the one
    // built here. The lengths of -1 mean that both strings end at their zero.
    EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name, -1, target.c_str(), -1),
              CSTR_EQUAL)
        << name;
  }
  pack->release();
  DeleteFileA(linkName);
  DeleteFileA(target.c_str());
  OleUninitialize();
}

// A view that takes drags, answers with a drop result and records the points it sees.
class Target : public UView {
 public:
  Target(const URect& frame, int result) : UView(frame, "target"), result_(result) {}
  bool acceptDrag(const UPoint&, CmObject*) override { return true; }
  bool dragOver(const UPoint& point, CmObject*) override {
    overs.push_back(point);
    return true;
  }
  int drop(const UPoint&, CmObject* package) override {
    // The argument is the dragged package itself. Its item count is kept, and a value still at -1
    // means that no drop arrived.
    dropped = static_cast<UDataPackage*>(package)->getCount();
    return result_;
  }
  std::vector<UPoint> overs;
  int dropped = -1;
  int result_;
};

// Tests play the system's part: they call target_ directly with screen points, while system_
// stands in for the modifiers, buttons and cursor that the framework asks for. OLE is started
// first and ended last, because the window and the drop target live in between.
class Drags : public ::testing::Test {
 protected:
  void SetUp() override {
    OleInitialize(nullptr);
    registerFrameworkEditing();
    UController::setApplicationName("RxDragDropTests");
    window_test_support::deletePlacement();
    controller_.reset(new UController(UController::kSingleFrame, nullptr));
    controller_->setSystem(&system_);
    registerDesktopService();
    window_ = new UDocWindow(URect(100, 100, 500, 400), UWindow::kCaption, "drags");
    window_->open();
    target_ = reinterpret_cast<IDropTarget*>(createDropTarget(window_));
  }
  void TearDown() override {
    // Null when a test has already released the target itself.
    if (target_) target_->Release();
    window_->close();
    window_->release();
    // The controller is taken off the fake system before it is destroyed.
    controller_->setSystem(nullptr);
    controller_.reset();
    window_test_support::deletePlacement();
    OleUninitialize();
  }
  // IDropTarget takes screen points, while the tests think in the view's own coordinates.
  POINTL at(UView* view, int x, int y) {
    UPoint p(x, y);
    view->localToScreen(p);
    return POINTL{p.x, p.y};
  }
  // An internal drag from the view, started at its local point.
  UDragPack* start(UView* source, int x, int y, int32_t options) {
    const POINTL down = at(source, x, y);
    // Set before the package is made, because the constructor takes its start point from the
    // mouse-down position. The caller owns the returned package.
    controller_->setMouseDownPosition(UPoint(down.x, down.y), 0);
    return new UDragPack(nullptr, source, options);
  }
  window_test_support::FakeSystem system_;
  std::unique_ptr<UController> controller_;
  UDocWindow* window_ = nullptr;
  IDropTarget* target_ = nullptr;
};

TEST_F(Drags, ConstraintLocksTheAxisOfTheLargerMovement) {
  auto* view = new Target(URect(10, 10, 300, 250), 1);
  window_->addSubView(view);
  struct Case {
    int32_t options;
    int modifiers;
    int dx, dy;
    int seenX, seenY;  // the point the view sees
  };
  // All rows start at 50, 50. A movement of 30, 10 arrives at 80, 60; its larger part is
  // horizontal, so the constraint puts y back to 50. A movement of 5, -20 is mostly vertical, so x
  // goes back to 50 and y is 30.
  const Case cases[] = {
      {UDragPack::kConstrain, UDragPack::kCtrl, 30, 10, 80, 50},     // horizontal drag
      {UDragPack::kConstrainToo, UDragPack::kCtrl, 5, -20, 50, 30},  // vertical drag
      {UDragPack::kConstrain, 0, 30, 10, 80, 60},                    // Ctrl not held
      {0, UDragPack::kCtrl, 30, 10, 80, 60},                         // no constraint option
      {UDragPack::kAlwaysConstrain | UDragPack::kConstrain, 0, 30, 10, 80, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options << " " << c.modifiers << " " << c.dx);
    PackPtr pack(start(view, 50, 50, c.options));
    EXPECT_TRUE(pack->isSourceView(view));
    EXPECT_EQ(pack->getStartPoint().x, 50) << "the mouse-down point in the source's coordinates";
    // The constraint follows the modifiers of the controller's system. The key state passed to the
    // target is MK_LBUTTON throughout, so it cannot be the source of Ctrl here.
    system_.modifiers = c.modifiers;
    DWORD effect = 0;
    // No data object is passed: the target finds an internal drag by the current package.
    ASSERT_EQ(target_->DragEnter(nullptr, MK_LBUTTON, at(view, 50, 50), &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE)) << "an internal drag moves";
    // Points recorded while entering are dropped, so the count below is that of the one DragOver.
    view->overs.clear();
    target_->DragOver(MK_LBUTTON, at(view, 50 + c.dx, 50 + c.dy), &effect);
    ASSERT_EQ(view->overs.size(), 1u);
    EXPECT_EQ(view->overs[0].x, c.seenX);
    EXPECT_EQ(view->overs[0].y, c.seenY);
    // Letting go of Ctrl frees both axes.
    system_.modifiers = 0;
    target_->DragOver(MK_LBUTTON, at(view, 51 + c.dx, 51 + c.dy), &effect);
    // With kAlwaysConstrain the axis stays locked whatever the keys, so that row has no free
    // movement to check.
    if (!(c.options & UDragPack::kAlwaysConstrain)) {
      EXPECT_EQ(view->overs.back().x, 51 + c.dx);
      EXPECT_EQ(view->overs.back().y, 51 + c.dy);
    }
    target_->DragLeave();
  }
}

TEST_F(Drags, EffectsOfModifiersAndOfDrops) {
  auto* view = new Target(URect(10, 10, 300, 250), 0);
  window_->addSubView(view);
  struct Case {
    int32_t options;
    DWORD keys;
    DWORD effect;
  };
  // Here the modifiers come in with the key state. Alt copies only when the package has kCopy;
  // Ctrl never turns these drags into copies, and Shift beside Alt does not prevent one.
  const Case cases[] = {
      {0, 0, DROPEFFECT_MOVE},
      {0, MK_ALT, DROPEFFECT_MOVE},
      {UDragPack::kCopy, MK_ALT, DROPEFFECT_COPY},
      {UDragPack::kCopy, MK_CONTROL, DROPEFFECT_MOVE},
      {UDragPack::kCopy, MK_ALT | MK_SHIFT, DROPEFFECT_COPY},
  };
  std::vector<std::string> calls;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options << " " << c.keys);
    PackPtr pack(start(view, 20, 20, c.options));
    pack->setFeedback(new Recorder(&calls));
    DWORD effect = 0;
    target_->DragEnter(nullptr, c.keys, at(view, 20, 20), &effect);
    EXPECT_EQ(effect, c.effect);
    EXPECT_EQ(pack->getLastModifiers() != 0, c.keys != 0);
    // The package notes the copy mode in its flags, in step with the effect shown to the system.
    EXPECT_EQ((pack->getFlags() & UDragPack::kCopyMode) != 0, c.effect == DROPEFFECT_COPY);
    target_->DragLeave();
    EXPECT_EQ(pack->getFeedback(), nullptr) << "the leave deletes the feedback";
  }
  EXPECT_EQ(Recorder::alive, 0);
  // The view's drop result becomes the effect and the package's result.
  const struct {
    int result;
    DWORD effect;
  } drops[] = {{0, DROPEFFECT_NONE}, {1, DROPEFFECT_MOVE}, {2, DROPEFFECT_COPY}};
  for (const auto& d : drops) {
    view->result_ = d.result;
    PackPtr pack(start(view, 20, 20, UDragPack::kCopy));
    DWORD effect = 0;
    target_->DragEnter(nullptr, 0, at(view, 20, 20), &effect);
    // No modifier is held, yet a result of 2 gives a copy: at the drop the view's answer counts,
    // not the keys.
    target_->Drop(nullptr, 0, at(view, 20, 20), &effect);
    EXPECT_EQ(effect, d.effect) << d.result;
    EXPECT_EQ(pack->getDropResult(), d.result);
    EXPECT_EQ(pack->getRefCount(), 1) << "the target gave its reference back";
    EXPECT_EQ(pack->getTarget(), nullptr);
  }
}

TEST_F(Drags, OutsideDataIsCopiedAndItsPackageGoesWithTheDrag) {
  auto* view = new Target(URect(10, 10, 300, 250), 1);
  window_->addSubView(view);
  drop_test_support::OutsideData text;
  text.hasText = true;
  text.text = "abc";
  DWORD effect = 0;
  // No package exists before this call. Entering with outside data makes one and fills it from the
  // data object.
  ASSERT_EQ(target_->DragEnter(&text, MK_ALT, at(view, 20, 20), &effect), S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  target_->DragOver(0, at(view, 30, 20), &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY)) << "outside data is always copied";
  UDragPack* pack = UDragPack::getCurrent();
  ASSERT_NE(pack, nullptr);
  EXPECT_TRUE(pack->getFlags() & UDragPack::kFromOutside);
  EXPECT_EQ(pack->getOutsideData(), &text);
  auto* string = static_cast<CmString*>(pack->getItem(0, "CmString"));
  ASSERT_NE(string, nullptr);
  EXPECT_STREQ(string->text(), "abc");
  ASSERT_EQ(target_->Drop(&text, 0, at(view, 30, 20), &effect), S_OK);
  // The effect was a copy while hovering. The view answers the drop with 1, which is a move, and
  // that replaces it.
  EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE)) << "the view's answer";
  EXPECT_EQ(view->dropped, 1);
  EXPECT_EQ(UDragPack::getCurrent(), nullptr);

  // The drop target goes in the middle of a drag: the drag is left and its package goes.
  target_->DragEnter(&text, 0, at(view, 20, 20), &effect);
  ASSERT_NE(UDragPack::getCurrent(), nullptr);
  target_->Release();
  // Cleared so that TearDown does not release the target a second time.
  target_ = nullptr;
  EXPECT_EQ(UDragPack::getCurrent(), nullptr);
}

void scrollTo(UScrollView* view, int32_t position) {
  view->getVerticalValue()->writeValue(position);
  // The scroll view may learn of the new value through a deferred notice. Flushing delivers it, so
  // the position can be read right after this call.
  FDependencies::instance()->flushDeferred(nullptr);
}

// The content is 1000 high and the scroll view's frame 100, so the last position is 900. The whole
// scrolling happens inside one DragOver call, which returns when the end is reached, the cursor
// moves or no button is down.
TEST_F(Drags, TheTargetScrollsWhileTheMouseRests) {
  auto* content = new Target(URect(0, 0, 200, 1000), 1);
  auto* scroller = new UScrollView(URect(10, 10, 210, 110), 0, 0, content);
  window_->addSubView(scroller);
  // Resting at the bottom edge with the button down: scrolls to the end.
  PackPtr pack(start(content, 50, 50, 0));
  system_.buttons = 1;
  // The same point as the drag's, 5 above the bottom edge. A different one would count as a moved
  // mouse and stop the scrolling.
  system_.cursor = UPoint(at(content, 50, 95).x, at(content, 50, 95).y);
  DWORD effect = 0;
  // Taken while the content is unscrolled. The local point 50, 95 lies elsewhere on the screen
  // once the content has moved, so the screen point is kept for use further down.
  const POINTL edge = at(content, 50, 95);
  target_->DragEnter(nullptr, MK_LBUTTON, edge, &effect);
  target_->DragOver(MK_LBUTTON, edge, &effect);
  EXPECT_EQ(scroller->getVerticalPosition(), 900) << "scrolled to the end while resting";
  EXPECT_GT(content->overs.size(), 3u) << "acceptance asked again at each step";
  target_->DragLeave();

  // The cursor moves after the first step: the scrolling stops there.
  scrollTo(scroller, 0);
  struct MovingCursor : window_test_support::FakeSystem {
    int reads = 0;
    void getCursorPos(UPoint& p) override {
      p = cursor;
      // The first read gives the resting place and later ones a point one to the right, so the
      // movement is seen after the first step.
      if (++reads > 1) p.x += 1;
    }
  } moving;
  moving.buttons = 1;
  controller_->setSystem(&moving);
  // Enters in the middle of the visible part, away from the edges, so that the step measured below
  // comes from DragOver alone.
  target_->DragEnter(nullptr, MK_LBUTTON, at(content, 50, 50), &effect);
  const int before = scroller->getVerticalPosition();
  moving.cursor = UPoint(edge.x, edge.y);
  target_->DragOver(MK_LBUTTON, at(content, 50, 95), &effect);
  const int oneStep = scroller->getVerticalPosition() - before;
  EXPECT_GT(oneStep, 0);
  EXPECT_LT(oneStep, 900) << "one step, not to the end";
  target_->DragLeave();
  // Released buttons: no scrolling at all.
  moving.buttons = 0;
  scrollTo(scroller, 0);
  target_->DragEnter(nullptr, 0, at(content, 50, 50), &effect);
  target_->DragOver(0, at(content, 50, 95), &effect);
  EXPECT_EQ(scroller->getVerticalPosition(), 0);
  target_->DragLeave();
  // The moving cursor is a local object, so the controller must be back on the fixture's system
  // before the test ends.
  controller_->setSystem(&system_);
}

// Text feedback that reports what it drew and hid.
struct TextSeen {
  // Kept outside the probe because the package deletes the probe, and the results are read after
  // that.
  int draws = 0;
  URect shown;
  bool hidden = false;
};
class TextProbe : public UDragTextFeedback {
 public:
  TextProbe(const char* text, TextSeen& seen) : UDragTextFeedback(text), seen_(seen) {}
  void move(UDragPack* pack, UView* target, const UPoint& point) override {
    // The base class moves first, so the rectangle recorded is the one of this movement.
    UDragTextFeedback::move(pack, target, point);
    seen_.shown = getLastRect();
  }
  void hide(UDragPack* pack, UView* target) override {
    UDragTextFeedback::hide(pack, target);
    // An empty rectangle after hiding is taken as the sign that the text is gone.
    seen_.hidden = getLastRect().isEmpty();
  }

 protected:
  void beforeDraw(int, UView*, const UPoint&) override { ++seen_.draws; }

 private:
  TextSeen& seen_;
};

TEST_F(Drags, TextFeedbackDrawsItsLinesUpFromTheMouse) {
  auto* view = new Target(URect(10, 10, 300, 250), 1);
  window_->addSubView(view);
  TextSeen seen;
  PackPtr pack(start(view, 20, 20, 0));
  pack->setFeedback(new TextProbe("Kick\nSnare drum", seen));
  DWORD effect = 0;
  target_->DragEnter(nullptr, 0, at(view, 60, 120), &effect);
  EXPECT_EQ(seen.draws, 1) << "shown on entering";
  EXPECT_TRUE(pack->getFlags() & UDragPack::kFeedbackShown);
  // The text stands 2 to the right of the mouse and ends 2 above it: a mouse at 60, 120 gives a
  // left of 62 and a bottom of 118. The move to 80, 130 below gives 82 and 128 in the same way.
  EXPECT_EQ(seen.shown.left, 62);
  EXPECT_EQ(seen.shown.bottom, 118);
  const int32_t twoLines = seen.shown.bottom - seen.shown.top;
  EXPECT_GT(twoLines, 0);
  EXPECT_EQ(twoLines % 2, 0) << "two lines of one height";
  EXPECT_GT(seen.shown.right, seen.shown.left + 4);
  target_->DragOver(0, at(view, 80, 130), &effect);
  EXPECT_EQ(seen.draws, 2);
  EXPECT_EQ(seen.shown.left, 82);
  EXPECT_EQ(seen.shown.bottom, 128);
  EXPECT_EQ(seen.shown.bottom - seen.shown.top, twoLines);
  // Swapping the feedback while shown hides the old one first.
  TextSeen other;
  pack->setFeedback(new TextProbe("Hat", other));
  EXPECT_TRUE(seen.hidden);
  EXPECT_EQ(other.draws, 1);
  // One line instead of two, so exactly half the height.
  EXPECT_EQ(other.shown.bottom - other.shown.top, twoLines / 2);
  // The leave must delete the second probe here, because it refers to other, which is declared
  // after the package and so ends before it.
  target_->DragLeave();
  EXPECT_TRUE(other.hidden);
  EXPECT_EQ(pack->getFeedback(), nullptr);
}

TEST_F(Drags, OneDragThroughTheSystemLoop) {
  // Over the drop window with no button down the drop source ends the loop with a drop at
  // once; the target the window registered takes it.
  auto* view = new Target(URect(10, 10, 300, 250), 2);
  window_->addSubView(view);
  const POINTL over = at(view, 40, 40);
  // This moves the real cursor, because the system's loop asks Windows and not the fake system.
  SetCursorPos(over.x, over.y);
  // The system's loop takes the mouse position of the messages it reads: none from before.
  for (MSG message; PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);) DispatchMessageA(&message);
  controller_->setSystem(nullptr);  // the system's own cursor and buttons
  auto* item = new CmString("tom");
  PackPtr pack(new UDragPack(item, view, UDragPack::kCopy));
  item->release();
  // The program has the display to itself: the cursor is where it was put, over the window.
  POINT cursor;
  // These are preconditions of the drag: with the cursor elsewhere, or another window on top, the
  // drop would go to a stranger and the results below would mean nothing.
  ASSERT_TRUE(GetCursorPos(&cursor));
  ASSERT_EQ(cursor.x, over.x);
  ASSERT_EQ(cursor.y, over.y);
  ASSERT_TRUE(window_test_support::showsWindow(UPoint(over.x, over.y), HWND(window_->getNativeWindow())));
  const int32_t result = pack->doDragDrop();
  // The fake system is put back as soon as the loop has returned, before the results are checked.
  controller_->setSystem(&system_);
  EXPECT_EQ(result, UDragPack::kCopied) << "the view's answer through the system";
  EXPECT_EQ(view->dropped, 1);
  // The end of the system's loop does not end the package. It stays the current one until its last
  // reference goes, and the count of 1 shows that the loop and the target kept none.
  EXPECT_EQ(UDragPack::getCurrent(), pack.get());
  EXPECT_EQ(pack->getRefCount(), 1);
  EXPECT_EQ(pack->getTarget(), nullptr);
}

}  // namespace drag_drop_tests
