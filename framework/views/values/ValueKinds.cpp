/*
 * Implements the concrete kinds of value: integer, colour, float, float with a transform, string
 * and fraction, and the creators through which a host gets them by class id. Each kind keeps its
 * own typed storage. Its setters bring the input into the permitted form, stop if nothing differs,
 * and otherwise store it and call changed(); the write variants then update the target as well.
 * Text typed for integers and floats first passes through applyTextArithmetic(), which can combine
 * it with the current value.
 */
#include "framework/views/values/ValueKinds.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/io/Attributes.h"
#include "framework/views/Colors.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/FloatText.h"

CM_REGISTER_CLASS(UIntValue, UValue, 0);
CM_REGISTER_CLASS(UIntDefValue, UIntValue, 0);
CM_REGISTER_CLASS(UColorValue, UIntValue, 0);
CM_REGISTER_CLASS(UFloatValue, UValue, 0);
CM_REGISTER_CLASS(UFloatDefValue, UFloatValue, 0);
CM_REGISTER_CLASS(UStringValue, UValue, 0);
CM_REGISTER_CLASS(URationalValue, UValue, 0);

const FUID IValueDecimals::kIid(0x86F79E00, 0x9B904F30, 0xAA215FA9, 0xFE4724BE);
const FUID ITransformValue::kIid(0xACA107D0, 0xC45E49F8, 0xA7D3B51B, 0xAB303194);

namespace {

// The number of a text with the first comma read as a point; 0 when none is read.
float readNumber(const char* text) {
  std::string copy(text ? text : "");
  size_t comma = copy.find(',');
  if (comma != std::string::npos) copy[comma] = '.';
  float x = 0;
  // Only the leading number is read and the rest ignored, so "5+" gives 5 and the operator is left
  // for applyTextArithmetic().
  if (std::sscanf(copy.c_str(), "%f", &x) != 1) x = 0;
  return x;
}

}  // namespace

// Converting a double outside the int32 range is undefined in C++, so such input is pinned to the
// nearest end: 3e9 gives INT32_MAX. NaN gives 0, and -2.9 gives -2.
int32_t truncateToInt32(double value) {
  if (!(value == value)) return 0;  // NaN
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return int32_t(value);
}

// The operator is the last character, so a leading sign stays part of the number. On a value of
// 10, "5+" gives 15, "5-" gives 5, "4/" gives 2.5 (2 for an integer), and "-5" simply gives -5.
double applyTextArithmetic(const char* text, double value, bool integer) {
  const size_t length = text ? std::strlen(text) : 0;
  const char last = length ? text[length - 1] : 0;
  double x = readNumber(text);
  double result;
  switch (last) {
    case '*': result = value * x; break;
    // For integers the operand loses its fraction before adding or subtracting, so "1.7+" adds 1.
    // Multiplication keeps it: "1.5*" turns 10 into 15.
    case '+': result = value + (integer ? std::trunc(x) : x); break;
    case '-': result = value - (integer ? std::trunc(x) : x); break;
    // Division by zero, which includes text without a readable number before the slash, leaves the
    // value as it was.
    case '/': result = x == 0 ? value : value / x; break;
    default: result = x; break;
  }
  return integer ? std::trunc(result) : result;
}

// ---- UIntValue

UIntValue::UIntValue(int32_t min, int32_t max) : value_(min), min_(min), max_(max) {
  // With this style, endEdit() also updates the target of a bracketed value, which it does not do
  // for the base's switch style.
  setStyle(kContinuous);
}

void UIntValue::setValue(int32_t value) {
  // Clamping comes before the comparison, so writing 15 to a value already at its maximum of 10
  // counts as no change.
  value = clamp(value);
  if (value == value_) return;
  value_ = value;
  changed(kHintChanged);
}

