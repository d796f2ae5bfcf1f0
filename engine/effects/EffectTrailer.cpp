// The sections of a compound's section after its graph: parameter tweaks, presets, the
// panel settings line (or the version-9 front-panel block) and the description.
#include "engine/graph/CompoundModule.h"
#include "engine/effects/EffectGraphReader.h"
#include "engine/effects/EffectPanelReader.h"
#include "engine/kernel/Param.h"
#include "engine/graph/ParamTweaks.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The parameters of a list by name, each name's in list order; made once for a section
// whose lines each name a parameter.
class ParamsByName {
 public:
  explicit ParamsByName(const std::vector<ADspParam*>& params) {
    byName_.reserve(params.size());
    for (ADspParam* param : params) byName_[param->getName()].push_back(param);
  }
  const std::vector<ADspParam*>& named(const std::string& name) const {
    static const std::vector<ADspParam*> kNone;
    const auto it = byName_.find(name);
    return it == byName_.end() ? kNone : it->second;
  }

 private:
  std::unordered_map<std::string, std::vector<ADspParam*>> byName_;
};

// "count" then one line per tweak: host values, parameter name, knob bitmap, knob flags
// and (from version 4) the mode.
void readTweaks(CompoundModule& compound, TrailerLines& lines, int version) {
  std::string_view line;
  if (!lines.next(line)) return;
  int count = 0;
  scanEffectLine(line, "%d", count);
  const ParamsByName params(compound.getParamList());
  for (int i = 0; i < count && lines.item(line, "tweak section"); ++i) {
    int hostA = 0, hostB = 0, flagA = 0, flagB = 0, mode = 0;
    std::string name, knob;
    const int n = version == 3
        ? scanEffectLine(line, "%d|%d|%[^|\n]|%[^|\n]|%d|%d", hostA, hostB, name, knob, flagA, flagB)
        : scanEffectLine(line, "%d|%d|%[^|\n]|%[^|\n]|%d|%d|%d", hostA, hostB, name, knob, flagA,
                         flagB, mode);
    if (n < 3) {
      lines.report("a tweak line without a parameter name; line skipped");
      continue;
    }
    for (ADspParam* param : params.named(name)) {
      ParamTweaks* tweaks = compound.getParamTweaks(param);
      if (!tweaks) continue;
      tweaks->setHostValueA(hostA);
      tweaks->setHostValueB(hostB);
      if (n > 3) tweaks->setKnobBitmap(knob);
      if (n > 4) tweaks->setKnobFlagA(flagA == 1);
      if (n > 5) tweaks->setKnobFlagB(flagB == 1);
      if (version >= 4 && n > 6) tweaks->setMode(mode);
    }
  }
}

struct ViewLine {
  int key = 0, x = 0, y = 0, secondX = 0, secondY = 0, thirdX = 0, thirdY = 0;
  std::string bitmap;
};

// The view block and tooltip line of one parameter; false when the text ended.
bool readViewsAndTooltip(CompoundModule& compound, TrailerLines& lines, ADspParam* param) {
  std::string_view line;
  if (!lines.item(line, "tweak section")) return false;
  int count = 0;
  if (scanEffectLine(line, "View|%d", count) != 1) count = 0;
  std::vector<ViewLine> views;
  bool ended = false;
  for (int j = 0; j < count; ++j) {
    if (!lines.item(line, "tweak section")) {
      ended = true;
      break;
    }
    ViewLine v;
    if (scanEffectLine(line, "XY|%d|%d|%d|%d|%d|%d|%d|%[^|\n]", v.key, v.x, v.y, v.secondX,
                       v.secondY, v.thirdX, v.thirdY, v.bitmap) < 1) {
      lines.report("a view line without a view number; line skipped");
      continue;
    }
    views.push_back(std::move(v));
  }
  if (!views.empty()) {
    std::vector<int> keys;
    for (const ViewLine& v : views) keys.push_back(v.key);
    compound.setParamViews(param, true, keys);
    for (const ViewLine& v : views) {
      compound.setParamViewX(param, v.x, v.key);
      compound.setParamViewY(param, v.y, v.key);
      compound.setParamViewSecondX(param, v.secondX, v.key);
      compound.setParamViewSecondY(param, v.secondY, v.key);
      compound.setParamViewThirdX(param, v.thirdX, v.key);
      compound.setParamViewThirdY(param, v.thirdY, v.key);
      if (!v.bitmap.empty()) compound.setParamViewBitmap(param, v.key, v.bitmap);
    }
  }
  if (ended) return false;
  if (!lines.item(line, "tweak section")) return false;
  int hasTooltip = 0;
  std::string text;
  const int n = scanEffectLine(line, "%d|%[^\n]", hasTooltip, text);
  compound.setParamHasTooltip(param, hasTooltip != 0);
  std::string tooltip;
  if (n == 2) {
    // "|" separates the lines of the tooltip.
    tooltip = text;
    for (char& c : tooltip)
      if (c == '|') c = '\n';
  }
  compound.setParamTooltip(param, tooltip);
  return true;
}

// Version 9 with a front panel: name, knob bitmap, knob flags and mode, then per matching
// parameter its views and its tooltip.
void readPanelTweaks(CompoundModule& compound, TrailerLines& lines) {
  std::string_view line;
  if (!lines.next(line)) return;
  int count = 0;
  scanEffectLine(line, "%d", count);
  const ParamsByName params(compound.getParamList());
  for (int i = 0; i < count && lines.item(line, "tweak section"); ++i) {
    int flagA = 0, flagB = 0, mode = 0;
    std::string name, knob;
    scanEffectLine(line, "%[^|\n]|%[^|\n]|%d|%d|%d", name, knob, flagA, flagB, mode);
    for (ADspParam* param : params.named(name)) {
      compound.setParamKnobBitmap(param, knob);
      compound.setParamKnobFlagA(param, flagA == 1);
      compound.setParamKnobFlagB(param, flagB == 1);
      compound.setParamTweakMode(param, mode);
      if (!readViewsAndTooltip(compound, lines, param)) return;
    }
  }
}

