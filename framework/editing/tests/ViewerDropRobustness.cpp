// Randomised robustness run of drops on a viewer of rectangles: from a fixed seed, packages are
// made with random contents (texts, rectangles, points, the viewer's own selection, another
// viewer's selection of either kind, possibly standing for one data object), from the viewer
// or from elsewhere, with random options, modifier keys, viewer flags, snapping grid and
// interpreter answers, then dragged along random paths (inside, outside and far off the
// viewer) and dropped through the package's own calls. It fails when a drop answers other than
// 0, 1 or 2, when a foreign drop is applied, when an uninterpreted drop answers anything, when
// the package keeps its target or feedback after the drop, or when the viewer's objects change.
//   fw_editing_viewer_drop_robustness [iterations [seed]]
//   fw_editing_viewer_drop_robustness --replay <file>   (the file's bytes seed one round)
#include <windows.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/base/String.h"
#include "framework/controls/tests/RobustnessRun.h"
#include "framework/editing/DropTarget.h"
#include "framework/editing/Selection.h"
#include "framework/editing/tests/RectViewer.h"

namespace viewer_drop_robustness {

using rect_viewer::RectViewer;
using rect_viewer::RectViewerRig;
using robustness_support::RobustnessCase;
using robustness_support::robustnessFailure;

// A selection that stands for a rectangle of its viewer.
class BandSelection : public GSelectionList {
 public:
  explicit BandSelection(UView* viewer) : GSelectionList(viewer) {}
  int getKind() const override { return 2; }
};

// A viewer outside the window whose selections are dragged in, optionally giving one data
// object for them.
class SourceViewer : public RectViewer {
 public:
  explicit SourceViewer(const std::vector<URect>& rects) : RectViewer(URect(0, 0, 200, 200), rects) {}
  ~SourceViewer() override { data_->release(); }
  CmObject* dataForSelection(GSelection*) override { return givesData ? data_ : nullptr; }
  bool givesData = false;

