// Reads mutated skin texts: the all-tags fixture, tag soups (with the attributes of the display
// and shape kinds) and deep nesting, through the description reader, then resolves, builds
// shapes, looks up and writes what was read and reads that again.
// First the inputs that once exploded (doubling variables, repeated and too many includes) run
// once and must finish under their caps with their errors; at the end, sections of 1- and
// 4-bit pictures with rectangles far outside them must come out clipped.
// Every tenth round loads a chain of including files (some including themselves, an earlier
// one or a missing one, one of them mutated) through the skin wizard, from the folder and from
// a compressed archive whose recorded sizes lie. Other rounds make resource sections with
// random rectangles, centres, frame counts, width lists, fallbacks, character sets and columns
// over the pictures of the resources fixture, and make and draw every bitmap, cursor and font.
// Seeded, a fixed number of rounds, or one kept input replayed. Nothing may crash or hang, the
// written text stays within a bound of its input, and the process's peak memory stays under
// 256 MB.
//   fw_skin_robustness ROUNDS [SEED]    fw_skin_robustness --replay FILE
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include <windows.h>

#include "framework/base/tests/PeakMemory.h"
#include "framework/io/ResourceArchive.h"
#include "framework/io/tests/Mutator.h"
#include "framework/skin/BitmapFont.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/tests/SkinFixtures.h"
#include "framework/views/BitmapCollection.h"
#include "framework/views/Controller.h"
#include "framework/views/Palette.h"
#include "framework/views/View.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/values/Handler.h"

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

// --- resource sections ---

template <size_t N>
const char* pick(std::mt19937& random, const char* const (&list)[N]) {
  return list[random() % N];
}

std::string randomNumbers(std::mt19937& random, int count) {
  static const char* const kNumbers[] = {"0", "1", "2", "3", "5", "-1", "-7", "*", "40",
                                         "2147483647", "-2147483648", "99999999999", "x", ""};
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    text += random() % 3 ? std::to_string(int(random() % 9) - 2) : pick(random, kNumbers);
  }
  return text;
}

std::string randomText(std::mt19937& random, const char* alphabet, int longest) {
  std::string text;
  const size_t n = strlen(alphabet);
  for (int i = int(random() % uint32_t(longest + 1)); i > 0; --i) text += alphabet[random() % n];
  return text;
}

// One resource element with random attributes; names and paths come from small pools, so that
// elements name each other (and themselves).
std::string randomResource(std::mt19937& random) {
  static const char* const kNames[] = {"face", "e1", "e2", "e3", "digits", "pair", "hand"};
  static const char* const kPaths[] = {"pictures/face.bmp", "pictures/small.bmp",
                                       "pictures/glyphs.bmp", "pictures/nine.bmp",
                                       "pictures/none.bmp", "pictures", "face", "e1", "e2",
                                       "e3", "cursors/hand.cur", "", "../face.bmp",
                                       "pictures/../../pictures/face.bmp", "..\\cursors\\hand.cur",
                                       "C:\\face.bmp", "\\\\?\\C:\\face.bmp"};
  static const char* const kMasks[] = {"#2800C8", "#000000", "red", "#zz", ""};
  static const char* const kAlphas[] = {"#80", "0", "255", "-1", "#FFFF", "70000", ""};
  static const char* const kFallbacks[] = {"face:Arial", "size:10", "size:-5", "size:99999999999",
                                           "style:bold|italic", "", "||", ":", "face:",
                                           "mode:opaque", "color:#zz", "Arial", "name:label"};
  static const char* const kColumns[] = {"0", "1", "-1", "2", "13", "#7FFF", "99999", "x"};
  static const char* const kSets[] = {"capitals", "standard", "extended"};
  auto common = [&](const char* tag) {
    std::string text = std::string("<") + tag + " name=\"" + pick(random, kNames) + "\"";
    if (random() % 4) text += std::string(" path=\"") + pick(random, kPaths) + "\"";
    if (random() % 2) text += std::string(" mask=\"") + pick(random, kMasks) + "\"";
    if (random() % 2) text += std::string(" alpha=\"") + pick(random, kAlphas) + "\"";
    if (random() % 3 == 0) text += random() % 2 ? " data=\"reference\"" : " data=\"temporary\"";
    return text;
  };
  switch (random() % 8) {
    case 0: return common("bitmap") + "/>";
    case 1:
      return common("section") + (random() % 2 ? " rect=\"" : " size=\"") +
             randomNumbers(random, 4) + "\"/>";
    case 2:
      return common("filmstrip") + " framecount=\"" + randomNumbers(random, 1) +
             "\" defaultframe=\"" + randomNumbers(random, 1) + "\" framealign=\"" +
             (random() % 2 ? "horizontal" : "vertical") + "\"/>";
    case 3:
      return common("dbitmap") + " style=\"hrepeat|vrepeat\" center=\"" +
             randomNumbers(random, 4) + "\"/>";
    case 4: return common("themebitmap") + " group=\"accent\"/>";
    case 5: return common("cursor") + "/>";
    case 6: {
      std::string text = std::string("<collection name=\"") + pick(random, kNames) + "\">";
      for (int i = int(random() % 4); i > 0; --i) text += common("bitmap") + "/>";
      return text + "</collection>";
    }
    default: {
      std::string fallback;
      for (int i = int(random() % 4); i > 0; --i) fallback += std::string(pick(random, kFallbacks)) + "|";
      return std::string("<bitmapfont name=\"") + pick(random, kNames) + "\" bitmap=\"" +
             pick(random, kNames) + "\" chars=\"" +
             (random() % 4 ? randomText(random, "0123456789ABCxyz ?.\xA9\xE9\x82\xFF", 40)
                           : std::string(pick(random, kSets))) +
             "\" charwidth=\"" +
             randomText(random, "AB0x=;,.9 ", 24) + "\" columns=\"" + pick(random, kColumns) +
             "\" givenwidth=\"" + randomNumbers(random, 1) + "\" fallback=\"" + fallback + "\"/>";
    }
  }
}

