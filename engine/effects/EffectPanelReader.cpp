/*
 * Reads the front-panel block that follows an effect's graph and hands the compound its panel
 * items: hot spots, buttons, menus, images, text fields and the like. Most sections are a tagged
 * count line followed by one line per item; a reader scans the fields into local variables, fills
 * an object held by a unique_ptr and releases it to the compound. All readers draw from one
 * TrailerLines, which charges the lines to the context's budget and keeps the single error
 * message. The sections carry meaning by their order, and some use what came earlier: parameter
 * places walk the modules already in the compound, and hot spot partners look up the hot spots and
 * stoppers read before them.
 */
#include "engine/effects/EffectPanelReader.h"

#include "engine/graph/CompoundModule.h"
#include "engine/effects/EffectFile.h"
#include "engine/effects/EffectGraphReader.h"
#include "engine/content/GraphicalObjects.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/effects/UserPresetFolders.h"

#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// Page, x, y, width and height, the leading fields of most item lines.
struct P5 {
  int page = 0, x = 0, y = 0, width = 0, height = 0;
  void applyTo(GraphicalObject& object) const {
    object.setPage(page);
    object.setX(x);
    object.setY(y);
    object.setWidth(width);
    object.setHeight(height);
  }
};

// An empty bitmap name isn't passed on, so the image keeps whatever name it was created with.
std::unique_ptr<GraphicalImage> makeImageDescriptor(const P5& p, const std::string& bitmap) {
  auto image = std::make_unique<GraphicalImage>();
  p.applyTo(*image);
  if (!bitmap.empty()) image->setBitmapName(bitmap);
  return image;
}

}  // namespace

// TrailerLines

TrailerLines::TrailerLines(EffectLines& lines, EffectReadContext& context, std::string& error)
    : lines_(lines), context_(context), error_(error) {}

// Going over the line budget is remembered in failed_, so from then on each call returns false and
// the remaining sections come out empty. The end of the text returns false as well but isn't
// counted as a failure.
bool TrailerLines::next(std::string_view& line) {
  if (failed_ || !lines_.next(line)) return false;
  if (!context_.countLine(lines_.lineNumber(), error_)) {
    failed_ = true;
    return false;
  }
  if (lines_.lastTooLong()) {
    report("longer than " + std::to_string(EffectLines::kMaxLineLength) +
           " characters; read as an empty line");
    // The empty view takes the long line's place, so the item still uses up one line and the ones
    // after it stay in step.
    line = std::string_view();
  }
  return true;
}

// For lines that a count or the graph has promised, where the end of the text is a problem and not
// just an empty section. It is reported once, so the message keeps the name of the section that
// was cut off; otherwise readParamPlaces, which asks for lines without a count, could replace it.
bool TrailerLines::item(std::string_view& line, const char* what) {
  if (next(line)) return true;
  if (!failed_ && !endReported_) {
    endReported_ = true;
    error_ = "Effect file line " + std::to_string(lines_.lineNumber() + 1) +
             ": the text ends inside the " + what;
  }
  return false;
}

// Replaces the message before it: after several problems, the last one reported is what the caller
// sees.
void TrailerLines::report(const std::string& what) {
  error_ = "Effect file line " + std::to_string(lines_.lineNumber()) + ": " + what;
}

// For problems that don't belong to a line of the text, such as those from loading user presets.
void TrailerLines::note(const std::string& text) { error_ = text; }

// EffectPanelReader

EffectPanelReader::EffectPanelReader(CompoundModule& compound, TrailerLines& lines)
    : compound_(compound), lines_(lines) {}

// The section readers return true even when they stop early, so their results aren't looked at
// here. The block fails only when the line budget ran out; a text that ends early still gives
// true, with whatever was read kept in the compound.
bool EffectPanelReader::read() {
  // The order of the block; a section with a missing count line puts the rest out of step.
  readUserPresetFolders();
  readBendySliders();
  readMemorySlotPositions();
  readParamPlaces();
  readIcons();
  readHotSpots();
  readHotSpotStoppers();
  // Must come after the two hot spot sections above, whose objects it searches for partners.
  readHotSpotPartners();
  readHotSpotParams();
  readOverlays();
  readFileSelectors();
  readSaveDialogs();
  readResetters();
  readCopyPasteButtons();
  readTooltipEnablers();
  readMemoryButtons();
  readSilentMemoryButtons();
  readMemoryCopyButtons(false);
  readMemoryCopyButtons(true);
  readWebsites();
  readDefaultSaves();
  readOptionMenus();
  readPresetMenus();
  readImages();
  readSyncObjects();
  readTimeTextFields();
  readTextFields();
  readBackgrounds();
  readAboutScreens();
  readMultiParams();
  return !lines_.failed();
}

// The number of characters in the decimal form, sign included: 0 gives 1, 120 gives 3 and -5 gives
// 2. The slider readers use it to step over numbers, which works only for numbers written without
// leading zeros, plus signs or spaces.
int EffectPanelReader::numberLength(int value) { return static_cast<int>(std::to_string(value).size()); }

