// Timing figures for the undo history: 100,000 actions added at unlimited depth (with and
// without a target that is asked to merge), then walked by a search, undone and redone.
// Not a test; run it by hand (under Wine for the Windows builds). Goal: under 1 us per add.
#include <chrono>
#include <cstdio>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/app/Registration.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"

namespace undo_timing {

constexpr int kActions = 100000;
uint32_t clockNow = 0;
uint32_t readClock() { return clockNow; }

// Refuses every merge, so each add pays for the "UniteActions" question.
class Target : public CmObject {
 public:
  int notify(FMessage&) override { return 0; }
};

struct Never : GActionPredicate {
  bool test(GAction*) override { return false; }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run(bool withTarget) {
  Target target;
  GActionProcessor processor;
  // The actions are made first, so that the add is timed on its own.
  std::vector<GAction*> actions(kActions);
  auto start = std::chrono::steady_clock::now();
  for (GAction*& action : actions) {
    action = new GAction("Edit", "Step");
    if (withTarget) action->setTarget(&target);
    action->setUndoable(true);
  }
  double make = secondsSince(start);
  start = std::chrono::steady_clock::now();
  for (GAction* action : actions) processor.add(action);
  double add = secondsSince(start);
  for (GAction* action : actions) action->release();
  start = std::chrono::steady_clock::now();
  Never never;
  GAction* found = processor.findTopAction(never);
  double walk = secondsSince(start);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kActions; ++i) processor.undo();
  for (int i = 0; i < kActions; ++i) processor.redo();
  double undoRedo = secondsSince(start);
  std::printf("%s: %d adds %.3f s (%.3f us each, goal < 1; making the action %.3f us), "
              "walk %.2f ms%s, undo+redo all %.3f s, %d kept\n",
              withTarget ? "target asked to merge" : "no target", kActions, add,
              add * 1e6 / kActions, make * 1e6 / kActions, walk * 1e3, found ? " (found?)" : "",
              undoRedo, processor.getUndoList().getCount());
  processor.clear();
  FMessenger::instance()->dispatch();
}

}  // namespace undo_timing

int main() {
  using namespace undo_timing;
  registerFrameworkApp();
  GUndoSettings::get().tickSource = &readClock;  // all within the merge window
  GUndoSettings::get().maximumUndoDepth = -1;
  // A first round warms the heap; the figures of the next two count.
  for (int round = 0; round < 3; ++round) {
    if (round == 0) std::printf("warm-up round:\n");
    run(false);
    run(true);
  }
  return 0;
}
