// Randomised robustness run for column lists (libFuzzer does not run under Wine): from a fixed
// seed, mutated binary and attribute forms of column lists are read, and random stored layouts
// ("ColumnListSetup" sets, mutated or made from random numbers) are restored onto a list. It
// passes when nothing crashes or hangs, every width is positive and at least its minimum, a
// column that cannot hide stays visible, and a restored layout keeps every column exactly once.
// The random layouts also go under the autosave key of a component matrix built from a skin:
// its header restores them when the matrix is made and stores its own when it goes, which the
// next matrix restores unchanged.
//   fw_shell_column_robustness [iterations [seed]]
//   fw_shell_column_robustness FILE   (replays one input)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "framework/base/BitSet.h"
#include "framework/base/Dependencies.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/Defaults.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/tests/Mutator.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/ColumnView.h"
#include "framework/lists/MatrixView.h"
#include "framework/lists/Registration.h"
#include "framework/shell/MatrixValue.h"
#include "framework/shell/Registration.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/views/values/ControllerBase.h"

namespace {

using robustness::Bytes;
using robustness::mutate;
using robustness::readFile;

constexpr const char* kGroup = "RobustGrid";
int failures = 0;

void fail(const char* what) {
  if (++failures <= 20) fprintf(stderr, "broken rule: %s\n", what);
}

Bytes contentOf(FMemoryStream& stream) {
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

UColumnList* sampleList() {
  auto* list = new UColumnList(0x1F);
  list->addColumn(80, "Name", 20, 0, "the name");
  list->addColumn(40, "Size", -1, UColumnList::kAddNotHideable);
  list->addColumn(60, "Kind", 30, UColumnList::kAddFixedWidth | UColumnList::kAddNotMovable);
  list->addColumn(25, nullptr, 10);
  list->setSortingColumn(2);
  return list;
}

FAttributes* sampleLayout() {
  auto* layout = new FAttributes;
  const int32_t rows[][3] = {{2, 70, 1}, {0, 5, 0}, {3, 30, 0}, {1, 50, 0}};
  for (const auto& row : rows) {
    auto* entry = new FAttributes;
    entry->setInt("number", row[0]);
    entry->setInt("width", row[1]);
    entry->setInt("visible", row[2]);
    layout->appendAttributes("columns", entry);
  }
  return layout;
}

std::vector<Bytes> makeSeeds() {
  std::vector<Bytes> seeds;
  UColumnList* list = sampleList();
  FMemoryStream binary;
  {
    FBinaryArchive out(&binary, true);
    out.writeObject(list);
  }
  seeds.push_back(contentOf(binary));
  {
    FAttributes set;
    set.storeObject("List", list);
    FMemoryStream xml;
    FAttributeArchive(&xml, true).writeDocument("Grid", set);
    seeds.push_back(contentOf(xml));
  }
  {
    FAttributes set;
    set.setObject("Layout", sampleLayout(), true);
    FMemoryStream xml;
    FAttributeArchive(&xml, true).writeDocument("Grid", set);
    seeds.push_back(contentOf(xml));
  }
  list->release();
  return seeds;
}

// What every list must hold after any read.
void check(const UColumnList& list) {
  for (int32_t i = 0; UColumn* c = list.getColumn(i); ++i) {
    if (c->getMinWidth() < 1 || c->getWidth() < 1) fail("a width that is not positive");
    if (c->getWidth() < c->getMinWidth()) fail("a width below its minimum");
    if (!c->hasFlag(UColumn::kHideable) && !c->isVisible()) fail("a column that cannot hide is hidden");
    if (i > 100000) {
      fail("a column walk that does not end");
      break;
    }
  }
  int32_t left = 0, right = 0;
  list.getColumnRange(list.getColumnCount() - 1, left, right);
  CmBitSet numbers;
  list.getVisibleColumns(numbers);
  if (numbers.getSize() > UColumnList::kMaxNumber) fail("a bit set grown past the number bound");
}

// Restores the layout onto the sample list: the same columns, each once.
void restoreOnto(FAttributes* layout) {
  UColumnList* list = sampleList();
  std::set<UColumn*> before;
  for (int32_t i = 0; UColumn* c = list->getColumn(i); ++i) before.insert(c);
  FDefaultPool::global().setObject(kGroup, UColumnView::kSetupKey, CmRef<CmObject>::adopt(layout));
  UColumnView::restoreLayout(*list, kGroup);
  std::set<UColumn*> after;
  for (int32_t i = 0; UColumn* c = list->getColumn(i); ++i) after.insert(c);
  if (after != before || list->getColumnCount() != int32_t(before.size()))
    fail("a restored layout lost or repeated a column");
  check(*list);
  FDefaultPool::global().removeGroup(kGroup, 0);
  list->release();
}

// ---- through an autosaved component matrix

constexpr const char* kMatrixGroup = "RobustMatrix";
constexpr int32_t kMatrixColumns = 4;
const char* const kMatrixSkin =
    "<skin><templates><template name=\"crMatrix\" size=\"0,0,300,200\">"
    "<matrix name=\"table\" size=\"0,0,300,200\" style=\"title|vscroll\">"
    "<columns style=\"move|size|hideable\" autosave=\"RobustMatrix\">"
    "<column name=\"name\" title=\"Name\" width=\"80\" minwidth=\"20\" style=\"text\"/>"
    "<column name=\"size\" title=\"Size\" width=\"40\" style=\"counter\"/>"
    "<column name=\"on\" title=\"On\" width=\"60\" minwidth=\"30\" style=\"checkbox|edit\"/>"
    "<column name=\"pic\" width=\"25\" minwidth=\"10\" style=\"bitmap\"/>"
    "</columns></matrix></template></templates></skin>";

// Answers "table" with a fresh matrix value: each build adds its columns to the value's own.
class MatrixHandler : public FController {
 public:
  ~MatrixHandler() override {
    if (value_) value_->release();
  }
  UValue* findValue(const char* name) override {
    if (!name || std::strcmp(name, "table") != 0) return nullptr;
    if (value_) value_->release();
    value_ = new UMatrixValue;
    return value_;
  }

 private:
  UMatrixValue* value_ = nullptr;
};

MatrixHandler* matrixHandler = nullptr;

// The skin's matrix with the layout stored under its key now; its column order by number.
// Null when the skin made none. The host view is the caller's (release it).
UView* buildMatrix(std::vector<int32_t>& order, std::vector<int32_t>& widths, std::vector<int>& shown) {
  UView* host = UIWizard::instance()->createViewFromTemplate("crMatrix", matrixHandler, nullptr);
  UView* made = host && host->getSubViewCount() == 1 ? host->getSubView(0) : nullptr;
  if (!made || !made->isKindOf("UMatrixView")) {
    fail("the skin made no component matrix");
    return host;
  }
  UColumnList* list = static_cast<UMatrixView*>(made)->getColumnList();
  check(*list);
  order.clear();
  widths.clear();
  shown.clear();
  for (int32_t i = 0; UColumn* c = list->getColumn(i); ++i) {
    order.push_back(c->getNumber());
    widths.push_back(c->getWidth());
    shown.push_back(c->isVisible() ? 1 : 0);
  }
  std::set<int32_t> numbers(order.begin(), order.end());
  if (order.size() != size_t(kMatrixColumns) || numbers.size() != order.size() ||
      *numbers.begin() != 0 || *numbers.rbegin() != kMatrixColumns - 1)
    fail("an autosaved matrix lost or repeated a column");
  return host;
}

// The layout stays the caller's; the pool gets a reference of its own.
void restoreThroughMatrix(FAttributes* layout) {
  layout->addRef();
  FDefaultPool::global().setObject(kMatrixGroup, UColumnView::kSetupKey, CmRef<CmObject>::adopt(layout));
  std::vector<int32_t> order, widths, again, againWidths;
  std::vector<int> shown, againShown;
  UView* host = buildMatrix(order, widths, shown);
  if (host) host->release();  // the header stores the layout it shows
  CmObject* stored = FDefaultPool::global().getObject(kMatrixGroup, UColumnView::kSetupKey, "FAttributes");
  if (!stored || stored == layout) fail("the matrix stored no layout of its own");
  host = buildMatrix(again, againWidths, againShown);
  if (host) host->release();
  if (again != order || againWidths != widths || againShown != shown)
    fail("a stored matrix layout did not come back as it was");
  FDefaultPool::global().removeGroup(kMatrixGroup, 0);
  FDependencies::instance()->flushDeferred(nullptr);
}

FAttributes* randomLayout(std::mt19937& random) {
  static const int32_t kValues[] = {0, 1, 2, 3, -1, 5, 100, 0x7FFFFFFF, int32_t(0x80000000), 65536};
  auto pick = [&] { return random() % 3 ? int32_t(random() % 6) - 1 : kValues[random() % 10]; };
  auto* layout = new FAttributes;
  const int entries = int(random() % 9);
  for (int i = 0; i < entries; ++i) {
    auto* entry = new FAttributes;
    if (random() % 8) entry->setInt("number", pick());
    if (random() % 4) entry->setInt("width", pick() * 13);
    if (random() % 4) entry->setInt("visible", pick());
    if (random() % 16 == 0) entry->setString("width", "wide");
    layout->appendAttributes("columns", entry);
  }
  if (random() % 10 == 0) layout->setInt("columns", 3);
  return layout;
}

void readAll(const Bytes& data) {
  {
    FMemoryStream stream;
    stream.write(data.data(), int64_t(data.size()));
    stream.rewind();
    FBinaryArchive archive(&stream, false);
    for (int i = 0; i < 8 && stream.tell() < stream.getSize(); ++i) {
      CmObject* object = archive.readObject(nullptr);
      if (object) {
        if (object->isKindOf("UColumnList")) check(*static_cast<UColumnList*>(object));
        object->release();
      }
      if (archive.getStatus() != 0) break;
    }
  }
  {
    // The list's own reader on the bytes, as a containing record calls it.
    UColumnList* list = sampleList();
    FMemoryStream stream;
    stream.write(data.data(), int64_t(data.size()));
    stream.rewind();
    FBinaryArchive archive(&stream, false);
    list->readBinary(archive);
    check(*list);
    list->release();
  }
  FMemoryStream xml;
  xml.write(data.data(), int64_t(data.size()));
  xml.rewind();
  auto* set = new FAttributes;
  FAttributeArchive(&xml, false).readRoot("Grid", *set);
  UColumnList* list = sampleList();
  set->restoreObject("List", list);
  check(*list);
  list->release();
  CmObject* layout = set->getObject("Layout", "FAttributes");
  if (layout) restoreOnto(static_cast<FAttributes*>(layout));
  // The whole document as a layout too (whatever it holds).
  restoreOnto(set);
  FDependencies::instance()->flushDeferred(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  registerFrameworkLists();
  registerFrameworkSkin();
  registerFrameworkShell();
  runDeferredRegistrations();
  UIWizard::instance()->loadDescriptionText(kMatrixSkin);
  matrixHandler = new MatrixHandler;
  if (argc > 1 && (argv[1][0] < '0' || argv[1][0] > '9')) {
    readAll(readFile(argv[1]));
    printf("%s replayed, %d broken rules\n", argv[1], failures);
    return failures ? 1 : 0;
  }
  const int iterations = argc > 1 ? atoi(argv[1]) : 2000;
  const unsigned seed = argc > 2 ? unsigned(strtoul(argv[2], nullptr, 10)) : 62u;
  std::mt19937 random(seed);
  const std::vector<Bytes> seeds = makeSeeds();
  for (const Bytes& s : seeds) readAll(s);
  FAttributes* sample = sampleLayout();
  restoreThroughMatrix(sample);
  restoreOnto(sample);
  if (failures) {
    fprintf(stderr, "the unmutated forms break a rule\n");
    return 1;
  }
  for (int i = 0; i < iterations; ++i) {
    readAll(mutate(seeds[random() % seeds.size()], random));
    FAttributes* layout = randomLayout(random);
    restoreThroughMatrix(layout);
    restoreOnto(layout);
  }
  printf("%d mutated column lists and random layouts read (seed %u), %d broken rules\n", iterations,
         seed, failures);
  return failures ? 1 : 0;
}
