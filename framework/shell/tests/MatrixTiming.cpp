// Timing figure of a 10,000-row component matrix (counter, text, check box and picture columns
// from the test component's data source, every other row's picture shown) shown from a skin: each iteration scrolls to another page and
// paints it (target under Wine: < 5 ms a page). Not a test; run it by hand under Wine:
//   fw_shell_matrix_timing [pages]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/base/HostClassRegistry.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/MatrixView.h"
#include "framework/shell/MatrixValue.h"
#include "framework/shell/Registration.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ControllerBase.h"

namespace matrix_timing {

using Clock = std::chrono::steady_clock;
// The page stride of 997 used in main shares no factor with 10,000, so the scroll targets don't
// repeat within the first 10,000 pages.
constexpr int kRows = 10000;
using ObjectFunction = FUnknown* (*)(const char* role);

// TableController has to answer the element name "table", and main puts a bitmap into the "mtDot"
// element before the view is made, so the path given here need not lead to a file.
const char* const kSkin =
    "<skin><templates><template name=\"mtHost\" size=\"0,0,400,360\">"
    "<matrix name=\"table\" size=\"0,0,400,360\" style=\"title|vscroll|select\">"
    "<columns style=\"size\">"
    "<column name=\"num\" title=\"#\" width=\"50\" style=\"counter\"/>"
    "<column name=\"name\" title=\"Name\" width=\"120\" style=\"text|edit\"/>"
    "<column name=\"info\" title=\"Info\" width=\"120\" style=\"text\" just=\"right\"/>"
    "<column name=\"on\" title=\"On\" width=\"30\" style=\"checkbox|edit\"/>"
    "<column name=\"mark\" title=\"Mark\" width=\"30\" style=\"checkmark\"/>"
    "<column name=\"pic\" title=\"Pic\" width=\"30\" style=\"bitmap|edit\" bitmap=\"mtDot\"/>"
    "</columns></matrix></template></templates>"
    "<resources><bitmap name=\"mtDot\" path=\"mtDot.bmp\"/></resources></skin>";
// The square picture fits inside a cell 30 wide and 16 high.
constexpr int32_t kDotSize = 12;

// Passed to createViewFromTemplate, which uses it to turn the matrix element's name into the value
// it shows.
class TableController : public FController {
 public:
  // A null name is tested before strcmp, which must not get one; other names give nullptr.
  UValue* findValue(const char* name) override {
    return name && std::strcmp(name, "table") == 0 ? table : nullptr;
  }
  UValue* table = nullptr;  // not counted
};

// The double-based duration keeps fractions of a millisecond, which a target of 5 ms needs.
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The cell reads the test component's source counted so far.
long readCount(IPlugMatrixSource* source) {
  // Row -1 with "#reads" asks for the counter instead of a cell. A failure gives -1, and -1 both
  // before and after a paint makes main stop, since the count has not risen.
  const char* text = nullptr;
  return source->getText(-1, "#reads", &text) == 0 && text ? atol(text) : -1;
}

// The returned 1 becomes main's exit code for a failed setup or page, apart from the 2 of a median
// that is too slow.
int fail(const char* what) {
  fprintf(stderr, "fw_shell_matrix_timing: %s\n", what);
  return 1;
}

}  // namespace matrix_timing

