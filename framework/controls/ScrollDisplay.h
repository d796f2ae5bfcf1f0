// UScrollDisplay: shows its value's text as a marquee that scrolls sideways in an endless loop
// (or one fast pass), driven by a controller timer; a click stops or restarts it, a drag moves
// it by hand. UScrollDisplayDef makes and measures the two text items it scrolls.
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"

class UFont;
class UBrush;
class UIntValue;
class UScrollView;
class UTimer;

class UScrollDisplayDef : public CmObject {
  CM_CLASS(UScrollDisplayDef, CmObject)
 public:
  UScrollDisplayDef() = default;
  UScrollDisplayDef(const UScrollDisplayDef& other) : CmObject(other) {}
  CmObject* clone() const override { return new UScrollDisplayDef(*this); }

  // A new item with one reference for the caller; it takes its own reference to the value.
  virtual UView* createItem(const URect& frame, UValue* value);
  // The pixel width of the item's text; 0 for an item this definition did not make.
  virtual int32_t measureItem(UView* item);
};

class UScrollDisplay : public UControl {
  CM_CLASS(UScrollDisplay, UControl)
 public:
  UScrollDisplay();
  // value: the text (null: an empty text value of its own); definition and modeValue get a
  // reference of their own (null: a plain definition, a 0..1 mode value of its own).
  UScrollDisplay(const URect& frame, UValue* value, uint32_t scrollStyle, UScrollDisplayDef* definition,
                 UValue* modeValue, const char* name);
  // Shares the value, definition and mode value; makes its own items, position and timer.
  UScrollDisplay(const UScrollDisplay& other);
  UScrollDisplay& operator=(const UScrollDisplay&) = delete;
  ~UScrollDisplay() override;
  CmObject* clone() const override { return new UScrollDisplay(*this); }

  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;
  bool onMouseDown(const UPoint& point) override;
  bool isEditableControl() const override { return false; }

  void setRunning(bool running);
  bool isRunning() const { return running_; }
  void setMode(int32_t mode);
  int32_t getMode() const;
  void setTextFont(const UFont& font);
  void setBackBrush(const UBrush& brush);
  void layout();

  void setGap(int32_t gap) { gap_ = gap; }
  void setStep(int32_t step) { step_ = step; }
  // A running timer restarts with the new interval.
  void setInterval(int32_t milliseconds);
  int32_t getGap() const { return gap_; }
  int32_t getStep() const { return step_; }
  int32_t getInterval() const { return interval_; }
  int32_t getPosition() const;
  // The loop length: where the second copy of the text starts.
  int32_t getLoopLength() const;
  UTimer* getTimer() const { return timer_; }
  UView* getItem(int index) const { return index == 0 ? first_ : second_; }
  UScrollView* getScrollView() const { return scrollView_; }
  UScrollDisplayDef* getDefinition() const { return definition_; }

 private:
  void build(uint32_t scrollStyle);
  void setPosition(int32_t position);
  void startFastPass();
  void restartTimer();
  void stopTimer();

  int32_t gap_ = 10;
  int32_t step_ = 1;
  int32_t interval_ = 150;
  int32_t pause_ = 500;
  uint32_t resumeTime_ = 0;
  bool running_ = false;
  UValue* mode_ = nullptr;
  UScrollView* scrollView_ = nullptr;
  UIntValue* position_ = nullptr;
  UView* first_ = nullptr;
  UView* second_ = nullptr;
  UTimer* timer_ = nullptr;
  UScrollDisplayDef* definition_ = nullptr;
  uint32_t scrollStyle_ = 0;
};
