// TrailerLines, EffectPanelReader: the lines of a compound's section after its graph, and
// the reader of the version-9 front-panel block (user-preset folders, bendy sliders,
// places, icons, hot spots and the other descriptor lists, backgrounds).
#pragma once

#include "engine/effects/EffectText.h"

#include <string>
#include <string_view>

class CompoundModule;
class EffectReadContext;
class GraphicalBendySlider;

// Lines after the graph. The end of the text is not an error there: a section that finds
// no line is skipped. A line longer than the format allows reads as empty, with a message.
// Every line counts against the context's bound; once it is passed, no further line is
// given and failed() holds.
class TrailerLines {
 public:
  TrailerLines(EffectLines& lines, EffectReadContext& context, std::string& error);

  // The next line; false at the end of the text or once the bound is passed.
  bool next(std::string_view& line);
  // The same inside a counted group: the end of the text is reported once, naming what
  // was being read.
  bool item(std::string_view& line, const char* what);
  // "Effect file line N: what" into the error text, N the line last read.
  void report(const std::string& what);
  // A message of its own into the error text.
  void note(const std::string& text);
  bool failed() const { return failed_; }
  int lineNumber() const { return lines_.lineNumber(); }

 private:
  EffectLines& lines_;
  EffectReadContext& context_;
  std::string& error_;
  bool failed_ = false;
  bool endReported_ = false;
};

// Reads the front-panel block of one compound, in the order the block stands, into the
// compound's lists. Lines are scanned leniently: within one section fields start at 0 and
// texts empty, and a short line keeps the previous line's values for what it lacks. Items
// that point outside their line, and user-preset or memory folders that would leave the
// install folder, are skipped with a message.
class EffectPanelReader {
 public:
  EffectPanelReader(CompoundModule& compound, TrailerLines& lines);

  // The whole block; false only when the context's bound was passed.
  bool read();

  bool readUserPresetFolders();
  bool readBendySliders();
  bool readMemorySlotPositions();
  bool readParamPlaces();
  bool readIcons();
  bool readHotSpots();
  bool readHotSpotStoppers();
  bool readHotSpotPartners();
  bool readHotSpotParams();
  bool readOverlays();
  bool readFileSelectors();
  bool readSaveDialogs();
  bool readResetters();
  bool readCopyPasteButtons();
  bool readTooltipEnablers();
  bool readMemoryButtons();
  bool readSilentMemoryButtons();
  bool readMemoryCopyButtons(bool silent);
  bool readWebsites();
  bool readDefaultSaves();
  bool readOptionMenus();
  bool readPresetMenus();
  bool readImages();
  bool readSyncObjects();
  bool readTimeTextFields();
  bool readTextFields();
  bool readBackgrounds();
  bool readAboutScreens();
  bool readMultiParams();

  // The number of characters of value as a stream writes it in decimal.
  static int numberLength(int value);

 private:
  // The fields of the bendy-slider section, kept from line to line.
  struct SliderFields {
    int page = 0, objects = 0, firstOption = 0, secondOption = 0, hasLabel = 0;
    std::string label, text;
    int x = 0, y = 0, width = 0, height = 0;
    int area[4] = {};
  };

  // Reads a count line "<prefix>|%d"; 0 when the line has another form or is missing.
  int readCount(const char* format);
  void readSliderObjects(std::string_view line, GraphicalBendySlider& slider, SliderFields& f);
  void readSliderAreas(std::string_view line, GraphicalBendySlider& slider, SliderFields& f);
  bool readHotSpotList(const char* countFormat, bool stoppers);
  bool readPlainImages(const char* countFormat, bool sync);
  bool readTextFieldList(const char* countFormat, bool time);
  // The install folder, looked up once per block.
  bool installFolder(std::string& folder);
  // Makes sure <install>/<name> exists; the name must be safe.
  void ensureFolder(const std::string& name);

  CompoundModule& compound_;
  TrailerLines& lines_;
  std::string install_;
  bool installLooked_ = false;
  bool haveInstall_ = false;
};
