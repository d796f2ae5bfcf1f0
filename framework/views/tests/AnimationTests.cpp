/*
 * Checks UAnimation against a hosted controller by posting WM_TIMER messages to its frame window
 * and pumping them at once. Steps ends an animation after a chosen number of ticks, and Target
 * counts the "AnimationDone" messages that come back. The tests thus follow one path: expiry,
 * step, then either another tick or a stop with its notice. The foreign timer test skips the
 * window and calls notify itself.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "framework/views/Animation.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/Timer.h"

namespace animation_tests {

class Target : public CmObject {
 public:
  int notify(FMessage& message) override {
    if (message.isName("AnimationDone")) ++done;
    return 1;
  }
  int done = 0;
};

class Steps : public UAnimation {
 public:
  // The count falls before it is compared: with 1 the first step already returns false, with 3 the
  // steps return true, true, false.
  Steps(CmObject* target, int frames) : UAnimation(target, 1), frames_(frames) {}
  bool step() override { return --frames_ > 0; }

 private:
  int frames_;
};

class Animation : public ::testing::Test {
 protected:
  void SetUp() override {
    UController::setApplicationName("RxAnimationTests");
    controller_.reset(new UController(UController::kHosted));
    // A fatal failure in SetUp keeps the test body from running, so the tests may use the window
    // unchecked.
    ASSERT_NE(controller_->getFrameWindow(), nullptr);
  }
  // One expiry of the animation's timer through the frame window.
  void expire(UTimer* timer) {
    PostMessageA(controller_->getFrameWindow(), WM_TIMER, reinterpret_cast<WPARAM>(timer), 0);
    // Empties the thread's queue before returning, so the caller can check the counts right after
    // the call.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  std::unique_ptr<UController> controller_;
};

TEST_F(Animation, AFirstTickThatEndsSendsDoneOnceAndStopsTheTimer) {
  Target target;
  Steps animation(&target, 1);
  animation.start();
  UTimer* timer = animation.getTimer();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(controller_->isTimerListed(timer));
  timer->addRef();  // kept to post a late expiry
  expire(timer);
  EXPECT_EQ(target.done, 1);
  EXPECT_FALSE(animation.isRunning());
  EXPECT_FALSE(controller_->isTimerListed(timer));
  // The timer is no longer listed, so this expiry must not step the animation or send a second
  // notice.
  expire(timer);
  EXPECT_EQ(target.done, 1);
  timer->release();
}

TEST_F(Animation, RunsUntilItsStepsEnd) {
  Target target;
  Steps animation(&target, 3);
  animation.start();
  // The bound of three ends the loop even if the animation does not; the timer is asked for only
  // while the animation runs.
  for (int i = 0; i < 3 && animation.isRunning(); ++i) expire(animation.getTimer());
  EXPECT_EQ(target.done, 1);
  EXPECT_FALSE(animation.isRunning());
}

TEST_F(Animation, AForeignTimerIsIgnored) {
  Target target;
  Steps animation(&target, 1);
  animation.start();
  // Built with the same animation but not the timer that start made. With one frame a single
  // accepted tick would end the run, so the checks below show that no step was taken.
  UTimer foreign(&animation, 0, 1);
  FMessage message("Timer");
  message.setObject("Timer", &foreign, false);
  EXPECT_EQ(animation.notify(message), 0);
  EXPECT_TRUE(animation.isRunning());
  EXPECT_EQ(target.done, 0);
}

TEST_F(Animation, ADoubleStartMakesOneTimerAndStopIsIdempotent) {
  Steps animation(nullptr, 5);
  animation.start();
  UTimer* first = animation.getTimer();
  animation.start();
  EXPECT_EQ(animation.getTimer(), first);
  animation.stop();
  EXPECT_FALSE(animation.isRunning());
  EXPECT_TRUE(animation.getFlags() & UAnimation::kStopped);
  animation.stop();
  EXPECT_FALSE(animation.isRunning());
}

TEST_F(Animation, ACloneOfARunningAnimationStartsStopped) {
  Target target;
  Steps animation(&target, 5);
  animation.start();
  // The clone is reference counted, so the deleter releases it instead of deleting it, also when
  // an expectation fails.
  std::unique_ptr<UAnimation, void (*)(UAnimation*)> copy(
      static_cast<UAnimation*>(animation.UAnimation::clone()), [](UAnimation* a) { a->release(); });
  EXPECT_FALSE(copy->isRunning());
  EXPECT_TRUE(copy->getFlags() & UAnimation::kStopped);
  EXPECT_EQ(copy->getTarget(), &target);
  animation.stop();  // the original's record goes; the copy has none to lose
  copy->start();
  EXPECT_TRUE(copy->isRunning());
  EXPECT_NE(copy->getTimer(), nullptr);
  copy->stop();
}

}  // namespace animation_tests
