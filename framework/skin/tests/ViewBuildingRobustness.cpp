// Builds mutated skin templates: loops with lying ranges, steps and offsets, templates naming
// themselves and each other (by view name, "base" and "expandtemplate"), deep nesting, radio
// groups with variants, layouts, separated groups, sets and mutables, against a controller that
// says yes to every condition and answers itself as every sub-controller. Seeded, a fixed number
// of rounds, or one kept skin replayed. Nothing may crash or hang, and no build may make more
// views than its limit.
//   fw_skin_view_building_robustness ROUNDS [SEED]    ... --replay FILE
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "framework/io/tests/Mutator.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/views/View.h"
#include "framework/views/values/Handler.h"

namespace view_building_robustness {

// It holds no state and lives on buildOnce's stack, so returning this from getSubController is
// enough: nested controller elements keep asking the same object at whatever depth, and the object
// outlasts the builds that use it.
struct PermissiveController : UHandlerBase {
  UValue* findValue(const char*) override { return nullptr; }
  bool testCondition(const char*) override { return true; }
  UHandlerBase* getSubController(const char*) override { return this; }
};

// The largest and smallest 32-bit integers are in here so that range, step and offset sums meet
// overflow. A range from -2147483648 to 2147483647 spans 4294967296 values, one more than an
// unsigned 32-bit number can hold.
const char* const kNumbers[] = {"0",          "1",           "-1",    "3",      "7",
                                "1000",       "65536",       "-1000", "100000", "2147483647",
                                "-2147483648", "-2147483647", "12",    "2",      "-2"};

// Each method appends to one string and draws from the caller's random engine, which is held by
// reference. Successive generators therefore continue one sequence, and a round's skin depends on
// the draws of the rounds before it.
class Generator {
 public:
  explicit Generator(std::mt19937& random) : random_(random) {}

  std::string skin() {
    std::string text = "<skin><templates>";
    for (int t = 0; t < kTemplates; ++t) {
      text += "<template name=\"t" + std::to_string(t) + "\" size=\"" + rect() + "\"";
      if (pick(3) == 0) text += " data=\"sub\"";
      text += ">";
      depth_ = 0;
      children(text, 1 + pick(5));
      text += "</template>";
    }
    return text + "</templates></skin>";
  }

 private:
  // The templates are named t0 to t3. buildOnce asks for the same four names with its own literal
  // 4, so the two numbers have to change together.
  static constexpr int kTemplates = 4;

  // Gives 0 to n - 1. The modulo requires n to be above zero.
  int pick(int n) { return int(random_() % uint32_t(n)); }
  std::string number() { return kNumbers[pick(sizeof kNumbers / sizeof kNumbers[0])]; }
  std::string small() { return std::to_string(pick(40)); }
  // One rect in four takes four entries of kNumbers. The others have a position of 0 to 39 and,
  // one time in three for each, a zero width or height. The compiler chooses the order of the
  // draws inside the expression, so a seed repeats its skins for one build, while a kept skin file
  // does not depend on that.
  std::string rect() {
    if (pick(4) == 0) return number() + "," + number() + "," + number() + "," + number();
    return small() + "," + small() + "," + (pick(3) ? small() : "0") + "," +
           (pick(3) ? small() : "0");
  }
  // The name drawn may be that of the template being written, which is how templates come to
  // contain themselves directly or through one another.
  std::string templateName() { return "t" + std::to_string(pick(kTemplates)); }

  void children(std::string& text, int count) {
    for (int i = 0; i < count; ++i) element(text);
  }

  // Writes one element and, through children, its subtree. Up to depth 6 any kind may follow, from
  // 7 to 12 seven elements in eight end as a plain view, and at 13 each one does, so the recursion
  // ends.
  void element(std::string& text) {
    // Deep chains now and then, otherwise a bushy tree a few levels deep.
    if (depth_ > 12 || (depth_ > 6 && pick(8) != 0)) {
      text += "<view size=\"" + rect() + "\"/>";
      return;
    }
    ++depth_;
    const bool chain = pick(30) == 0;
    switch (pick(12)) {
      case 0:
        text += "<for variable=\"$i\" range=\"" + number() + "," + number() + "\" step=\"" +
                number() + "\" offset=\"" + number() + "," + small() + "\"";
        if (pick(2)) text += " condition=\"c$i\"";
        if (pick(2)) text += pick(2) ? " style=\"failskip\"" : " style=\"failspace\"";
        text += ">";
        children(text, 1 + pick(3));
        text += "</for>";
        break;
      case 1:
        text += "<view name=\"" + templateName() + "\" size=\"" + rect() + "\"/>";
        break;
      case 2:
        text += "<view base=\"" + templateName() + "\"/>";
        break;
      case 3:
        text += "<expandable expandtemplate=\"" + templateName() + "\" name=\"" +
                templateName() + "\"/>";
        break;
      case 4:
        text += "<radiogroup size=\"" + rect() + "\"><variant condition=\"" +
                (pick(2) ? "no" : "NOT yes") + "\"><radiobutton/><radiobutton/></variant>" +
                "<radiobutton/></radiogroup>";
        break;
      case 5:
        text += "<variant condition=\"w$i\">";
        children(text, 1 + pick(3));
        text += "</variant>";
        break;
      case 6:
        text += "<set condition=\"w\"><mutable variable=\"$i|$j\" setting=\"1|2|3\">";
        children(text, 1 + pick(2));
        text += "</mutable></set>";
        break;
      case 7: {
        const std::string tag = pick(2) ? "row" : "col";
        text += "<" + tag + " width=\"" + number() + "\" height=\"" + small() + "\" spacing=\"" +
                number() + "\">";
        children(text, 1 + pick(4));
        text += "</" + tag + ">";
        break;
      }
      case 8:
        text += "<separated>";
        // Unlike the other groups this one may get no children at all, since pick(4) starts at 0.
        children(text, pick(4));
        text += "</separated>";
        break;
      case 9:
        text += "<controller name=\"sub$i\">";
        children(text, 1 + pick(2));
        text += "</controller>";
        break;
      default:
        text += "<view size=\"" + rect() + "\">";
        if (chain) {
          // These 150 levels ignore depth_ and end in a template reference. When that template
          // leads back here, the 150 levels come again for each nested template.
          for (int d = 0; d < 150; ++d) text += "<view size=\"0,0,0,0\">";
          text += "<view name=\"" + templateName() + "\"/>";
          for (int d = 0; d < 150; ++d) text += "</view>";
        } else {
          children(text, pick(3));
        }
        text += "</view>";
        break;
    }
    --depth_;
  }