// Takes one line whether or not it matches. A line with another tag gives 0, so the section is
// empty and reading goes on, where the graph reader would stop. A negative count also leaves the
// item loops at zero turns.
int EffectPanelReader::readCount(const char* format) {
  std::string_view line;
  if (!lines_.next(line)) return 0;
  int count = 0;
  return scanEffectLine(line, format, count) == 1 ? count : 0;
}

// Asks the effect source once per reader and remembers a failure too. Having no install folder
// isn't treated as an error: the reason is dropped, and callers just skip the work that needs the
// folder.
bool EffectPanelReader::installFolder(std::string& folder) {
  if (!installLooked_) {
    installLooked_ = true;
    std::string ignored;
    haveInstall_ = EffectSource::current().getInstallFolder(install_, ignored);
  }
  folder = install_;
  return haveInstall_;
}

// Does nothing without an install folder. Both callers have put the name through isSafeContentName
// first, and a new caller must do the same.
void EffectPanelReader::ensureFolder(const std::string& name) {
  std::string folder;
  if (installFolder(folder)) ensureContentFolder(folder, name);
}

// user preset folders

bool EffectPanelReader::readUserPresetFolders() {
  // "UP|2" announces two lines of the form "applyToAll|folder|extension".
  const int count = readCount("UP|%d");
  int applyToAll = 0;
  std::string folder, extension;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "user preset folders"); ++i) {
    scanEffectLine(line, "%d|%[^|\n]|%[^|\n]", applyToAll, folder, extension);
    // Both strings come straight from the text and are later combined with the install folder, so
    // they are checked before anything is registered or loaded. A refused entry is left out and
    // the list goes on.
    if (!isSafeContentName(folder) || !isSafeExtension(extension)) {
      lines_.report("user preset folder [" + folder + "] with extension [" + extension +
                    "] does not name files below the install folder; left out");
      continue;
    }
    // Registered before the install folder is looked up, so the compound knows the folder even
    // when no presets can be loaded from it.
    compound_.addUserPresetFolder(folder, extension, applyToAll == 1);
    std::string install;
    if (!installFolder(install)) continue;
    std::vector<std::string> problems;
    loadUserPresets(compound_, install, folder, extension, applyToAll == 1, problems);
    for (const std::string& problem : problems) lines_.note(problem);
  }
  return true;
}

// bendy sliders

bool EffectPanelReader::readBendySliders() {
  // Each entry takes seven lines: two sliders of three lines (settings, objects, areas) and then
  // one line for the shared image.
  const int count = readCount("BS|%d");
  SliderFields f;
  int imagePage = 0, imageX = 0, imageY = 0, hasName = 0;
  std::string bitmap, name;
  std::string_view line;
  for (int i = 0; i < count; ++i) {
    // The sliders are gathered here and reach the compound only with a finished container. If the
    // text ends part-way through an entry, the return frees them and no half-built container is
    // added.
    std::vector<std::unique_ptr<GraphicalBendySlider>> sliders;
    for (int s = 0; s < 2; ++s) {
      if (!lines_.item(line, "bendy sliders")) return true;
      // The object count read here also drives the next two lines, which hold one group per
      // object.
      scanEffectLine(line, "Slider|%d|%d|%d|%d|%d|%[^\n]", f.page, f.objects, f.firstOption,
                     f.secondOption, f.hasLabel, f.label);
      auto slider = std::make_unique<GraphicalBendySlider>(f.firstOption != 0, f.secondOption != 0);
      slider->setPage(f.page);
      if (f.hasLabel == 1) slider->setLabel(f.label);
      if (!lines_.item(line, "bendy sliders")) return true;
      readSliderObjects(line, *slider, f);
      if (!lines_.item(line, "bendy sliders")) return true;
      readSliderAreas(line, *slider, f);
      sliders.push_back(std::move(slider));
    }
    if (!lines_.item(line, "bendy sliders")) return true;
    scanEffectLine(line, "%d|%d|%d|%[^|\n]|%d|%[^|\n]", imagePage, imageX, imageY, bitmap, hasName,
                   name);
    auto image = std::make_unique<GraphicalImage>();
    image->setPage(imagePage);
    image->setX(imageX);
    image->setY(imageY);
    image->setBitmapName(bitmap);
    if (hasName == 1) image->setName(name);
    auto container = std::make_unique<GraphicalBendySliderContainer>();
    container->setImage(std::move(image));
    for (auto& slider : sliders) container->addSlider(std::move(slider));
    compound_.addBendySliderContainer(container.release());
  }
  return true;
}

