// UProgressIndicator: the progress object of long operations (file copies, archives, streams).
// The controls library's progress notifier derives from it; on its own it only keeps the numbers.
#pragma once

#include <cstdint>

class UProgressIndicator {
 public:
  virtual ~UProgressIndicator() = default;

  // Inside enter/leave.
  virtual bool isBusy() const { return nesting_ > 0; }
  // Reads the byte behind the abort-flag pointer; false without one.
  virtual bool isAborted() const { return abortFlag_ && *abortFlag_; }
  virtual void enter() { ++nesting_; }
  virtual void leave() { --nesting_; }
  virtual void setText(const char* /*text*/) {}
  virtual void setAbortFlag(volatile uint8_t* flag) { abortFlag_ = flag; }
  virtual volatile uint8_t* getAbortFlag() const { return abortFlag_; }
  virtual void setMinimum(int32_t value) { minimum_ = value; }
  virtual void setMaximum(int32_t value) { maximum_ = value; }
  virtual void setValue(int32_t value) { value_ = value; }
  virtual int32_t getValue() const { return value_; }
  virtual void advance(int32_t step) { setValue(getValue() + step); }
  // Callers divide byte counts by it before they become values; 1 means plain byte counts.
  virtual int32_t getDivisor() const { return divisor_; }
  virtual void setDivisor(int32_t divisor) { divisor_ = divisor > 0 ? divisor : 1; }

  int32_t getMinimum() const { return minimum_; }
  int32_t getMaximum() const { return maximum_; }

 private:
  volatile uint8_t* abortFlag_ = nullptr;
  int32_t nesting_ = 0;
  int32_t minimum_ = 0;
  int32_t maximum_ = 0;
  int32_t value_ = 0;
  int32_t divisor_ = 1;
};
