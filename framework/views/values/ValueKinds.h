// The value kinds: UIntValue, UIntDefValue, UFloatValue, UFloatDefValue, UFloatTransformValue,
// UStringValue, URationalValue, UColorValue; the component interfaces IValueDecimals,
// IValueTransform and ITransformValue; the host creators of the creatable values.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/views/values/Value.h"

class UColor;

// The COM-style part shared by a value's extra interfaces: calls go to the value.
template <class Interface, class Owner>
class UValueFacet : public Interface {
 public:
  // The facet is a member of its owner in the classes below, so the plain pointer it keeps stays
  // valid for the facet's whole life and needs no reference.
  explicit UValueFacet(Owner* owner) : owner_(owner) {}
  // A copied facet would still point at the value it was copied from. With copying deleted, an
  // owner that holds a facet has to write its own copy constructor and bind a new facet to itself.
  UValueFacet(const UValueFacet&) = delete;
  UValueFacet& operator=(const UValueFacet&) = delete;
  // The owner answers the query, so a caller holding this interface can reach the same interfaces
  // as one holding the value.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    return owner_->queryInterface(id, object);
  }
  // There is no count in the facet. A reference taken through it is a reference on the value,
  // which keeps both alive.
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(owner_->addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(owner_->release()); }
  // The answer to a query of this interface: itself, with a reference.
  FResult handOut(void** object) {
    // Without a place to store the answer no reference may be added, since nobody could give it
    // back.
    if (!object) return kNoInterface;
    // The caller owes one release for this reference. It may come through releaseThunk, which
    // reaches the same count.
    owner_->addRef();
    *object = static_cast<Interface*>(this);
    return kResultOk;
  }

 protected:
  Owner* owner_;
};

// The arithmetic text form: "10" sets 10, "2*" doubles, "5-" subtracts 5, "4/" divides by 4
// (not by 0); a comma reads as a point; unreadable numbers are 0. Integer kinds truncate.
double applyTextArithmetic(const char* text, double value, bool integer);
// Truncated toward zero and held inside the 32-bit range.
int32_t truncateToInt32(double value);

// Whole-number value with an inclusive pair of limits. The default limits 0 and 1 make it a plain
// on/off value.
class UIntValue : public UValue {
  CM_CLASS(UIntValue, UValue)
 public:
  UIntValue(int32_t min = 0, int32_t max = 1);
  UIntValue(const UIntValue& other) = default;
  // The caller owns the reference of the new object. UValueList keeps it for its copied entries
  // and releases it in its destructor.
  CmObject* clone() const override { return new UIntValue(*this); }

  void setValue(int32_t value) override;
  int32_t getValue() const override { return value_; }
  int32_t getMin() const override { return min_; }
  int32_t getMax() const override { return max_; }
  void setMin(int32_t min) override;
  void setMax(int32_t max) override;
  void setNormalized(float position) override;
  void getText(CmTextBase& text) override;
  float getNormalized() override;
  // The kinds here answer 1 for whole numbers, 2 for floats and 3 for strings. Derived classes
  // inherit the answer, so a UColorValue also reports 1 and has to be told apart by its class.
  int32_t getType() const override { return 1; }
  void setText(const char* text) override;

 protected:
  int32_t value_;
  int32_t min_;
  int32_t max_;
};

class UIntDefValue : public UIntValue {
  CM_CLASS(UIntDefValue, UIntValue)
 public:
  // The default goes to default_ alone. The base constructor receives just the limits, so it can't
  // start the value at def.
  UIntDefValue(int32_t min = 0, int32_t max = 1, int32_t def = 0)
      : UIntValue(min, max), default_(def) {}
  UIntDefValue(const UIntDefValue& other) = default;
  CmObject* clone() const override { return new UIntDefValue(*this); }
  bool getDefault(int32_t& value) const override {
    value = default_;
    return true;
  }
  // Stored as given, without a check against min_ and max_, and the current value stays as it is.
  bool setDefault(int32_t value) override {
    default_ = value;
    return true;
  }

 protected:
  int32_t default_;
};

class UColorValue : public UIntValue {
  CM_CLASS(UColorValue, UIntValue)
 public:
  // The upper limit is the largest int32_t, so the range covers all non-negative integers.
  UColorValue() : UIntValue(0, 0x7FFFFFFF) {}
  UColorValue(const UColorValue& other) = default;
  CmObject* clone() const override { return new UColorValue(*this); }
  void getText(CmTextBase& text) override;  // "#RRGGBB"
  void setText(const char* text) override;  // "#hex" or decimal; unreadable: nothing
  void setColor(const UColor& colour);
  UColor getColor() const;
};

class IValueDecimals : public FUnknown {
 public:
  static const FUID kIid;
  virtual void FW_COMCALL setDecimals(int32_t decimals) = 0;
  virtual int32_t FW_COMCALL getDecimals() = 0;

 protected:
  // Protected, so that nobody can delete through the interface; lifetime is a matter of the
  // reference count.
  ~IValueDecimals() = default;
};

// The facet needs just a pointer to UFloatValue, while UFloatValue holds the facet by value. That
// forces this order: forward declaration, facet, then the full class.
class UFloatValue;

