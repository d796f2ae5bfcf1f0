/*
 * Draws a film-strip control from its engine parameter and turns mouse events into changes of that
 * parameter. The mode is looked up again at each event and selects between a drag, handled by the
 * base knob, and the switch, button and strip behaviours handled here. Most changes travel as
 * value_ to the listener inside a beginEdit and endEdit pair; the momentary button also writes the
 * parameter itself and keeps its edit open from press to release. Each draw reads the parameter
 * back, so the parameter and not the control holds the lasting value.
 */
#include "editor/KgAnimKnobHParam.h"

#include "editor/PluginObjView.h"
#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgFrame.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"

#include <algorithm>

namespace {
constexpr ViewColor kOutlineColour = kgcolor::yellow;
}

KgAnimKnobHParam::KgAnimKnobHParam(const ViewRect& size, KgControlListener* listener, int32_t tag,
                                   int32_t frameCount, int32_t frameWidth, KgBitmap* strip, ViewPoint offset,
                                   KgBitmap* pageBackground, int32_t x, int32_t y, PluginMultiPageView* root,
                                   int32_t page, bool switchFollowsValue)
    : KgAnimKnobH(size, listener, tag, frameCount, frameWidth, strip, offset),
      AGraphicObj(page, size.left, size.top, size.width(), size.height()),
      pageBackground_(pageBackground),
      knobX_(x),
      knobY_(y),
      root_(root),
      switchFollowsValue_(switchFollowsValue),
      pageNumber_(page) {}

KgAnimKnobHParam::KgAnimKnobHParam(ADspParam* param, const ViewRect& size, KgControlListener* listener, int32_t tag,
                                   int32_t frameCount, int32_t frameWidth, KgBitmap* strip, ViewPoint offset,
                                   KgBitmap* pageBackground, int32_t x, int32_t y, PluginMultiPageView* root,
                                   int32_t page, bool switchFollowsValue)
    : KgAnimKnobHParam(size, listener, tag, frameCount, frameWidth, strip, offset, pageBackground, x, y, root, page,
                       switchFollowsValue) {
  param_ = param;
  // Keeps the tag passed by the caller, whereas setParameter replaces it with the parameter's host
  // index.
  if (param_) takeParameterSettings();
}

// Needs a bound parameter. Curves other than 1 and 2 leave the present curve in place, and the
// default becomes the value the parameter has at the time of binding.
void KgAnimKnobHParam::takeParameterSettings() {
  const int curve = param_->getMidiCurve();
  if (curve == 1 || curve == 2) curve_ = curve;
  defaultValue_ = param_->normalizedAt(0);
  if (auto* e = dynamic_cast<EnumParam*>(param_)) steps_ = float(e->getEntryCount());
}

void KgAnimKnobHParam::setParameter(ADspParam* param) {
  param_ = param;
  // Null unbinds the knob; tag, curve, steps and default then stay as they were.
  if (!param_) return;
  tag_ = param_->getHostIndex();
  takeParameterSettings();
}

int32_t KgAnimKnobHParam::mode() const {
  CompoundModule* tweaks = tweakCompoundOf(param_);
  return tweaks ? tweaks->getParamTweakMode(param_) : kKnob;
}

