// Controls: KgControlListener, KgControl (a view with a value), KgKnob (rotary),
// KgAnimKnobH (a knob drawn from a horizontal film strip) and KgParamDisplay (text).
#pragma once

#include "editor/toolkit/KgView.h"

class KgControl;
class KgFontDesc;

// Receives the edits of controls. Only valueChanged has to be written; the other calls have empty
// or false defaults.
class KgControlListener {
 public:
  virtual void valueChanged(KgControl* control) = 0;
  virtual bool modifierClick(KgControl*, MouseButtons) { return false; }
  virtual void controlBeginEdit(KgControl*) {}
  virtual void controlEndEdit(KgControl*) {}

 protected:
  // Protected and not virtual, so a listener cannot be deleted through this interface.
  ~KgControlListener() = default;
};

// Holds a value with its limits and default, and works out from oldValue_ whether a repaint is
// due. The listener is a plain pointer that is neither retained nor deleted, so it must outlive
// the control or be replaced through setListener.
class KgControl : public KgView {
 public:
  KgControl(const ViewRect& size, KgControlListener* listener, int32_t tag, KgBitmap* background = nullptr);

  bool isDirty() const override;
  void setDirty(bool dirty) override;
  bool isTypeOf(const char* name) const override;

  virtual void doIdle();
  // Stores the number as given: it is not clamped and the listener is not told. Call bounceValue
  // afterwards if it may be out of range.
  virtual void setValue(float value) { value_ = value; }
  virtual float value() const { return value_; }
  // Does not touch value_, which may stay outside the new limit until bounceValue runs.
  virtual void setMin(float v) { min_ = v; }
  virtual float min() const { return min_; }
  virtual void setMax(float v) { max_ = v; }
  virtual float max() const { return max_; }
  // Feeds isDirty, so storing the current value here hides a change unless the dirty flag is set.
  virtual void setOldValue(float v) { oldValue_ = v; }
  virtual float oldValue() const { return oldValue_; }
  virtual void setDefaultValue(float v) { defaultValue_ = v; }
  virtual float defaultValue() const { return defaultValue_; }
  virtual void setTag(int32_t tag) { tag_ = tag; }
  virtual int32_t tag() const { return tag_; }
  // Each call needs a matching endEdit, since listener and frame are both told of the start and
  // the end.
  virtual void beginEdit();
  virtual void endEdit();
  virtual void setBackOffset(ViewPoint offset) { backOffset_ = offset; }
  // Uses the control's own position as the source offset, which picks the part of a larger
  // background lying at the same coordinates.
  virtual void copyBackOffset() { backOffset_ = ViewPoint(size_.left, size_.top); }
  virtual void setWheelIncrement(float v) { wheelIncrement_ = v; }
  virtual float wheelIncrement() const { return wheelIncrement_; }
  virtual void bounceValue();
  virtual bool checkDefaultValue(MouseButtons buttons);

  KgControlListener* listener() const { return listener_; }
  void setListener(KgControlListener* listener) { listener_ = listener; }
  ViewPoint backOffset() const { return backOffset_; }

 protected:
  // Tells the listener when the value moved.
  void reportChange();

  KgControlListener* listener_;
  int32_t tag_;
  // Differs from the initial value_, so a new control starts dirty.
  float oldValue_ = 1.0f;
  float defaultValue_ = 0.5f;
  float value_ = 0.0f;
  float min_ = 0.0f;
  float max_ = 1.0f;
  float wheelIncrement_ = 0.1f;
  int32_t clickTime_ = -1;
  // Milliseconds, taken from the system setting but never below 250.
  int32_t doubleClickInterval_;
  ViewPoint backOffset_;
};

// A knob dragged either in a circle, where the pointer's angle sets the value, or linearly, where
// distance from the press does. Wheel and keys step it through changeBy.
class KgKnob : public KgControl {
 public:
  KgKnob(const ViewRect& size, KgControlListener* listener, int32_t tag, KgBitmap* background,
         KgBitmap* handle, ViewPoint knobOffset = ViewPoint());
  ~KgKnob() override;

  void draw(KgDrawContext* context) override;
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseUp(ViewPoint where, MouseButtons buttons) override;
  int32_t mouseMoved(ViewPoint where, MouseButtons buttons) override;
  bool wheel(ViewPoint where, float distance, MouseButtons buttons) override;
  int32_t keyDown(const KzoKeyPress& key) override;
  bool isTypeOf(const char* name) const override;

  virtual void drawHandle(KgDrawContext* context);
  virtual void setStartAngle(float radians);
  virtual float startAngle() const { return startAngle_; }
  virtual void setRangeAngle(float radians);
  virtual float rangeAngle() const { return rangeAngle_; }
  virtual void valueToPoint(ViewPoint& out) const;
  virtual float pointToValue(ViewPoint point) const;
  // A later setHandleBitmap with a bitmap overwrites this, so set a custom inset after it.
  virtual void setInset(int32_t inset) { inset_ = inset; }
  virtual void setHandleShadowColor(const ViewColor& colour);
  virtual void setHandleColor(const ViewColor& colour);
  virtual void setHandleBitmap(KgBitmap* bitmap);
  // Multiplies the 200-pixel travel of a linear drag while shift is held, so it must not be zero;
  // the default 1.5 gives 300 pixels and a finer drag.
  virtual void setZoomFactor(float f) { zoomFactor_ = f; }
  virtual float zoomFactor() const { return zoomFactor_; }