class UFloatDecimalsAccess final : public UValueFacet<IValueDecimals, UFloatValue> {
 public:
  using UValueFacet::UValueFacet;
  void FW_COMCALL setDecimals(int32_t decimals) override;
  int32_t FW_COMCALL getDecimals() override;
};

// Float value behind the integer interface of UValue. The integer setters convert and pass on to
// the float ones, and the integer getters truncate, so the fraction is visible through the float
// methods only.
class UFloatValue : public UValue {
  CM_CLASS(UFloatValue, UValue)
 public:
  UFloatValue(float min = 0, float max = 1);
  // Can't be defaulted, because decimalsAccess_ is not copyable and has to be bound to the new
  // object.
  UFloatValue(const UFloatValue& other);
  CmObject* clone() const override { return new UFloatValue(*this); }

  virtual float getFloatValue() const { return value_; }
  virtual void setFloatValue(float value);
  virtual float clampFloat(float value) const;
  virtual void writeFloat(float value);
  // A kind without a default answers false and leaves the caller's variable untouched.
  // UFloatDefValue overrides this together with setFloatDefault; the two belong together.
  virtual bool getFloatDefault(float&) const { return false; }
  virtual bool setFloatDefault(float) { return false; }

  int32_t getDecimals() const { return decimals_; }
  void setDecimals(int32_t decimals) { decimals_ = decimals; }

  // A float holds whole numbers exactly only up to 16777216, so 16777217 arrives as 16777216.
  void setValue(int32_t value) override { setFloatValue(float(value)); }
  // Truncates toward zero: 2.9 reads as 2 and -2.9 as -2. The limits below follow the same rule,
  // so a range of 0.5 to 1.5 is reported as 0 to 1.
  int32_t getValue() const override { return truncateToInt32(value_); }
  int32_t getMin() const override { return truncateToInt32(min_); }
  int32_t getMax() const override { return truncateToInt32(max_); }
  void setMin(int32_t value) override { setFloatMin(float(value)); }
  void setMax(int32_t value) override { setFloatMax(float(value)); }
  void setNormalized(float position) override;
  // Both steps start from value_ and go through the virtual writeFloat, so an override of it also
  // sees them.
  void decrement() override { writeFloat(value_ - step()); }
  void increment() override { writeFloat(value_ + step()); }
  void assign(const UValue& other) override;
  bool getDefault(int32_t& value) const override;
  bool setDefault(int32_t value) override { return setFloatDefault(float(value)); }
  void getText(CmTextBase& text) override;

  int32_t getType() const override { return 2; }
  // Reads value_ directly, as getValue does. A subclass that overrides getFloatValue doesn't
  // change what these two return.
  float getFloat() override { return value_; }
  void setFloat(float value, bool updateTarget) override;
  float getFloatMin() override { return min_; }
  float getFloatMax() override { return max_; }
  void setFloatMin(float value) override;
  void setFloatMax(float value) override;
  float getNormalized() override;
  void setText(const char* text) override;
  bool resetToDefault() override;
  // Drops the result of setFloatDefault, so on a kind without a default the call has no effect and
  // the caller isn't told.
  void setDefaultFloat(float value) override { setFloatDefault(value); }
  bool getDefaultFloat(float& value) override { return getFloatDefault(value); }
  FResult queryValueInterface(const FUID& id, void** object) override;

  bool readBinary(FObjectArchive& archive) override;  // float through writeFloat
  bool writeBinary(FObjectArchive& archive) override;
  bool storeState(FAttributeStore& attributes) override;  // "Value" only
  bool restoreState(FAttributeStore& attributes) override;

 protected:
  float step() const;

  // Part of the value itself, so an interface pointer to it is good for as long as the value is
  // referenced.
  UFloatDecimalsAccess decimalsAccess_;
  float value_;
  float min_;
  float max_;
  // Starts at 4; setDecimals stores any number unchecked.
  int32_t decimals_ = 4;
};

class UFloatDefValue : public UFloatValue {
  CM_CLASS(UFloatDefValue, UFloatValue)
 public:
  UFloatDefValue(float min = 0, float max = 1, float def = 0)
      : UFloatValue(min, max), default_(def) {}
  // Defaulting works here because the copy constructor of UFloatValue deals with the facet and
  // default_ is a plain number.
  UFloatDefValue(const UFloatDefValue& other) = default;
  CmObject* clone() const override { return new UFloatDefValue(*this); }
  bool getFloatDefault(float& value) const override {
    value = default_;
    return true;
  }
  bool setFloatDefault(float value) override {
    default_ = value;
    return true;
  }

 protected:
  float default_;
};

// A component's mapping between position 0..1 and value.
class IValueTransform : public FUnknown {
 public:
  // The interface declares no kIid, unlike ITransformValue, so a transform reaches a value as a
  // pointer through setTransform or the constructor.
  virtual float FW_COMCALL normalizedOf(float value) = 0;
  virtual float FW_COMCALL valueOf(float position) = 0;

 protected:
  ~IValueTransform() = default;
};

