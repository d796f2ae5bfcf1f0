// Randomised robustness run for variants (libFuzzer does not run under Wine): from a fixed
// seed it mutates stored variant sets (kind words, numbers and texts), restores them, builds
// random expression trees over the results and evaluates, clones and prints them. It passes
// when nothing crashes and a few invariants hold.
//   fw_base_variant_robustness [iterations] [seed]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "TestFixtures.h"
#include "framework/base/String.h"
#include "framework/base/Variant.h"

namespace variant_robustness {

const char* const kSeedTexts[] = {
    "12.5", "-7", "1e308", "-1e-308", "abc", "a*b?c\\", "0x1F", "  +3", "nan", "inf",
    "9223372036854775807", "-9223372036854775808", "", "**", "\\*", "1.00", "drum*kit"};
const char kAlphabet[] = "0123456789+-.eE*?\\ x\t%n";

std::string mutate(std::string text, std::mt19937& random) {
  int edits = int(random() % 6);
  for (int i = 0; i < edits; ++i) {
    switch (random() % 5) {
      case 0:
        if (!text.empty()) text[random() % text.size()] = char(random() % 256 ? random() % 256 : 1);
        break;
      case 1:
        text.insert(text.begin() + long(random() % (text.size() + 1)),
                    kAlphabet[random() % (sizeof kAlphabet - 1)]);
        break;
      case 2:
        if (!text.empty()) text.erase(random() % text.size(), 1 + random() % 4);
        break;
      case 3:
        if (text.size() < 4000) text += text;
        break;
      default:
        text = text.substr(0, random() % (text.size() + 1));
        break;
    }
  }
  // Texts end at their first NUL, as a stored string would.
  return std::string(text.c_str());
}

// A stored variant set with a mutated kind word and mutated values under every key.
CmVariant restored(std::mt19937& random) {
  FAttributes attributes;
  const int64_t kinds[] = {0, 1, 2, 4, 8, 0x18, 0x1F, -1, 0x7FFF, int64_t(random())};
  attributes.setInt("type", kinds[random() % 10]);
  if (random() % 8 == 0) attributes.strings["type"] = mutate("8", random);
  std::string seed = kSeedTexts[random() % (sizeof kSeedTexts / sizeof *kSeedTexts)];
  for (const char* key : {"str", "lValue", "fValue"})
    if (random() % 4) attributes.strings[key] = mutate(seed, random);
  if (random() % 4 == 0) attributes.setObject("obj", new CmString(mutate(seed, random).c_str()), true);
  CmVariant v;
  v.restoreState(attributes);
  return v;
}

CmVariantExpression* tree(std::mt19937& random, int depth) {
  if (depth == 0 || random() % 3 == 0) return new CmVariantConstant(restored(random));
  // Operator indexes outside 1-12 as well.
  auto* node = new CmVariantOperator(int32_t(random() % 15) - 1);
  if (random() % 16) node->setLeft(tree(random, depth - 1));
  if (random() % 16) node->setRight(tree(random, depth - 1));
  return node;
}

int failures = 0;
void check(bool ok, const char* what, long iteration) {
  if (ok) return;
  if (++failures < 10) std::printf("iteration %ld: %s\n", iteration, what);
}

}  // namespace variant_robustness

int main(int argc, char** argv) {
  using namespace variant_robustness;
  const long iterations = argc > 1 ? std::atol(argv[1]) : 20000;
  const unsigned seed = argc > 2 ? unsigned(std::atol(argv[2])) : 40u;
  std::mt19937 random(seed);
  for (long i = 0; i < iterations; ++i) {
    CmVariantExpression* expression = tree(random, 4);
    CmVariant result, again;
    expression->evaluate(result, nullptr);
    CmVariantExpression* copy = expression->clone();
    copy->evaluate(again, nullptr);
    // NaN results never equal themselves; compare their text forms instead.
    CmText a, b, label;
    result.toText(a);
    again.toText(b);
    check(a.compare(b, kCaseExact) == 0, "a clone evaluates differently", i);
    expression->getText(label);
    check(result.getKind() == CmVariant::kNone || result.getKind() == CmVariant::kInt ||
              result.getKind() == CmVariant::kDouble || result.getKind() == CmVariant::kText ||
              result.getKind() == CmVariant::kObject,
          "an unknown result kind", i);
    // Round trip of the result through its stored form.
    FAttributes stored;
    result.storeState(stored);
    CmVariant back;
    back.restoreState(stored);
    check(back.getKind() == result.getKind(), "the stored kind changed", i);
    (void)back.getInt64();
    (void)back.compare(&result);
    delete copy;
    delete expression;
  }
  std::printf("variant robustness: %ld iterations, seed %u, %d failures\n", iterations, seed,
              failures);
  return failures == 0 ? 0 : 1;
}
