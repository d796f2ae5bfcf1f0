/*
 * Keeps the interface alive during long work and shows how far that work has come. Setting a
 * UProgressIntValue calls progressIdle, which handles a message or does idle work at limited
 * intervals tracked in shared time stamps. UProgressBar draws a value's fraction with text, or a
 * sliding block in busy mode, and often paints at once instead of waiting for a paint message.
 * UProgressStepper listens to a fraction and a step source and combines them into one overall
 * value.
 */
#include "framework/controls/Progress.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "framework/base/Dependencies.h"
#include "framework/base/MetaClass.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UProgressIntValue, UIntValue, 0);
CM_REGISTER_CLASS(UProgressBar, UControl, 0);

namespace progress_pump {

FProgressPumpStamps gStamps;
constexpr uint32_t kMessageInterval = 250;
constexpr int32_t kIdleInterval = 30;

}  // namespace progress_pump

FProgressPumpStamps& progressPumpStamps() { return progress_pump::gStamps; }

// Does at most one of two jobs per call. 260 ms after the last message it processes one message;
// at 100 ms, with the last idle work 40 ms ago, it does idle work; at 100 and 20 ms it does
// neither. A waiting mouse button skips the message interval, so a click gets a quick answer.
void progressIdle() {
  using namespace progress_pump;
  UController* controller = UController::get();
  if (!controller) return;
  UControllerSystem& system = controller->system();
  const uint32_t now = system.getTickCount();
  const bool wasInIdle = controller->suppressIdle(true);
  const bool mouseWaiting = system.isMouseButtonQueued();
  if (now - gStamps.lastMessage > kMessageInterval || mouseWaiting) {
    controller->processNextMessage();
    // The clock is read again because handling the message may itself take long.
    gStamps.lastMessage = system.getTickCount();
  } else {
    const int32_t sinceIdle = int32_t(now - gStamps.lastIdle);
    // A stamp more than 2^31 ms away from the clock reads as negative. Counting that as due renews
    // the stamp; otherwise idle work could stop for weeks.
    if (sinceIdle > kIdleInterval || sinceIdle < 0) {
      if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
      controller->trackMouseStep();
      gStamps.lastIdle = system.getTickCount();
    }
  }
  // Restores the earlier state instead of switching idle work on, so a caller that had suppressed
  // it keeps it suppressed.
  controller->suppressIdle(wasInIdle);
}

void progressTrackStep() {
  if (UController* controller = UController::get()) controller->trackMouseStep();
}

// ---- FProgressNotifier ----

FProgressNotifier::FProgressNotifier(UValue* progress, UStringValue* text)
    : progress_(progress), text_(text), cancel_(new UValue) {}

// cancel_ is created by the constructor and belongs to the notifier; no reference to progress_ or
// text_ is given up here.
FProgressNotifier::~FProgressNotifier() { cancel_->release(); }

void FProgressNotifier::setText(const char* text) {
  if (text_) text_->setStringUpdating(text);
}

void FProgressNotifier::setMinimum(int32_t value) {
  if (progress_) progress_->setMin(value);
}

void FProgressNotifier::setMaximum(int32_t value) {
  if (progress_) progress_->setMax(value);
}

void FProgressNotifier::setValue(int32_t value) {
  if (progress_) progress_->setValue(value);
}

int32_t FProgressNotifier::getValue() const { return progress_ ? progress_->getValue() : 0; }

void FProgressNotifier::advance(int32_t step) {
  // Goes through setValue, so a progress value that pumps messages does so on each advance.
  if (progress_) setValue(getValue() + step);
}

void FProgressNotifier::setCancelled(bool on) { cancel_->setValue(on ? 1 : 0); }

bool FProgressNotifier::isCancelled() const { return cancel_->getValue() != 0; }

void FProgressNotifier::requestAbort() {
  // Does nothing when there is no flag, and leaves cancel_ as it is, so isCancelled does not
  // report an abort request.
  if (volatile uint8_t* flag = getAbortFlag()) *flag = 1;
}

// ---- UProgressIntValue ----

void UProgressIntValue::setValue(int32_t value) {
  // The new number is stored before pumping, so handlers that run during progressIdle see it.
  // Callers must expect such handlers to run inside setValue.
  UIntValue::setValue(value);
  progressIdle();
}

// ---- UProgressBarAnimation ----

