// Timing figures: resolving a generated 2,000-view template whose sizes refer to defines, scheme
// metrics and neighbours, loading a skin through two include levels with the wizard, and
// findFont among 1,000 faces. Not a test; run it by hand.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/base/tests/TimingClock.h"
#include "framework/io/Path.h"
#include "framework/skin/FontTable.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/tests/SkinFixtures.h"
#include "framework/views/Scheme.h"

namespace element_timing {

double now() { return timingSeconds(); }

// Builds a template in which a view is placed by its predecessor: v1 starts at
// v0.right+scheme.margin and v0.top+1. Resolving therefore has to follow a chain as long as the
// view count. The index is held at 0 for the first view, and an include, if given, goes into a
// header ahead of the definitions.
std::string generatedSkin(int views, const char* name = "big", const char* include = nullptr) {
  std::string text = "<skin>";
  if (include) text += std::string("<header><include file=\"") + include + "\"/></header>";
  text += "<definitions><define name=\"W\" value=\"40\"/>"
          "<define name=\"H\" value=\"12\"/></definitions><templates>"
          "<template name=\"" + std::string(name) + "\">";
  for (int i = 0; i < views; ++i) {
    const std::string previous = "v" + std::to_string(i > 0 ? i - 1 : 0);
    text += "<view name=\"v" + std::to_string(i) + "\" size=\"" + previous + ".right+scheme.margin," +
            previous + ".top+1,def.W,def.H*2\"/>";
  }
  return text + "</template></templates></skin>";
}

}  // namespace element_timing

int main() {
  using namespace element_timing;
  // Installed before any resolving, because the generated sizes refer to scheme.margin.
  auto* scheme = new UScheme;
  UScheme::setApplicationScheme(scheme);
  const std::string text = generatedSkin(2000);
  // Starts above any real time so that the first run replaces it. Keeping the best of five leaves
  // out runs slowed by other work.
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    // Parsed anew for each run and outside the measured span, since resolving uses up the texts
    // and a second pass would have less to do.
    skin_fixtures::ReadResult read;
    skin_fixtures::readText(text, read);
    const double start = now();
    read.description->resolveTemplates();
    best = std::min(best, now() - start);
  }
  std::printf("resolve 2,000 views (defines, metrics, neighbours): %.2f ms\n", best * 1e3);

  // Three files of 700 views each: skin.xml includes one.xml, which includes two.xml.
  registerFrameworkSkin();
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The process id keeps two runs at the same time out of each other's folder.
  const std::string folder =
      std::string(temp) + "skin_timing_" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  size_t bytes = 0;
  const std::string files[][2] = {{"skin.xml", generatedSkin(700, "top", "one.xml")},
                                  {"one.xml", generatedSkin(700, "one", "two.xml")},
                                  {"two.xml", generatedSkin(700, "two")}};
  for (const auto& file : files) {
    skin_fixtures::writeFileText(folder + file[0], file[1]);
    bytes += file[1].size();
  }
  FNPath top((folder + "skin.xml").c_str(), FPath::kFile);
  best = 1e9;
  bool loaded = true;
  for (int run = 0; run < 5; ++run) {
    UIWizard wizard;
    const double start = now();
    // The load stands on the left of && so that it still runs after an earlier failure; with the
    // operands swapped, later runs would time nothing.
    loaded = wizard.loadSkinFile(&top) && loaded;
    best = std::min(best, now() - start);
  }
  std::printf("load a skin through two include levels (3 files, %zu KB, 2,100 views): %.2f ms%s\n",
              bytes / 1024, best * 1e3, loaded ? "" : " (FAILED)");
  skin_fixtures::removeTree(folder);

  std::vector<std::string> names;
  // 7919 shares no factor with 100000, so the thousand numbers are distinct but unordered: 13
  // gives 102947, hence "Face 2947".
  for (int i = 0; i < 1000; ++i) names.push_back("Face " + std::to_string(i * 7919 % 100000));
  std::vector<const char*> faces;
  // These pointers lead into the strings in names, which must not be changed from here on.
  for (const std::string& name : names) faces.push_back(name.c_str());
  UFontTable table(faces.data(), int(faces.size()));
  // The last ask is longer than the faces are many: the faces are tried against it in turn.
  const std::string longAsk = "Nowhere " + std::string(300, 'x');
  const char* const asks[] = {"face 99999", "Face 0 Bold", "Nowhere at all", longAsk.c_str()};
  for (const char* ask : asks) {
    const int rounds = 2000;
    const double start = now();
    // One lookup is too short to time, so the printed figure is the average over the rounds.
    for (int i = 0; i < rounds; ++i) (void)table.findFont(ask);
    std::printf("findFont(\"%.20s\") among 1,000 faces: %.2f us\n", ask,
                (now() - start) / rounds * 1e6);
  }
  // Uninstalled first, so that the application scheme does not refer to an object this function
  // has given up.
  UScheme::setApplicationScheme(nullptr);
  scheme->release();
  return 0;
}
