// CmVariant: a tagged value (64-bit integer, double, text or object) with conversions,
// comparison, a text form and attribute persistence. CmVariantExpression: the expression tree
// over variants (CmVariantConstant, CmVariantOperator) and its visitor.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"

class CmTextBase;
class FVariantValue;

class CmVariant : public CmObject {
  CM_CLASS(CmVariant, CmObject)
 public:
  enum Flags : uint16_t {
    kNone = 0,
    kInt = 1,
    kObject = 2,
    kDouble = 4,
    kText = 8,
    kKindMask = 0x0F,
    kOwned = 0x10,  // an owned text is freed, an owned object released, when cleared
  };
  // Widest number text read: longer digit runs are cut there.
  static constexpr int kNumberWidth = 64;

  CmVariant() { value_.integer = 0; }
  explicit CmVariant(const char* text) { setText(text, false); }  // borrowed
  explicit CmVariant(int32_t value) { setInt64(value); }
  explicit CmVariant(double value) { setDouble(value); }
  CmVariant(const CmVariant& other) : CmObject() { assign(other); }
  CmVariant& operator=(const CmVariant& other) {
    assign(other);
    return *this;
  }
  ~CmVariant() override { clear(); }
  CmObject* clone() const override { return new CmVariant(*this); }

  void clear();
  void setOwned(bool owned);
  void setInt64(int64_t value);
  void setDouble(double value);
  // copy: an owned copy of a non-null text; else the pointer itself, borrowed.
  void setText(const char* text, bool copy);
  void makeTextOwned();
  // A framework object is stored borrowed; a foreign interface is wrapped (one reference
  // taken) in an owned CmDelegatingUnknown. Null leaves the variant empty.
  void setObject(FUnknown* object);
  // Copies texts and clones objects; other kinds copy their bytes unowned.
  void assign(const CmVariant& other);

  uint16_t getFlags() const { return flags_; }
  uint16_t getKind() const { return flags_ & kKindMask; }
  bool isEmpty() const { return getKind() == kNone; }
  const char* getText() const { return getKind() == kText ? value_.text : nullptr; }
  CmObject* getObject() const { return getKind() == kObject ? value_.object : nullptr; }
  CmObject* getObjectOfKind(const char* className) const;

  // Double as is, integer converted, text scanned as a decimal number (0 when it is none).
  double getDouble() const;
  // Integer as is, double truncated toward zero (saturated; NaN reads 0), text scanned as a
  // base-10 integer (0 when it is none).
  int64_t getInt64() const;
  // False (out unchanged) for an empty variant and objects without a text form.
  bool toText(CmTextBase& out) const;

  void toVariantValue(FVariantValue& out) const;
  void fromVariantValue(const FVariantValue& in);

  bool isEqual(const CmObject* other) const override;
  int compare(const CmObject* other) const override;
  // "type", then "obj", "fValue", "str" or "lValue" by kind.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  // Text forms of object classes that live in libraries above this one (the time of day);
  // their library installs one. Answers false for objects it does not know.
  using ObjectTextForm = bool (*)(const CmObject& object, CmTextBase& out);
  static void setObjectTextForm(ObjectTextForm form);

 private:
  uint16_t flags_ = kNone;
  union {
    int64_t integer;
    double real;
    const char* text;
    CmObject* object;
  } value_;
};

class CmVariantConstant;
class CmVariantOperator;

class CmVariantExpressionVisitor {
 public:
  virtual ~CmVariantExpressionVisitor() = default;
  virtual void visitConstant(CmVariantConstant& node) = 0;
  virtual void visitOperator(CmVariantOperator& node) = 0;
};

class CmVariantExpression {
 public:
  enum Operator : int32_t {
    kUnknown = 0,
    kAdd = 1,
    kSubtract,
    kMultiply,
    kDivide,
    kGreater,
    kLess,
    kEqual,
    kNotEqual,
    kAnd,
    kOr,
    kMatch,
    kConcat,
    kOperatorCount = 13,
  };

  virtual ~CmVariantExpression() = default;
  // context: passed down to every operand.
  virtual void evaluate(CmVariant& result, const CmVariant* context) const = 0;
  virtual void getText(CmTextBase& out) const = 0;
  virtual CmVariantExpression* clone() const = 0;
  virtual void accept(CmVariantExpressionVisitor& visitor) = 0;
  virtual CmVariantExpression* getLeft() const { return nullptr; }
  virtual CmVariantExpression* getRight() const { return nullptr; }

  // By exact bytes; 0 when unknown.
  static int32_t operatorIndex(const char* text);
  // "" outside 1-12.
  static const char* operatorText(int32_t index);
};

class CmVariantConstant : public CmVariantExpression {
 public:
  explicit CmVariantConstant(const CmVariant& value) : value_(value) {}
  void evaluate(CmVariant& result, const CmVariant* context) const override;
  // The text of a text constant, else "".
  void getText(CmTextBase& out) const override;
  CmVariantExpression* clone() const override { return new CmVariantConstant(value_); }
  void accept(CmVariantExpressionVisitor& visitor) override { visitor.visitConstant(*this); }
  const CmVariant& getValue() const { return value_; }

 private:
  CmVariant value_;
};

class CmVariantOperator : public CmVariantExpression {
 public:
  explicit CmVariantOperator(int32_t op) : op_(op) {}
  // Both operands wrapped in constants.
  CmVariantOperator(const CmVariant& left, int32_t op, const CmVariant& right);
  CmVariantOperator(const CmVariantOperator&) = delete;
  CmVariantOperator& operator=(const CmVariantOperator&) = delete;
  ~CmVariantOperator() override;

  // Empty without operator or operands.
  void evaluate(CmVariant& result, const CmVariant* context) const override;
  void getText(CmTextBase& out) const override;
  CmVariantExpression* clone() const override;
  void accept(CmVariantExpressionVisitor& visitor) override { visitor.visitOperator(*this); }
  CmVariantExpression* getLeft() const override { return left_; }
  CmVariantExpression* getRight() const override { return right_; }
  int32_t getOperator() const { return op_; }
  // The node owns its operands; a replaced one is deleted.
  void setLeft(CmVariantExpression* left);
  void setRight(CmVariantExpression* right);

 private:
  int32_t op_;
  CmVariantExpression* left_ = nullptr;
  CmVariantExpression* right_ = nullptr;
};
