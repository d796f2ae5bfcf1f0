// KgAnimKnobHParam: a film-strip knob that shows and changes one engine parameter and,
// by the parameter's front-panel mode, acts as a switch, a button, a strip or a meter.
#pragma once

#include "editor/AGraphicObj.h"
#include "editor/toolkit/KgControl.h"

class ADspParam;
class PluginMultiPageView;

class KgAnimKnobHParam : public KgAnimKnobH, public AGraphicObj {
 public:
  // Front-panel modes of a parameter's tweak entry.
  enum Mode { kKnob = 0, kMomentary = 3, kToggle = 4, kHorizontal = 5, kVertical = 6, kLatch = 7 };

  KgAnimKnobHParam(ADspParam* param, const ViewRect& size, KgControlListener* listener, int32_t tag,
                   int32_t frameCount, int32_t frameWidth, KgBitmap* strip, ViewPoint offset, KgBitmap* pageBackground,
                   int32_t x, int32_t y, PluginMultiPageView* root, int32_t page, bool switchFollowsValue);
  // Without a parameter; setParameter binds one later.
  KgAnimKnobHParam(const ViewRect& size, KgControlListener* listener, int32_t tag, int32_t frameCount,
                   int32_t frameWidth, KgBitmap* strip, ViewPoint offset, KgBitmap* pageBackground, int32_t x,
                   int32_t y, PluginMultiPageView* root, int32_t page, bool switchFollowsValue);

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseUp(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseMoved(ViewPoint where, MouseButtons buttons) override;
  virtual void setParameter(ADspParam* param);

  void setFlag(bool flag) override {
    flag_ = flag;
    outline_ = flag;
  }
  void setMeterOrientation(bool fillsFromBottom, bool fillsFromTop) {
    meterA_ = fillsFromBottom;
    meterB_ = fillsFromTop;
  }
  // The parameter's mode from its tweak entry; 0 without one.
  virtual int32_t mode() const;
  ADspParam* parameter() const { return param_; }
  bool isPressed() const { return pressed_; }
  float steps() const { return steps_; }
  int32_t curve() const { return curve_; }

 protected:
  // Curve, steps and default value from the parameter.
  void takeParameterSettings();
  void tellListener() {
    if (listener_) listener_->valueChanged(this);
  }

  KgBitmap* pageBackground_;
  int32_t knobX_;
  int32_t knobY_;
  bool outline_ = false;
  PluginMultiPageView* root_;
  bool meterA_ = false;
  bool meterB_ = false;
  bool switchFollowsValue_;
  int32_t pageNumber_;
  bool pressed_ = false;
  ADspParam* param_ = nullptr;
};