UProgressBarAnimation::UProgressBarAnimation(UProgressBar* bar) : UAnimation(bar, kInterval) {}

bool UProgressBarAnimation::draw(CmObject* device, const URect&, const URect& r) {
  if (!device || !device->isKindOf("UDrawPort")) return false;
  auto& port = *static_cast<UDrawPort*>(device);
  // The block slides fully out of view at each side before it turns back.
  if (position_ >= r.right + kBlock) {
    forward_ = false;
    position_ -= kBlock;
  } else if (r.left - kBlock >= position_) {
    forward_ = true;
    position_ += kBlock;
  }
  const int32_t blockLeft = forward_ ? position_ - kBlock : position_;
  UScheme* scheme = UScheme::getApplicationScheme();
  if (!scheme) scheme = UScheme::getCurrent();
  if (!scheme) return true;
  // An empty bar goes down first as the background, then a full one limited to the block's
  // rectangle.
  scheme->drawProgress(port, r, 0.0f, nullptr);
  URect block(r);
  block.left = blockLeft;
  block.right = blockLeft + kBlock;
  scheme->drawProgress(port, block, 1.0f, nullptr);
  return true;
}

bool UProgressBarAnimation::step() {
  position_ += forward_ ? stepSize_ : -stepSize_;
  CmObject* target = getTarget();
  if (target && target->isKindOf("UView")) {
    auto* bar = static_cast<UView*>(target);
    bar->invalidate();
    // Paints now, since a busy program may not get back to its message loop soon.
    if (UWindow* window = bar->getWindow()) window->paint(true);
  }
  return true;
}

// ---- UProgressBar ----

UProgressBar::UProgressBar(const URect& frame, UValue* value, uint32_t style)
    : UControl(frame, nullptr, value), style_(style) {
  // The base constructor cannot reach this class's resetBounds, and style_ is set only after it
  // has run, so the border's inset is applied here.
  resetBounds();
}

// The animation is not copied, since it targets one particular bar; a busy copy makes its own when
// first drawn.
UProgressBar::UProgressBar(const UProgressBar& other)
    : UControl(other), style_(other.style_), text_(other.text_) {}

UProgressBar::~UProgressBar() { releaseAnimation(); }

void UProgressBar::releaseAnimation() {
  if (!animation_) return;
  UProgressBarAnimation* animation = animation_;
  // Cleared before stopping, so a nested call finds nothing left to release.
  animation_ = nullptr;
  animation->stop();
  animation->release();
}

void UProgressBar::composeText(float fraction, CmTextBase& out) const {
  char percent[kMaxPercentText + 1] = "";
  if (!(style_ & kNoPercent)) {
    // Cuts off the fraction, so 0.999 shows as 99 and 100 appears only at the end. For 0.456 the
    // result is "45 %" without text and "Loading (45 %)" with the text "Loading".
    const int whole = int(fraction * 100.0f);
    std::snprintf(percent, sizeof percent, text_.isEmpty() ? "%d %%" : " (%d %%)", whole);
  }
  out.assign(text_);
  out.append(percent);
}

bool UProgressBar::draw(const URect& /*updateRect*/) {
  UDrawPort port(this);
  const URect r = getBounds();
  if (style_ & kBusy) {
    // Made on the first busy draw and kept for later ones; the first draw without the busy bit
    // releases it.
    if (!animation_) animation_ = new UProgressBarAnimation(this);
    animation_->start();
    animation_->draw(&port, r, r);
    return true;
  }
  releaseAnimation();
  UScheme* scheme = getScheme();
  if (!scheme) return true;
  UValue* value = getValue();
  // With no value, an empty range or a disabled value there is no fraction to show, so -1 is
  // passed without text.
  if (!value || value->getMax() == value->getMin() || !value->isEnabled()) {
    scheme->drawProgress(port, r, -1.0f, nullptr);
    return true;
  }
  const float fraction = value->getNormalized();
  CmText text;
  composeText(fraction, text);
  scheme->drawProgress(port, r, fraction, text.isEmpty() ? nullptr : text.text());
  return true;
}

bool UProgressBar::drawFrame(const URect& /*rect*/) {
  if (!(style_ & kBorder)) return true;
  UScheme* scheme = getScheme();
  if (!scheme) return true;
  UDrawPort port(this);
  URect around(getBounds());
  // Grows the bounds back over the 2 pixels that resetBounds took off: a 100 by 20 frame has 96 by
  // 16 bounds, and the border is drawn at 100 by 20.
  around.inset(-2);
  scheme->drawStandardElement(port, around, 0, nullptr);
  return true;
}

