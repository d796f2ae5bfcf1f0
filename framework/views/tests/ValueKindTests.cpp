/*
 * Checks the value classes for numbers, texts, lists, fractions and colours: how positions and
 * typed text become a value, how ranges move it and how it is stored. The case table makes a
 * value, applies one action and compares both the integer reading and the text. Further tests
 * cover range changes, recent lists, target updates, binary and attribute storage, transforms and
 * number formatting. Change notices are queued, so the tests that change values deliver them
 * before they end and leave none for the next test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "framework/base/Text.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"
#include "framework/views/Colors.h"
#include "framework/views/tests/StreamArchive.h"
#include "framework/views/tests/ValueFixtures.h"
#include "framework/views/values/FloatText.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/ValueKinds.h"

namespace value_kind_test {

using namespace value_fixtures;

// Joins the texts in index order, so one comparison covers content, order and count: three entries
// read "a,b,c" and an empty list reads "".
std::string entries(const UStringListValue& list) {
  std::string all;
  for (int i = 0; i < list.getCount(); ++i) all += (i ? "," : "") + std::string(list.getStringAt(i));
  return all;
}

struct KindCase {
  const char* what;
  std::function<UValue*()> make;
  std::function<void(UValue&)> act;
  int32_t value;     // getValue afterwards
  const char* text;  // getText afterwards
};

// The caller owns the returned reference. The start value goes through setValue, so it is subject
// to the range.
UIntValue* intAt(int32_t min, int32_t max, int32_t v) {
  auto* value = new UIntValue(min, max);
  value->setValue(v);
  return value;
}

UFloatValue* floatAt(float min, float max, float v, int decimals) {
  auto* value = new UFloatValue(min, max);
  value->setFloatValue(v);
  value->setDecimals(decimals);
  return value;
}

// getValue packs the numerator into the high 16 bits and the denominator into the low 16, so 3/4
// reads 0x00030004. Negative parts keep their low 16 bits: -3 becomes 0xFFFD, and 3/-4 reads
// 0x0003FFFC, because the sign of the denominator must not spill into the numerator's half.
URationalValue* fraction(int32_t n, int32_t d) {
  auto* value = new URationalValue;
  value->setFraction(n, d);
  return value;
}

// A null array gives an empty list, which the case for the first added entry starts from.
UStringListValue* listOf(const char* const* texts) { return new UStringListValue(texts); }

// The constructor gets no count, so the closing nullptr marks the end of the entries.
const char* const kAbc[] = {"a", "b", "c", nullptr};

TEST(ValueKinds, CaseTable) {
  // Builds an action that enters text through the value's interface. It captures the pointer and
  // not the characters, which holds because the table passes literals.
  auto text = [](const char* t) { return [t](UValue& v) { v.getInterface()->setText(t); }; };
  // An operator at the end of a text applies the number to the current value: "3*" on 20 gives 60,
  // "2/" on 5 gives 2 and "7-" on 5 gives -2. A sign in front is part of the number, so "-7"
  // simply sets -7. Integer values cut the operand first, so "1,5+" on 5 adds 1 and gives 6. The
  // product 4 * 2000000000 does not fit 32 bits and has to end at INT32_MAX instead of wrapping
  // round.
  const KindCase cases[] = {
      // Rounding of positions.
      {"int 0.5", [] { return intAt(0, 100, 0); }, [](UValue& v) { v.setNormalized(0.5f); }, 50, "50"},
      {"int 0.125 rounds up", [] { return intAt(0, 100, 0); }, [](UValue& v) { v.setNormalized(0.125f); }, 13, "13"},
      {"int 0.12 as a 32-bit float", [] { return intAt(0, 100, 0); }, [](UValue& v) { v.setNormalized(0.12f); }, 12, "12"},
      {"switch truncates", [] { return new UValue; }, [](UValue& v) { v.setNormalized(0.99f); }, 0, "Off"},
      // Text arithmetic.
      {"int text clamps", [] { return intAt(0, 100, 0); }, text("150"), 100, "100"},
      {"int times", [] { return intAt(0, 100, 20); }, text("3*"), 60, "60"},
      {"int divides and truncates", [] { return intAt(0, 100, 5); }, text("2/"), 2, "2"},
      {"int by zero keeps", [] { return intAt(0, 100, 5); }, text("0/"), 5, "5"},
      {"int comma plus truncates first", [] { return intAt(0, 100, 5); }, text("1,5+"), 6, "6"},
      {"int minus", [] { return intAt(-10, 100, 5); }, text("7-"), -2, "-2"},
      {"int negative number", [] { return intAt(-10, 100, 5); }, text("-7"), -7, "-7"},
      {"int unreadable is 0", [] { return intAt(-10, 100, 5); }, text("abc"), 0, "0"},
      {"int huge product stays in range", [] { return intAt(INT32_MIN, INT32_MAX, 2000000000); }, text("4*"), INT32_MAX, "2147483647"},
      {"float times", [] { return floatAt(0, 10, 1.25f, 2); }, text("2*"), 2, "2.50"},
      {"float comma", [] { return floatAt(0, 10, 0, -1); }, text("2,5"), 2, "2.5"},
      {"float step with 2 decimals", [] { return floatAt(0, 1, 0.5f, 2); }, [](UValue& v) { v.increment(); }, 0, "0.51"},
      {"float step with 4 decimals clamps", [] { return floatAt(0, 1, 0.5f, 4); }, [](UValue& v) { v.increment(); }, 1, "1.0000"},
      {"float step with 1 decimal", [] { return floatAt(0, 1, 0.5f, 1); }, [](UValue& v) { v.decrement(); }, 0, "0.4"},
      {"float drops zeros", [] { return floatAt(0, 10, 3, -1); }, [](UValue&) {}, 3, "3"},
      {"float negative zero", [] { return floatAt(-1, 1, -0.001f, 2); }, [](UValue&) {}, 0, "0.00"},
      {"float from a fraction", [] { return floatAt(0, 1, 0, 2); },
       [](UValue& v) { URationalValue r; r.setFraction(3, 4); v.assign(r); }, 0, "0.75"},
      // Lists.
      {"first entry selects", [] { return listOf(nullptr); },
       [](UValue& v) { static_cast<UStringListValue&>(v).addString("x"); }, 0, "x"},
      {"list text selects", [] { return listOf(kAbc); }, text("b"), 1, "b"},
      {"list unknown text keeps", [] { return listOf(kAbc); }, text("q"), 0, "a"},
      {"list removeAll", [] { return listOf(kAbc); },
       [](UValue& v) { static_cast<UStringListValue&>(v).removeAll(); }, -1, ""},
      {"prepend keeps the selection", [] { return listOf(kAbc); },
       [](UValue& v) { v.setValue(1); static_cast<UStringListValue&>(v).prependString("z"); }, 2, "b"},
      {"sorted insert", [] { return listOf(kAbc); },
       [](UValue& v) { static_cast<UStringListValue&>(v).addSorted("bb"); v.setValue(2); }, 2, "bb"},
      // Recent lists, front first.
      {"recent drops the oldest", [] { auto* r = new URecentStringListValue(3);
         // Three entries fill the list, so the "d" of the action has to push "a" out. The expected
         // 0 is the index of the new front entry.
         r->addString("a"); r->addString("b"); r->addString("c"); return r; },
       [](UValue& v) { static_cast<UStringListValue&>(v).addString("d"); }, 0, "d"},
      // Rationals.
      {"rational 0/0", [] { return fraction(5, 5); },
       [](UValue& v) { static_cast<URationalValue&>(v).setFraction(0, 0); }, 0x00010001, "1/1"},
      {"rational negative", [] { return fraction(-3, 4); }, [](UValue&) {}, int32_t(0xFFFD0004), "-3/4"},
      {"rational negative denominator packs its low bits", [] { return fraction(3, -4); },
       [](UValue&) {}, 0x0003FFFC, "-3/4"},
      {"rational both negative", [] { return fraction(-3, -4); }, [](UValue&) {}, int32_t(0xFFFDFFFC), "3/4"},
      {"rational text, no reduction", [] { return fraction(1, 1); }, text("6/8"), 0x00060008, "6/8"},
      {"rational text with a comma", [] { return fraction(1, 1); }, text("2,7/3"), 0x00020003, "2/3"},
      {"rational text alone", [] { return fraction(1, 2); }, text("5"), 0x00050001, "5/1"},
      {"rational decrement from 1", [] { return fraction(1, 4); }, [](UValue& v) { v.decrement(); }, 0x00010004, "1/4"},
      {"rational positive only", [] { auto* r = new URationalValue; r->setOptions(URationalValue::kPositiveOnly); return r; },
       [](UValue& v) { static_cast<URationalValue&>(v).setFraction(-3, 4); }, 0x00010004, "1/4"},
      {"rational unpack", [] { return fraction(1, 1); }, [](UValue& v) { v.setValue(0x00070003); }, 0x00070003, "7/3"},
      // Colours.
      {"colour hex", [] { return new UColorValue; }, text("#ff8000"), 0xFF8000, "#FF8000"},
      {"colour decimal", [] { return new UColorValue; }, text("255"), 0xFF, "#0000FF"},
      {"colour unreadable", [] { auto* c = new UColorValue; c->setValue(5); return c; }, text("zz"), 5, "#000005"},
      {"colour empty", [] { auto* c = new UColorValue; c->setValue(5); return c; }, text(""), 5, "#000005"},
      {"colour from UColor", [] { return new UColorValue; },
       [](UValue& v) { static_cast<UColorValue&>(v).setColor(UColor::UColorFromRGB(0x123456)); }, 0x123456, "#123456"},
      // Text values.
      {"string value", [] { return new UStringValue("x"); }, text("hello"), 1, "hello"},
      {"empty string reads 0", [] { return new UStringValue("x"); }, text(""), 0, ""},
  };
  for (const KindCase& c : cases) {
    // Names the failing row, since the checks below are shared by the whole table.
    SCOPED_TRACE(c.what);
    UValue* value = c.make();
    c.act(*value);
    EXPECT_EQ(value->getValue(), c.value);
    EXPECT_EQ(textOf(*value), c.text);
    // Gives back the reference that make returned; the value may be gone afterwards, so both
    // readings come first.
    value->release();
  }
  deliverDeferred();
}

TEST(ValueKinds, RangesMoveTheValue) {
  UIntValue a(0, 5);
  a.setValue(3);
  // A minimum above the maximum takes the maximum along, and the value 3 follows into the new
  // range 10 to 10.
  a.setMin(10);
  EXPECT_EQ(a.getMin(), 10);
  EXPECT_EQ(a.getMax(), 10);
  EXPECT_EQ(a.getValue(), 10);
  UIntValue b(0, 5);
  // The other direction differs: a maximum below the minimum leaves the minimum at 0, and the
  // value goes to the new maximum of -5.
  b.setMax(-5);
  EXPECT_EQ(b.getMin(), 0) << "min is not adjusted";
  EXPECT_EQ(b.getMax(), -5);
  EXPECT_EQ(b.getValue(), -5);
  UFloatValue f(0, 1);
  // Floats follow the same rule as integers when the minimum passes the maximum, here through the
  // interface.
  f.getInterface()->setFloatMin(2.f);
  EXPECT_EQ(f.getFloatValue(), 2.f);
  EXPECT_EQ(f.getFloatMax(), 2.f);
  deliverDeferred();
}

TEST(ValueKinds, RecentListsMoveRepeatsToTheFront) {
  URecentStringListValue recent(3);
  recent.addString("a");
  recent.addString("b");
  recent.addString("c");
  EXPECT_EQ(entries(recent), "c,b,a");
  // The list is full, so the new front entry costs the one at the back, "a".
  recent.addString("d");
  EXPECT_EQ(entries(recent), "d,c,b");
  // A repeat is moved and not added again: "d,c,b" becomes "b,d,c" and still has three entries.
  recent.addString("b");
  EXPECT_EQ(entries(recent), "b,d,c");
  // A smaller limit cuts the list at once, from the back.
  recent.setMaxRecent(1);
  EXPECT_EQ(entries(recent), "b");
  deliverDeferred();
}

TEST(ValueKinds, StringValuesUpdateTheTargetEvenWhenUnchanged) {
  UStringValue value("same");
  TargetLog target;
  value.setTarget(&target, 1, false);
  DependantLog dependant;
  value.addDependent(&dependant);
  // Both calls pass the text the value already has. Together they must give exactly one target
  // update and no change notice.
  value.setString("same");
  value.setStringUpdating("same");
  // Delivered before the check, because an empty hint list would mean little while notices could
  // still be queued.
  deliverDeferred();
  EXPECT_TRUE(dependant.hints.empty());
  EXPECT_EQ(target.joined(), "update:1");
  // The dependant is declared after the value and so is destroyed first; the value must not keep a
  // pointer to it.
  value.removeDependent(&dependant);
}

TEST(ValueKinds, ListsStoreTheirEntriesAndStopAtTheFirstBadOne) {
  UStringListValue list(kAbc);
  list.setValue(2);
  FMemoryStream stream;
  {
    // The inner blocks end one archive before the next one uses the same stream.
    StreamArchive out(stream, true);
    ASSERT_TRUE(list.writeBinary(out));
  }
  // Writing leaves the position at the end, so reading has to start over from the front.
  stream.rewind();
  UStringListValue back;
  {
    StreamArchive in(stream, false);
    EXPECT_TRUE(back.readBinary(in));
  }
  EXPECT_EQ(entries(back), "a,b,c");
  // A list's maximum is its last index, 2 for three entries.
  EXPECT_EQ(back.getMax(), 2);

  // A count far above what follows: the entries that are there, and a failure.
  FMemoryStream lying;
  lying.writeInt32(1000000);
  lying.writeString("x");
  lying.writeString("y");
  lying.rewind();
  UStringListValue partial;
  {
    StreamArchive in(lying, false);
    EXPECT_FALSE(partial.readBinary(in));
  }
  EXPECT_EQ(entries(partial), "x,y");
  // The range follows the two entries that were read, not the stored count of a million.
  EXPECT_EQ(partial.getMax(), 1);

  FAttributes attributes;
  list.storeState(attributes);
  UStringListValue restored;
  restored.restoreState(attributes);
  EXPECT_EQ(entries(restored), "a,b,c");
  // The attribute form brings back the selection as well as the entries.
  EXPECT_EQ(restored.getValue(), 2);
  URecentStringListValue recent(4);
  recent.storeState(attributes);
  // Starts with another limit, so the 4 below can come only from the stored state.
  URecentStringListValue recentBack(9);
  recentBack.restoreState(attributes);
  EXPECT_EQ(recentBack.getMaxRecent(), 4);
  deliverDeferred();
}

TEST(ValueKinds, FloatsStoreTheirFloatAndUpdateTheTarget) {
  UFloatValue value(0, 10);
  value.setFloatValue(2.75f);
  FAttributes attributes;
  value.storeState(attributes);
  // No "Min" is stored for this value, so the restored one gets its range from its own
  // constructor.
  EXPECT_FALSE(attributes.contains("Min"));
  UFloatValue back(0, 10);
  TargetLog target;
  back.setTarget(&target, 1, false);
  // Restoring counts as a change for the target: one update is expected although nothing was
  // edited.
  back.restoreState(attributes);
  EXPECT_EQ(back.getFloatValue(), 2.75f);
  EXPECT_EQ(target.joined(), "update:1");
  void* decimals = nullptr;
  // The query hands out a counted reference as a void pointer. It has to be cast to the interface
  // that was asked for and given back with releaseThunk.
  ASSERT_EQ(value.queryInterface(IValueDecimals::kIid, &decimals), kResultOk);
  static_cast<IValueDecimals*>(decimals)->setDecimals(1);
  EXPECT_EQ(textOf(value), "2.8");
  static_cast<IValueDecimals*>(decimals)->releaseThunk();
  deliverDeferred();
}

// A transform that maps positions to squares: value = 4 x², so 0..4.
class SquareTransform : public IValueTransform {
 public:
  // The out pointer is cleared on refusal, so a caller does not go on with an old one.
  FResult FW_COMCALL queryInterface(const FUID&, void** object) override {
    *object = nullptr;
    return kNoInterface;
  }
  // The object lives on the test's stack, so the thunks just count and delete nothing; the test
  // reads the count to see who still holds it.
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++references); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(--references); }
  // The inverse of valueOf: 1 gives sqrt(1 / 4) = 0.5. Values at or below 0 are answered before
  // the root is taken, which would be NaN for a negative one.
  float FW_COMCALL normalizedOf(float value) override { return value <= 0 ? 0 : std::sqrt(value / 4); }
  float FW_COMCALL valueOf(float position) override { return 4 * position * position; }
  int references = 0;
};

TEST(ValueKinds, TransformValuesMapPositionsThroughTheirTransform) {
  SquareTransform square;
  {
    // The inner block destroys the value while the transform, declared outside it, still exists.
    UFloatTransformValue value(&square);
    EXPECT_EQ(square.references, 1);
    // The range comes from the transform: position 1 maps to 4.
    EXPECT_EQ(value.getFloatMax(), 4.f);
    value.setNormalized(0.5f);
    EXPECT_EQ(value.getFloatValue(), 1.f);
    EXPECT_FLOAT_EQ(value.getNormalized(), 0.5f);
    // A clone shares the transform and takes a reference of its own.
    UFloatTransformValue* copy = static_cast<UFloatTransformValue*>(value.clone());
    EXPECT_EQ(square.references, 2);
    copy->release();
    void* access = nullptr;
    ASSERT_EQ(value.queryInterface(ITransformValue::kIid, &access), kResultOk);
    // Removing the transform drops the last reference at once. The range stays 0 to 4, so position
    // 0.5 then gives 2, where the square gave 1.
    static_cast<ITransformValue*>(access)->setTransform(nullptr);
    static_cast<ITransformValue*>(access)->releaseThunk();
    EXPECT_EQ(square.references, 0);
    value.setNormalized(0.5f);
    EXPECT_EQ(value.getFloatValue(), 2.f) << "linear without a transform";
  }
  deliverDeferred();
}

TEST(FloatText, DecimalsTable) {
  struct Case {
    double number;
    int decimals;
    const char* text;
  };
  // With -1 trailing zeros go but inner ones stay: 3.10 reads "3.1" and 3.01 is kept. A negative
  // number that rounds to zero loses its sign, so -0.004 reads "0.00" while -0.006 still reads
  // "-0.01". A request for 40 decimals is limited to 20.
  const Case cases[] = {
      {3.10, -1, "3.1"}, {3.00, -1, "3"},   {3.01, -1, "3.01"}, {2.05, -1, "2.05"},
      {2.4, 0, "2"},     {-0.004, 2, "0.00"}, {-0.006, 2, "-0.01"}, {1.5, 3, "1.500"},
      {1.0, 40, "1.00000000000000000000"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    EXPECT_STREQ(formatFloat(buffer, int(sizeof buffer), c.number, c.decimals), c.text)
        << c.number << " with " << c.decimals;
  }
}

}  // namespace value_kind_test
