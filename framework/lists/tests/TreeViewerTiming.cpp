// Timing figure of the tree viewer under Wine (not a test; run by hand): End pressed in a
// 10,000-entry tree and the last screen drawn (goal: under 50 ms). Fails loudly when the viewer
// does not show the rows.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "framework/base/tests/TimingClock.h"
#include "framework/lists/Registration.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeInformer.h"
#include "framework/lists/TreeView.h"
#include "framework/lists/TreeViewer.h"
#include "framework/views/Controller.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"

namespace tree_viewer_timing {

double seconds() { return timingSeconds(); }

// 99 expanded folders of 100 leaves each, 10,000 entries with the root.
GTree* bigTree() {
  auto* tree = new GTree("root", nullptr, 0);
  for (int f = 0; f < 99; ++f) {
    GTreeEntry* folder = tree->addNamedEntry(tree->getRoot(), ("folder " + std::to_string(f)).c_str(), -1);
    for (int l = 0; l < 100; ++l) {
      GTreeEntry* leaf = tree->addNamedEntry(folder, ("leaf " + std::to_string(l)).c_str(), -1);
      leaf->setFlag(GTreeEntry::kFolder, false);
    }
  }
  // The row check in endKey counts on every folder being open: 1 root + 99 folders + 9,900 leaves
  // = 10,000 rows.
  tree->expandAll(true);
  return tree;
}

int endKey() {
  UController::setApplicationName("RxTreeViewerTiming");
  UController controller(UController::kSingleFrame);
  auto* scheme = new UScheme;
  UScheme::setCurrent(scheme);
  GTree* tree = bigTree();
  auto* informer = new GTreeInformer(tree, 0);
  auto* panel = new UPanel(URect(100, 100, 500, 500), UWindow::kCaption, "timing");
  auto* view = new GTreeView(URect(0, 0, 400, 400), informer, 0, 0);
  panel->addSubView(view);
  panel->open();
  for (int i = 0; i < 20; ++i) controller.processPendingMessage();
  GTreeViewer* viewer = view->getViewer();
  int result = 0;
  // A missing viewer counts as 0 rows, so it ends in the failure branch and is not dereferenced.
  const int rows = viewer ? viewer->countRows() : 0;
  if (rows != 10000) {
    fprintf(stderr, "the viewer shows %d rows, not 10,000\n", rows);
    result = 1;
  } else {
    double best = 1e9, worst = 0;
    for (int run = 0; run < 7; ++run) {
      // Back to the first row, with its drawing finished, before the clock starts. Without this,
      // every run after the first would press End while already on the last row.
      viewer->selectRow(0, true, false);
      viewer->updateVisible();
      const double start = seconds();
      // The key goes straight to the viewer, not through the message queue, so the span holds only
      // the key handling and the drawing that updateVisible completes.
      viewer->onKeyDown(UKeyCode(0, 9, 0));
      viewer->updateVisible();
      const double took = seconds() - start;
      best = std::min(best, took);
      worst = std::max(worst, took);
      // Checked after the time is taken, so the look-up is not measured. A miss sets the exit code
      // but the remaining runs go on; the 50 ms goal is only printed and does not affect the
      // result.
      if (viewer->rowIndexOf(viewer->getCurrent()) != rows - 1) {
        fprintf(stderr, "End did not reach the last row\n");
        result = 1;
      }
    }
    printf("End and the last screen of a 10,000-entry tree: best %.1f ms, worst %.1f ms (goal: under 50 ms)\n",
           best * 1000, worst * 1000);
  }
  // Users go before what they use: the panel with its view, then the informer, then the tree it
  // was built on. The scheme stops being current before its reference is dropped.
  panel->close();
  panel->release();
  informer->release();
  tree->release();
  UScheme::setCurrent(nullptr);
  scheme->release();
  return result;
}

}  // namespace tree_viewer_timing

int main() {
  registerFrameworkLists();
  return tree_viewer_timing::endKey();
}