// Groups "x|y|width|height|" one after the other, then the slider's text. Each group is
// found from the lengths of the numbers before it.
void EffectPanelReader::readSliderObjects(std::string_view line, GraphicalBendySlider& slider,
                                          SliderFields& f) {
  // Offset of the next group in the line. The groups have no fixed width, so it is worked out from
  // the numbers just scanned.
  std::size_t position = 0;
  for (int g = 0; g < f.objects; ++g) {
    // At the end there is nothing left to scan, and beyond it substr would throw
    // std::out_of_range.
    if (position >= line.size()) {
      lines_.report("bendy slider object " + std::to_string(g + 1) +
                    " lies past the end of the line; left out with the ones after it");
      return;
    }
    scanEffectLine(line.substr(position), "%d|%d|%d|%d|", f.x, f.y, f.width, f.height);
    auto object = std::make_unique<GraphicalObject>();
    object->setPage(slider.getPage());
    object->setX(f.x);
    object->setY(f.y);
    object->setWidth(f.width);
    object->setHeight(f.height);
    slider.addObject(std::move(object));
    // The 4 stands for the bars, one after each number. "10|20|100|8|" has lengths 2 + 2 + 3 + 1,
    // plus 4 makes 12, so the next group starts at offset 12.
    position += static_cast<std::size_t>(numberLength(f.x) + numberLength(f.y) +
                                         numberLength(f.width) + numberLength(f.height) + 4);
  }
  // A position equal to the length is fine and means an empty text; only one past it would make
  // substr throw.
  if (position > line.size()) {
    lines_.report("the bendy slider's text lies past the end of the line; left out");
    return;
  }
  scanEffectLine(line.substr(position), "%s", f.text);
  slider.setText(f.text);
}

// A 9-character name, then groups "|first|second|third|fourth", one per object.
void EffectPanelReader::readSliderAreas(std::string_view line, GraphicalBendySlider& slider,
                                        SliderFields& f) {
  // The name is skipped by its length and not compared with anything.
  constexpr std::size_t kNameLength = 9;
  // Without objects there is nothing to give an area to. The caller has already taken the line, so
  // the cursor stays in step.
  if (f.objects <= 0) return;
  if (line.size() < kNameLength) {
    lines_.report("bendy slider area line shorter than its name; areas left as they were");
    return;
  }
  std::size_t position = kNameLength;
  for (int g = 0; g < f.objects; ++g) {
    if (position >= line.size()) {
      lines_.report("bendy slider area " + std::to_string(g + 1) +
                    " lies past the end of the line; left out with the ones after it");
      return;
    }
    scanEffectLine(line.substr(position), "|%d|%d|%d|%d", f.area[0], f.area[1], f.area[2],
                   f.area[3]);
    // The objects line may have run out early and left fewer objects than f.objects says. The
    // group is still stepped over, but only an existing object gets the area.
    if (GraphicalObject* object = slider.getObject(g))
      object->setMouseArea(std::make_unique<MouseArea>(f.area[0], f.area[1], f.area[2], f.area[3]));
    // Here the 4 counts the bars before the numbers: "|0|0|40|12" is 1 + 1 + 2 + 2 + 4 = 10 long,
    // so after the 9-character name the second group starts at offset 19.
    position += static_cast<std::size_t>(numberLength(f.area[0]) + numberLength(f.area[1]) +
                                         numberLength(f.area[2]) + numberLength(f.area[3]) + 4);
  }
}

// memory slots, parameter places, icons

bool EffectPanelReader::readMemorySlotPositions() {
  std::string_view line;
  int count = 0;
  if (lines_.next(line)) {
    int unused = 0;
    // The count is the second number, so both must scan; "Comp|0|4" announces four positions.
    if (scanEffectLine(line, "Comp|%d|%d", unused, count) != 2) count = 0;
  }
  for (int i = 0; i < count && lines_.item(line, "memory slot positions"); ++i) {
    // Declared inside the loop, so a line that doesn't scan gives a slot at zeros and not at the
    // place of the slot before it.
    int page = 0, x = 0, y = 0;
    scanEffectLine(line, "IPos|%d|%d|%d", page, x, y);
    compound_.addMemorySlotObject(page, x, y);
  }
  return true;
}

bool EffectPanelReader::readParamPlaces() {
  // This section has no count line. Its length follows from the compound's modules and their
  // parameters, taken in list order, so the graph must be in place before it is read.
  int hasPlaces = 0, places = 0;
  std::string_view line;
  const std::vector<ADspModule*> children = compound_.getChildren();
  for (ADspModule* child : children) {
    const std::vector<ADspParam*> params = child->getParamList();
    for (ADspParam* param : params) {
      if (!lines_.item(line, "parameter places")) return true;
      scanEffectLine(line, "IParam|%d|%d", hasPlaces, places);
      // A parameter without places still has one more line, which is read and dropped.
      // "IParam|0|0" therefore takes two lines in all, and "IParam|1|3" takes four.
      if (hasPlaces == 0) {
        if (!lines_.item(line, "parameter places")) return true;
        continue;
      }
      for (int j = 0; j < places && lines_.item(line, "parameter places"); ++j) {
        std::string first, second;
        int page = 0, x = 0, y = 0, kind = 0;
        // The two leading texts are scanned only to get past them. The line gives page, x, y,
        // while addParamPlace wants x, y, page.
        scanEffectLine(line, "IPos|%[^|\n]|%[^|\n]|%d|%d|%d|%d", first, second, page, x, y, kind);
        compound_.addParamPlace(param, x, y, page, kind);
      }
    }
  }
  return true;
}

