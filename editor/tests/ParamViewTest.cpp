#include "editor/tests/EditorTestKit.h"

#include <thread>

namespace paramviewtest {
using namespace edtest;

// The frame window's pending update region as a rectangle; empty when none.
ViewRect pendingUpdate(HWND window) {
  RECT r{};
  if (!GetUpdateRect(window, &r, FALSE)) return ViewRect();
  return ViewRect(r.left, r.top, r.right, r.bottom);
}

class ParamViewTest : public EditorTest {
 protected:
  // A knob at (10, 10) on a painted page, a probe over it and one elsewhere.
  void build() {
    view = std::make_unique<PluginParamView>(nullptr, &rig.root, rig.param(0), 10, 10, panel.page);
    panel.page->addView(new Probe(ViewRect(10, 10, 60, 50), &log, "knob"));
    panel.page->addView(new Probe(ViewRect(100, 100, 150, 150), &log, "other"));
    panel.paint();
    log.clear();
  }
  Rig rig;
  Panel panel;
  std::vector<std::string> log;
  std::unique_ptr<PluginParamView> view;
};

TEST_F(ParamViewTest, ManyChangesFromAnotherThreadCostOneInvalidationAndOnePaint) {
  build();
  KgAnimKnobHParam* knob = view->control();
  ADspParam* param = rig.param(0);
  std::thread audio([param] {
    for (int i = 1; i <= 10000; ++i) param->setValue(float(i) / 10000.0f, NotifyCode::ValueChanged);
  });
  audio.join();
  // The other thread only left a note: nothing of the control changed there.
  EXPECT_FALSE(knob->isDirty());
  EXPECT_TRUE(view->runPendingUpdates());
  EXPECT_FALSE(view->runPendingUpdates());
  EXPECT_TRUE(knob->isDirty());
  panel.frame->idle();
  EXPECT_EQ(pendingUpdate(panel.frame->window()), ViewRect(10, 10, 60, 50));
  panel.paint();
  EXPECT_EQ(log, std::vector<std::string>{"knob"});
  EXPECT_FLOAT_EQ(knob->value(), 1.0f);

  // A change that leaves the normalised value equal costs nothing.
  log.clear();
  param->setValue(1.0f, NotifyCode::EngineChange);
  view->update(param, NotifyCode::EngineChange);
  panel.frame->idle();
  EXPECT_EQ(pendingUpdate(panel.frame->window()), ViewRect());
  panel.paint();
  EXPECT_TRUE(log.empty());
}

TEST_F(ParamViewTest, OnTheGuiThreadAChangeMarksTheControlAtOnce) {
  build();
  rig.param(0)->setValue(0.5f, NotifyCode::ValueChanged);
  EXPECT_TRUE(view->control()->isDirty());
  EXPECT_FALSE(view->runPendingUpdates());
  // Other codes are not for the knob.
  view->control()->setDirty(false);
  view->update(rig.param(0), NotifyCode::PresetsApplied);
  EXPECT_FALSE(view->control()->isDirty());
}

TEST_F(ParamViewTest, ConnectablesAreBoundOnceAndMovesReachTheTweakEntry) {
  build();
  EXPECT_EQ(view->connectableCount(), 1);
  EXPECT_FALSE(view->addConnectable(rig.param(0)));
  EXPECT_TRUE(view->addConnectable(rig.param(1)));
  EXPECT_EQ(view->connectableCount(), 2);
  EXPECT_EQ(view->connectableAt(1), rig.param(1));

  view->setPosition(30, 40);
  EXPECT_EQ(rig.root.getParamViewX(rig.param(0), 0), 30);
  EXPECT_EQ(rig.root.getParamViewY(rig.param(0), 0), 40);
  EXPECT_EQ(view->control()->size(), ViewRect(30, 40, 80, 80));
  EXPECT_EQ(view->control()->mouseArea(), ViewRect(30, 40, 80, 80));
}

TEST_F(ParamViewTest, DestroyingTheViewStopsItsNotifications) {
  build();
  view.reset();
  rig.param(0)->setValue(0.7f, NotifyCode::ValueChanged);  // must not reach the gone view
  EXPECT_TRUE(rig.param(0)->getObservers().empty());
}

}  // namespace paramviewtest