int main(int argc, char** argv) {
  using namespace matrix_timing;
  // Text that is not a number becomes 0 and is raised to 1: the median and the worst time need at
  // least one sample.
  const int pages = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
  HMODULE module = LoadLibraryA("fw_shell_testcomponent.dll");
  if (!module) return fail("cannot load fw_shell_testcomponent.dll beside the program");
  auto make = reinterpret_cast<ObjectFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "testComponentObject")));
  if (!make) return fail("the test component has no testComponentObject");
  auto* source = static_cast<IPlugMatrixSource*>(make("matrix"));
  if (!source) return fail("the test component made no data source");

  registerFrameworkSkin();
  registerFrameworkShell();
  runDeferredRegistrations();
  window_test_support::FakeSystem system;
  std::unique_ptr<UController> controller = window_test_support::makeController();
  controller->setSystem(&system);
  // The metric is changed on a copy, which leaves the application scheme as it was. Metric 7 is
  // the row height, and the row count printed at the end divides by the same 16.
  auto* scheme = new UScheme(*UScheme::getApplicationScheme());
  scheme->setMetric(7, 16);
  UScheme::setCurrent(scheme);
  UIWizard::instance()->loadDescriptionText(kSkin);
  // The picture column's bitmap, made here rather than read from a file.
  UBitmap* dot = UBitmap::createDibSection(kDotSize, kDotSize);
  if (!dot) return fail("no bitmap for the picture column");
  std::fill(dot->bits(), dot->bits() + kDotSize * kDotSize, 0x2060A0u);
  UIBitmapElement* dotElement = UIWizard::instance()->peekDescription()->findBitmapElement("mtDot");
  if (!dotElement) return fail("the skin has no picture");
  // Done before the template is built, so the picture column finds its bitmap ready.
  dotElement->setBitmap(dot);
  for (int row = 0; row < kRows; row += 2) source->setFlag(row, "pic", 1);

  FUnknown* created = createHostObject(UMatrixValue::kClassId);
  if (!created) return fail("no matrix value by class id");
  void* object = nullptr;
  if (created->queryInterface(IPlugMatrix::kIid, &object) != kResultOk) return fail("no matrix interface");
  auto* matrix = static_cast<IPlugMatrix*>(object);
  object = nullptr;
  created->queryInterface(FUID(), &object);
  auto* handler = new TableController;
  // The void pointer goes back through CmObject, the type this query hands out, before the cast
  // down; casting straight to UMatrixValue could give a wrong address.
  handler->table = static_cast<UMatrixValue*>(static_cast<CmObject*>(object));
  // Source and count are set while there is no view; the value keeps them, and the view takes the
  // count when it is made, as checked below.
  matrix->setDataSource(source);
  matrix->setRowCount(kRows);

  auto* panel = new UPanel(URect(100, 100, 500, 500), UWindow::kCaption, "component matrix timing");
  if (!panel->open()) return fail("the panel could not be opened");
  UView* host = UIWizard::instance()->createViewFromTemplate("mtHost", handler, nullptr);
  // The kind is tested first because the static_cast that follows checks nothing.
  if (!host || host->getSubViewCount() != 1 || !host->getSubView(0)->isKindOf("UMatrixView"))
    return fail("the skin made no matrix view");
  auto* view = static_cast<UMatrixView*>(host->getSubView(0));
  panel->addSubView(host);
  for (int k = 0; k < 5; ++k) controller->processNextMessage();
  if (view->getRowCount() != kRows) return fail("the view did not take the row count");

  std::vector<double> times;
  UMatrixClient* area = view->getCellArea();
  for (int i = 0; i < pages; ++i) {
    // Page 0 gives row 9999, page 1 gives (997 + 9999) % 10000 = 996, page 2 gives 1993.
    const int row = int((long(i) * 997 + kRows - 1) % kRows);  // the last page first
    view->makeCellVisible(0, row);
    // This untimed paint clears what the scroll left to draw; the invalidate then makes the timed
    // paint cover the whole cell area.
    panel->paint(true);
    area->invalidate();
    const long before = readCount(source);
    const Clock::time_point start = Clock::now();
    panel->paint(true);
    times.push_back(msSince(start));
    // A paint that asked the source for nothing would look fast and spoil the figure.
    if (readCount(source) <= before) return fail("a page painted no cell of the data source");
  }
  std::sort(times.begin(), times.end());
  // With an even count this is the upper of the two middle times: entry 100 of 200.
  const double median = times[times.size() / 2];
  const double worst = times.back();
  URect visible;
  area->getVisibleRect(visible);
  printf("component matrix of %d rows, %d pages of %d rows painted:\n", kRows, pages,
         int(visible.getHeight() / 16));
  printf("  paint a page   median %6.2f ms, worst %6.2f ms (target < 5 ms)\n", median, worst);

  // The view leaves the panel before the value, the controller and the source it works with are
  // released.
  panel->removeSubView(host);
  panel->close();
  panel->release();
  matrix->releaseThunk();
  created->releaseThunk();
  handler->release();
  source->releaseThunk();
  // The skin's bitmap element goes before main drops its own reference to the bitmap.
  UIWizard::releaseInstance();
  dot->release();
  UScheme::setCurrent(nullptr);
  scheme->release();
  controller.reset();
  window_test_support::deletePlacement();
  // The source's code lives in this library, so unloading waits until the source is released.
  FreeLibrary(module);
  // The median decides the exit code; one slow page shows up in the printed worst time but does
  // not fail the run.
  return median < 5.0 ? 0 : 2;
}
