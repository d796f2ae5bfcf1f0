/*
 * Checks how a scale turns item indices into offsets and back, and how its zoom and its integer
 * zoom value drive each other. Sizes sit in a sparse table keyed by index; an item without an
 * entry takes the unit size, 20 unless a test changes it. Offsets add these sizes up, getIndexAt
 * goes the other way, and the zoom enters the geometry once zoomed geometry is switched on.
 * Further tests cover lifetime: a copy shares the zoom value, and the value drops a target scale
 * that is released.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/controls/Scale.h"
#include "framework/io/Message.h"

namespace scale_tests {

using Sizes = std::vector<std::pair<int32_t, int32_t>>;

Sizes sizesOf(const UScale& scale) {
  Sizes out;
  for (const UScale::SizeEntry& e : scale.getSizes()) out.push_back({e.key, e.size});
  return out;
}

int32_t offsetOf(const UScale& scale, int32_t index) {
  int32_t out = -1;
  EXPECT_TRUE(scale.getOffset(index, &out));
  return out;
}

TEST(UScale, AnEmptyTableIsUniform) {
  UScale scale;
  for (int32_t n : {0, 1, 7, 1000}) EXPECT_EQ(offsetOf(scale, n), n * 20);
  for (int32_t y : {0, 19, 20, 399}) {
    int32_t index = -1;
    EXPECT_FALSE(scale.getIndexAt(y, &index));
    EXPECT_EQ(index, y / 20);
  }
}

TEST(UScale, OffsetsAndIndicesAroundOneSizedItem) {
  UScale scale;
  scale.setItemSize(2, 30);
  // An entry's size ends at its own offset: key 2 with 30 fills 20 to 50, so offset 2 is 20 + 30 =
  // 50 and offset 3 is 50 + 20 = 70.
  const int32_t offsets[] = {0, 20, 50, 70};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(offsetOf(scale, i), offsets[i]) << i;
  struct Case {
    int32_t offset, index;
    bool inside;
  };
  // The result is true up to 50, the end of the last entry. Past it the unit size gives the index:
  // 55 is 2 + 5 / 20 = 2 and 90 is 2 + 40 / 20 = 4. A boundary belongs to the later index, so 20
  // gives 1.
  for (const Case& c : {Case{10, 0, true}, Case{45, 1, true}, Case{55, 2, false},
                        Case{20, 1, true}, Case{49, 1, true}, Case{90, 4, false}}) {
    int32_t index = -1;
    EXPECT_EQ(scale.getIndexAt(c.offset, &index), c.inside) << c.offset;
    EXPECT_EQ(index, c.index) << c.offset;
  }
}

TEST(UScale, InsertingAndRemovingRenumbersTheItemsAfter) {
  UScale scale;
  scale.setItemSize(2, 30);
  scale.setItemSize(5, 10);
  // Key 3 has no entry yet, so this inserts an item and pushes key 5 to 6. Setting a key that has
  // an entry, as with 2 below, shifts nothing.
  scale.setItemSize(3, 40);
  EXPECT_EQ(sizesOf(scale), (Sizes{{2, 30}, {3, 40}, {6, 10}}));
  scale.setItemSize(2, 25);
  EXPECT_EQ(sizesOf(scale), (Sizes{{2, 25}, {3, 40}, {6, 10}})) << "only the size changes";

  UScale other;
  other.setItemSize(3, 30);
  other.setItemSize(5, 10);
  // No entry has key 4, yet the removed item still counts: the entry at 5 moves down to 4.
  other.removeItem(4);
  EXPECT_EQ(sizesOf(other), (Sizes{{3, 30}, {4, 10}}));
  other.removeItem(3);
  EXPECT_EQ(sizesOf(other), (Sizes{{3, 10}}));
  other.clearSizes();
  EXPECT_EQ(other.getSizeCount(), 0);
}

TEST(UScale, AUnitSizeOfZeroGivesIndicesWithoutDividing) {
  UScale scale;
  scale.setUnitSize(0);
  scale.setItemSize(3, 10);
  int32_t index = -1;
  EXPECT_TRUE(scale.getIndexAt(5, &index));
  EXPECT_EQ(index, 2);
  // Items without an entry take no room here, so item 3 fills 0 to 10. Past 10 there is no unit
  // size to divide by, and the index stays at 3.
  EXPECT_FALSE(scale.getIndexAt(50, &index));
  EXPECT_EQ(index, 3);
}

// With a minimum of 0 the zoom is maximum * (value / 10000)^2, so 5000 stands for 0.25 of 1.0;
// setting the zoom stores the square root the other way.
TEST(UScale, TheZoomFollowsItsValueOnASquareLaw) {
  FDependencies::instance();
  UScale scale(1.0, 0.0, 1.0);
  UIntValue* value = scale.getZoomValue();
  value->setImmediate(true);
  EXPECT_EQ(value->getValue(), 10000);
  scale.setZoom(0.25);
  EXPECT_EQ(value->getValue(), 5000);
  scale.setZoom(-3);
  EXPECT_EQ(scale.getZoom(), 0.0);
  EXPECT_EQ(value->getValue(), 0);
  scale.setZoom(1.0);
  EXPECT_EQ(value->getValue(), 10000);

  value->setValue(5000);
  EXPECT_DOUBLE_EQ(scale.getZoom(), 0.25) << "a control moving the value moves the zoom";
  value->setValue(0);
  EXPECT_EQ(scale.getZoom(), 0.0);

  scale.setZoomRange(2.0, 1.0);
  EXPECT_EQ(scale.getZoomMin(), 0.0) << "a reversed range is refused";
  scale.setZoomRange(0.5, 4.0);
  EXPECT_EQ(scale.getZoom(), 0.5) << "the zoom is clamped into the new range";
}

TEST(UScale, ZoomedGeometryScalesSizesAndOffsets) {
  UScale scale(0.5, 0.25, 2.0);
  scale.setItemSize(2, 30);
  scale.setZoomedGeometry(true);
  EXPECT_EQ(scale.getUnitSize(), 10);
  // getSizeAt takes a position in the table, not a key: 0 is the entry of item 2, 30 * 0.5 = 15.
  // It spans 10 to 25, hence offset 3 at 10 + 15 + 10 = 35 and 22 at index 1.
  EXPECT_EQ(scale.getSizeAt(0), 15);
  EXPECT_EQ(offsetOf(scale, 3), 35);
  int32_t index = -1;
  EXPECT_TRUE(scale.getIndexAt(22, &index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(scale.toZoomed(100), 50);
  EXPECT_EQ(scale.toUnzoomed(100), 200);
}

TEST(UScale, IsEqualComparesGeometryNotUserWords) {
  UScale a, b;
  a.setItemSize(4, 12);
  b.setItemSize(4, 12);
  b.setUserWord1(9);
  EXPECT_TRUE(a.isEqual(&b));
  b.setItemSize(4, 13);
  EXPECT_FALSE(a.isEqual(&b));
  // The size, and below it the unit size, is put back before the next change, so one difference at
  // a time makes the result false.
  b.setItemSize(4, 12);
  b.setUnitSize(21);
  EXPECT_FALSE(a.isEqual(&b));
  b.setUnitSize(20);
  b.setZoom(0.5);
  EXPECT_FALSE(a.isEqual(&b));
  UIntValue notAScale;
  EXPECT_FALSE(a.isEqual(&notAScale));
}

TEST(UScale, ACopyOutlivesItsSourceAndSharesTheZoomValue) {
  FDependencies::instance();
  auto* source = new UScale(1.0, 0.0, 1.0);
  source->setItemSize(2, 30);
  UIntValue* value = source->getZoomValue();
  auto* copy = static_cast<UScale*>(source->clone());
  EXPECT_EQ(copy->getZoomValue(), value);
  EXPECT_TRUE(copy->isEqual(source));
  // The test holds no reference to value, so from here on the value lives through the copy.
  source->release();
  value->setImmediate(true);
  value->setValue(5000);
  EXPECT_DOUBLE_EQ(copy->getZoom(), 0.25);
  EXPECT_EQ(offsetOf(*copy, 3), 70);
  copy->release();
}

// A control that holds the zoom value after its scale went away must not reach the scale.
TEST(UScale, AScaleGoingAwayClearsTheValueTargetThatIsIt) {
  auto* scale = new UScale(1.0, 0.0, 1.0);
  UIntValue* value = scale->getZoomValue();
  // This reference keeps the value alive past the scale's release, so that its target can still be
  // read and an edit run.
  value->addRef();
  value->setReportEdits(true);
  EXPECT_EQ(value->getTargetObject(), scale);
  scale->release();
  EXPECT_EQ(value->getTargetObject(), nullptr);
  value->beginEdit();
  value->endEdit();
  value->release();
}

struct EditLog : CmObject {
  int notify(FMessage& message) override {
    names.push_back(message.getName());
    scales.push_back(message.getObject("Scale"));
    return 1;
  }
  std::vector<std::string> names;
  std::vector<CmObject*> scales;
};

TEST(UScale, ZoomEditBracketsReachTheEditTarget) {
  UScale scale;
  EditLog log;
  scale.setEditTarget(&log);
  EXPECT_FALSE(scale.sendsZoomEditBrackets());
  scale.setSendZoomEditBrackets(true);
  EXPECT_TRUE(scale.sendsZoomEditBrackets());
  UIntValue* value = scale.getZoomValue();
  value->beginEdit();
  value->endEdit();
  EXPECT_EQ(log.names, (std::vector<std::string>{"BeginEdit", "EndEdit"}));
  EXPECT_EQ(log.scales, (std::vector<CmObject*>{&scale, &scale}));
  FMessage other("BeginEdit");
  other.setObject("Value", &log, false);
  EXPECT_EQ(scale.notify(other), 0) << "another value's bracket is not forwarded";
  EXPECT_EQ(log.names.size(), 2u);
}

TEST(UZoomValue, ValueAndZoomFollowTheSameLaw) {
  UZoomValue zoom(0.0, 4);
  zoom.setZoom(1.0);
  EXPECT_EQ(zoom.getValue(), 0) << "the zoom starts at 1.0: nothing changes";
  // setZoom with an unchanged zoom does not recompute the value. Going to 0.0 and back does:
  // sqrt(1.0 / 4) * 10000 = 5000.
  zoom.setZoom(0.0);
  zoom.setZoom(1.0);
  EXPECT_EQ(zoom.getValue(), 5000);
  zoom.setValue(10000);
  EXPECT_EQ(zoom.getZoom(), 4.0);
  zoom.setValue(2500);
  EXPECT_DOUBLE_EQ(zoom.getZoom(), 0.25);
  zoom.setZoom(9.0);
  EXPECT_EQ(zoom.getZoom(), 4.0);
  EXPECT_EQ(zoom.getValue(), 10000);
  // The zoom of 4.0 is clamped to the new maximum, which is again the top of the value's range.
  zoom.setZoomRange(1.0, 2.0);
  EXPECT_EQ(zoom.getZoom(), 2.0);
  EXPECT_EQ(zoom.getValue(), 10000);
  zoom.setZoomRange(3.0, 3.0);
  EXPECT_EQ(zoom.getZoomMin(), 1.0) << "an empty range is refused";
  auto* copy = static_cast<UZoomValue*>(zoom.clone());
  EXPECT_EQ(copy->getZoom(), 2.0);
  EXPECT_EQ(copy->getZoomMax(), 2.0);
  copy->release();
}

}  // namespace scale_tests
