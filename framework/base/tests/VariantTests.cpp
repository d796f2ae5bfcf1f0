// CmVariant: conversions, equality, the text form, persistence, and a table of expressions.
// The wildcard patterns that "=~" uses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TestFixtures.h"
#include "framework/base/String.h"
#include "framework/base/Variant.h"
#include "framework/base/VariantValue.h"
#include "framework/base/Wildcard.h"

namespace variant_tests {

CmVariant text(const char* t) { return CmVariant(t); }
CmVariant integer(int64_t v) {
  CmVariant x;
  x.setInt64(v);
  return x;
}
CmVariant real(double v) { return CmVariant(v); }

std::string textOf(const CmVariant& v) {
  CmText out("<none>");
  v.toText(out);
  return out.text();
}

TEST(Variant, ConversionsAndTextForms) {
  // A text without a leading number and a null text both convert to 0, and reading stops at the
  // first character that does not belong, so "-42x" gives -42.
  EXPECT_EQ(text("2.5").getDouble(), 2.5);
  EXPECT_EQ(text("abc").getDouble(), 0.0);
  EXPECT_EQ(text(nullptr).getDouble(), 0.0);
  EXPECT_EQ(text("-42x").getInt64(), -42);
  EXPECT_EQ(text("  7").getInt64(), 7);
  // The field width stops the scan after twenty characters.
  EXPECT_EQ(text("-00000000000000000001234").getInt64(), 0);
  // With one zero fewer the digit 1 is the twentieth character: the sign, eighteen zeros and the 1
  // give -1, and 234 stays unread.
  EXPECT_EQ(text("-0000000000000000001234").getInt64(), -1);
  // Fractions are cut towards zero, a value above the range stops at INT64_MAX, and NaN becomes 0.
  EXPECT_EQ(real(-2.9).getInt64(), -2);
  EXPECT_EQ(real(1e300).getInt64(), INT64_MAX);
  EXPECT_EQ(real(NAN).getInt64(), 0);
  EXPECT_EQ(integer(-3).getDouble(), -3.0);

  EXPECT_EQ(textOf(integer(-3)), "-3");
  EXPECT_EQ(textOf(real(1.0)), "1.00");
  EXPECT_EQ(textOf(text("t")), "t");
  EXPECT_EQ(textOf(CmVariant()), "<none>");
  CmString s("inside");
  CmVariant object;
  object.setObject(&s);
  EXPECT_EQ(object.getKind(), CmVariant::kObject);
  EXPECT_EQ(object.getObjectOfKind("CmString"), &s);
  EXPECT_EQ(object.getObjectOfKind("CmVariant"), nullptr);
  EXPECT_EQ(textOf(object), "inside");
  EXPECT_EQ(s.getRefCount(), 1);  // a framework object is borrowed
}

TEST(Variant, EqualityAcrossKinds) {
  struct Case {
    CmVariant a, b;
    bool equal;
  };
  // A text against a number is compared as a number, so "abc", which converts to 0.0, equals real
  // 0.0, while two texts are compared as texts. A null text equals an empty one. A variant holding
  // nothing equals another such variant but not the integer 0, whichever side it is on.
  const Case cases[] = {
      {text("2.5"), real(2.5), true},
      {text("abc"), real(0.0), true},
      {text("abc"), text("abd"), false},
      {text(""), text(nullptr), true},
      {integer(3), real(3.0), true},
      {integer(3), integer(4), false},
      {CmVariant(), CmVariant(), true},
      {integer(0), CmVariant(), false},
      {CmVariant(), integer(0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(textOf(c.a) + " vs " + textOf(c.b));
    EXPECT_EQ(c.a.isEqual(&c.b), c.equal);
  }
  CmVariant a = text("a"), ten = text("10");
  EXPECT_EQ(text("b").compare(&a), 1);
  // The number on the left makes this a numeric comparison, 2 below 10; as texts "2" would sort
  // after "10".
  EXPECT_EQ(integer(2).compare(&ten), -1);
}

TEST(Variant, AssignCopiesTextsAndClonesObjects) {
  CmString s("orig");
  CmVariant source;
  source.setObject(&s);
  // Copying a variant that borrows an object clones the object, so the copy holds one of its own
  // and carries kOwned.
  CmVariant copy(source);
  ASSERT_NE(copy.getObject(), nullptr);
  EXPECT_NE(copy.getObject(), &s);
  EXPECT_TRUE(copy.getFlags() & CmVariant::kOwned);
  EXPECT_EQ(textOf(copy), "orig");

  char buffer[] = "borrowed";
  // Built from a char pointer the variant refers to the caller's buffer, so the X written below
  // shows through it; the copy took its characters before that and keeps them.
  CmVariant borrowed(buffer);
  CmVariant owned(borrowed);
  buffer[0] = 'X';
  EXPECT_EQ(textOf(borrowed), "Xorrowed");
  EXPECT_EQ(textOf(owned), "borrowed");
  borrowed.makeTextOwned();
  buffer[1] = 'Y';
  EXPECT_EQ(textOf(borrowed), "Xorrowed");
  borrowed = borrowed;  // self-assignment keeps the text
  EXPECT_EQ(textOf(borrowed), "Xorrowed");
}

TEST(Variant, StoredAndRestoredByKind) {
  CmString s("kept");
  CmVariant object;
  object.setObject(&s);
  const CmVariant values[] = {text("borrowed"), integer(-5), real(0.125), object, CmVariant()};
  for (const CmVariant& v : values) {
    SCOPED_TRACE(textOf(v));
    FAttributes attributes;
    ASSERT_TRUE(const_cast<CmVariant&>(v).storeState(attributes));
    CmVariant back;
    ASSERT_TRUE(back.restoreState(attributes));
    EXPECT_EQ(back.getKind(), v.getKind());
    EXPECT_TRUE(back.isEqual(&v) || v.isEmpty());
    if (back.getKind() == CmVariant::kText) {
      // A restored text has to belong to the variant, since a pointer into the attribute set would
      // dangle once that set is gone.
      EXPECT_TRUE(back.getFlags() & CmVariant::kOwned);
    }
  }
  FAttributes empty;
  EXPECT_FALSE(CmVariant().restoreState(empty));
}

TEST(Variant, VariantValueRoundTrip) {
  FVariantValue value;
  // One value serves all three kinds in turn, so toVariantValue has to replace what the round
  // before left in it.
  for (const CmVariant& v : {integer(9), real(1.5), text("t")}) {
    v.toVariantValue(value);
    CmVariant back;
    back.fromVariantValue(value);
    EXPECT_TRUE(back.isEqual(&v)) << textOf(v);
  }
  value.clear();
  CmVariant back(integer(1));
  back.fromVariantValue(value);
  EXPECT_TRUE(back.isEmpty());
}

TEST(Variant, VariantValueScriptFlags) {
  // A memory-interface text is copied into a heap text of the copy's own; a function handle
  // sits in the low 32 bits; a taken text leaves the value empty and the text to the caller.
  char* text = static_cast<char*>(std::malloc(4));
  std::memcpy(text, "abc", 4);
  FVariantValue memory;
  memory.setMemoryText(text);
  EXPECT_EQ(memory.getFlags(), FVariantValue::kText | FVariantValue::kMemoryText);
  FVariantValue copy(memory);
  EXPECT_EQ(copy.getFlags(), FVariantValue::kText | FVariantValue::kOwned);
  EXPECT_NE(copy.getText(), text);
  EXPECT_STREQ(copy.getText(), "abc");
  EXPECT_EQ(memory.takeText(), text);
  EXPECT_EQ(memory.getFlags(), 0);
  std::free(text);
  FVariantValue function;
  // A handle with its top bit set has to come back unchanged as an unsigned number, from the value
  // and from its copy.
  function.setFunction(0xFFFFFFF0u);
  EXPECT_EQ(function.getFlags(), FVariantValue::kFunction);
  EXPECT_EQ(function.getFunction(), 0xFFFFFFF0u);
  FVariantValue functionCopy(function);
  EXPECT_EQ(functionCopy.getFunction(), 0xFFFFFFF0u);
}

TEST(VariantExpression, ATableOfOperators) {
  struct Case {
    CmVariant left;
    const char* op;
    CmVariant right;
    uint16_t kind;
    const char* result;  // the text form
  };
  // "+" converts even two texts to doubles, so "10" and "5" give 15.00, while "." joins their text
  // forms into "105". Dividing by zero, or by a text that converts to zero, yields 0.00 rather
  // than infinity. Comparisons and logic answer with the integer 1 or 0. "<>" is no known operator
  // and leaves the result empty.
  const Case cases[] = {
      {text("10"), "+", text("5"), CmVariant::kDouble, "15.00"},
      {text("10"), ".", text("5"), CmVariant::kText, "105"},
      {integer(7), "/", integer(0), CmVariant::kDouble, "0.00"},
      {integer(7), "/", text("zero"), CmVariant::kDouble, "0.00"},
      {integer(7), "/", text("2"), CmVariant::kDouble, "3.50"},
      {real(1.5), "*", integer(4), CmVariant::kDouble, "6.00"},
      {integer(1), "-", real(2.25), CmVariant::kDouble, "-1.25"},
      {text("b"), ">", text("a"), CmVariant::kInt, "1"},
      {text("10"), ">", text("9"), CmVariant::kInt, "0"},  // texts compare bytewise
      {integer(10), ">", text("9"), CmVariant::kInt, "1"},
      {integer(2), "<", real(2.0), CmVariant::kInt, "0"},
      {text("2.5"), "==", real(2.5), CmVariant::kInt, "1"},
      {text("x"), "!=", text("x"), CmVariant::kInt, "0"},
      {integer(2), "&&", text("0"), CmVariant::kInt, "0"},
      {integer(0), "||", text("3"), CmVariant::kInt, "1"},
      {text("Drum Kit"), "=~", text("drum*"), CmVariant::kInt, "1"},
      {text("Kit"), "=~", text("K?t"), CmVariant::kInt, "1"},
      {text("Kt"), "=~", text("K?t"), CmVariant::kInt, "1"},
      {text("Kiit"), "=~", text("K?t"), CmVariant::kInt, "0"},
      {integer(5), "=~", integer(5), CmVariant::kInt, "1"},  // no texts: "" against ""
      {real(0.5), ".", integer(-1), CmVariant::kText, "0.50-1"},
      {text("a"), "<>", text("b"), CmVariant::kNone, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(textOf(c.left) + " " + c.op + " " + textOf(c.right));
    CmVariantOperator node(c.left, CmVariantExpression::operatorIndex(c.op), c.right);
    CmVariant result;
    node.evaluate(result, nullptr);
    EXPECT_EQ(result.getKind(), c.kind);
    EXPECT_EQ(textOf(result), c.result);
    // A clone evaluates the same.
    CmVariantExpression* copy = node.clone();
    CmVariant again;
    copy->evaluate(again, nullptr);
    EXPECT_TRUE(again.isEqual(&result) || result.isEmpty());
    delete copy;
  }
}

TEST(VariantExpression, TreesTextsAndVisitors) {
  // (2 + 3) * "4"
  auto* sum = new CmVariantOperator(integer(2), CmVariantExpression::kAdd, integer(3));
  CmVariantOperator product(CmVariantExpression::kMultiply);
  CmVariant result;
  product.evaluate(result, nullptr);
  EXPECT_TRUE(result.isEmpty());  // no operands yet
  // The tree takes over the nodes given to it, so the test deletes neither sum nor the constant.
  product.setLeft(sum);
  product.setRight(new CmVariantConstant(text("4")));
  product.evaluate(result, nullptr);
  EXPECT_EQ(result.getDouble(), 20.0);

  struct Counter : CmVariantExpressionVisitor {
    void visitConstant(CmVariantConstant&) override { ++constants; }
    // accept only dispatches to the node it is called on; walking down is the visitor's job. The
    // children are used without a null check, so both operands must be set before this visitor
    // runs. Here it meets the product and the sum, then 2, 3 and "4".
    void visitOperator(CmVariantOperator& node) override {
      ++operators;
      node.getLeft()->accept(*this);
      node.getRight()->accept(*this);
    }
    int constants = 0, operators = 0;
  } counter;
  product.accept(counter);
  EXPECT_EQ(counter.operators, 2);
  EXPECT_EQ(counter.constants, 3);

  CmText t;
  product.getText(t);
  EXPECT_STREQ(t.text(), "*");
  product.getRight()->getText(t);
  EXPECT_STREQ(t.text(), "4");
  // An integer constant has no text of its own and replaces the "4" left in t by an empty text.
  sum->getLeft()->getText(t);
  EXPECT_STREQ(t.text(), "");
  CmVariantOperator(CmVariantExpression::kMatch).getText(t);
  EXPECT_STREQ(t.text(), "");
  // Operators are looked up by exact spelling, with 0 for an unknown one; indexes run from 1 to
  // 12, and past the end the text is empty.
  EXPECT_EQ(CmVariantExpression::operatorIndex("=~"), 11);
  EXPECT_EQ(CmVariantExpression::operatorIndex("= ~"), 0);
  EXPECT_STREQ(CmVariantExpression::operatorText(12), ".");
  EXPECT_STREQ(CmVariantExpression::operatorText(13), "");
}

TEST(Wildcard, PatternTable) {
  struct Case {
    const char* pattern;
    const char* text;
    bool caseSensitive;
    bool match;
  };
  // "?" stands for one character or none, so "a?" matches "a" and "ab" but not "abc". A backslash
  // makes the next character literal, and one at the very end stands for itself. A doubled star is
  // compared as it stands: "a**b" matches "a**b" but not "axb".
  const Case cases[] = {
      {"a*b", "ab", true, true},     {"a*b", "axb", true, true},
      {"a*b", "axyb", true, true},   {"a*b", "abx", true, false},
      {"a?", "a", true, true},       {"a?", "ab", true, true},
      {"a?", "abc", true, false},    {"a\\*b", "a*b", true, true},
      {"a\\*b", "axb", true, false}, {"A*B", "axb", false, true},
      {"A*B", "axb", true, false},   {"a**b", "a**b", true, true},
      {"a**b", "A**B", false, true}, {"a**b", "axb", false, false},
      {"*", "", true, true},         {"", "", true, true},
      {"", "x", true, false},        {"\\\\", "\\", true, true},
      {"ab\\", "ab\\", true, true},  {"\\**", "*xyz", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    EXPECT_EQ(cmWildcardMatch(c.pattern, c.text, c.caseSensitive), c.match);
  }
  // Many wildcards cost the product of the lengths, not an exponential walk.
  std::string pattern(200, '?'), textRun(300, 'x');
  // The text holds no y, so no way of sharing out the x's among the 200 question marks ends in a
  // match, and a plain backtracking walk would have to try them all.
  pattern += "y";
  EXPECT_FALSE(cmWildcardMatch(pattern.c_str(), textRun.c_str(), true));
}

}  // namespace variant_tests