 protected:
  void recompute();
  // The drag on a value seen through a curve (the film-strip knob's); identity here.
  virtual float toCurve(float v) const { return v; }
  // An override must undo toCurve exactly, or a linear drag would make the value jump at its
  // start.
  virtual float fromCurve(float v) const { return v; }
  void changeBy(float step, bool fine);

  ViewPoint knobOffset_;
  ViewColor handleColor_ = kgcolor::white;
  ViewColor shadowColor_ = kgcolor::grey;
  KgBitmap* handleBitmap_ = nullptr;
  int32_t inset_ = 3;
  // Radians counterclockwise from the right: 225 degrees, the lower left, where the value is min_.
  float startAngle_ = 3.9269907f;
  // Negative runs clockwise: 270 degrees from the start, ending at the lower right with max_.
  float rangeAngle_ = -4.712389f;
  // Half of the arc the knob does not use; pointToValue divides that gap by it.
  float halfDeadAngle_ = 0;
  float valuePerRadian_ = 0;
  float valueAtZero_ = 0;
  float radius_;
  float zoomFactor_ = 1.5f;
  ViewPoint pressPoint_;
  ViewPoint lastPoint_;
  // In a circular drag, the last value accepted without crossing the gap.
  float startValue_ = 0;
  // Position at the press, shifted when the modifiers change so the drag stays continuous.
  float dragStartValue_ = 0;
  float dragRange_ = 200;
  float valuePerPixel_ = 0;
  // Buttons and modifiers the current scale was worked out for; a difference in mouseMoved
  // triggers a new scale.
  int32_t buttonsAtPress_ = 0;
  bool linearDrag_ = false;
};

// Shows the value by choosing one frame of the background bitmap, whose frames lie side by side.
// Frames are chosen for values from 0 to 1, whatever min_ and max_ say.
class KgAnimKnobH : public KgKnob {
 public:
  KgAnimKnobH(const ViewRect& size, KgControlListener* listener, int32_t tag, int32_t frameCount,
              int32_t frameWidth, KgBitmap* background, ViewPoint knobOffset = ViewPoint());

  virtual void drawFilmStrip(KgDrawContext* context, const ViewRect& rect);
  void draw(KgDrawContext* context) override { drawFilmStrip(context, size_); }

  // Zero or less means no snapping. It affects only the frame shown, not value_.
  void setSteps(float steps) { steps_ = steps; }
  // 1 shows the cube root of the value and 2 its cube; other numbers leave it straight.
  void setCurve(int32_t curve) { curve_ = curve; }
  // The source x of the frame that shows the current value.
  int32_t frameOffsetX() const;

 protected:
  float toCurve(float v) const override;
  float fromCurve(float v) const override;

  int32_t frameCount_;
  int32_t frameWidth_;
  int32_t reserved_ = 0;
  float steps_ = -1;
  int32_t curve_ = 0;
};

// Paints its value as text and has no listener unless one is set later. Look and behaviour come
// from the style flags, which combine as bits.
class KgParamDisplay : public KgControl {
 public:
  using ValueToText = void (*)(float value, char* text);
  using ValueToTextWithData = void (*)(float value, char* text, void* userData);
  using TextToValue = float (*)(const char* text);

  static constexpr int32_t kShadowText = 0x4, kSunken = 0x80, kRaised = 0x100, kNoText = 0x800,
                           kNoDrawing = 0x1000, kNoFrame = 0x4000;

  KgParamDisplay(const ViewRect& size, KgBitmap* background = nullptr, int32_t style = 0);
  ~KgParamDisplay() override;

  void draw(KgDrawContext* context) override;
  bool isTypeOf(const char* name) const override;

  // Retains the new font and releases the old one; null is accepted and leaves the display without
  // a font of its own.
  virtual void setFont(KgFontDesc* font);
  virtual void setFontColor(const ViewColor& c);
  virtual void setBackColor(const ViewColor& c);
  virtual void setFrameColor(const ViewColor& c);
  virtual void setShadowColor(const ViewColor& c);
  virtual void setSecondTextFlag(bool flag) { secondTextFlag_ = flag; }
  virtual void setAlignment(int32_t alignment);
  // userData is handed back on each call and never freed here, so it must stay valid as long as
  // the callback is set.
  virtual void setValueToTextWithData(ValueToTextWithData f, void* userData);
  virtual void setValueToText(ValueToText f) { valueToText_ = f; }
  virtual void setTextToValue(TextToValue f) { textToValue_ = f; }
  virtual void setStyle(int32_t style);
  virtual void setTextStyle(int32_t style);
  virtual void setTextTransparent(bool transparent) { textTransparent_ = transparent; }

  // Paints background, edges and text in that order. A given bitmap replaces the background for
  // this call, and null or empty text paints only the rest.
  void drawText(KgDrawContext* context, const char* text, KgBitmap* bitmap);
  int32_t style() const { return style_; }

 protected:
  void setColour(ViewColor& field, const ViewColor& c);

  ValueToText valueToText_ = nullptr;
  ValueToTextWithData valueToTextWithData_ = nullptr;
  TextToValue textToValue_ = nullptr;
  void* userData_ = nullptr;
  int32_t alignment_ = 1;
  int32_t style_;
  // Holds one reference, released by setFont or the destructor.
  KgFontDesc* font_ = nullptr;
  int32_t textStyle_ = 0;
  ViewColor fontColor_ = kgcolor::white;
  ViewColor backColor_ = kgcolor::black;
  ViewColor frameColor_ = kgcolor::black;
  ViewColor shadowColor_ = kgcolor::red;
  bool textTransparent_ = true;
  bool secondTextFlag_ = true;
};
