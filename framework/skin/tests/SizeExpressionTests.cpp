#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "framework/skin/SizeExpression.h"

namespace size_expression_test {

// Views by name with size texts; references resolve the other view first, as the element
// model does.
struct View {
  int32_t rect[4] = {0, 0, 0, 0};
  std::string size;
};

class Views;

class ViewContext : public USizeExpression::Context {
 public:
  ViewContext(Views& views, const std::string& name) : views_(views), name_(name) {}
  void getOwnSize(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
  bool getSchemeMetric(const char* name, int32_t& value) override {
    if (strcmp(name, "ButtonHeight") != 0) return false;
    value = 22;
    return true;
  }
  bool getDefinition(const char* name, int32_t& value) override {
    if (strcmp(name, "MinusOne") == 0) value = -1;
    else if (strcmp(name, "Width") == 0) value = 300;
    else return false;
    return true;
  }
  Lookup getViewField(const char* view, const char* field, int depth, int32_t& value) override;

 private:
  Views& views_;
  std::string name_;
};

class Views {
 public:
  std::map<std::string, View> all;
  bool resolve(const std::string& name, int depth) {
    View& view = all[name];
    ViewContext context(*this, name);
    int32_t rect[4];
    bool resolved = false;
    if (!USizeExpression::resolve(view.size.c_str(), context, depth, rect, resolved)) return false;
    if (resolved) {
      memcpy(view.rect, rect, sizeof rect);
      view.size.clear();
    }
    return true;
  }
};

void ViewContext::getOwnSize(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  const View& view = views_.all[name_];
  x = view.rect[0];
  y = view.rect[1];
  width = view.rect[2] - view.rect[0];
  height = view.rect[3] - view.rect[1];
}

USizeExpression::Context::Lookup ViewContext::getViewField(const char* name, const char* field,
                                                           int depth, int32_t& value) {
  if (!views_.all.count(name)) return kMissing;
  if (name != name_ && !views_.resolve(name, depth + 1)) return kFailed;
  const View& view = views_.all[name];
  value = USizeExpression::fieldOf(field, view.rect[0], view.rect[1],
                                   view.rect[2] - view.rect[0], view.rect[3] - view.rect[1]);
  return kFound;
}

TEST(USizeExpression, ItemsTable) {
  struct Case {
    const char* text;
    int32_t rect[4];  // left, top, right, bottom
  };
  const Case cases[] = {
      {"1+2*2,0,0,0", {6, 0, 6, 0}},  // left to right, no precedence
      {"100/0, 7 , 1 , 1", {100, 7, 101, 8}},
      {"10,,20,30", {10, 20, 40, 20}},  // the empty item is dropped
      {"10,-5,20,20", {10, -5, 30, 15}},
      {"10,0-5,20,20", {10, -5, 30, 15}},
      {"-5,3,100,20", {-5, 3, 95, 23}},
      {"-5+3,0,0,0", {-5, 0, -5, 0}},  // a leading "-" reads one number
      {"1+ +2,0,0,0", {3, 0, 3, 0}},  // the empty operand keeps the "+" pending
      {"0,0,def.Width,scheme.ButtonHeight", {0, 0, 300, 22}},
      {"def.Nothing+1,scheme.Nothing+2,abc,3x", {1, 2, 1, 5}},
      {"left+1,width*2,right,bottom", {41, 100, 131, 140}},  // own: 40,30 50x10
      {"1,2,3,4,5", {1, 2, 4, 6}},
      {"2147483647+1,-2147483648,2147483647,99999999999", {INT32_MAX, INT32_MIN, INT32_MAX, -1}},
      {"0-2147483647-1/def.MinusOne,0*-1,0,0", {INT32_MAX, 0, INT32_MAX, 0}},  // no trap
  };
  for (const Case& c : cases) {
    Views views;
    View& own = views.all["own"];
    own.rect[0] = 40;
    own.rect[1] = 30;
    own.rect[2] = 90;
    own.rect[3] = 40;
    ViewContext context(views, "own");
    int32_t rect[4] = {};
    ASSERT_TRUE(USizeExpression::evaluate(c.text, context, 0, rect)) << c.text;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rect[i], c.rect[i]) << c.text << " item " << i;
  }
}

TEST(USizeExpression, ReferencesChainsAndCycles) {
  Views views;
  views.all["Title"].size = "10,5,200,30";
  views.all["Body"].size = "10,Title.bottom+4,Title.width,20";
  ASSERT_TRUE(views.resolve("Body", 0));
  EXPECT_EQ(views.all["Body"].rect[1], 39);
  EXPECT_EQ(views.all["Body"].rect[2], 210);
  EXPECT_TRUE(views.all["Title"].size.empty());  // resolved on the way, once

  // A mutual pair: both end with a size; the inner one read the other's zero fields.
  views.all["A"].size = "B.right+1,0,10,10";
  views.all["B"].size = "A.right+1,0,10,10";
  ASSERT_TRUE(views.resolve("A", 0));
  EXPECT_TRUE(views.all["A"].size.empty());
  EXPECT_TRUE(views.all["B"].size.empty());
  EXPECT_EQ(views.all["A"].rect[0], views.all["B"].rect[2] + 1);

  // A chain of twelve: the view asked for at depth 11 fails, so the one at depth 10 keeps its
  // text; the views above go on with its unresolved fields.
  Views chain;
  for (int i = 0; i < 12; ++i)
    chain.all["v" + std::to_string(i)].size =
        i == 11 ? "7,7,7,7" : "v" + std::to_string(i + 1) + ".left+1,0,1,1";
  ASSERT_TRUE(chain.resolve("v0", 0));
  EXPECT_FALSE(chain.all["v10"].size.empty());
  EXPECT_TRUE(chain.all["v9"].size.empty());
  EXPECT_EQ(chain.all["v9"].rect[0], 1);
  EXPECT_EQ(chain.all["v0"].rect[0], 10);
  EXPECT_FALSE(chain.resolve("v10", 11));  // depth 11 fails outright
  ASSERT_TRUE(chain.resolve("v10", 0));     // a later step resolves it
  EXPECT_EQ(chain.all["v10"].rect[0], 8);

  // Unknown names count 0; an empty size is left alone.
  Views plain;
  plain.all["x"].size = "Nobody.width+3,,,";
  ASSERT_TRUE(plain.resolve("x", 0));
  EXPECT_EQ(plain.all["x"].rect[0], 3);
  ASSERT_TRUE(plain.resolve("x", 99));
}

}  // namespace size_expression_test
