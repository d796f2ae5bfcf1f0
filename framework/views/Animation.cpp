/*
 * Advances an animation by one step() for each message of a timer that start() obtains from the
 * controller. notify() ignores messages of other timers, and a false from step() stops the timer
 * before the target hears "AnimationDone" and changed(1) is called. The base step() returns false,
 * so a run ends at its first tick unless a subclass overrides it.
 */
#include "framework/base/MetaClass.h"
#include "framework/views/Animation.h"

#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/Timer.h"
#include "framework/views/View.h"

CM_REGISTER_CLASS(UAnimation, CmObject, 0);

UAnimation::UAnimation(const UAnimation& other)
    : CmObject(),
      interval_(other.interval_),
      target_(other.target_),
      flags_(uint16_t(other.flags_ | kStopped)) {}

UAnimation::~UAnimation() { stop(); }

bool UAnimation::draw(CmObject*, const URect&, const URect&) { return false; }

void UAnimation::start() {
  // Cleared ahead of the checks, so start() on an animation that still has its timer withdraws a
  // requestStop() without making a second timer.
  flags_ &= ~kStopped;
  UController* controller = UController::get();
  if (timer_ || !controller || !prepare()) return;
  timer_ = controller->startTimer(this, 0, interval_);
}

void UAnimation::stop() {
  flags_ |= kStopped;
  UTimer::stopRecord(timer_);
}

void UAnimation::invalidateTarget(bool updateNow) {
  if (!target_ || !target_->isKindOf("UView")) return;
  UView* view = static_cast<UView*>(target_);
  view->invalidate();
  if (updateNow) view->updateVisible();
}

int UAnimation::notify(FMessage& message) {
  if (!message.isName("Timer") || !timer_) return 0;
  if (message.getObject("Timer") != timer_) return 0;
  if (step()) return 1;
  UTimer::stopRecord(timer_);
  if (target_) {
    FMessage done("AnimationDone");
    done.setObject("Animation", this, false);
    target_->notify(done);
  }
  changed(1);
  return 1;
}