bool EffectPanelReader::readIcons() {
  // An icon line is a version 9 parameter line with the number of places put in front. Field
  // positions are therefore one higher than in applyParamLine: smoothing needs n > 7 here and n >
  // 6 there.
  const int count = readCount("ICON|%d");
  int places = 0, unused = 0, smoothing = 0, curve = 0, chaos = 0, controller = 0;
  float initial = 0.0f, low = 0.0f, high = 0.0f, factor = 0.0f;
  std::string name;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "icons"); ++i) {
    const int n = scanEffectLine(line, "%d|%f|%f|%f|%d|%d|%[^|\n]|%d|%f|%d|%d|%d|%d|%d|%d", places,
                                 initial, low, high, unused, unused, name, smoothing, factor,
                                 curve, chaos, controller, unused, unused, unused);
    // The line gives the initial value before the bounds, while the constructor takes it after
    // them.
    auto param = std::make_unique<ControlParam>(&compound_, name, low, high, initial, true, false);
    // As a parameter line applies them: only what the line holds.
    if (n > 7) param->setSmoothing(smoothing != 0);
    if (n > 8) param->setSmoothingFactor(factor);
    if (n > 9) param->setMidiCurve(curve);
    if (n > 10) param->setChaosTarget(chaos != 0);
    if (n > 11) EffectGraphReader::applyController(*param, controller);
    auto binding = std::make_unique<IconBinding>();
    for (int j = 0; j < places && lines_.item(line, "icons"); ++j) {
      int page = 0, x = 0, y = 0, kind = 0;
      // These lines start directly with the page, unlike the "IPos" lines of the parameter places,
      // which have two texts first.
      scanEffectLine(line, "IPos|%d|%d|%d|%d", page, x, y, kind);
      auto place = std::make_unique<GraphicalObject>();
      place->setPage(page);
      place->setX(x);
      place->setY(y);
      place->setKind(kind);
      binding->places.push_back(std::move(place));
    }
    // The binding only points at the parameter, and the compound takes it over on the next line.
    // The pointer must be fetched before the move, because param is null afterwards.
    binding->param = param.get();
    compound_.adoptParam(std::move(param));
    compound_.addIconBinding(binding.release());
  }
  return true;
}

// hot spots

bool EffectPanelReader::readHotSpotList(const char* countFormat, bool stoppers) {
  // Hot spots and stoppers share one line layout; the flag only picks the list they go to and the
  // name used in messages.
  const int count = readCount(countFormat);
  int page = 0, tag = 0, x = 0, y = 0, width = 0, height = 0, flag = 0, hasBitmap = 0, hasName = 0;
  std::string bitmap, name;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, stoppers ? "hot spot stoppers" : "hot spots"); ++i) {
    // The variables live outside the loop, so a field the scan doesn't write still holds the value
    // of the item before. That is true of most readers below as well.
    scanEffectLine(line, "%d|%d|%d|%d|%d|%d|%d|%d|%[^|\n]|%d|%[^\n]", page, tag, x, y, width,
                   height, flag, hasBitmap, bitmap, hasName, name);
    auto spot = std::make_unique<GraphicalHotSpot>();
    P5{page, x, y, width, height}.applyTo(*spot);
    spot->setTag(tag);
    spot->setFlag(flag == 1);
    // The text is used only when its flag is 1, which keeps a bitmap left over from an earlier
    // item off a spot that has none.
    if (hasBitmap == 1) spot->setBitmapName(bitmap);
    if (hasName == 1) spot->setName(name);
    if (stoppers) compound_.addHotSpotStopper(spot.release());
    else compound_.addHotSpot(spot.release());
  }
  return true;
}

bool EffectPanelReader::readHotSpots() { return readHotSpotList("HS|%d", false); }
bool EffectPanelReader::readHotSpotStoppers() { return readHotSpotList("HSS|%d", true); }

bool EffectPanelReader::readHotSpotPartners() {
  const int count = readCount("HSSF|%d");
  // Leaves before the lookup table is built, since nothing would use it.
  if (count <= 0) return true;
  // The last hot spot at a place, and over it the last stopper there.
  std::map<std::tuple<int, int, int>, GraphicalHotSpot*> byPlace;
  // The order of the two loops decides ties: with a hot spot and a stopper both at page 1, x 40, y
  // 60, the stopper's entry overwrites the hot spot's. The map only borrows the objects; they stay
  // with the compound.
  for (int i = 0; i < compound_.getHotSpotCount(); ++i) {
    GraphicalHotSpot* spot = compound_.getHotSpot(i);
    byPlace[{spot->getPage(), spot->getX(), spot->getY()}] = spot;
  }
  for (int i = 0; i < compound_.getHotSpotStopperCount(); ++i) {
    GraphicalHotSpot* spot = compound_.getHotSpotStopper(i);
    byPlace[{spot->getPage(), spot->getX(), spot->getY()}] = spot;
  }
  int page = 0, tag = 0, x = 0, y = 0, width = 0, height = 0, flag = 0, partnerPage = 0,
      partnerX = 0, partnerY = 0, unused = 0, hasBitmap = 0, hasName = 0;
  std::string bitmap, name;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "hot spot partners"); ++i) {
    // The partner is given by its place, not by an index. Its page, x and y aren't next to each
    // other: one unused field lies between page and x, and three more follow y.
    scanEffectLine(line, "%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%[^|\n]|%d|%[^\n]", page,
                   tag, x, y, width, height, flag, partnerPage, unused, partnerX, partnerY, unused,
                   unused, unused, hasBitmap, bitmap, hasName, name);
    auto spot = std::make_unique<GraphicalHotSpot>();
    P5{page, x, y, width, height}.applyTo(*spot);
    spot->setTag(tag);
    spot->setFlag(flag == 1);
    auto found = byPlace.find({partnerPage, partnerX, partnerY});
    // With nothing at that place the spot is still added, without a partner and without a message.
    spot->setPartner(found == byPlace.end() ? nullptr : found->second);
    if (hasBitmap == 1) spot->setBitmapName(bitmap);
    if (hasName == 1) spot->setName(name);
    compound_.addHotSpotPartner(spot.release());
  }
  return true;
}

