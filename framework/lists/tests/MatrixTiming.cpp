// Timing figures of a matrix view of 100,000 rows in a shown window: setRowCount, selectAll and
// deselectAll, a Shift range over all rows (Shift+End from row 0), scrolling to the last page
// and painting it (targets: paint < 10 ms, selectAll < 300 ms). Not a test; run it by hand under
// Wine:
//   fw_lists_matrix_timing [repeats]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/MatrixDef.h"
#include "framework/lists/MatrixView.h"
#include "framework/lists/Registration.h"
#include "framework/skin/Registration.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 100000;
// Passed to UKeyCode as the framework's key code, not a Windows virtual key. The selected count
// checked after the key press confirms that it reaches the last row.
constexpr uint8_t kEndKey = 9;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Draws each cell's text as a real list would; counts the cells drawn.
class TextCells : public UMatrixDef {
 public:
  bool drawCell(UDrawPort& port, const URect& cell, int column, int row) override {
    char text[32];
    // Column 0 of the last row reads "Row 99999" and column 1 reads "199998", so 32 bytes are
    // ample for this row count.
    snprintf(text, sizeof text, column == 0 ? "Row %d" : "%d", row * (column + 1));
    port.drawStringInRect(text, cell, 1, 2);
    ++drawn;
    return true;
  }
  int drawn = 0;
};

struct Figures {
  std::vector<double> rowCount, selectAll, deselectAll, shiftRange, scroll, paint;
};

// Takes a copy, so sorting leaves the caller's figures in run order. For an even count it picks
// the upper middle value: four runs give index 2. The list must not be empty, which the minimum of
// one run ensures.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  registerFrameworkSkin();
  registerFrameworkLists();
  // atoi gives 0 for text that is not a number, and max raises that to one run.
  const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  window_test_support::FakeSystem system;
  std::unique_ptr<UController> controller = window_test_support::makeController();
  controller->setSystem(&system);
  // Works on a copy, so the row height set here does not alter the application scheme. The check
  // on the last page further down relies on these 16 pixels.
  auto* scheme = new UScheme(*UScheme::getApplicationScheme());
  scheme->setMetric(7, 16);
  UScheme::setCurrent(scheme);
  auto* panel = new UPanel(URect(100, 100, 500, 500), UWindow::kCaption, "matrix timing");
  if (!panel->open()) {
    fprintf(stderr, "the panel could not be opened\n");
    return 1;
  }
  Figures f;
  int painted = 0;
  for (int i = 0; i < repeats; ++i) {
    auto* cells = new TextCells;
    auto* list = new UColumnList(3);
    list->addColumn(120, "Name", -1, 0, nullptr);
    list->addColumn(120, "Value", -1, 0, nullptr);
    auto* view = new UMatrixView(URect(0, 0, 380, 360), 0x2 | 0x80000 | 0x20000 | 0x40000, 0,
                                 cells, list);
    list->release();
    panel->addSubView(view);
    // Handles waiting messages before the first clock starts, so setting up the view is not
    // counted in the figures.
    for (int k = 0; k < 5; ++k) controller->processNextMessage();

    Clock::time_point start = Clock::now();
    view->setRowCount(kRows);
    f.rowCount.push_back(msSince(start));

    start = Clock::now();
    view->selectAll();
    f.selectAll.push_back(msSince(start));
    // The counts are checked outside the timed spans, so a quick but incomplete selection cannot
    // pass as a good figure.
    if (view->getSelectedCount() != kRows) {
      fprintf(stderr, "selectAll selected %d rows\n", view->getSelectedCount());
      return 1;
    }
    start = Clock::now();
    view->deselectAll();
    f.deselectAll.push_back(msSince(start));

    // Row 0 is the fixed end of the range that the Shift key press extends.
    view->selectRow(0);
    UMatrixClient* area = view->getCellArea();
    start = Clock::now();
    area->onKeyDown(UKeyCode(0, kEndKey, UKeyCode::kShift));
    f.shiftRange.push_back(msSince(start));
    if (view->getSelectedCount() != kRows) {
      fprintf(stderr, "the Shift range selected %d rows\n", view->getSelectedCount());
      return 1;
    }

    // Returns to the top and paints before timing, because the Shift range may already have
    // scrolled to the end and left nothing to measure.
    view->setVerticalPosition(0);
    panel->paint(true);
    start = Clock::now();
    view->makeCellVisible(0, kRows - 1);
    f.scroll.push_back(msSince(start));
    URect visible;
    area->getVisibleRect(visible);
    // 100,000 rows of 16 pixels end at 1,600,000, so the visible bottom must reach at least
    // 1,599,984, one row short of the end.
    if (visible.bottom < kRows * 16 - 16) {
      fprintf(stderr, "the last page is not in view (bottom %d)\n", int(visible.bottom));
      return 1;
    }
    // This paint absorbs what the scroll left to draw. Only then is the counter reset and the area
    // invalidated, so the timed paint covers one complete page.
    panel->paint(true);
    cells->drawn = 0;
    area->invalidate();
    start = Clock::now();
    panel->paint(true);
    f.paint.push_back(msSince(start));
    painted = cells->drawn;
    if (painted == 0) {
      fprintf(stderr, "the last page painted no cell\n");
      return 1;
    }
    panel->removeSubView(view);
  }
  printf("matrix view of %d rows, median of %d runs:\n", kRows, repeats);
  printf("  setRowCount          %8.2f ms\n", median(f.rowCount));
  printf("  selectAll            %8.2f ms (target < 300 ms)\n", median(f.selectAll));
  printf("  deselectAll          %8.2f ms\n", median(f.deselectAll));
  printf("  Shift range, all     %8.2f ms\n", median(f.shiftRange));
  printf("  scroll to last page  %8.2f ms\n", median(f.scroll));
  printf("  paint last page      %8.2f ms (target < 10 ms; %d cells)\n", median(f.paint), painted);
  panel->close();
  panel->release();
  // The current scheme is unset before its reference is released, so it does not keep pointing at
  // a released object.
  UScheme::setCurrent(nullptr);
  scheme->release();
  controller.reset();
  window_test_support::deletePlacement();
  // Returns 0 when both medians are under their targets and 2 when one is not; 1 is kept for a
  // failed step or check.
  return median(f.paint) < 10.0 && median(f.selectAll) < 300.0 ? 0 : 2;
}
