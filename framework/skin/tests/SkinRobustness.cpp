// Reads mutated skin texts: the all-tags fixture, tag soups and deep nesting, through the
// description reader, then resolves, looks up and writes what was read and reads that again.
// Every tenth round loads a chain of including files (some including themselves, an earlier
// one or a missing one, one of them mutated) through the skin wizard, from the folder and from
// a compressed archive whose recorded sizes lie. Seeded, a fixed number of rounds, or one kept
// input replayed. Nothing may crash or hang, the written text stays within a bound of its
// input, and the process's peak memory stays under 256 MB.
//   fw_skin_robustness ROUNDS [SEED]    fw_skin_robustness --replay FILE
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <windows.h>
#include <psapi.h>

#include "framework/io/ResourceArchive.h"
#include "framework/io/tests/Mutator.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/tests/SkinFixtures.h"

namespace skin_robustness {

struct RandomConditions : UIConditionEvaluator {
  uint32_t bits = 0;
  bool evaluateCondition(const char* condition) override {
    return ((bits >> (strlen(condition) % 31)) & 1) != 0;
  }
};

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
      text += std::string(" ") + kAttributes[random() % 11] + "=\"" + kValues[random() % 12] + "\"";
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

// Up to four files, skin.xml first, each including the next or another; loaded as a file and
// as a compressed archive with lying sizes. Answers how many of the loads succeeded.
int loadChain(std::mt19937& random, const std::string& folder) {
  const std::string tree = folder + "tree\\";
  CreateDirectoryA(tree.c_str(), nullptr);
  const int count = 1 + int(random() % 4);
  auto fileName = [](int i) { return i == 0 ? std::string("skin.xml") : "f" + std::to_string(i) + ".xml"; };
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    std::string include;
    switch (random() % 6) {
      case 0: include = fileName(i); break;                   // itself
      case 1: include = fileName(0); break;                   // back to the top
      case 2: include = "missing.xml"; break;
      default: include = i + 1 < count ? fileName(i + 1) : ""; break;
    }
    std::string text = "<skin><header>";
    if (!include.empty()) text += "<include file=\"" + include + "\" condition=\"NOT X\"/>";
    text += "</header><templates><template name=\"t" + std::to_string(i) +
            "\"><view name=\"v\" size=\"def.w+1,2,3,4\"/></template></templates></skin>";
    texts.push_back(text);
  }
  const size_t mutated = random() % (count + 1);  // count: none
  if (mutated < texts.size()) {
    robustness::Bytes bytes = robustness::mutate(
        robustness::Bytes(texts[mutated].begin(), texts[mutated].end()), random);
    texts[mutated].assign(bytes.begin(), bytes.end());
  }
  for (int i = 0; i < count; ++i) skin_fixtures::writeFileText(tree + fileName(i), texts[size_t(i)]);

  int loaded = 0;
  UIWizard wizard;
  FNPath top((tree + "skin.xml").c_str(), FPath::kFile);
  loaded += wizard.loadSkinFile(&top) ? 1 : 0;

  const std::string archivePath = folder + "chain.qrf";
  {
    FNPath archiveFile(archivePath.c_str(), FPath::kFile);
    FNPath source(tree.c_str(), FPath::kFolder);
    auto* archive = new FResourceArchive(&archiveFile);
    archive->build(&source, FResourceArchive::kRecurse | FResourceArchive::kCompress, nullptr,
                   nullptr);
    archive->release();
  }
  static const int64_t kLies[] = {0, 1, -1, 100, 65537, int64_t(1) << 20, UIWizard::kMaxCompressedSize,
                                  UIWizard::kMaxCompressedSize + 1, INT32_MAX, int64_t(1) << 40};
  for (int i = 0; i < count; ++i) {
    if (random() % 2) continue;
    int64_t lie = kLies[random() % (sizeof kLies / sizeof kLies[0])];
    if (random() % 3 == 0) lie = int64_t(texts[size_t(i)].size()) + int64_t(random() % 64) - 32;
    skin_fixtures::patchUnpackedSize(archivePath, fileName(i).c_str(),
                                     int64_t(texts[size_t(i)].size()), lie);
  }
  FNPath archivePathObject(archivePath.c_str(), FPath::kFile);
  loaded += wizard.loadSkinFile(&archivePathObject) ? 1 : 0;
  if (loaded) wizard.reloadDescription();
  DeleteFileA(archivePath.c_str());
  return loaded;
}

size_t peakMemory() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
             ? counters.PeakWorkingSetSize
             : 0;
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
  registerFrameworkSkin();
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string chainFolder =
      std::string(temp) + "skin_chain_" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(chainFolder.c_str(), nullptr);
  long chains = 0, chainLoads = 0;
  const long rounds = std::atol(argv[1]);
  std::mt19937 random(argc > 2 ? uint32_t(std::atol(argv[2])) : 4646u);
  for (long round = 0; round < rounds; ++round) {
    if (round % 10 == 9) {
      ++chains;
      chainLoads += loadChain(random, chainFolder);
      continue;
    }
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
  skin_fixtures::removeTree(chainFolder);
  const size_t peak = peakMemory();
  std::printf("%ld rounds, %ld include chains (%ld loads went through), peak memory %zu KB\n",
              rounds, chains, chainLoads, peak / 1024);
  if (peak > (size_t(256) << 20)) {
    std::fputs("peak memory over 256 MB\n", stderr);
    return 1;
  }
  return 0;
}
