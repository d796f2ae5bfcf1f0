/*
 * Implements a tagged union value and an expression tree that computes with it. Setters release
 * the old content, then write the kind bits and the union member; the owned bit decides whether
 * clear() frees a text or releases an object. Content that is no number reads as 0, and mixed-kind
 * comparison and arithmetic rely on that by going through getDouble(). Evaluation recurses into
 * both operands, collects their results in local variants and combines them into the caller's
 * result.
 */
#include "framework/base/Variant.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/base/DelegatingUnknown.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/base/String.h"
#include "framework/base/Text.h"
#include "framework/base/Uid.h"
#include "framework/base/VariantValue.h"
#include "framework/base/Wildcard.h"

CM_REGISTER_CLASS(CmVariant, CmObject, 0);

namespace {
// One hook for the whole process; a later setObjectTextForm replaces it. While it is null, toText
// fails for objects other than strings.
CmVariant::ObjectTextForm objectTextForm = nullptr;

// Allocated with malloc because clear() releases owned texts with free. Null when memory runs out.
char* duplicate(const char* text) {
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// sscanf with an explicit width, so a run of digits is never read past kNumberWidth.
bool scanDouble(const char* text, double& value) {
  return text && std::sscanf(text, "%64lf", &value) == 1;
}

// Twenty characters hold a sign and the 19 digits of the largest 64-bit value. Scanning stops at
// the first unfit character, so "12ab" gives 12 and "3.7" gives 3.
bool scanInt64(const char* text, int64_t& value) {
  return text && std::sscanf(text, "%20" SCNd64, &value) == 1;
}

int64_t truncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  // INT64_MAX has no exact double and this constant rounds to 2^63, so >= catches every value too
  // large to cast; converting one out of range would be undefined.
  if (value >= 9223372036854775807.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return int64_t(value);
}
}  // namespace

void CmVariant::setObjectTextForm(ObjectTextForm form) { objectTextForm = form; }

void CmVariant::clear() {
  if (flags_ & kOwned) {
    if (getKind() == kText)
      std::free(const_cast<char*>(value_.text));
    else if (getKind() == kObject && value_.object)
      value_.object->release();
  }
  flags_ = kNone;
  value_.integer = 0;
}

// Changes only the bit: no text is copied and no reference taken. Setting it makes clear() release
// the current content; dropping it leaves that to someone else.
void CmVariant::setOwned(bool owned) {
  flags_ = owned ? uint16_t(flags_ | kOwned) : uint16_t(flags_ & ~kOwned);
}

void CmVariant::setInt64(int64_t value) {
  clear();
  flags_ = kInt;
  value_.integer = value;
}

void CmVariant::setDouble(double value) {
  clear();
  flags_ = kDouble;
  value_.real = value;
}

void CmVariant::setText(const char* text, bool copy) {
  // The text may be our own: copy before clearing.
  char* owned = copy && text ? duplicate(text) : nullptr;
  clear();
  flags_ = kText;
  if (owned) {
    flags_ |= kOwned;
    value_.text = owned;
  } else {
    // A null text or a failed copy still gives kind kText, with a null pointer that readers must
    // expect.
    value_.text = copy ? nullptr : text;
  }
}

void CmVariant::makeTextOwned() {
  // The whole flag word is compared, so a text that is already owned is skipped. If the copy
  // fails, the text stays borrowed.
  if (flags_ != kText || !value_.text) return;
  if (char* owned = duplicate(value_.text)) {
    value_.text = owned;
    flags_ |= kOwned;
  }
}

void CmVariant::setObject(FUnknown* object) {
  clear();
  if (!object) return;
  flags_ = kObject;
  void* self = nullptr;
  if (object->queryInterface(FUID(), &self) == kResultOk && self &&
      static_cast<CmObject*>(self)->isKindOf("CmObject")) {
    value_.object = static_cast<CmObject*>(self);
    return;
  }
  object->addRefThunk();
  value_.object = new CmDelegatingUnknown(object, nullptr);
  flags_ |= kOwned;
}

void CmVariant::assign(const CmVariant& other) {
  if (&other == this) return;
  CmVariant copy;  // built first: other may be held by this variant's object
  // Only the kind is taken over; ownership is set again below once a copy or clone exists.
  copy.flags_ = other.getKind();
  copy.value_ = other.value_;
  if (copy.flags_ == kText && other.value_.text) {
    copy.value_.text = duplicate(other.value_.text);
    if (copy.value_.text) copy.flags_ |= kOwned;
  } else if (copy.flags_ == kObject && other.value_.object) {
    copy.value_.object = other.value_.object->clone();
    if (copy.value_.object) copy.flags_ |= kOwned;
  }
  clear();
  flags_ = copy.flags_;
  value_ = copy.value_;
  // Its content has moved into this variant; without this the destructor of copy would free it.
  copy.flags_ = kNone;
}

CmObject* CmVariant::getObjectOfKind(const char* className) const {
  CmObject* object = getObject();
  return object && object->isKindOf(className) ? object : nullptr;
}

double CmVariant::getDouble() const {
  switch (getKind()) {
    case kDouble:
      return value_.real;
    case kInt:
      return double(value_.integer);
    case kText: {
      double value = 0.0;
      return scanDouble(value_.text, value) ? value : 0.0;
    }
    default:
      return 0.0;
  }
}

int64_t CmVariant::getInt64() const {
  switch (getKind()) {
    case kInt:
      return value_.integer;
    case kDouble:
      return truncateToInt64(value_.real);
    case kText: {
      int64_t value = 0;
      return scanInt64(value_.text, value) ? value : 0;
    }
    default:
      return 0;
  }
}

bool CmVariant::toText(CmTextBase& out) const {
  switch (getKind()) {
    case kText:
      out.assign(value_.text ? value_.text : "");
      return true;
    case kInt:
      out.format("%lld", static_cast<long long>(value_.integer));
      return true;
    case kDouble:
      out.format("%.2f", value_.real);
      return true;
    case kObject:
      if (!value_.object) return false;
      if (value_.object->isKindOf("CmString")) {
        out.assign(static_cast<CmString*>(value_.object)->text());
        return true;
      }
      return objectTextForm && objectTextForm(*value_.object, out);
    default:
      return false;
  }
}

void CmVariant::toVariantValue(FVariantValue& out) const {
  out.clear();
  switch (getKind()) {
    case kInt:
      out.setInt(value_.integer);
      break;
    case kDouble:
      out.setFloat(value_.real);
      break;
    case kText:
      // Lent without a copy, as the object below is without a reference, so out is valid only
      // while this variant keeps its content.
      out.setText(value_.text, false);
      break;
    case kObject:
      if (value_.object) out.setInterface(value_.object, false);
      break;
    default:
      break;
  }
}

void CmVariant::fromVariantValue(const FVariantValue& in) {
  // A text is copied and so does not depend on in afterwards; kinds without a case leave the
  // variant empty.
  switch (in.getFlags() & 0x0F) {
    case FVariantValue::kInt:
      setInt64(in.getInt());
      break;
    case FVariantValue::kFloat:
      setDouble(in.getFloat());
      break;
    case FVariantValue::kText:
      setText(in.getText(), true);
      break;
    case FVariantValue::kInterface:
      setObject(in.getInterface());
      break;
    default:
      clear();
      break;
  }
}

bool CmVariant::isEqual(const CmObject* other) const {
  if (!other || !other->isKindOf("CmVariant")) return CmObject::isEqual(other);
  const auto& that = *static_cast<const CmVariant*>(other);
  // Empty equals only empty, so it differs from the integer 0 although both read as 0.0.
  if (that.isEmpty()) return isEmpty();
  if (isEmpty()) return false;
  // Mixed kinds compare as numbers: integer 3 equals text "3.0", and a text that is no number
  // equals integer 0.
  if (getKind() != that.getKind()) return getDouble() == that.getDouble();
  switch (getKind()) {
    case kDouble:
      return value_.real == that.value_.real;
    case kText:
      if (value_.text && that.value_.text) return std::strcmp(value_.text, that.value_.text) == 0;
      return (!value_.text || !*value_.text) && (!that.value_.text || !*that.value_.text);
    case kObject:
      return value_.object && value_.object->isEqual(that.value_.object);
    default:
      return value_.integer == that.value_.integer;
  }
}

int CmVariant::compare(const CmObject* other) const {
  if (!other || !other->isKindOf("CmVariant")) return CmObject::compare(other);
  const auto& that = *static_cast<const CmVariant*>(other);
  if (getKind() == that.getKind()) {
    if (getKind() == kText && value_.text && that.value_.text) {
      int c = std::strcmp(value_.text, that.value_.text);
      // strcmp may answer any magnitude, while evaluate() tests for exactly 1 and -1.
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (getKind() == kObject && value_.object && that.value_.object)
      return value_.object->compare(that.value_.object);
  }
  // Reached by mixed kinds, by numbers, and by texts or objects with a null pointer; integer 5
  // against text "4.5" gives 1.
  double a = getDouble(), b = that.getDouble();
  return a == b ? 0 : a > b ? 1 : -1;
}

bool CmVariant::storeState(FAttributeStore& attributes) {
  // The owned bit is written too; restoreState masks it off and sets ownership itself.
  bool ok = attributes.setInt("type", int64_t(flags_));
  switch (getKind()) {
    case kObject:
      if (value_.object) {
        value_.object->addRef();
        return attributes.setObject("obj", value_.object, true) && ok;
      }
      break;
    case kDouble:
      return attributes.setFloat("fValue", value_.real) && ok;
    case kText:
      return attributes.setStringRef("str", value_.text ? value_.text : "", false) && ok;
    default:
      break;
  }
  return attributes.setInt("lValue", value_.integer) && ok;
}

bool CmVariant::restoreState(FAttributeStore& attributes) {
  clear();
  int64_t type = 0;
  if (!attributes.getInt64("type", type)) return false;
  switch (uint16_t(type) & kKindMask) {
    case kObject:
      if (CmObject* object = attributes.getObject("obj", nullptr)) {
        flags_ = kObject | kOwned;
        value_.object = object;
      }
      return true;
    case kDouble: {
      double value = 0.0;
      attributes.getDouble("fValue", value);
      setDouble(value);
      return true;
    }
    case kText: {
      CmText text;
      attributes.getString("str", text);
      setText(text.text(), true);
      return true;
    }
    default: {
      // Kinds this class does not make (none, or unknown bits) read back empty.
      int64_t value = 0;
      attributes.getInt64("lValue", value);
      if ((uint16_t(type) & kKindMask) == kInt) setInt64(value);
      return true;
    }
  }
}

// ---- Expressions

namespace {
// Indexed by the Operator values, so the order must follow the enum: index 4 is kDivide, "/".
const char* const kOperatorTexts[CmVariantExpression::kOperatorCount] = {
    "", "+", "-", "*", "/", ">", "<", "==", "!=", "&&", "||", "=~", "."};

// A number, or a text that scans as one.
bool isNumeric(const CmVariant& v) {
  double ignored = 0.0;
  return v.getKind() == CmVariant::kInt || v.getKind() == CmVariant::kDouble ||
         (v.getKind() == CmVariant::kText && scanDouble(v.getText(), ignored));
}
}  // namespace

int32_t CmVariantExpression::operatorIndex(const char* text) {
  if (!text) return kUnknown;
  for (int32_t i = 1; i < kOperatorCount; ++i)
    if (std::strcmp(text, kOperatorTexts[i]) == 0) return i;
  return kUnknown;
}

const char* CmVariantExpression::operatorText(int32_t index) {
  return index > 0 && index < kOperatorCount ? kOperatorTexts[index] : "";
}

// The leaf ends the recursion and ignores the context. Assignment copies, so the caller may change
// result freely.
void CmVariantConstant::evaluate(CmVariant& result, const CmVariant*) const { result = value_; }

void CmVariantConstant::getText(CmTextBase& out) const {
  out.assign(value_.getKind() == CmVariant::kText && value_.getText() ? value_.getText() : "");
}

CmVariantOperator::CmVariantOperator(const CmVariant& left, int32_t op, const CmVariant& right)
    : op_(op), left_(new CmVariantConstant(left)), right_(new CmVariantConstant(right)) {}

CmVariantOperator::~CmVariantOperator() {
  delete left_;
  delete right_;
}

void CmVariantOperator::setLeft(CmVariantExpression* left) {
  // Setting the same node again must not delete it. A replaced operator node takes its whole
  // subtree with it.
  if (left == left_) return;
  delete left_;
  left_ = left;
}

void CmVariantOperator::setRight(CmVariantExpression* right) {
  if (right == right_) return;
  delete right_;
  right_ = right;
}

void CmVariantOperator::getText(CmTextBase& out) const {
  // Operators 1-10 only; the pattern match and the join have no text form here.
  out.assign(op_ >= kAdd && op_ <= kOr ? operatorText(op_) : "");
}

CmVariantExpression* CmVariantOperator::clone() const {
  // Operands are cloned recursively, so the two trees share no nodes and each can delete its own.
  auto* copy = new CmVariantOperator(op_);
  copy->left_ = left_ ? left_->clone() : nullptr;
  copy->right_ = right_ ? right_->clone() : nullptr;
  return copy;
}

void CmVariantOperator::evaluate(CmVariant& result, const CmVariant* context) const {
  result.clear();
  // A node without a valid operator or with a missing operand yields an empty result, which covers
  // trees still being built.
  if (op_ <= kUnknown || op_ >= kOperatorCount || !left_ || !right_) return;
  CmVariant left, right;
  // Both sides are computed before the switch, so && and || do not short-circuit.
  left_->evaluate(left, context);
  right_->evaluate(right, context);
  switch (op_) {
    case kAdd:
      result.setDouble(left.getDouble() + right.getDouble());
      break;
    case kSubtract:
      result.setDouble(left.getDouble() - right.getDouble());
      break;
    case kMultiply:
      result.setDouble(left.getDouble() * right.getDouble());
      break;
    case kDivide: {
      double divisor = right.getDouble();
      // A zero or non-numeric divisor gives 0.0 instead of infinity or NaN: 6 / "2" is 3.0, 6 /
      // "ab" is 0.0.
      result.setDouble(divisor != 0.0 && isNumeric(right) ? left.getDouble() / divisor : 0.0);
      break;
    }
    case kGreater:
      // The order comes from compare(), so two texts go by bytes: "10" > "9" gives 0 as texts, but
      // 1 if either side is a number.
      result.setInt64(left.compare(&right) == 1 ? 1 : 0);
      break;
    case kLess:
      result.setInt64(left.compare(&right) == -1 ? 1 : 0);
      break;
    case kEqual:
      result.setInt64(left.isEqual(&right) ? 1 : 0);
      break;
    case kNotEqual:
      result.setInt64(left.isEqual(&right) ? 0 : 1);
      break;
    case kAnd:
      // Operands are truncated to integers first, so 0.5 counts as false.
      result.setInt64(left.getInt64() != 0 && right.getInt64() != 0 ? 1 : 0);
      break;
    case kOr:
      result.setInt64(left.getInt64() != 0 || right.getInt64() != 0 ? 1 : 0);
      break;
    case kMatch: {
      // The right side is the pattern and the left the text; operands of other kinds take part as
      // empty text.
      const char* pattern = right.getText();
      const char* text = left.getText();
      result.setInt64(cmWildcardMatch(pattern ? pattern : "", text ? text : "", false) ? 1 : 0);
      break;
    }
    case kConcat: {
      CmText joined, second;
      // A side without a text form leaves its buffer empty and adds nothing; integer 3 joined with
      // double 1.5 gives "31.50".
      left.toText(joined);
      right.toText(second);
      joined.append(second);
      result.setText(joined.text(), true);
      break;
    }
    default:
      break;
  }
}
