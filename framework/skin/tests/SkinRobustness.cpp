// Reads mutated skin texts: the all-tags fixture, tag soups (with the attributes of the display
// and shape kinds) and deep nesting, through the description reader, then resolves, builds
// shapes, looks up and writes what was read and reads that again.
// Seeded, a fixed number of rounds, or one kept input replayed. Nothing may crash or hang, and
// the written text stays within a bound of its input.
//   fw_skin_robustness ROUNDS [SEED]    fw_skin_robustness --replay FILE
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "framework/io/tests/Mutator.h"
#include "framework/skin/tests/SkinFixtures.h"

namespace skin_robustness {

struct RandomConditions : UIConditionEvaluator {
  uint32_t bits = 0;
  bool evaluateCondition(const char* condition) override {
    return ((bits >> (strlen(condition) % 31)) & 1) != 0;
  }
};

// Attributes of the display, layout, shape and animation kinds with texts that stress them.
std::string displayAttribute(std::mt19937& random) {
  static const char* const kNames[] = {
      "spacing", "rowheight", "colwidth", "tabwidth", "bgcolor",  "mode",   "offset",
      "attach",  "bitmap",    "segmentsize", "script", "base",    "extension", "step",
      "rate",    "modeval",   "expandtemplate", "maximum", "background", "just", "size"};
  static const char* const kValues[] = {
      "def.Gap,def.Gap,4,4", "rc.right,,2", "a.width*b.height/0", "-2147483648,-1,*,*",
      "vertical|table", "tabsTop|hideFrame", "left|separator|remember-ext", "refresh-color",
      "solidroundrect", "repeat|done-draw-disable", "#zz", "#FF00FF", "5", "Center",
      "scheme.margin+def.width", "all", "right|bottom", "\xff\x01", "99999999999999"};
  return std::string(" ") + kNames[random() % (sizeof kNames / sizeof *kNames)] + "=\"" +
         kValues[random() % (sizeof kValues / sizeof *kValues)] + "\"";
}

// Builds each shape's region through a maker that makes plain objects, and asks each
// animation for its bitmap.
struct PlainShapeMaker : UIShapeMaker {
  CmObject* makeRegion() override { return new CmObject; }
  void addMask(CmObject*, UBitmap*, const UColor&, int16_t, const UPoint&) override {}
};

void touchShapesAndAnimations(const UIDescription& description) {
  static PlainShapeMaker maker;
  UIShapeMaker::install(&maker);
  const UIDescriptionElement* resources = description.getRoot()->peekSection(kUITagResources);
  for (int i = 0; resources && i < resources->countChildren(); ++i) {
    const UIDescriptionElement* child = resources->childAt(i);
    if (child->typeId() == kUITagShape) description.getShape(child->getName().text());
    CmText bitmap;
    if (child->typeId() == kUITagAnimation)
      static_cast<const UIAnimationElement*>(child)->getBitmapName(bitmap);
  }
  UIShapeMaker::install(nullptr);
}

std::string tagSoup(std::mt19937& random) {
  static const char* const kAttributes[] = {"name", "path", "framecount", "condition", "value",
                                            "center", "range", "step", "style", "file", "just"};
  static const char* const kValues[] = {"a", "*", "#ff", "1,2,*,*", "0", "-1", "99999999999",
                                        "left|right", "x/y", "", "&amp;", "&#65;"};
  std::string text;
  std::vector<std::string> stack;
  int count = 10 + int(random() % 200);
  for (int i = 0; i < count; ++i) {
    if (!stack.empty() && random() % 3 == 0) {
      text += "</" + stack.back() + ">";
      stack.pop_back();
      continue;
    }
    std::string tag = tagOfType(int(random() % (kUITagCount + 3)) % kUITagCount);
    if (random() % 20 == 0) tag = "gadget";
    text += "<" + tag;
    for (int a = int(random() % 4); a > 0; --a)
      text += random() % 2 ? displayAttribute(random)
                           : std::string(" ") + kAttributes[random() % 11] + "=\"" +
                                 kValues[random() % 12] + "\"";
    if (random() % 2) {
      text += "/>";
    } else {
      text += ">";
      stack.push_back(tag);
    }
    if (random() % 7 == 0) text += "<!-- soup -->";
    if (random() % 9 == 0) text += " text &amp; more\r\n\t";
  }
  while (!stack.empty()) {
    text += "</" + stack.back() + ">";
    stack.pop_back();
  }
  return text;
}

std::string deepNesting(std::mt19937& random) {
  const char* tags[] = {"view", "gadget", "section", "variant", "template"};
  std::string tag = tags[random() % 5];
  int depth = 200 + int(random() % 200);
  std::string text = "<skin><templates><template name=\"t\">";
  for (int i = 0; i < depth; ++i) text += "<" + tag + " name=\"n" + std::to_string(i) + "\">";
  for (int i = 0; i < depth; ++i) text += "</" + tag + ">";
  return text + "</template></templates></skin>";
}

// False when the written text outgrows its input.
bool readOnce(const std::string& text, uint32_t bits) {
  RandomConditions conditions;
  conditions.bits = bits;
  setUISkinOptions((bits & 1) ? 0x1F : 0x1D);
  skin_fixtures::ReadResult read;
  skin_fixtures::readText(text, read, (bits & 2) ? &conditions : nullptr);
  UIDescription* description = read.description;
  description->resolveTemplates();
  touchShapesAndAnimations(*description);
  description->findTemplate("all-views");
  description->getBitmap("knob", true);
  int32_t value = 0;
  description->getDefine("width", value);
  CmText info;
  description->getInfo("Author", info);
  std::string written = skin_fixtures::writeToText(*description);
  bool bounded = written.size() <= text.size() * 64 + 65536;
  skin_fixtures::ReadResult again;
  skin_fixtures::readText(written, again);
  return bounded;
}

}  // namespace skin_robustness