bool EffectPanelReader::readHotSpotParams() {
  // These lines have no flags for an optional bitmap or name: the ninth field is the bitmap and is
  // set each time.
  const int count = readCount("HSP|%d");
  int page = 0, tag = 0, x = 0, y = 0, width = 0, height = 0, flag = 0, value = 0;
  std::string bitmap;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "hot spot parameters"); ++i) {
    scanEffectLine(line, "%d|%d|%d|%d|%d|%d|%d|%d|%s", page, tag, x, y, width, height, flag, value,
                   bitmap);
    auto spot = std::make_unique<GraphicalHotSpot>();
    P5{page, x, y, width, height}.applyTo(*spot);
    spot->setTag(tag);
    spot->setFlag(flag == 1);
    spot->setValue(value);
    spot->setBitmapName(bitmap);
    compound_.addHotSpotParam(spot.release());
  }
  return true;
}

// overlays, file selectors, save dialogs

bool EffectPanelReader::readOverlays() {
  // An overlay line has 18 fields: five for the place, four numbers, three colour parts, the
  // colour flag, four for the mouse area and the bitmap. The arguments must follow the format one
  // for one; note that value sits between the first and second numbers.
  const int count = readCount("OLV|%d");
  P5 p;
  int tag = 0, first = 0, value = 0, second = 0, red = 0, green = 0, blue = 0, colourFlag = 0;
  int area[4] = {};
  std::string bitmap;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "overlays"); ++i) {
    scanEffectLine(line, "%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%s\n", p.page, p.x,
                   p.y, p.width, p.height, tag, first, value, second, red, green, blue, colourFlag,
                   area[0], area[1], area[2], area[3], bitmap);
    auto overlay = std::make_unique<OverlayImageInfo>();
    p.applyTo(*overlay);
    overlay->setTag(tag);
    overlay->setFirstNumber(first);
    overlay->setValue(value);
    overlay->setSecondNumber(second);
    overlay->setColour(VTLRGBColor(red, green, blue));
    overlay->setColourFlag(colourFlag == 1);
    overlay->setArea(std::make_unique<MouseArea>(area[0], area[1], area[2], area[3]));
    overlay->setBitmapName(bitmap);
    compound_.addOverlay(overlay.release());
  }
  return true;
}

bool EffectPanelReader::readFileSelectors() {
  const int count = readCount("OD|%d");
  P5 p;
  int red = 0, green = 0, blue = 0, second = 0, first = 0, unused = 0;
  std::string bitmap;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "file selectors"); ++i) {
    // The second flag comes before the first in the line, so the two variables are passed in that
    // order on purpose; swapping them would cross the settings.
    scanEffectLine(line, "%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%s\n", p.page, p.x, p.y, p.width,
                   p.height, red, green, blue, second, first, unused, bitmap);
    auto selector = std::make_unique<GraphicalFileSelector>();
    p.applyTo(*selector);
    selector->setColour(VTLRGBColor(red, green, blue));
    // Any non-zero number turns these two flags on, whereas many flags in this block need exactly
    // 1.
    selector->setSecondFlag(second != 0);
    selector->setFirstFlag(first != 0);
    selector->setBitmapName(bitmap);
    compound_.addFileSelector(selector.release());
  }
  return true;
}

bool EffectPanelReader::readSaveDialogs() {
  // The line mixes flags and texts: second flag, whether a folder is given, first flag, then the
  // folder itself.
  const int count = readCount("PSD|%d");
  P5 p;
  int second = 0, hasFolder = 0, first = 0, hasBitmap = 0, hasName = 0;
  std::string folder, bitmap, name;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "save dialogs"); ++i) {
    scanEffectLine(line, "%d|%d|%d|%d|%d|%d|%d|%d|%[^|\n]|%d|%[^|\n]|%d|%[^\n]", p.page, p.x, p.y,
                   p.width, p.height, second, hasFolder, first, folder, hasBitmap, bitmap, hasName,
                   name);
    auto dialog = std::make_unique<GraphicalSaveDialog>();
    p.applyTo(*dialog);
    dialog->setSecondFlag(second == 1);
    // The first flag travels with the folder, so it has no effect when the line gives none.
    if (hasFolder == 1) dialog->setFolder(folder, first != 0);
    if (hasBitmap == 1) dialog->setBitmapName(bitmap);
    if (hasName == 1) dialog->setName(name);
    bool firstFlag = false;
    // Asks the dialog for its folder instead of using the scanned text. When the line gives none,
    // the dialog's own default goes through the same check and is the folder that gets made.
    const std::string folderName = dialog->getFolder(firstFlag);
    if (!isSafeContentName(folderName)) {
      lines_.report("save dialog folder [" + folderName +
                    "] is not a folder below the install folder; save dialog left out");
      // The dialog is still held by the unique_ptr, so skipping it here also frees it.
      continue;
    }
    compound_.addSaveDialog(dialog.release());
    ensureFolder(folderName);
  }
  return true;
}

