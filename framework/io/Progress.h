// UProgressIndicator: the progress object of long operations (file copies, archives, streams).
// The progress dialogs derive from it; on its own it only keeps the numbers.
#pragma once

#include <cstdint>

class UProgressIndicator {
 public:
  virtual ~UProgressIndicator() = default;

  virtual bool isActive() const { return nesting_ > 0; }
  // Reads the byte behind the cancel-flag pointer; false without one.
  virtual bool isCancelled() const { return cancelFlag_ && *cancelFlag_; }
  virtual void begin() { ++nesting_; }
  virtual void end() { --nesting_; }
  virtual void setText(const char* /*text*/) {}
  virtual void setCancelFlag(volatile uint8_t* flag) { cancelFlag_ = flag; }
  virtual volatile uint8_t* getCancelFlag() const { return cancelFlag_; }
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
  volatile uint8_t* cancelFlag_ = nullptr;
  int32_t nesting_ = 0;
  int32_t minimum_ = 0;
  int32_t maximum_ = 0;
  int32_t value_ = 0;
  int32_t divisor_ = 1;
};