std::string resourceSkin(std::mt19937& random) {
  std::string text = "<skin><header><bitmap name=\"Preview-Bitmap\" path=\"pictures/face.bmp\"/>"
                     "</header><resources>";
  for (int i = 2 + int(random() % 14); i > 0; --i) text += randomResource(random);
  return text + "</resources></skin>";
}

// Where a view would draw: near the canvas, now and then turned inside out.
URect randomRect(std::mt19937& random) {
  auto n = [&] { return int32_t(random() % 80) - 16; };
  return URect(n(), n(), n(), n());
}

const char kCurrentResources[] = "skin-resources-current.xml";

// Makes and draws everything the resources section of text names, with the pictures of folder.
// The draws take their rectangles from a generator seeded by the text, so a replay repeats them.
void resolveResources(const std::string& text, const std::string& folder) {
  std::mt19937 random(uint32_t(std::hash<std::string>()(text)));
  skin_fixtures::ReadResult read;
  skin_fixtures::readText(text, read);
  UIDescription* description = read.description;
  FNPath skinPath((folder + "skin.xml").c_str(), FPath::kFile);
  description->setFileSystem(&FNFileSystem::instance(), &skinPath);
  DibCanvas canvas(48, 48);
  UPhysicalDrawDevice device(canvas.dc());
  UIDescriptionElement* resources = description->getRoot()->getResources();
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < resources->countChildren(); ++i) {
      UIDescriptionElement* child = resources->childAt(i);
      if (child->isType(kUITagBitmap)) {
        UBitmap* bitmap =
            description->getElementBitmap(static_cast<UIBitmapElement*>(child), random() % 2);
        if (!bitmap) continue;
        URect bounds;
        bitmap->getRect(bounds);
        bitmap->draw(device, random() % 2 ? bounds : randomRect(random), randomRect(random),
                     int(random() % 4));
        if (bitmap->isKindOf("UFilmStrip"))
          static_cast<UFilmStrip*>(bitmap)->drawFrame(device, UPoint(int32_t(random() % 40), 3),
                                                      int32_t(random() % 9) - 2, 0);
      } else if (child->isType(kUITagCursor)) {
        description->getElementCursor(static_cast<UICursorElement*>(child));
      } else if (child->isType(kUITagCollection)) {
        if (UBitmapCollection* collection = description->getBitmapCollection(child->getName().text()))
          collection->select(int32_t(random() % 6) - 1);
      } else if (child->typeId() == kUITagBitmapFont) {
        auto* element = static_cast<UIBitmapFontElement*>(child);
        element->makeFallbackFont();
        UBitmapFont* font = description->getBitmapFont(child->getName().text());
        if (!font) continue;
        const std::string line = randomText(random, "ABZ09 ?.\xE9\x82", 30);
        font->getStringWidth(line.c_str());
        font->drawText(line.c_str(), device, randomRect(random), int(random() % 0x80),
                       int(random() % 5), 0);
      }
    }
    if (pass == 0) description->preloadBitmaps();
  }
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

