/*
 * Checks that a text parameter keeps its string apart from its float value, and records the codes
 * an observer receives while the text is set.
 */
#include "engine/presets/StringParam.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Observable.h"

#include <gtest/gtest.h>

#include <vector>

namespace string_param_test {

struct Codes : Observer {
  std::vector<int> seen;
  void update(Observable*, int code) override { seen.push_back(code); }
};

TEST(StringParam, TextEntryStoresTheTextAndEveryChangeNotifies) {
  Codes codes;  // outlives the parameter, which says goodbye with code 7
  CompoundModule root{CompoundModule::kTypeId, "Drums", 44100, nullptr};
  auto* module = new ADspModule(5, "Status", 44100, &root, false);
  root.addModule(module);
  auto* param = new StringParam(module, "Dry 35", "");
  module->addParam(param);
  param->addObserver(&codes);

  param->setFromText("C:/Samples/kick 1.wav");
  std::string shown;
  param->formatValue(shown, false);
  EXPECT_EQ(shown, "C:/Samples/kick 1.wav");
  EXPECT_EQ(param->getValue(), 0.0f);
  // The same text again, on purpose: the expected second code 1 shows that setting an unchanged
  // text still notifies.
  param->setText("C:/Samples/kick 1.wav");
  EXPECT_EQ(codes.seen, (std::vector<int>{1, 1}));

  for (float x : {0.0f, 0.5f, 1.0f, -3.0f}) {
    // Starts non-empty so that the check proves format clears the string, whatever the number,
    // even the negative -3.
    std::string text = "x";
    param->format(text, x, true);
    EXPECT_EQ(text, "");
  }
}

}  // namespace string_param_test