int main(int argc, char** argv) {
  using namespace skin_robustness;
  if (argc == 3 && std::string(argv[1]) == "--replay") {
    std::string text = skin_fixtures::readFileText(argv[2]);
    return readOnce(text, 3) && readOnce(text, 0) ? 0 : 1;
  }
  if (argc < 2) {
    std::fputs("usage: fw_skin_robustness ROUNDS [SEED] | --replay FILE\n", stderr);
    return 2;
  }
  std::string allTags =
      skin_fixtures::readFileText(skin_fixtures::currentFolder() + "skins\\all-tags\\skin.xml");
  if (allTags.empty()) {
    std::fputs("missing fixture skins\\all-tags\\skin.xml\n", stderr);
    return 2;
  }
  const robustness::Bytes seed(allTags.begin(), allTags.end());
  const long rounds = std::atol(argv[1]);
  std::mt19937 random(argc > 2 ? uint32_t(std::atol(argv[2])) : 4646u);
  for (long round = 0; round < rounds; ++round) {
    std::string text;
    switch (round % 4) {
      case 0:
      case 1: {
        robustness::Bytes bytes = robustness::mutate(seed, random);
        text.assign(bytes.begin(), bytes.end());
        break;
      }
      case 2:
        text = tagSoup(random);
        if (random() % 2) {
          robustness::Bytes bytes = robustness::mutate(robustness::Bytes(text.begin(), text.end()), random);
          text.assign(bytes.begin(), bytes.end());
        }
        break;
      default:
        text = deepNesting(random);
        break;
    }
    if (!readOnce(text, uint32_t(random()))) {
      char name[64];
      std::snprintf(name, sizeof name, "skin-failure-%ld.xml", round);
      skin_fixtures::writeFileText(name, text);
      std::fprintf(stderr, "round %ld outgrew its bound; kept as %s\n", round, name);
      return 1;
    }
  }
  std::printf("%ld rounds\n", rounds);
  return 0;
}
