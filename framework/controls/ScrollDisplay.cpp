/*
 * Scrolls a text sideways by laying two copies of it in a scroll view and raising the view's
 * horizontal value on each timer message. When that value reaches the left edge of the second copy
 * it returns to 0, where the same picture shows, so the loop has no seam. layout derives the
 * distances from the measured text and has to run again when the text or font changes. The mode
 * value chooses between endless looping and one quicker pass that stops by itself.
 */
#include "framework/controls/ScrollDisplay.h"

#include "framework/controls/TextDisplay.h"
#include "framework/controls/TextMeasure.h"
#include "framework/controls/UpDownBox.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/ScrollView.h"
#include "framework/views/Timer.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_CLASS(UScrollDisplayDef, CmObject, 0);
CM_REGISTER_CLASS(UScrollDisplay, UControl, 0);

namespace scroll_display {

// A text display that always draws its whole text, with no margin and no fitting. It keeps
// the text display's class.
class TextItem : public UTextDisplay {
 public:
  TextItem(const URect& frame, UValue* value) : UTextDisplay(frame, kTransparent, value, nullptr, -1) {}
  TextItem(const TextItem& other) = default;
  CmObject* clone() const override { return new TextItem(*this); }

  void drawText(UDrawDevice& port, const URect& rect) override {
    CmText text;
    getDisplayText(text);
    // The unit follows after a space, so "12" with the unit "mm" is drawn as "12 mm". It is left
    // out when the value is disabled and kHideInactive is set.
    if (!getUnitText().isEmpty() && (getValue()->isEnabled() || !has(kHideInactive)))
      text.append(" ").append(getUnitText());
    port.setBrush(getBackBrush());
    port.setFont(getTextFont());
    port.drawStringInRect(text.text(), rect, getTextAlignment(), 0);
  }
};

}  // namespace scroll_display

UView* UScrollDisplayDef::createItem(const URect& frame, UValue* value) {
  return new scroll_display::TextItem(frame, value);
}

int32_t UScrollDisplayDef::measureItem(UView* item) {
  // TextItem passes this test because it keeps the text display's class. A definition that creates
  // another kind of view must override this method too, or its items measure 0 wide.
  if (!item || !item->isKindOf("UTextDisplay")) return 0;
  auto* display = static_cast<UTextDisplay*>(item);
  CmText text;
  display->getDisplayText(text);
  return measureTextWidth(display->getTextFont(), text.text());
}

UScrollDisplay::UScrollDisplay() : UScrollDisplay(URect(), nullptr, 0, nullptr, nullptr, nullptr) {}

UScrollDisplay::UScrollDisplay(const URect& frame, UValue* value, uint32_t scrollStyle,
                               UScrollDisplayDef* definition, UValue* modeValue, const char* name)
    : UControl(frame, name, value ? value : new UStringValue) {
  if (!value) getValue()->release();  // the control holds the one it made
  // A passed definition gains a reference and a new one keeps its creation reference, so the
  // destructor releases exactly one either way. mode_ follows the same rule.
  definition_ = definition ? definition : new UScrollDisplayDef;
  if (definition) definition->addRef();
  mode_ = modeValue ? modeValue : new UIntValue(0, 1);
  if (modeValue) modeValue->addRef();
  mode_->addDependent(this);
  build(scrollStyle);
}

UScrollDisplay::UScrollDisplay(const UScrollDisplay& other)
    : UControl(other),
      gap_(other.gap_),
      step_(other.step_),
      interval_(other.interval_),
      pause_(other.pause_),
      resumeTime_(other.resumeTime_),
      mode_(other.mode_),
      definition_(other.definition_) {
  definition_->addRef();
  mode_->addRef();
  mode_->addDependent(this);
  // build creates position_, so the other's position can only be taken over afterwards. build also
  // starts the timer, which the last call stops again if the other display was not running.
  build(other.scrollStyle_);
  setPosition(other.getPosition());
  setRunning(other.running_);
}

UScrollDisplay::~UScrollDisplay() {
  running_ = false;
  // The timer goes first, because its messages reach notify, which uses position_ and mode_.
  stopTimer();
  definition_->release();
  position_->release();
  mode_->removeDependent(this);
  mode_->release();
}

void UScrollDisplay::build(uint32_t scrollStyle) {
  scrollStyle_ = scrollStyle;
  const URect rect(0, 0, getFrameRect().getWidth(), getFrameRect().getHeight());
  first_ = definition_->createItem(rect, getValue());
  second_ = definition_->createItem(rect, getValue());
  auto* content = new UView(rect, nullptr);
  content->addSubView(first_);  // the content holds them
  content->addSubView(second_);
  position_ = new UIntValue(0, 2147483647);
  scrollView_ = new UScrollView(rect, scrollStyle | 0x880, 0, content, 16);
  scrollView_->setHorizontalValue(position_);
  addSubView(scrollView_);  // the control holds it
  // Needs both items, scrollView_ and position_, so it comes after all of them are made.
  layout();
  setRunning(true);
  resumeTime_ = controlClock() + uint32_t(pause_);
  if (getMode() == 1) startFastPass();
}

