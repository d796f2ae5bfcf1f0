// Timing figures of graphical editing in a shown window under Wine:
//   - the cross-hair cursor moved by its viewer across a 1000 x 700 view (target < 2 ms a move);
//   - a rubber band of the select tool over 10,000 objects, press to release (target < 100 ms);
//   - the edit history dialog opened on 10,000 actions and painted (target < 100 ms).
// Not a test; run it by hand:
//   fw_lists_editing_timing [repeats]
// Exit code 0 when every median meets its target, 2 when one does not, 1 when a case could not
// be set up or gave a wrong result.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/editing/CrossHair.h"
#include "framework/editing/Selection.h"
#include "framework/editing/Tool.h"
#include "framework/editing/tests/RectViewer.h"
#include "framework/io/Message.h"
#include "framework/lists/HistoryDialog.h"
#include "framework/lists/Registration.h"
#include "framework/skin/Registration.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"

namespace editing_timing {

using Clock = std::chrono::steady_clock;
constexpr int32_t kViewWidth = 1000;
constexpr int32_t kViewHeight = 700;
constexpr int kObjects = 10000;
constexpr int kActions = 10000;
constexpr int kMoves = 400;
constexpr double kMoveTarget = 2.0;
constexpr double kSelectionTarget = 100.0;
constexpr double kDialogTarget = 100.0;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

int fail(const char* what) {
  std::fprintf(stderr, "editing timing: %s\n", what);
  return 1;
}

// The test viewer of rectangles drawing every object in one colour: what is timed is the
// editing, not a look-up of the selection for each object of each paint.
class PlainViewer : public rect_viewer::RectViewer {
 public:
  PlainViewer(const URect& frame, const std::vector<URect>& rects) : RectViewer(frame, rects) {}
  bool draw(const URect& updateRect) override {
    UDrawPort port(this);
    port.setBrush(UBrush(UColor::UColorFromRGB(kBackground)));
    URect size;
    getSizeRect(size);
    port.fillRect(size);
    port.setBrush(UBrush(UColor::UColorFromRGB(kObject)));
    for (URect* r : objects)
      if (r->overlapsHorizontally(updateRect) && r->overlapsVertically(updateRect)) port.fillRect(*r);
    drawCrossHair(updateRect);
    return true;
  }
};

// 10,000 rectangles of 6 x 6 on an 8-pixel grid below a free strip of 20 pixels.
std::vector<URect> objectGrid() {
  std::vector<URect> rects;
  for (int i = 0; i < kObjects; ++i) {
    const int32_t x = (i % 125) * 8, y = 20 + (i / 125) * 8;
    rects.push_back(URect(x, y, x + 6, y + 6));
  }
  return rects;
}

// Answers no action's "UniteActions", so that every action stays one row.
class Target : public CmObject {
 public:
  int notify(FMessage&) override { return 0; }
};

class Session {
 public:
  Session() {
    registerFrameworkSkin();
    registerFrameworkLists();
    controller_ = window_test_support::makeController();
    controller_->setSystem(&clock);
    scheme_ = new UScheme(*UScheme::getApplicationScheme());
    scheme_->setMetric(7, 16);
    UScheme::setCurrent(scheme_);
    panel = new UPanel(URect(40, 40, 40 + kViewWidth, 40 + kViewHeight), UWindow::kCaption,
                       "editing timing");
  }
  ~Session() {
    clock.onTurn = nullptr;
    panel->close();
    panel->release();
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    window_test_support::deletePlacement();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void pump() {
    for (int i = 0; i < 10; ++i) controller_->processNextMessage();
  }
  UController& controller() { return *controller_; }

  controls_test_support::TurnClock clock;
  UPanel* panel = nullptr;

 private:
  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = nullptr;
};

// Cross-hair moves: every move changes both lines; each is timed with its repaint.
int timeCrossHair(Session& session, std::vector<double>& moves) {
  auto* viewer = new PlainViewer(URect(0, 0, kViewWidth, kViewHeight), {});
  session.panel->addSubView(viewer);
  session.pump();
  session.panel->paint(true);
  viewer->showCrossHair(UPoint(10, 10), nullptr, false, true);
  UPoint at;
  if (!viewer->getCrossHairPosition(at)) return fail("the viewer shows no cross-hair");
  for (int i = 1; i <= kMoves; ++i) {
    const UPoint p(10 + (i * 7) % (kViewWidth - 20), 10 + (i * 3) % (kViewHeight - 20));
    const Clock::time_point start = Clock::now();
    viewer->moveCrossHair(p, nullptr, true);
    moves.push_back(msSince(start));
    if (!viewer->getCrossHairPosition(at) || at.x != p.x || at.y != p.y)
      return fail("the cross-hair did not follow the moves");
  }
  viewer->hideCrossHair(true);
  session.panel->removeSubView(viewer);
  return 0;
}

// A band from the free strip over the whole view with the select tool, press to release.
int timeBandSelection(Session& session, int repeats, std::vector<double>& times) {
  auto* viewer = new PlainViewer(URect(0, 0, kViewWidth, kViewHeight), objectGrid());
  session.panel->addSubView(viewer);
  auto* tool = new GSelectTool(nullptr, false);
  viewer->setTool(tool);
  tool->release();
  session.pump();
  session.panel->paint(true);
  UController& controller = session.controller();
  for (int run = 0; run < repeats; ++run) {
    GSelection* selection = viewer->getSelection();
    if (!selection) return fail("the viewer has no selection");
    selection->removeAll();
    session.pump();
    session.panel->paint(true);
    const UPoint from(2, 2);
    UPoint to(kViewWidth - 2, kViewHeight - 2);
    viewer->localToScreen(to);
    UPoint pressed(from);
    viewer->localToScreen(pressed);
    controls_test_support::holdButtons(session.clock, controller, pressed, 1, 8,
                                       [to](uint32_t t, window_test_support::FakeSystem& s) {
                                         if (t >= 2) s.cursor = to;
                                       });
    controller.setMouseDownPosition(pressed, session.clock.ticks);
    const Clock::time_point start = Clock::now();
    viewer->onMouseDown(from);
    times.push_back(msSince(start));
    session.clock.onTurn = nullptr;
    session.clock.buttons = 0;
    if (viewer->getSelection()->getCount() != kObjects) {
      std::fprintf(stderr, "editing timing: the band selected %d objects\n",
                   viewer->getSelection()->getCount());
      return 1;
    }
  }
  viewer->getSelection()->removeAll();
  viewer->setTool(nullptr);
  session.panel->removeSubView(viewer);
  return 0;
}

// The history dialog of 10,000 actions made, opened and painted once.
int timeHistoryDialog(Session& session, int repeats, std::vector<double>& times) {
  Target target;
  auto* processor = new GActionProcessor;
  for (int i = 0; i < kActions; ++i) {
    auto* action = new GAction("Edit", ("Step " + std::to_string(i + 1)).c_str());
    action->setTarget(&target);
    action->setUndoable(true);
    processor->add(action);
    action->release();
  }
  if (processor->getUndoList().getCount() != kActions) {
    processor->release();
    return fail("the processor did not keep every action");
  }
  int result = 0;
  for (int run = 0; run < repeats && result == 0; ++run) {
    const Clock::time_point start = Clock::now();
    auto* dialog = new GActionStackDialog(*processor, processor->getUndoList(),
                                          processor->getRedoList());
    dialog->open();
    dialog->paint(true);
    times.push_back(msSince(start));
    if (!dialog->getContent() || dialog->getContent()->getStackView()->getRowCount() != kActions ||
        !IsWindowVisible(HWND(dialog->getNativeWindow())))
      result = fail("the dialog does not show every action");
    dialog->close();
    dialog->release();
    session.pump();
  }
  processor->release();
  return result;
}

}  // namespace editing_timing

int main(int argc, char** argv) {
  using namespace editing_timing;
  const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  Session session;
  if (!session.panel->open()) return fail("the panel could not be opened");
  session.pump();
  std::vector<double> moves, selections, dialogs;
  if (int failed = timeCrossHair(session, moves)) return failed;
  if (int failed = timeBandSelection(session, repeats, selections)) return failed;
  if (int failed = timeHistoryDialog(session, repeats, dialogs)) return failed;
  const double move = median(moves), selection = median(selections), dialog = median(dialogs);
  std::printf("graphical editing, medians (%d moves, %d runs otherwise):\n", kMoves, repeats);
  std::printf("  cross-hair move, %d x %d view   %8.3f ms (max %.3f; target < %.0f ms)\n",
              int(kViewWidth), int(kViewHeight), move, *std::max_element(moves.begin(), moves.end()),
              kMoveTarget);
  std::printf("  band selection of %d objects  %8.2f ms (target < %.0f ms)\n", kObjects, selection,
              kSelectionTarget);
  std::printf("  history dialog of %d actions  %8.2f ms (target < %.0f ms)\n", kActions, dialog,
              kDialogTarget);
  return move < kMoveTarget && selection < kSelectionTarget && dialog < kDialogTarget ? 0 : 2;
}