// buttons

bool EffectPanelReader::readResetters() {
  // The tag is spelled with a single t and must stay so: with another spelling the count line
  // wouldn't match and the section would read as empty.
  const int count = readCount("Reseter|%d");
  P5 p;
  std::string bitmap;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "resetters"); ++i) {
    scanEffectLine(line, "%d|%d|%d|%d|%d|%s", p.page, p.x, p.y, p.width, p.height, bitmap);
    auto image = std::make_unique<GraphicalImage>();
    p.applyTo(*image);
    image->setBitmapName(bitmap);
    compound_.addReseter(image.release());
  }
  return true;
}

bool EffectPanelReader::readCopyPasteButtons() {
  // Five place fields, a flag that counts only as 1, and the bitmap, which ends at a bar or the
  // line's end.
  const int count = readCount("CP|%d");
  P5 p;
  int flag = 0;
  std::string bitmap;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "copy/paste buttons"); ++i) {
    scanEffectLine(line, "%d|%d|%d|%d|%d|%d|%[^|\n]", p.page, p.x, p.y, p.width, p.height, flag,
                   bitmap);
    auto button = std::make_unique<GraphicalCopyPasteButton>();
    p.applyTo(*button);
    button->setFlag(flag == 1);
    button->setBitmapName(bitmap);
    compound_.addCopyPasteButton(button.release());
  }
  return true;
}

bool EffectPanelReader::readTooltipEnablers() {
  const int count = readCount("TT|%d");
  P5 p;
  std::string bitmap;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "tooltip enablers"); ++i) {
    scanEffectLine(line, "%d|%d|%d|%d|%d|%s", p.page, p.x, p.y, p.width, p.height, bitmap);
    // Built through makeImageDescriptor, so an empty bitmap name is not set, while the resetters
    // above set theirs regardless.
    compound_.addTooltipEnabler(makeImageDescriptor(p, bitmap).release());
  }
  return true;
}

bool EffectPanelReader::readMemoryButtons() {
  // The slot number comes right after the place. The bitmap is set for each button, the name only
  // when its flag is 1.
  const int count = readCount("MB|%d");
  P5 p;
  int slot = 0, hasName = 0;
  std::string bitmap, name;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "memory buttons"); ++i) {
    scanEffectLine(line, "%d|%d|%d|%d|%d|%d|%[^|\n]|%d|%[^\n]", p.page, p.x, p.y, p.width,
                   p.height, slot, bitmap, hasName, name);
    auto button = std::make_unique<GraphicalMemoryButton>();
    p.applyTo(*button);
    button->setSlot(slot);
    button->setBitmapName(bitmap);
    if (hasName == 1) button->setName(name);
    compound_.addMemoryButton(button.release());
  }
  return true;
}

bool EffectPanelReader::readSilentMemoryButtons() {
  const int count = readCount("SMB|%d");
  P5 p;
  int slot = 0, first = 0, second = 0, hasName = 0;
  std::string folder, file, bitmap, name;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "silent memory buttons"); ++i) {
    scanEffectLine(line, "%d|%d|%d|%d|%d|%d|%d|%d|%[^|\n]|%[^|\n]|%[^|\n]|%d|%[^\n]", p.page, p.x,
                   p.y, p.width, p.height, slot, first, second, folder, file, bitmap, hasName,
                   name);
    auto button = std::make_unique<SilentGraphicalMemoryButton>();
    p.applyTo(*button);
    button->setSlot(slot);
    button->setFirstNumber(first);
    button->setSecondNumber(second);
    // An empty folder or file in the line leaves the button's own default in place.
    if (!folder.empty()) button->setFolder(folder);
    if (!file.empty()) button->setFile(file);
    button->setBitmapName(bitmap);
    if (hasName == 1) button->setName(name);
    const std::string fileName = button->getFile();
    // The names are read back from the button, so defaults are checked just like names from the
    // text. One bad name of the two is enough to leave the button out, and the unique_ptr then
    // frees it.
    if (!isSafeContentName(button->getFolder()) || !isSafeContentName(fileName)) {
      lines_.report("silent memory button folder [" + button->getFolder() + "] or file [" +
                    fileName + "] is not below the install folder; button left out");
      continue;
    }
    compound_.addSilentMemoryButton(button.release());
    ensureFolder(fileName);
  }
  return true;
}