bool UProgressBar::update(const URect& rect) {
  if (!isInShownWindow() || !isVisible()) return false;
  invalidateRect(rect);
  // While painting is suspended the area is only marked invalid, to be drawn later.
  if (!isPaintSuspended())
    if (UWindow* window = getWindow()) window->paint(true);
  return true;
}

void UProgressBar::resetBounds() {
  // The base recomputes the full bounds first, so repeated calls do not shrink the bar further.
  UView::resetBounds();
  if (style_ & kBorder) {
    URect inner(getBounds());
    inner.inset(2);
    setBounds(inner);
  }
}

void UProgressBar::setText(const char* text) {
  text_.assign(text ? text : "");
  URect all;
  getSizeRect(all);
  if (isInShownWindow()) update(all);
}

void UProgressBar::setStyle(uint32_t bits) {
  // Replaces all bits, so callers pass the complete style; the bounds follow because the border
  // bit may have changed.
  style_ = bits;
  resetBounds();
  invalidate();
}

// ---- UProgressStepper ----

UProgressStepper::UProgressStepper(UValue* fractionSource, UValue* overall, UValue* stepSource)
    : fraction_(fractionSource), overall_(overall), step_(stepSource) {
  for (UValue* value : {fraction_, overall_, step_})
    if (value) value->addRef();
  // overall_ is only written to, so the stepper does not listen to it.
  if (fraction_) fraction_->addDependent(this);
  if (step_) step_->addDependent(this);
}

UProgressStepper::~UProgressStepper() {
  // Stops listening before the references go, because a release may destroy the value.
  if (fraction_) fraction_->removeDependent(this);
  if (step_) step_->removeDependent(this);
  for (UValue* value : {fraction_, overall_, step_})
    if (value) value->release();
}

void UProgressStepper::setStepCount(int32_t n) {
  // At least 1, because update divides by this count.
  stepCount_ = n <= 0 ? 1 : n;
  if (overall_) overall_->setMax(overallMaximum(stepCount_));
  currentStep_ = 0;
}

int32_t UProgressStepper::overallMaximum(int32_t steps) {
  // Multiplied in 64 bits and capped, so a huge step count gives the largest int32 instead of
  // overflowing.
  const int64_t product = int64_t(steps) * kUnitsPerStep;
  return product > INT32_MAX ? INT32_MAX : int32_t(product);
}

void UProgressStepper::nextStep() { setStep(currentStep_ + 1); }

// Stops at the last step: with 4 steps, asking for 9 gives 3, and nextStep stays there too.
void UProgressStepper::setStep(int32_t n) { currentStep_ = n < stepCount_ - 1 ? n : stepCount_ - 1; }

void UProgressStepper::update(CmObject* sender, int32_t hint) {
  if (hint != UValue::kHintChanged || !sender) return;
  // Each step fills an equal share of the overall range. In step 1 of 4 (counted from 0) with a
  // fraction of 0.5, position is 1.5 / 4 = 0.375, which is 150 in a range of 0 to 400.
  if (sender == fraction_ && overall_) {
    // In 64 bits and doubles: a range near 2^31 overflows int32 and float arithmetic.
    const double position =
        (double(fraction_->getNormalized()) + double(currentStep_)) / double(stepCount_);
    const int64_t low = overall_->getMin();
    const int64_t high = overall_->getMax();
    const int64_t value = low + int64_t(double(high - low) * std::min(1.0, std::max(0.0, position)));
    overall_->setValue(int32_t(std::min(high, std::max(low, value))));
  } else if (sender == step_) {
    // The source's range is the number of steps and its distance from the minimum is the current
    // one: 0 to 4 at value 2 means step 2 of 4. overall_ is not written here; it moves with the
    // next change of the fraction.
    const int64_t range = int64_t(step_->getMax()) - step_->getMin();
    stepCount_ = range <= 0 ? 1 : range > INT32_MAX ? INT32_MAX : int32_t(range);
    const int64_t step = int64_t(step_->getValue()) - step_->getMin();
    setStep(step < 0 ? 0 : step > INT32_MAX ? INT32_MAX : int32_t(step));
  }
}