 private:
  CmString* data_ = new CmString("data");
};

RectViewerRig* gRig = nullptr;  // made by main

int32_t pick(std::mt19937& random, int32_t low, int32_t high) {
  return std::uniform_int_distribution<int32_t>(low, high)(random);
}

URect randomRect(std::mt19937& random) {
  const int32_t left = pick(random, -50, 450), top = pick(random, -50, 350);
  return URect(left, top, left + pick(random, -10, 200), top + pick(random, -10, 200));
}

UPoint randomPoint(std::mt19937& random) {
  switch (pick(random, 0, 5)) {
    case 0:
      return UPoint(pick(random, -100000, 100000), pick(random, -100000, 100000));
    case 1:
      return UPoint(pick(random, -30, 0), pick(random, 300, 330));
    default:
      return UPoint(pick(random, 0, 399), pick(random, 0, 299));
  }
}

std::string objectsText(const RectViewer& viewer) {
  std::string text;
  for (const URect* r : viewer.objects) text += rect_viewer::rectText(*r);
  return text;
}

void dropRandomPackages(std::mt19937& random, int iteration) {
  RectViewer* viewer = gRig->viewer;
  const std::string before = objectsText(*viewer);
  std::vector<URect> sourceRects;
  for (int i = pick(random, 0, 4); i > 0; --i) sourceRects.push_back(randomRect(random));
  SourceViewer source(sourceRects);
  source.givesData = pick(random, 0, 3) == 0;

  viewer->setViewerFlags(pick(random, 0, 7));
  viewer->grid = pick(random, 0, 2) == 0 ? pick(random, 1, 40) : 0;
  viewer->interpretAnswer = pick(random, -1, 2);
  std::vector<int> chosen;
  for (size_t i = 0; i < viewer->objects.size(); ++i)
    if (pick(random, 0, 1)) chosen.push_back(int(i));
  viewer->select(chosen);
  gRig->hold(pick(random, 0, 7));

  const bool fromViewer = pick(random, 0, 1) == 1;
  const UPoint press = randomPoint(random);
  gRig->controller().setMouseDownPosition(gRig->screen(press), gRig->clock.ticks);
  int32_t options = 0;
  for (int32_t bit : {UDragPack::kConstrain, UDragPack::kConstrainToo, UDragPack::kAlwaysConstrain, UDragPack::kCopy})
    if (pick(random, 0, 1)) options |= bit;
  auto* pack = new UDragPack(nullptr, fromViewer ? viewer : nullptr, options);
  // Contents: any mix, last to first as the viewer reads them.
  for (int i = pick(random, 0, 5); i > 0; --i) {
    CmObject* item = nullptr;
    switch (pick(random, 0, 4)) {
      case 0:
        item = new CmString("text");
        break;
      case 1:
        item = new URect(randomRect(random));
        break;
      case 2:
        item = new UPoint(randomPoint(random));
        break;
      case 3:
        pack->add(viewer->getSelection());
        continue;
      default: {
        GSelection* selection = pick(random, 0, 1) ? static_cast<GSelection*>(new BandSelection(&source))
                                                   : new GSelectionList(pick(random, 0, 3) ? &source : nullptr);
        for (URect* r : source.objects)
          if (pick(random, 0, 1)) selection->add(r);
        item = selection;
        break;
      }
    }
    pack->add(item);
    item->release();
  }
  if (pick(random, 0, 2) == 0) pack->setDragRect(randomRect(random));
  if (pick(random, 0, 3) == 0) viewer->unpackSelection(pack);

  const size_t sentBefore = viewer->actions.size();
  pack->enterDrag(gRig->panel, nullptr);
  gRig->clock.buttons = pick(random, 0, 1);
  UPoint last = press;
  for (int i = pick(random, 0, 6); i > 0; --i) {
    last = randomPoint(random);
    if (pick(random, 0, 3) == 0) gRig->hold(pick(random, 0, 7));
    pack->moveTo(gRig->screen(last));
    if (pick(random, 0, 5) == 0) pack->dragOverEffect(uint32_t(pick(random, 0, 0x3F)));
  }
  const bool accepted = (pack->getFlags() & UDragPack::kTargetAccepts) && pack->getTarget() == viewer;
  const uint32_t effect = pack->dropAt(gRig->screen(last));
  const int32_t result = pack->getDropResult();
  gRig->clock.buttons = 0;

  if (result < 0 || result > 2)
    robustnessFailure("iteration %d: the drop answered %d", iteration, int(result));
  if (!fromViewer && accepted && result != UDragPack::kNotDropped)
    robustnessFailure("iteration %d: a foreign package was applied (%d)", iteration, int(result));
  if (!fromViewer && viewer->actions.size() != sentBefore)
    robustnessFailure("iteration %d: a foreign drop sent an action", iteration);
  if (accepted && viewer->interpretAnswer <= 0 && result != UDragPack::kNotDropped)
    robustnessFailure("iteration %d: an uninterpreted drop answered %d", iteration, int(result));
  if ((effect == DROPEFFECT_NONE) != (result == UDragPack::kNotDropped))
    robustnessFailure("iteration %d: effect %u for answer %d", iteration, unsigned(effect), int(result));
  if (pack->getTarget() || pack->getFeedback())
    robustnessFailure("iteration %d: the package kept its target or feedback", iteration);
  if (objectsText(*viewer) != before) robustnessFailure("iteration %d: the viewer's objects changed", iteration);
  pack->release();
  viewer->actions.clear();
  viewer->log.clear();
  gRig->hold(0);
}
RobustnessCase droppedPackages("random packages dropped on a viewer", &dropRandomPackages);

}  // namespace viewer_drop_robustness

int main(int argc, char** argv) {
  viewer_drop_robustness::gRig = new rect_viewer::RectViewerRig(
      {URect(20, 20, 60, 60), URect(80, 20, 120, 60), URect(40, 100, 200, 140), URect(-10, 250, 30, 320)});
  const int result = robustness_support::runRobustnessCases(argc, argv, 300, 20641u);
  delete viewer_drop_robustness::gRig;
  return result;
}