  std::mt19937& random_;
  int depth_ = 0;
};

// Figures over the rounds: builds, builds stopped at the views limit, the most views of a build.
long gBuilds = 0, gAtLimit = 0, gMostViews = 0;

// Counts the view itself and everything below it, recursing as deep as the tree goes. The view
// must not be null.
int countViews(const UView* view) {
  int count = 1;
  for (int i = 0; i < view->getSubViewCount(); ++i) count += countViews(view->getSubView(i));
  return count;
}

// Builds every template of the skin; false when a build went past its limit.
bool buildOnce(const std::string& text) {
  UIWizard wizard;
  wizard.loadDescriptionText(text.c_str());
  PermissiveController controller;
  bool bounded = true;
  for (int t = 0; t < 4; ++t) {
    const std::string name = "t" + std::to_string(t);
    UView* view = wizard.createViewFromTemplate(name.c_str(), &controller, nullptr);
    // Mutation can damage or remove a template, so a missing view is skipped and not held against
    // the round.
    if (!view) continue;
    ++gBuilds;
    // Reaching the limit exactly is an allowed outcome and only adds to the figures; going above
    // it fails the build. The tree is walked as well, with twice the allowance, so the result does
    // not rest on the wizard's own counter alone.
    if (wizard.countBuiltViews() >= UIWizard::kMaxTemplateViews) ++gAtLimit;
    if (wizard.countBuiltViews() > gMostViews) gMostViews = wizard.countBuiltViews();
    if (wizard.countBuiltViews() > UIWizard::kMaxTemplateViews ||
        countViews(view) > 2 * UIWizard::kMaxTemplateViews) {
      std::fprintf(stderr, "%s: %d views counted, %d in the tree\n", name.c_str(),
                   int(wizard.countBuiltViews()), countViews(view));
      bounded = false;
    }
    view->release();
  }
  // A loop variable still defined after the four builds fails the skin too.
  return bounded && wizard.countVariables() == 0;
}

}  // namespace view_building_robustness

int main(int argc, char** argv) {
  using namespace view_building_robustness;
  registerFrameworkSkin();
  if (argc == 3 && std::string(argv[1]) == "--replay") {
    FILE* file = std::fopen(argv[2], "rb");
    if (!file) return 2;
    std::string text;
    // The character is kept in an int so that EOF stays distinct from the byte 0xFF, which mutated
    // skins may contain.
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(char(c));
    std::fclose(file);
    return buildOnce(text) ? 0 : 1;
  }
  if (argc < 2) {
    std::fputs("usage: fw_skin_view_building_robustness ROUNDS [SEED] | --replay FILE\n", stderr);
    return 2;
  }
  const long rounds = std::atol(argv[1]);
  std::mt19937 random(argc > 2 ? uint32_t(std::atol(argv[2])) : 5050u);
  for (long round = 0; round < rounds; ++round) {
    std::string text = Generator(random).skin();
    // Even rounds build the skin as generated and odd rounds a mutated copy, so both well-formed
    // and damaged text reach the parser.
    if (round % 2) {
      robustness::Bytes bytes =
          robustness::mutate(robustness::Bytes(text.begin(), text.end()), random);
      text.assign(bytes.begin(), bytes.end());
    }
    // Kept first, so that a crash or a hang leaves the skin behind.
    if (FILE* file = std::fopen("view-building-last.xml", "wb")) {
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
    if (!buildOnce(text)) {
      std::fprintf(stderr, "round %ld went past a limit; kept as view-building-last.xml\n", round);
      return 1;
    }
  }
  // Reached only when no round failed; the early return above leaves the failing skin on disk for
  // --replay.
  std::remove("view-building-last.xml");
  std::printf("%ld rounds, %ld builds, %ld stopped at the views limit, at most %ld views\n",
              rounds, gBuilds, gAtLimit, gMostViews);
  return 0;
}