class ITransformValue : public FUnknown {
 public:
  static const FUID kIid;
  virtual IValueTransform* FW_COMCALL getTransform() = 0;  // no reference added
  virtual void FW_COMCALL setTransform(IValueTransform* transform) = 0;

 protected:
  ~ITransformValue() = default;
};

class UFloatTransformValue;

// Second facet of the same object: its references and those of the decimals facet land on one
// count.
class UTransformAccess final : public UValueFacet<ITransformValue, UFloatTransformValue> {
 public:
  using UValueFacet::UValueFacet;
  IValueTransform* FW_COMCALL getTransform() override;
  void FW_COMCALL setTransform(IValueTransform* transform) override;
};

// Created by components only (no creation by class name).
class UFloatTransformValue : public UFloatDefValue {
  CM_CLASS_NAME(UFloatTransformValue, UFloatDefValue)
 public:
  explicit UFloatTransformValue(IValueTransform* transform = nullptr);
  // Written by hand for two reasons: the facet must be bound to the copy, and transform_ is
  // counted, so a bare pointer copy would leave two owners sharing one reference.
  UFloatTransformValue(const UFloatTransformValue& other);
  ~UFloatTransformValue() override;
  CmObject* clone() const override { return new UFloatTransformValue(*this); }

  // Borrowed pointer. A caller who keeps it beyond the next setTransform or the life of this value
  // needs a reference of its own.
  IValueTransform* getTransform() const { return transform_; }
  void setTransform(IValueTransform* transform);
  // Overridden together with getNormalized, since a mapping used in one direction alone would make
  // a position read back differently from the one set.
  void setNormalized(float position) override;
  float getNormalized() override;
  FResult queryValueInterface(const FUID& id, void** object) override;

 private:
  UTransformAccess transformAccess_;
  IValueTransform* transform_ = nullptr;  // counted
};

class UStringValue : public UValue {
  CM_CLASS(UStringValue, UValue)
 public:
  explicit UStringValue(const char* text = nullptr) : text_(text) {}
  UStringValue(const UStringValue& other) = default;
  CmObject* clone() const override { return new UStringValue(*this); }

  void setString(const char* text);
  void setStringUpdating(const char* text);
  const CmText& getString() const { return text_; }

  // The integer view tells only whether there is text: an empty string gives 0, and the text "0"
  // gives 1.
  int32_t getValue() const override { return text_.isEmpty() ? 0 : 1; }
  void getText(CmTextBase& text) override { text.assign(text_); }
  void assign(const UValue& other) override;
  int32_t getType() const override { return 3; }
  // Text input takes the updating route, whereas UValueList::setStringByTag and setStringByName
  // call setString.
  void setText(const char* text) override { setStringUpdating(text); }

  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;
  bool storeState(FAttributeStore& attributes) override;  // "String"
  bool restoreState(FAttributeStore& attributes) override;

 private:
  CmText text_;
};

class URationalValue : public UValue {
  CM_CLASS(URationalValue, UValue)
 public:
  // A bit within options_. setOptions replaces the whole set, so combine it with getOptions to
  // keep other bits.
  static constexpr uint16_t kPositiveOnly = 1;

  URationalValue() { setStyle(kContinuous); }
  URationalValue(const URationalValue& other) = default;
  CmObject* clone() const override { return new URationalValue(*this); }

  // Passes the other part along unchanged. Changing both parts this way goes through an
  // intermediate fraction: from 1/1 to 3/4, setNumerator(3) first asks for 3/1. Use setFraction to
  // change them in one step.
  virtual void setNumerator(int32_t n) { setFraction(n, denominator_); }
  virtual void setDenominator(int32_t d) { setFraction(numerator_, d); }
  virtual int32_t getNumerator() const { return numerator_; }
  virtual int32_t getDenominator() const { return denominator_; }
  virtual void setFraction(int32_t n, int32_t d);
  virtual void getFraction(int32_t& n, int32_t& d) const {
    n = numerator_;
    d = denominator_;
  }
  virtual void writeFraction(int32_t n, int32_t d);
  virtual void normalizeFraction(int32_t& n, int32_t& d) const;

  uint16_t getOptions() const { return options_; }
  void setOptions(uint16_t options) { options_ = options; }

  // numerator << 16 | (denominator & 0xFFFF)
  int32_t getValue() const override;
  void setValue(int32_t value) override;
  // These limits don't bound the packed integer of getValue: 3/4 packs to 3 * 65536 + 4 = 196612.
  int32_t getMin() const override { return 0; }
  int32_t getMax() const override { return 100; }
  // A step moves the numerator by one and keeps the denominator, so incrementing 3/4 asks
  // writeFraction for 4/4.
  void decrement() override { writeFraction(numerator_ - 1, denominator_); }
  void increment() override { writeFraction(numerator_ + 1, denominator_); }
  void assign(const UValue& other) override;
  void getText(CmTextBase& text) override;
  void setText(const char* text) override;

 private:
  int32_t numerator_ = 1;
  int32_t denominator_ = 1;
  uint16_t options_ = 0;
};

// The six host classes components create values by (start-up registration).
void registerValueHostClasses();