void KgAnimKnobHParam::draw(KgDrawContext* context) {
  if (!isMouseEnabled()) return;
  if (param_) value_ = param_->normalizedAt(0);
  ViewRect oldClip;
  context->clipRect(oldClip);
  context->setClipRect(size_);
  // The meter needs a strip of exactly two frames: the first is drawn over the whole area, the
  // second over part of it.
  if ((meterA_ || meterB_) && frameCount_ == 2 && background_) {
    background_->drawTransparent(context, size_, ViewPoint(0, 0));
    const float f = std::min(1.0f, std::max(0.0f, 1.0f - value_));
    // The split row, counted from the top. At height 100 and value 0.25 it is 75: meterA_ draws
    // the second frame over the bottom 25 rows, meterB_ over the top 75. The source offset uses
    // the same row, so both frames stay aligned.
    const int32_t lit = int32_t(float(size_.height()) * f);
    if (meterA_)
      background_->drawTransparent(context, ViewRect(size_.left, size_.top + lit, size_.right, size_.bottom),
                                   ViewPoint(frameWidth_, lit));
    else
      background_->drawTransparent(context, ViewRect(size_.left, size_.top, size_.right, size_.top + lit),
                                   ViewPoint(frameWidth_, 0));
  } else {
    drawFilmStrip(context, size_);
  }
  if (outline_) {
    context->setFrameColor(kOutlineColour);
    // One pixel is taken off the right and bottom so that the frame lies inside the clip
    // rectangle.
    context->drawRect(ViewRect(size_.left, size_.top, size_.right - 1, size_.bottom - 1));
  }
  context->setClipRect(oldClip);
  setDirty(false);
}

int32_t KgAnimKnobHParam::mouseDown(ViewPoint where, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  pressed_ = true;
  if (!param_) return kMouseHandled;
  switch (mode()) {
    case kKnob:
      // A drag starts from the parameter's value, also before the knob has drawn it.
      setValue(param_->normalizedAt(0));
      return KgAnimKnobH::mouseDown(where, buttons);
    case kMomentary:
      // The parameter gets its maximum here and its minimum in mouseUp, which also closes the edit
      // begun here; tracking is requested for that release.
      param_->setValue(param_->getMax(), NotifyCode::ValueChanged);
      value_ = 1;
      beginEdit();
      tellListener();
      // Only the switch is redrawn: a repaint of the whole panel holds the window's thread
      // long enough to keep the next click (RUN right after STOP) waiting. What the press
      // changes elsewhere reaches those views through their parameters.
      setDirty(true);
      return kMouseTracking;
    case kToggle: {
      beginEdit();
      // On from half its range, as every two-state value: programs and the players store
      // a two-entry switch's "ON" as 0.75.
      const bool on = (switchFollowsValue_ ? value_ : param_->normalizedAt(0)) >= 0.5f;
      // A stored 0.75 counts as on and becomes 0; a value of 0.25 becomes 1.
      value_ = on ? 0.0f : 1.0f;
      setDirty(true);
      tellListener();
      endEdit();
      return kMouseHandled;
    }
    case kHorizontal:
    case kVertical:
    case kLatch: {
      const int32_t m = mode();
      if (m == kLatch) {
        // A latch that is already on ignores further presses; a press can switch it on but not
        // off.
        if (value_ == 1.0f) return kMouseHandled;
        value_ = 1.0f;
      } else if (m == kHorizontal) {
        // The click position sets the value at once: 50 pixels into a width of 200 gives 0.25.
        // Vertical strips count from the top down, and an empty rectangle gives 0 instead of a
        // division by zero.
        value_ = size_.width() > 0 ? float(where.x - size_.left) / float(size_.width()) : 0.0f;
      } else {
        value_ = size_.height() > 0 ? float(where.y - size_.top) / float(size_.height()) : 0.0f;
      }
      beginEdit();
      tellListener();
      endEdit();
      return kMouseHandled;
    }
    default:
      return KgAnimKnobH::mouseDown(where, buttons);
  }
}

int32_t KgAnimKnobHParam::mouseMoved(ViewPoint where, MouseButtons buttons) {
  // Only the knob mode follows a drag; the others are settled at press or release.
  if ((buttons & kgmouse::left) && isMouseEnabled() && param_ && mode() == kKnob)
    return KgAnimKnobH::mouseMoved(where, buttons);
  return kMouseTracking;
}

int32_t KgAnimKnobHParam::mouseUp(ViewPoint where, MouseButtons buttons) {
  if (param_) {
    if (mode() == kMomentary) {
      param_->setValue(param_->getMin(), NotifyCode::ValueChanged);
      value_ = 0;
      tellListener();
      endEdit();
    } else {
      KgAnimKnobH::mouseUp(where, buttons);
    }
  }
  pressed_ = false;
  setDirty(true);
  return kMouseTracking;
}