bool EffectPanelReader::readMemoryCopyButtons(bool silent) {
  // Serves two neighbouring sections, "MC" and then "SMC", with the same line layout. The flag
  // picks the tag and the target list; messages use the same name for both.
  const int count = readCount(silent ? "SMC|%d" : "MC|%d");
  P5 p;
  int hasName = 0;
  std::string bitmap, name;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "memory copy buttons"); ++i) {
    scanEffectLine(line, "%d|%d|%d|%d|%d|%[^|\n]|%d|%[^\n]", p.page, p.x, p.y, p.width, p.height,
                   bitmap, hasName, name);
    auto image = makeImageDescriptor(p, bitmap);
    if (hasName == 1) image->setName(name);
    if (silent) compound_.addSilentMemoryCopyButton(image.release());
    else compound_.addMemoryCopyButton(image.release());
  }
  return true;
}

bool EffectPanelReader::readWebsites() {
  const int count = readCount("WJ|%d");
  P5 p;
  std::string link, bitmap;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "website links"); ++i) {
    // The link ends at the first bar, so it can't contain one itself. The bitmap takes the rest of
    // the line, bars included.
    scanEffectLine(line, "%d|%d|%d|%d|%d|%[^|\n]|%[^\n]", p.page, p.x, p.y, p.width, p.height, link,
                   bitmap);
    auto website = std::make_unique<GraphicalWebsite>();
    p.applyTo(*website);
    website->setLink(link);
    website->setBitmapName(bitmap);
    compound_.addWebsite(website.release());
  }
  return true;
}

bool EffectPanelReader::readPlainImages(const char* countFormat, bool sync) {
  // Shared by the default save buttons and the sync objects. Their lines look alike, but the
  // sections lie apart in the block, so each needs its own call at its own place in read().
  const int count = readCount(countFormat);
  P5 p;
  int hasName = 0;
  std::string bitmap, name;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, sync ? "sync objects" : "default save buttons"); ++i) {
    scanEffectLine(line, "%d|%d|%d|%d|%d|%[^|\n]|%d|%[^\n]", p.page, p.x, p.y, p.width, p.height,
                   bitmap, hasName, name);
    auto image = std::make_unique<GraphicalImage>();
    p.applyTo(*image);
    image->setBitmapName(bitmap);
    if (hasName == 1) image->setName(name);
    if (sync) compound_.addSyncObject(image.release());
    else compound_.addDefaultSave(image.release());
  }
  return true;
}

bool EffectPanelReader::readDefaultSaves() { return readPlainImages("Default|%d", false); }
bool EffectPanelReader::readSyncObjects() { return readPlainImages("Sync|%d", true); }

// menus and images

bool EffectPanelReader::readOptionMenus() {
  // Carries two option flags ahead of the bitmap, where the preset menus have only one.
  const int count = readCount("VTLOM|%d");
  P5 p;
  int first = 0, second = 0, hasName = 0;
  std::string bitmap, name;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "option menus"); ++i) {
    scanEffectLine(line, "%d|%d|%d|%d|%d|%d|%d|%[^|\n]|%d|%[^\n]", p.page, p.x, p.y, p.width,
                   p.height, first, second, bitmap, hasName, name);
    auto menu = std::make_unique<GraphicalImage>();
    p.applyTo(*menu);
    menu->setFirstMenuOption(first == 1);
    menu->setSecondMenuOption(second == 1);
    menu->setBitmapName(bitmap);
    // Any non-zero flag brings the name in here; the preset menus below take it only for exactly
    // 1.
    if (hasName != 0) menu->setName(name);
    compound_.addOptionMenu(menu.release());
  }
  return true;
}

bool EffectPanelReader::readPresetMenus() {
  const int count = readCount("POM|%d");
  P5 p;
  int first = 0, hasName = 0;
  std::string bitmap, name;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "preset menus"); ++i) {
    scanEffectLine(line, "%d|%d|%d|%d|%d|%d|%[^|\n]|%d|%[^\n]", p.page, p.x, p.y, p.width,
                   p.height, first, bitmap, hasName, name);
    auto menu = std::make_unique<GraphicalImage>();
    p.applyTo(*menu);
    // The line has no second option, so that setting stays as the object was created.
    menu->setFirstMenuOption(first == 1);
    menu->setBitmapName(bitmap);
    if (hasName == 1) menu->setName(name);
    compound_.addPresetMenu(menu.release());
  }
  return true;
}

bool EffectPanelReader::readImages() {
  const int count = readCount("Image|%d");
  P5 p;
  int flag = 0, hasName = 0;
  std::string bitmap, name;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "images"); ++i) {
    scanEffectLine(line, "%d|%d|%d|%d|%d|%d|%[^|\n]|%d|%[^\n]", p.page, p.x, p.y, p.width,
                   p.height, flag, bitmap, hasName, name);
    // Plain panel images are made as GraphicalOffset objects, not as the GraphicalImage used for
    // the menus.
    auto image = std::make_unique<GraphicalOffset>();
    p.applyTo(*image);
    image->setFlag(flag == 1);
    image->setBitmapName(bitmap);
    if (hasName != 0) image->setName(name);
    compound_.addImage(image.release());
  }
  return true;
}

// text fields