namespace {

// A new minimum lifts the maximum when needed and moves a value below it (through set); a new
// maximum moves a value above it. Either way the dependants hear of the change.
template <class T, class Set>
void changeMinimum(UValue& owner, T& min, T& max, T value, T newMin, Set set) {
  if (newMin == min) return;
  // The limits are stored before set runs because set clamps against them. With range 0..10 and
  // value 3, a minimum of 12 makes the range 12..12 and then moves the value to 12. That move
  // reports the change itself, so dependants are told once.
  min = newMin;
  if (max < newMin) max = newMin;
  if (value < newMin)
    set(newMin);
  else
    owner.changed(UValue::kHintChanged);
}

template <class T, class Set>
void changeMaximum(UValue& owner, T& max, T value, T newMax, Set set) {
  if (newMax == max) return;
  // Also stored before set clamps: in 0..10, a maximum of 5 moves a value of 8 to 5, while a value
  // of 3 stays and only the range change is reported.
  max = newMax;
  if (newMax < value)
    set(newMax);
  else
    owner.changed(UValue::kHintChanged);
}

}  // namespace

void UIntValue::setMin(int32_t min) {
  changeMinimum(*this, min_, max_, value_, min, [this](int32_t v) { setValue(v); });
}

void UIntValue::setMax(int32_t max) {
  changeMaximum(*this, max_, value_, max, [this](int32_t v) { setValue(v); });
}

void UIntValue::setNormalized(float position) {
  // Taken in double because the difference of two int32 limits can overflow int32.
  double span = double(max_) - double(min_);
  // Rounds to the nearest step, unlike the base: in 0..10 a position of 0.57 gives 5.7, then 6.2,
  // then 6.
  setValue(truncateToInt32(double(min_) + std::trunc(double(float(span) * position) + 0.5)));
}

void UIntValue::getText(CmTextBase& text) { text.format("%ld", long(value_)); }

float UIntValue::getNormalized() {
  if (max_ == min_) return 0.f;
  return float((double(value_) - min_) / (double(max_) - min_));
}

// The text may be relative to the current value, as in "5+". The result is clamped by setValue(),
// and the target is updated even if the number stays the same.
void UIntValue::setText(const char* text) {
  writeValue(truncateToInt32(applyTextArithmetic(text, value_, true)));
}

// ---- UColorValue

void UColorValue::getText(CmTextBase& text) { text.format("#%06X", unsigned(value_)); }

// A leading # selects hexadecimal, anything else decimal: "#FF8000" gives 16744448. Null or empty
// text changes nothing.
void UColorValue::setText(const char* text) {
  if (!text || !*text) return;
  long parsed = -1;
  if (text[0] == '#') {
    unsigned hex = 0;
    // The mask keeps hexadecimal input non-negative, so it can never collide with the -1 that
    // marks unreadable text.
    if (std::sscanf(text + 1, "%X", &hex) == 1) parsed = long(hex & 0x7FFFFFFF);
  } else {
    int number = -1;
    if (std::sscanf(text, "%d", &number) == 1) parsed = number;
  }
  // A typed decimal -1 is treated like unreadable text too; neither the value nor the target is
  // touched.
  if (parsed == -1) return;
  writeValue(int32_t(parsed));
}

// Goes through setValue(), so dependants learn of the new colour but the target does not.
void UColorValue::setColor(const UColor& colour) { setValue(int32_t(colour.toRGB())); }

UColor UColorValue::getColor() const { return UColor::UColorFromRGB(uint32_t(value_)); }

// ---- UFloatValue

void FW_COMCALL UFloatDecimalsAccess::setDecimals(int32_t decimals) { owner_->setDecimals(decimals); }
int32_t FW_COMCALL UFloatDecimalsAccess::getDecimals() { return owner_->getDecimals(); }

UFloatValue::UFloatValue(float min, float max)
    : decimalsAccess_(this), value_(min), min_(min), max_(max) {
  setStyle(kContinuous);
}

// The decimals interface is bound to the new object; copying the member would send its calls to
// the source value.
UFloatValue::UFloatValue(const UFloatValue& other)
    : UValue(other), decimalsAccess_(this), value_(other.value_), min_(other.min_),
      max_(other.max_), decimals_(other.decimals_) {}

void UFloatValue::setFloatValue(float value) {
  value = clampFloat(value);
  if (value == value_) return;
  value_ = value;
  changed(kHintChanged);
}

float UFloatValue::clampFloat(float value) const {
  if (value < min_) value = min_;
  if (value > max_) value = max_;
  return value;
}

// Float counterpart of writeValue(): the target is updated even when clamping or equality leaves
// the number unchanged.
void UFloatValue::writeFloat(float value) {
  setFloatValue(value);
  updateTarget();
}

