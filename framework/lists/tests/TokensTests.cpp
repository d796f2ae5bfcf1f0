// CmTokens: a table of splits with the delimiter left after each call.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/lists/Registration.h"
#include "framework/lists/Tokens.h"

namespace tokens_tests {

using Steps = std::vector<std::pair<std::string, char>>;

// Checks how a text is split into tokens and which delimiter is reported after each call. Each
// table row is run step by step on a fresh tokenizer, and the later tests cover the usual reading
// loop, resetting, cloning, comparing and creation by class name.
struct Case {
  const char* text;
  const char* delimiters;
  Steps steps;  // token and last delimiter after each call
};

TEST(Tokens, SplitsAndReportsTheEndingDelimiter) {
  const Case cases[] = {
      {"a,,b", ",", {{"a", ','}, {"b", 0}, {"", 0}}},
      {",a,", ",", {{"a", ','}, {"", ','}, {"", 0}}},
      {"", ",", {{"", 0}}},
      {"2+3*4", "+-*/", {{"2", '+'}, {"3", '*'}, {"4", 0}}},
      {"C:\\a\\b", "\\", {{"C:", '\\'}, {"a", '\\'}, {"b", 0}}},
      {"a, b", ", ", {{"a", ','}, {"b", 0}}},
      {"abc", "", {{"abc", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CmTokens tokens(c.text);
    // The value before the first call is not zero, so a loop that runs until zero enters at least
    // once.
    EXPECT_EQ(tokens.getLastDelimiter(), '\n');
    for (const auto& [token, delimiter] : c.steps) {
      // Each character of the delimiter text counts on its own, and a run of them yields no empty
      // token between: "a,,b" gives "a", then "b". With ",a," an empty token still follows "a"
      // before the delimiter becomes 0.
      EXPECT_EQ(std::string(tokens.nextToken(c.delimiters)), token);
      EXPECT_EQ(tokens.getLastDelimiter(), delimiter);
    }
  }
}

TEST(Tokens, CallersLoopUntilTheDelimiterIsZero) {
  CmTokens tokens("red, green,,blue");
  std::vector<std::string> got;
  while (tokens.getLastDelimiter() != 0) {
    std::string token = tokens.nextToken(", ");
    // A text that ends in a delimiter yields an empty token last, so callers have to skip it.
    if (!token.empty()) got.push_back(token);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"red", "green", "blue"}));
}

TEST(Tokens, ResetCloneAndComparison) {
  CmTokens tokens("x;y");
  tokens.nextToken(";");
  tokens.reset();
  EXPECT_STREQ(tokens.nextToken(";"), "x");
  CmObject* copy = tokens.clone();
  auto* clone = static_cast<CmTokens*>(copy);
  // The clone takes over the last delimiter but not the reading position.
  EXPECT_EQ(clone->getLastDelimiter(), ';');
  EXPECT_STREQ(clone->nextToken(";"), "x");  // the copy starts over
  EXPECT_TRUE(tokens.isEqual(clone));
  CmTokens other("x;z");
  EXPECT_FALSE(tokens.isEqual(&other));
  EXPECT_LT(tokens.compare(&other), 0);
  EXPECT_EQ(tokens.hashCode(97), clone->hashCode(97));
  copy->release();

  registerFrameworkLists();
  CmObject* made = CmClassRegistry::createObject("CmTokens");
  ASSERT_NE(made, nullptr);
  // A tokenizer made by name has no text, so its first token is empty.
  EXPECT_STREQ(static_cast<CmTokens*>(made)->nextToken(","), "");
  made->release();
}

}  // namespace tokens_tests