bool EffectPanelReader::readTextFieldList(const char* countFormat, bool time) {
  // Both kinds of text field have the same eleven fields; the flag picks the target list and the
  // name in messages.
  const int count = readCount(countFormat);
  P5 p;
  int first = 0, second = 0, third = 0, tag = 0, flag = 0;
  std::string bitmap;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, time ? "time text fields" : "text fields"); ++i) {
    scanEffectLine(line, "%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%s", p.page, p.x, p.y, p.width, p.height,
                   first, second, third, tag, flag, bitmap);
    auto field = std::make_unique<GraphicalTextField>();
    p.applyTo(*field);
    // The three numbers are handed over together in line order, without being checked here.
    field->setSettings(first, second, third);
    field->setTag(tag);
    field->setFlag(flag == 1);
    field->setBitmapName(bitmap);
    if (time) compound_.addTimeTextField(field.release());
    else compound_.addTextField(field.release());
  }
  return true;
}

// The tags are easy to mix up: "TextField" introduces the time fields, and the ordinary ones come
// under "NTextField".
bool EffectPanelReader::readTimeTextFields() { return readTextFieldList("TextField|%d", true); }
bool EffectPanelReader::readTextFields() { return readTextFieldList("NTextField|%d", false); }

// backgrounds, about screens, multi-parameters

bool EffectPanelReader::readBackgrounds() {
  std::string_view line;
  int count = 0, width = 0, height = 0;
  if (lines_.next(line)) {
    // This count line may also carry the editor size: "P|2|640|480" announces two backgrounds and
    // a size of 640 by 480, while "P|2" leaves the size as it was.
    const int n = scanEffectLine(line, "P|%d|%d|%d", count, width, height);
    if (n < 1) count = 0;
    if (n > 1) compound_.setEditorWidth(width);
    if (n > 2) compound_.setEditorHeight(height);
  }
  int page = 0, images = 0, flag = 0, x = 0, y = 0;
  std::string name, bitmap;
  for (int i = 0; i < count && lines_.item(line, "backgrounds"); ++i) {
    // The second field says how many image lines follow this one. The name comes last and may
    // contain bars.
    scanEffectLine(line, "%d|%d|%d|%[^\n]", page, images, flag, name);
    auto background = std::make_unique<GraphicalBackground>();
    background->setPage(page);
    background->setFlag(flag == 1);
    background->setName(name);
    // An image line has only x, y and a bitmap; the page comes from its background. If the text
    // ends among the images, the background is still added with those read so far, unlike a bendy
    // slider entry, which is dropped.
    for (int j = 0; j < images && lines_.item(line, "backgrounds"); ++j) {
      scanEffectLine(line, "%d|%d|%[^\n]", x, y, bitmap);
      auto image = std::make_unique<GraphicalImage>();
      image->setPage(page);
      image->setX(x);
      image->setY(y);
      image->setBitmapName(bitmap);
      background->addImage(std::move(image));
    }
    compound_.addViewGroup(background.release());
  }
  return true;
}

bool EffectPanelReader::readAboutScreens() {
  const int count = readCount("AS|%d");
  P5 p;
  int hasOffset = 0, offsetX = 0, offsetY = 0, hasSecond = 0;
  std::string bitmap, second;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "about screens"); ++i) {
    // The offset fields are in the line even when unused; hasOffset says whether they count. The
    // second bitmap has a flag of its own, and as the last field it may contain bars.
    scanEffectLine(line, "%d|%d|%d|%d|%d|%d|%d|%d|%[^|\n]|%d|%[^\n]", p.page, p.x, p.y, p.width,
                   p.height, hasOffset, offsetX, offsetY, bitmap, hasSecond, second);
    auto screen = std::make_unique<GraphicalAboutScreen>();
    p.applyTo(*screen);
    if (hasOffset != 0) screen->setOffset(offsetX, offsetY);
    if (!bitmap.empty()) screen->setBitmapName(bitmap);
    if (hasSecond == 1) screen->setSecondBitmapName(second);
    compound_.addAboutScreen(screen.release());
  }
  return true;
}

bool EffectPanelReader::readMultiParams() {
  const int count = readCount("MParamSize|%d");
  int page = 0, x = 0, y = 0, tag = 0, flag = 0, hasName = 0;
  std::string bitmap, name;
  std::string_view line;
  for (int i = 0; i < count && lines_.item(line, "multi-parameters"); ++i) {
    // These lines give a page, x and y but no size, so P5 doesn't fit and the fields are set one
    // by one. n is kept because the bitmap has no flag, and only the field count shows whether
    // this line had one.
    const int n = scanEffectLine(line, "%d|%d|%d|%d|%d|%[^|\n]|%d|%[^|\n]", page, x, y, tag, flag,
                                 bitmap, hasName, name);
    auto multi = std::make_unique<GraphicalMultiParam>();
    multi->setPage(page);
    multi->setX(x);
    multi->setY(y);
    multi->setTag(tag);
    multi->setFlag(flag == 1);
    // Only a bitmap the line itself gives.
    if (n > 5) multi->setBitmapName(bitmap);
    if (hasName == 1) multi->setName(name);
    compound_.addMultiParam(multi.release());
  }
  return true;
}