void UFloatValue::setNormalized(float position) { setFloatValue(min_ + (max_ - min_) * position); }

float UFloatValue::step() const {
  if (decimals_ == 1) return 0.1f;
  if (decimals_ == 2 || decimals_ < 0) return 0.01f;
  return 1.0f;
}

// Takes the most exact form the source offers. A fraction has to be divided here, because its
// getValue() packs both parts into one integer: 3/4 should arrive as 0.75, not as 196612.
void UFloatValue::assign(const UValue& other) {
  if (other.isKindOf("UFloatValue")) {
    writeFloat(static_cast<const UFloatValue&>(other).getFloatValue());
  } else if (other.isKindOf("URationalValue")) {
    auto& rational = static_cast<const URationalValue&>(other);
    writeFloat(float(double(rational.getNumerator()) / double(rational.getDenominator())));
  } else {
    writeValue(other.getValue());
  }
}

bool UFloatValue::getDefault(int32_t& value) const {
  float def = 0;
  if (!getFloatDefault(def)) return false;
  // The integer view drops the fraction, so a default of 0.75 is reported as 0.
  value = truncateToInt32(def);
  return true;
}

void UFloatValue::getText(CmTextBase& text) { formatFloatText(text, value_, decimals_); }

void UFloatValue::setFloat(float value, bool update) {
  setFloatValue(value);
  // Uses the overridable notifyTarget(), whereas writeFloat() calls updateTarget() directly.
  if (update) notifyTarget();
}

void UFloatValue::setFloatMin(float value) {
  changeMinimum(*this, min_, max_, value_, value, [this](float v) { setFloatValue(v); });
}

void UFloatValue::setFloatMax(float value) {
  changeMaximum(*this, max_, value_, value, [this](float v) { setFloatValue(v); });
}

float UFloatValue::getNormalized() {
  if (max_ == min_) return 0.f;
  return (value_ - min_) / (max_ - min_);
}

void UFloatValue::setText(const char* text) {
  writeFloat(float(applyTextArithmetic(text, value_, false)));
}

// Repeats the base's sequence with the float default, since going through the integer one would
// reset to 0 instead of 0.75.
bool UFloatValue::resetToDefault() {
  float def = 0;
  if (!getFloatDefault(def)) return false;
  if (def == value_) return true;
  bool bracketed = isEditBracketed();
  if (bracketed) beginEdit();
  writeFloat(def);
  if (bracketed) endEdit();
  return true;
}

FResult UFloatValue::queryValueInterface(const FUID& id, void** object) {
  if (id == IValueDecimals::kIid) return decimalsAccess_.handOut(object);
  return UValue::queryValueInterface(id, object);
}

bool UFloatValue::readBinary(FObjectArchive& archive) {
  float value = 0;
  if (!archive.getStream()->readFloat(value)) return false;
  // Unlike the base, loading also updates the target. A failed read returns earlier and keeps the
  // old number.
  writeFloat(value);
  return true;
}

bool UFloatValue::writeBinary(FObjectArchive& archive) {
  return archive.getStream()->writeFloat(value_) && archive.getStatus() == 0;
}

// Stores the number alone, without the limits the base adds, so the range must already be in place
// when restoreState() clamps.
bool UFloatValue::storeState(FAttributeStore& attributes) {
  if (attributes.isKindOf("FAttributes"))
    return static_cast<FAttributes&>(attributes).setFloat("Value", value_);
  char number[64];
  // Nine significant digits are enough to tell any two floats apart, so the text reads back as the
  // same number.
  std::snprintf(number, sizeof number, "%.9g", double(value_));
  return attributes.setStringRef("Value", number);
}

bool UFloatValue::restoreState(FAttributeStore& attributes) {
  if (attributes.isKindOf("FAttributes")) {
    float value = 0;
    if (static_cast<FAttributes&>(attributes).getFloat("Value", value)) writeFloat(value);
    return true;
  }
  CmText text;
  if (attributes.getString("Value", text)) {
    char* end = nullptr;
    double value = std::strtod(text.text(), &end);
    // An unmoved end pointer means no number was found, and the current value is kept.
    if (end != text.text()) writeFloat(float(value));
  }
  return true;
}

// ---- UFloatTransformValue