// The inputs that once exploded: variables of a "mutable" element that each doubled the text
// before them, a text whose variables multiply it past the cap, a file included 200 times
// that includes another 200 times, and more distinct includes than the cap. Each must finish
// under its cap, the last two with an error naming what went over. False (with a message)
// when one does not.
bool runExplosions(const std::string& folder) {
  struct Controller : UHandlerBase {
    UValue* findValue(const char*) override { return nullptr; }
  };
  const std::string tree = folder + "explode\\";
  CreateDirectoryA(tree.c_str(), nullptr);
  std::string names, settings;
  for (char c = 'a'; c <= 'z'; ++c) {
    names += std::string(names.empty() ? "" : "|") + c;
    settings += std::string(settings.empty() ? "" : "|") +
                (c == 'a' ? std::string("x") : std::string(2, char(c - 1)));
  }
  const std::string wide(1000, 'w');
  skin_fixtures::writeFileText(
      tree + "mutable.xml",
      "<skin><templates><template name=\"t\" size=\"0,0,10,10\"><mutable variable=\"" + names +
          "\" setting=\"" + settings + "\"><view tip=\"z\" size=\"0,0,1,1\"/></mutable>"
          "<mutable variable=\"w\" setting=\"" + wide + "\"><view name=\"b\" tip=\"" + wide +
          "\" size=\"0,0,1,1\"/></mutable></template></templates></skin>");
  std::string fan = "<skin><header>", mid = "<skin><header>";
  for (int i = 0; i < 200; ++i) fan += "<include file=\"mid.xml\"/>";
  for (int i = 0; i < 200; ++i) mid += "<include file=\"leaf.xml\"/>";
  const std::string tail = "</header><templates><template name=\"x\"/></templates></skin>";
  skin_fixtures::writeFileText(tree + "fan.xml", fan + tail);
  skin_fixtures::writeFileText(tree + "mid.xml", mid + tail);
  skin_fixtures::writeFileText(tree + "leaf.xml", "<skin/>");
  std::string many = "<skin><header>";
  for (int i = 0; i <= UIWizard::kMaxIncludedFiles; ++i) {
    const std::string name = "n" + std::to_string(i) + ".xml";
    many += "<include file=\"" + name + "\"/>";
    skin_fixtures::writeFileText(tree + name, "<skin/>");
  }
  skin_fixtures::writeFileText(tree + "many.xml", many + tail);

  bool ok = true;
  UIWizard wizard;
  FNPath mutablePath((tree + "mutable.xml").c_str(), FPath::kFile);
  Controller controller;
  if (!wizard.loadSkinFile(&mutablePath)) {
    std::fputs("the mutable skin did not load\n", stderr);
    ok = false;
  } else if (UView* view = wizard.createViewFromTemplate("t", &controller, nullptr)) {
    CmText tip;
    if (view->getSubViewCount() == 2) view->getSubView(0)->getTooltip(tip);
    if (std::string(tip.text()) != "yy" || wizard.countCutSubstitutions() != 1 ||
        wizard.getErrorText().find("<view name=\"b\">") < 0) {
      std::fprintf(stderr, "mutable variables: tip \"%.20s\", %d cut, error \"%s\"\n", tip.text(),
                   int(wizard.countCutSubstitutions()), wizard.getErrorText().text());
      ok = false;
    }
    view->release();
  }
  FNPath fanPath((tree + "fan.xml").c_str(), FPath::kFile);
  if (!wizard.loadSkinFile(&fanPath)) {
    std::fprintf(stderr, "the include fan did not load: %s\n", wizard.getErrorText().text());
    ok = false;
  }
  FNPath manyPath((tree + "many.xml").c_str(), FPath::kFile);
  const std::string last = "n" + std::to_string(UIWizard::kMaxIncludedFiles) + ".xml";
  if (wizard.loadSkinFile(&manyPath) || wizard.getErrorText().find(last.c_str()) < 0) {
    std::fprintf(stderr, "%d distinct includes: \"%s\"\n", UIWizard::kMaxIncludedFiles + 1,
                 wizard.getErrorText().text());
    ok = false;
  }
  skin_fixtures::removeTree(tree);
  return ok;
}