// "FP|count", then per preset a header (name, value count and, in version 9, text count),
// its value lines and its text lines. Each preset starts as a capture of the graph.
void readPresets(CompoundModule& compound, TrailerLines& lines, int version) {
  std::string_view line;
  if (!lines.next(line)) return;
  int count = 0;
  if (scanEffectLine(line, "FP|%d", count) != 1) return;
  // The graph does not change while its presets are read, only what this compound has
  // selected (its first preset, once added): the capture is made again only then.
  CmPreset captured;
  const CmPreset* capturedSelection = nullptr;
  for (int i = 0; i < count && lines.item(line, "preset section"); ++i) {
    if (i == 0 || compound.getSelectedPreset() != capturedSelection) {
      captured = compound.capturePreset();
      capturedSelection = compound.getSelectedPreset();
    }
    CmPreset preset = captured;
    std::string name;
    int values = 0, texts = 0;
    const int n = version == 9 ? scanEffectLine(line, "%[^|\n]|%d|%d\n", name, values, texts)
                               : scanEffectLine(line, "%[^|\n]|%d\n", name, values);
    if (n > 0) preset.setName(name);
    bool ended = false;
    for (int j = 0; j < values && !ended; ++j) {
      if (!lines.item(line, "preset section")) {
        ended = true;
        break;
      }
      std::string entry;
      float value = 0.0f;
      char flag = 0;
      const int m = version >= 8 ? scanEffectLine(line, "%[^|\n]|%f|%c\n", entry, value, flag)
                                 : scanEffectLine(line, "%[^|\n]|%f\n", entry, value);
      if (m < 2) {
        lines.report("a preset value line without a name and a value; line skipped");
        continue;
      }
      if (version < 8) preset.setParamEntry(entry, value, CmPresetParam::kNoController);
      else if (m > 2) preset.setParamEntry(entry, value, static_cast<uint8_t>(flag));
      else preset.setParamValue(entry, value);
    }
    for (int j = 0; version == 9 && j < texts && !ended; ++j) {
      if (!lines.item(line, "preset section")) {
        ended = true;
        break;
      }
      std::string entry, text;
      if (scanEffectLine(line, "%[^|\n]|%[^|\n]\n", entry, text) < 1) {
        lines.report("a preset text line without a name; line skipped");
        continue;
      }
      preset.setStringEntryValue(entry, text);
    }
    // A preset cut off by the end of the text is left out.
    if (ended) return;
    compound.addPreset(std::move(preset));
  }
}

void readPanelSettings(CompoundModule& compound, TrailerLines& lines) {
  std::string_view line;
  if (!lines.next(line)) return;
  int width = 0, height = 0;
  std::string background;
  const int n = scanEffectLine(line, "%d|%d|%[^|\n]", width, height, background);
  if (n >= 2) {
    compound.setEditorWidth(width);
    compound.setEditorHeight(height);
  }
  if (n >= 3) compound.setBackgroundName(background);
}

// "[D]", text lines, "[EOD]". Versions 3 to 8 join the lines with nothing between them
// and turn lone carriage returns and line feeds into CR LF pairs; version 9 joins them
// with line feeds. false: the block is not there (its first line was used up).
bool readDescriptionBlock(TrailerLines& lines, bool version9, std::string& description) {
  std::string_view line;
  if (!lines.next(line) || line != "[D]") return false;
  const int start = lines.lineNumber();
  description.clear();
  bool first = true;
  while (true) {
    if (!lines.next(line)) {
      if (!lines.failed())
        lines.report("the description that starts on line " + std::to_string(start) +
                     " has no [EOD] line");
      break;
    }
    if (line == "[EOD]") break;
    if (version9) {
      if (!first) description += '\n';
      description.append(line.data(), line.size());
    } else {
      for (std::size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (c == '\r' && (k + 1 >= line.size() || line[k + 1] != '\n')) {
          description += "\r\n";
        } else if (c == '\n' && (k == 0 || line[k - 1] != '\r')) {
          description += "\r\n";
        } else {
          description += c;
        }
      }
    }
    first = false;
  }
  if (!version9 && !description.empty() && description.back() == '\n') description.pop_back();
  return true;
}

}  // namespace

bool EffectGraphReader::readAfterGraph(EffectLines& lines, std::string& error) {
  TrailerLines trailer(lines, context(), error);
  CompoundModule& c = compound();
  {
    CompoundModule::FaceUpdateHold hold(c);
    readTweaks(c, trailer, version());
  }
  readPresets(c, trailer, version());
  readPanelSettings(c, trailer);
  std::string description;
  readDescriptionBlock(trailer, false, description);
  c.setDescription(description);
  return !trailer.failed();
}

bool EffectReaderV9::readAfterGraph(EffectLines& lines, std::string& error) {
  TrailerLines trailer(lines, context(), error);
  CompoundModule& c = compound();
  {
    // Views switched on one by one would each remake the face.
    CompoundModule::FaceUpdateHold hold(c);
    if (c.getPanelFlag()) readPanelTweaks(c, trailer);
    else readTweaks(c, trailer, 9);
  }
  readPresets(c, trailer, 9);
  if (c.getPanelFlag()) EffectPanelReader(c, trailer).read();
  else readPanelSettings(c, trailer);
  std::string description;
  if (readDescriptionBlock(trailer, true, description)) c.setDescription(description);
  c.storeDefaultPreset();
  return !trailer.failed();
}
