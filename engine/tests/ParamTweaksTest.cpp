// The front-panel entry of a parameter: defaults, publication notices, views and places.
#include "engine/graph/ParamTweaks.h"

#include "engine/kernel/Observable.h"

#include <gtest/gtest.h>

#include <vector>

namespace param_tweaks_test {

// Keeps the codes in arrival order, so a test can check both which notices came and how many.
class Codes : public Observer {
 public:
  void update(Observable*, int code) override { codes.push_back(code); }
  std::vector<int> codes;
};

TEST(ParamTweaks, NewEntryHoldsTheDefaults) {
  ParamTweaks t(nullptr, false);
  EXPECT_EQ(t.getKnobBitmap(), "Knobs\\knob-060.bmp");
  EXPECT_EQ(t.getHostValueA(), -1);
  EXPECT_EQ(t.getHostValueB(), -1);
  EXPECT_TRUE(t.getKnobFlagA());
  EXPECT_TRUE(t.getKnobFlagB());
  EXPECT_EQ(t.getMode(), 0);
  EXPECT_FALSE(t.getHasTooltip());
  EXPECT_EQ(t.getTooltip(), "");
  // The colour object exists from the start while getHasColour still says false, so a non-null
  // pointer does not mean the entry has a colour.
  ASSERT_NE(t.getColour(), nullptr);
  EXPECT_EQ(t.getColour()->getRed() + t.getColour()->getGreen() + t.getColour()->getBlue(), 0);
  EXPECT_FALSE(t.getHasColour());
  EXPECT_FALSE(t.hasPlaces());
  EXPECT_TRUE(t.getViews().empty());
}

TEST(ParamTweaks, PublicationNoticesOnlyForChangesOrExplicitViews) {
  ParamTweaks t(nullptr, false);
  Codes log;
  t.addObserver(&log);
  // Views start disabled, so this sets the value already held and the log stays empty.
  t.setViewsEnabled(false);
  EXPECT_TRUE(log.codes.empty()) << "same flag: nobody hears";
  t.setViewsEnabled(true);
  t.setViewsEnabled(true);
  EXPECT_EQ(log.codes, std::vector<int>{NotifyCode::Publication});
  t.setViews(true, {3, 1});
  EXPECT_EQ(log.codes.size(), 2u) << "setViews notifies although already enabled";
  EXPECT_EQ(t.getViews().size(), 2u);
  t.setViews(false, {});
  EXPECT_FALSE(t.getViewsEnabled());
  EXPECT_TRUE(t.getViews().empty());
  EXPECT_EQ(log.codes.size(), 2u) << "disabling through setViews is silent";
}

TEST(ParamTweaks, ViewsHaveDefaultPointsAndBitmapsByKey) {
  ParamTweaks t(nullptr, true);
  t.addView(7);
  EXPECT_EQ(t.getViewPosition(7).getX(), 0);
  EXPECT_EQ(t.getViewPosition(7).getY(), 0);
  EXPECT_EQ(t.getViewSecondPoint(7).getX(), 40);
  EXPECT_EQ(t.getViewSecondPoint(7).getY(), 50);
  EXPECT_EQ(t.getViewThirdPoint(7).getX(), 50);
  EXPECT_EQ(t.getViewThirdPoint(7).getY(), 50);
  EXPECT_EQ(t.getViewBitmap(7), "Knobs\\knob-060.bmp");
  EXPECT_EQ(t.getViews().at(7)->getKey(), 7);
  // Moving the point to 12 gives the second addView something to discard: x reads 0 again, so
  // adding a key twice loses its position.
  t.getViewPosition(7).setX(12);
  t.addView(7);  // replaces the view
  EXPECT_EQ(t.getViewPosition(7).getX(), 0);

  EXPECT_EQ(t.getViewBitmap(8), "");
  // setViewBitmap does not create a view, so addView has to come first for a key.
  t.setViewBitmap(8, "x.bmp");
  EXPECT_EQ(t.getViewBitmap(8), "") << "absent key: nothing changes";
  t.setViewBitmap(7, "y.bmp");
  EXPECT_EQ(t.getViewBitmap(7), "y.bmp");
}

TEST(ParamTweaks, PlacesAreFoundByPageAndPoint) {
  ParamTweaks t(nullptr, false);
  // The arguments are x, y, page and kind, while hasPlace and collectPlaces take the page before
  // the point.
  t.addPlace(10, 20, 1, 0);
  t.addPlace(10, 20, 1, 3);  // a place file line adds without testing
  t.addPlace(10, 20, 2, 0);
  EXPECT_TRUE(t.hasPlaces());
  EXPECT_TRUE(t.hasPlace(1, 10, 20));
  EXPECT_FALSE(t.hasPlace(1, 20, 10));
  std::vector<GraphicalImage*> found;
  EXPECT_TRUE(t.collectPlaces(1, 10, 20, found));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1]->getKind(), 3);
  EXPECT_EQ(found[0]->getPage(), 1);
  // A page without a match answers false and leaves the two images already in the vector, so a
  // caller must go by the result.
  EXPECT_FALSE(t.collectPlaces(3, 10, 20, found));
  EXPECT_EQ(found.size(), 2u);
}

}  // namespace param_tweaks_test