// Sections of 1- and 4-bit pictures are screen bitmaps, made only with the window-system
// controller: it is made here, at the end of the run. A section is clipped to its picture
// whatever rectangle a skin names (4000 x 4000 over 8 x 4 pixels once gave 4000 x 4000).
bool checkSectionClipping() {
  std::unique_ptr<UController> controller(new UController(UController::kSingleFrame, nullptr));
  struct Case {
    URect rect;
    int32_t width, height;
  };
  const Case cases[] = {
      {URect(0, 0, 4000, 4000), 8, 4},  {URect(-100, 2, 3, 4000), 3, 2},
      {URect(6, -5, 20, 1), 2, 1},      {URect(8, 0, 4000, 4), 0, 0},
      {URect(-4000, -4000, 0, 0), 0, 0},
  };
  bool ok = true;
  for (int depth : {1, 4, 8}) {
    UDibPalette palette(1 << depth);
    UDIBitmap picture(UPoint(8, 4), depth, &palette);
    for (const Case& c : cases) {
      UBitmap* part = picture.copyPart(c.rect);
      const int32_t width = part ? part->getWidth() : 0, height = part ? part->getHeight() : 0;
      if (width != c.width || height != c.height) {
        std::fprintf(stderr, "%d-bit section (%d,%d,%d,%d): %d x %d, not %d x %d\n", depth,
                     int(c.rect.left), int(c.rect.top), int(c.rect.right), int(c.rect.bottom),
                     int(width), int(height), int(c.width), int(c.height));
        ok = false;
      }
      if (part) part->release();
    }
  }
  return ok;
}

using robustness_support::peakMemory;

}  // namespace skin_robustness

int main(int argc, char** argv) {
  using namespace skin_robustness;
  // The pictures and cursors the resource sections name, in a folder of their own.
  struct Folder {
    std::string path = skin_fixtures::copyFixture("resources", "skin_robust_");
    ~Folder() { skin_fixtures::removeTree(path); }
  } folder;
  if (argc == 3 && std::string(argv[1]) == "--replay") {
    std::string text = skin_fixtures::readFileText(argv[2]);
    resolveResources(text, folder.path);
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
  if (!runExplosions(chainFolder)) return 1;
  long chains = 0, chainLoads = 0;
  const long rounds = std::atol(argv[1]);
  std::mt19937 random(argc > 2 ? uint32_t(std::atol(argv[2])) : 4646u);
  for (long round = 0; round < rounds; ++round) {
    if (round % 10 == 9) {
      ++chains;
      chainLoads += loadChain(random, chainFolder);
      continue;
    }
    if (round % 5 == 4) {
      // A resource section, now and then with its bytes mutated as well.
      std::string text = resourceSkin(random);
      if (random() % 4 == 0) {
        robustness::Bytes bytes =
            robustness::mutate(robustness::Bytes(text.begin(), text.end()), random);
        text.assign(bytes.begin(), bytes.end());
      }
      // Kept until it passed, so that a crash leaves it for --replay.
      skin_fixtures::writeFileText(kCurrentResources, text);
      resolveResources(text, folder.path);
      continue;
    }
    std::string text;
    switch (round % 5) {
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
  DeleteFileA(kCurrentResources);
  skin_fixtures::removeTree(chainFolder);
  if (!checkSectionClipping()) return 1;
  const size_t peak = peakMemory();
  std::printf("%ld rounds, %ld include chains (%ld loads went through), peak memory %zu KB\n",
              rounds, chains, chainLoads, peak / 1024);
  if (peak > (size_t(256) << 20)) {
    std::fputs("peak memory over 256 MB\n", stderr);
    return 1;
  }
  return 0;
}