IValueTransform* FW_COMCALL UTransformAccess::getTransform() { return owner_->getTransform(); }
void FW_COMCALL UTransformAccess::setTransform(IValueTransform* transform) {
  owner_->setTransform(transform);
}

UFloatTransformValue::UFloatTransformValue(IValueTransform* transform)
    : UFloatDefValue(0, 1, 0), transformAccess_(this) {
  setTransform(transform);
}

UFloatTransformValue::UFloatTransformValue(const UFloatTransformValue& other)
    : UFloatDefValue(other), transformAccess_(this), transform_(other.transform_) {
  // Both values share the transform, and each destructor releases it, so the copy takes its own
  // reference. The range came along with the base copy.
  if (transform_) transform_->addRefThunk();
}

UFloatTransformValue::~UFloatTransformValue() {
  if (transform_) transform_->releaseThunk();
}

void UFloatTransformValue::setTransform(IValueTransform* transform) {
  // Added before the old one is released: if the same transform is set again, its last reference
  // could otherwise vanish in between.
  if (transform) transform->addRefThunk();
  if (transform_) transform_->releaseThunk();
  transform_ = transform;
  if (transform) {
    // The ends of the transform become the range, minimum first. Going from 0..1 to 20..20000, the
    // minimum lifts maximum and value to 20, then the maximum rises to 20000. Removing a transform
    // leaves the range as it is.
    setFloatMin(transform->valueOf(0));
    setFloatMax(transform->valueOf(1));
  }
}

void UFloatTransformValue::setNormalized(float position) {
  // The transform replaces the linear mapping, and its result is still clamped by setFloatValue().
  // getNormalized() must use the same transform in reverse, or positions would not match.
  if (transform_)
    setFloatValue(transform_->valueOf(position));
  else
    UFloatDefValue::setNormalized(position);
}

float UFloatTransformValue::getNormalized() {
  return transform_ ? transform_->normalizedOf(value_) : UFloatDefValue::getNormalized();
}

FResult UFloatTransformValue::queryValueInterface(const FUID& id, void** object) {
  if (id == ITransformValue::kIid) return transformAccess_.handOut(object);
  return UFloatDefValue::queryValueInterface(id, object);
}

// ---- UStringValue

void UStringValue::setString(const char* text) {
  // Null counts as empty text, so setting null on an empty string reports nothing.
  if (text_.compare(text ? text : "") == 0) return;
  text_.assign(text);
  changed(kHintChanged);
}

void UStringValue::setStringUpdating(const char* text) {
  setString(text);
  updateTarget();
}

void UStringValue::assign(const UValue& other) {
  // Other kinds are ignored entirely, without even a target update.
  if (other.isKindOf("UStringValue"))
    setStringUpdating(static_cast<const UStringValue&>(other).getString().text());
}

bool UStringValue::readBinary(FObjectArchive& archive) {
  // Read into a temporary first, so a failed read leaves the current text alone.
  CmText text;
  if (!text.readBinary(archive)) return false;
  text_.takeOver(text);
  // No comparison is made here: after a successful read the target and then the dependants are
  // told, even if the text is the same.
  updateTarget();
  changed(kHintChanged);
  return true;
}

bool UStringValue::writeBinary(FObjectArchive& archive) { return text_.writeBinary(archive); }

bool UStringValue::storeState(FAttributeStore& attributes) {
  return attributes.setStringRef("String", text_.text());
}

bool UStringValue::restoreState(FAttributeStore& attributes) {
  CmText text;
  if (attributes.getString("String", text)) text_.takeOver(text);
  changed(kHintChanged);
  return true;
}

// ---- URationalValue

void URationalValue::normalizeFraction(int32_t& n, int32_t& d) const {
  // A zero in either part becomes 1, so 0/0 turns into 1/1. This keeps zero denominators out of
  // the division in UFloatValue::assign().
  if (d == 0) d = 1;
  if (n == 0) n = 1;
  if (options_ & kPositiveOnly) {
    if (d < 0)
      d = 1;
    else if (n < 0)
      n = 1;
  }
}

// Compared after normalizing but never reduced, so 2/4 and 1/2 count as different fractions.
void URationalValue::setFraction(int32_t n, int32_t d) {
  normalizeFraction(n, d);
  if (n == numerator_ && d == denominator_) return;
  numerator_ = n;
  denominator_ = d;
  changed(kHintChanged);
}