int32_t UScrollDisplay::getPosition() const { return position_->getValue(); }

void UScrollDisplay::setPosition(int32_t position) {
  if (position_->getValue() != position) position_->setValueUpdating(position, true);
}

int32_t UScrollDisplay::getLoopLength() const { return second_->getFrameRect().left; }

int32_t UScrollDisplay::getMode() const { return mode_->getValue(); }

void UScrollDisplay::layout() {
  const int32_t height = getHeight();
  // With a gap of 10 and a control 100 wide, a text of 200 gives a loop of 210 and a content width
  // of 410. A text of 60 would give 70, which is raised to 100 so that both copies are never in
  // view at position 0.
  const int32_t w = definition_->measureItem(first_);
  first_->setFrameRect(URect(0, 0, w, height), true);
  int32_t loop = w + gap_;
  if (loop < getWidth()) loop = getWidth();
  second_->setFrameRect(URect(loop, 0, loop + w, height), true);
  if (UView* content = scrollView_->getContentView()) content->setFrameRect(URect(0, 0, loop + w, height), true);
  position_->setMax(loop + w);
}

void UScrollDisplay::startFastPass() {
  // For a text of 200, a gap of 10 and a width of 100 this is 110: the view shows 110 to 210, the
  // end of the text and the gap. The pass then runs until the loop length of 210.
  setPosition(gap_ + first_->getFrameRect().getWidth() - getWidth());
}

void UScrollDisplay::stopTimer() { UTimer::stopRecord(timer_); }

void UScrollDisplay::restartTimer() {
  stopTimer();
  // Mode 1 ticks ten times as often, every 15 ms at the default interval of 150. Without a
  // controller no timer is started.
  if (UController* controller = UController::get())
    timer_ = controller->startTimer(this, 0, getMode() == 1 ? interval_ / 10 : interval_);
}

void UScrollDisplay::setRunning(bool running) {
  running_ = running;
  if (running)
    restartTimer();
  else
    stopTimer();
}

void UScrollDisplay::setMode(int32_t mode) {
  if (mode_->getValue() == mode) return;
  mode_->setValueUpdating(mode, true);
  if (timer_) restartTimer();
}

void UScrollDisplay::setInterval(int32_t milliseconds) {
  interval_ = milliseconds;
  if (timer_) restartTimer();
}

void UScrollDisplay::setTextFont(const UFont& font) {
  for (UView* item : {first_, second_})
    if (item->isKindOf("UTextDisplay")) static_cast<UTextDisplay*>(item)->setTextFont(font);
  // The text width depends on the font, so the loop length has to be worked out again.
  layout();
}

void UScrollDisplay::setBackBrush(const UBrush& brush) {
  // The items cover only their own text, so the scroll view needs the brush as well for the gap
  // between them.
  scrollView_->setClientBrush(brush);
  for (UView* item : {first_, second_})
    if (item->isKindOf("UTextDisplay")) static_cast<UTextDisplay*>(item)->setBackBrush(brush);
}

int UScrollDisplay::notify(FMessage& message) {
  if (!message.isName("Timer")) return 0;
  const bool fast = getMode() == 1;
  // The fast pass advances three steps per tick. With a loop of 210 and a step of 1, normal mode
  // goes from 209 back to 0, and any overshoot is dropped.
  const int32_t p = getPosition() + step_ + (fast ? 2 * step_ : 0);
  if (p < getLoopLength()) {
    setPosition(p);
  } else {
    setPosition(0);
    if (fast) setRunning(false);
  }
  return 1;
}

void UScrollDisplay::update(CmObject* sender, int32_t hint) {
  if (hint == UValue::kHintChanged) {
    if (sender == getValue()) {
      // The new text's width must set the loop before scrolling starts over from 0.
      layout();
      setPosition(0);
      resumeTime_ = controlClock() + uint32_t(pause_);
      setRunning(true);
    } else if (sender == mode_) {
      if (getMode() == 1) startFastPass();
      setRunning(true);
    }
  }
  onValueChanged(sender, hint);
}

bool UScrollDisplay::onMouseDown(const UPoint& point) {
  UController* controller = UController::get();
  if (!controller || !controller->waitForDrag()) {
    setRunning(!running_);  // a click
    return true;
  }
  // stopTimer leaves running_ unchanged, and this saved state decides after the drag whether
  // scrolling goes on.
  const bool wasRunning = running_;
  stopTimer();
  const int32_t start = getPosition();
  const int32_t loop = getLoopLength();
  position_->beginEdit();
  while (keepMouseTracking(*this)) {
    UPoint mouse;
    getMousePosition(mouse);
    int64_t e = int64_t(start) + point.x - mouse.x;
    if (loop > 0) {
      // Makes a negative position positive before the remainder is taken. Starting at 5 and
      // dragging 20 to the right with a loop of 210 gives -15, then 209985, then 195. The 64-bit
      // type keeps the product from overflowing.
      if (e < 0) e += 1000 * int64_t(loop);
      e %= loop;
    }
    if (e < 0) e = 0;
    setPosition(int32_t(e));
  }
  position_->endEdit();
  setRunning(wasRunning);
  return true;
}