void URationalValue::writeFraction(int32_t n, int32_t d) {
  setFraction(n, d);
  updateTarget();
}

int32_t URationalValue::getValue() const {
  // Numerator in the upper half, denominator in the lower: 3/4 gives 3 * 65536 + 4 = 196612. The
  // shift is done unsigned because the numerator may be negative.
  return int32_t(uint32_t(numerator_) << 16 | (uint32_t(denominator_) & 0xFFFF));
}

// Unpacks what getValue() packs: 196612 gives 3 and 4. Nonzero numerators from -32768 to 32767 and
// denominators from 1 to 32767 survive the round trip.
void URationalValue::setValue(int32_t value) { setFraction(value >> 16, value & 0x7FFF); }

void URationalValue::assign(const UValue& other) {
  if (other.isKindOf("URationalValue")) {
    auto& rational = static_cast<const URationalValue&>(other);
    // Copies the parts directly, since the packed form would cut them to 16 bits.
    writeFraction(rational.getNumerator(), rational.getDenominator());
  } else {
    writeValue(other.getValue());
  }
}

void URationalValue::getText(CmTextBase& text) {
  // The sign is written once in front: 3/-4 shows as "-3/4" and -3/-4 as "3/4". The parts are
  // widened to 64 bits because the magnitude of INT32_MIN does not fit in int32.
  const bool negative = (numerator_ < 0) != (denominator_ < 0);
  text.format(negative ? "-%lu/%lu" : "%lu/%lu",
              static_cast<unsigned long>(std::llabs(int64_t(numerator_))),
              static_cast<unsigned long>(std::llabs(int64_t(denominator_))));
}

void URationalValue::setText(const char* text) {
  std::string copy(text ? text : "");
  size_t slash = copy.find('/');
  // Without a slash this takes the whole text and the denominator stays 1, so "3" becomes 3/1.
  // Each part is truncated separately: "2.7/4" gives 2/4. Trailing operators have no effect here.
  std::string numerator = copy.substr(0, slash);
  for (char& c : numerator)
    if (c == ',') c = '.';
  int32_t n = truncateToInt32(readNumber(numerator.c_str()));
  int32_t d = 1;
  if (slash != std::string::npos) {
    std::string denominator = copy.substr(slash + 1);
    for (char& c : denominator)
      if (c == ',') c = '.';
    d = truncateToInt32(readNumber(denominator.c_str()));
  }
  writeFraction(n, d);
}

// ---- creatable values

namespace {

// Adds no reference: the one that comes with new passes to whoever asked for the object.
FUnknown* interfaceOf(UValue* value) { return value->getInterface(); }

FUnknown* createSwitch() { return interfaceOf(new UValue); }
// The creator sets a narrow range, and UIntValue clamps to it, so a host should set its limits
// before writing a value.
FUnknown* createInt() {
  auto* value = new UIntDefValue(0, 1, 0);
  value->setStepExact(true);
  return interfaceOf(value);
}
FUnknown* createFloat() { return interfaceOf(new UFloatDefValue(0, 1, 0)); }
FUnknown* createString() { return interfaceOf(new UStringValue); }
FUnknown* createStringList() { return interfaceOf(new UStringListValue); }
FUnknown* createTransform() { return interfaceOf(new UFloatTransformValue); }

}  // namespace

// Ties each class id to its creator. Hosts ask by id, so changing an id or swapping two creators
// would give them nothing or the wrong kind.
void registerValueHostClasses() {
  registerClass(FUID(0x6F1A9248, 0x4D0548A6, 0x88FCF26A, 0xAF46D307), &createSwitch);
  registerClass(FUID(0x5ABBE926, 0xA52F4F46, 0x93593657, 0x5562669A), &createInt);
  registerClass(FUID(0x20042660, 0x62E44B3C, 0x9384A3AA, 0x1968EF4B), &createFloat);
  registerClass(FUID(0xFDD71653, 0x030545AD, 0x95DBBBB8, 0x46E2BD74), &createString);
  registerClass(FUID(0x220D8C5A, 0xF2FE42E9, 0xB8B0EBC0, 0x9CC2DE74), &createStringList);
  registerClass(FUID(0x1B8853E2, 0xA7C14F2E, 0x9D2B1945, 0x86D0735E), &createTransform);
}
