/*
 * Turns a compound module into line-oriented text, one section for each compound. Writer works
 * through a queue: writing a section appends the nested compounds it meets, so their sections
 * follow those already queued. A section is built in a shared buffer, then compared with an
 * earlier one of the same name before it joins the result. Inside a section the order is fixed:
 * modules with their parameters and pins, connections, tweaks, presets, settings, description. The
 * readers in EffectTrailer.cpp take these lines by position, so a change of order here needs the
 * same change there.
 */
#include "engine/effects/EffectWriter.h"

#include "engine/graph/CompoundModule.h"
#include "engine/graph/ParamTweaks.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"
#include "engine/presets/Preset.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

namespace {

// Compared with what getBackgroundName returns. On a match the settings line holds only width and
// height, so readPanelSettings scans two fields and leaves the background alone.
constexpr const char* kDefaultBackground = "bg-standard-v2.bmp";

// Without a precision, to_chars gives the fewest digits that read back as the same float, and it
// ignores the locale: 0.1f becomes "0.1", not "0,1". The buffer has room for any float in this
// form.
std::string number(float value) {
  if (value == 0.0f) return "0";  // no "-0"
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

std::string number(int value) { return std::to_string(value); }

// Position of the module that owns the pin, or -1 if the owner is not in the list. A linear
// search, run once per connection.
template <class Pin>
int indexOf(const std::vector<ADspModule*>& modules, const Pin* pin) {
  for (std::size_t i = 0; i < modules.size(); ++i)
    if (modules[i] == pin->getOwner()) return static_cast<int>(i);
  return -1;
}

// Holds the state of one text. The queue is not cleared at the end of write, so a Writer serves a
// single call.
class Writer {
 public:
  explicit Writer(std::string& error) : error_(error) {}

  bool write(CompoundModule& compound, const std::string& section, std::string& text) {
    std::string all = "V|9\n";
    pending_.push_back({&compound, section});
    std::map<std::string, std::string> written;
    // The queue grows while this loop runs, so it goes by index and tests the size again each
    // time; iterators would not survive the push_back in writeModule.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      // A copy, because writeSection may push to pending_ and move the string stored there while
      // the name is still in use.
      const std::string name = pending_[i].second;
      out_.clear();
      if (!writeSection(*pending_[i].first, name)) return false;
      // Compounds read from one section share it; others may not take its name.
      auto found = written.find(name);
      if (found == written.end()) {
        written.emplace(name, out_);
        all += out_;
      } else if (found->second != out_) {
        error_ = "two different compound modules share the section name [" + name + "]";
        return false;
      }
    }
    // Reached only when all sections were written, so a failed call leaves the caller's text as it
    // was.
    text = std::move(all);
    return true;
  }

 private:
  void line(const std::string& s) {
    out_ += s;
    out_ += '\n';
  }

  bool writeSection(CompoundModule& compound, const std::string& section) {
    // Nested compounds pass through here too, so a front panel at any depth fails the whole text.
    if (compound.getPanelFlag()) {
      error_ = "module [" + section + "] has a front panel, which is not written";
      return false;
    }
    line("N|" + section);
    line("M|0");
    const std::vector<ADspModule*>& modules = compound.getChildren();
    line(number(static_cast<int>(modules.size())));
    for (ADspModule* module : modules) writeModule(compound, *module);
    // Connections name modules by their index in this same list, so it must be the list, in the
    // order, that was just written.
    writeConnections(modules);
    writeTweaks(compound);
    writePresets(compound);
    std::string settings =
        number(compound.getEditorWidth()) + "|" + number(compound.getEditorHeight());
    // The name a compound reports while it has none is not written.
    const std::string background = compound.getBackgroundName();
    if (background != kDefaultBackground) settings += "|" + background;
    line(settings);
    line("[D]");
    // The description may hold line feeds: "a\nb" goes out as two lines, and readDescriptionBlock
    // joins them with a line feed again.
    if (!compound.getDescription().empty()) line(compound.getDescription());
    line("[EOD]");
    return true;
  }

  void writeModule(CompoundModule& owner, ADspModule& module) {
    line(number(module.getTypeId()) + "|" + number(module.getLayoutX()) + "|" +
         number(module.getLayoutY()) + "|" + module.getName());
    // A nested compound puts only its section name here; its content follows in a section of its
    // own once the queue reaches it.
    if (auto* nested = dynamic_cast<CompoundModule*>(&module)) {
      pending_.push_back({nested, module.getName()});
      line(module.getName());
    }
    const std::vector<ADspParam*>& params = module.getParamList();
    line(number(static_cast<int>(params.size())));
    for (ADspParam* param : params) writeParam(owner, *param);
    writePins(owner, "IM", module.getMonoInputs());
    writePins(owner, "IS", module.getStereoInputs());
    writePins(owner, "OM", module.getMonoOutputs());
    writePins(owner, "OS", module.getStereoOutputs());
  }

  // Colour and the views flag belong to the owner compound's tweaks, not to the parameter. Without
  // tweaks, or without a colour, the line gets zeros for them.
  void writeParam(CompoundModule& owner, const ADspParam& param) {
    const ParamTweaks* tweaks = owner.getParamTweaks(&param);
    int red = 0, green = 0, blue = 0;
    if (tweaks && tweaks->getHasColour() && tweaks->getColour()) {
      red = tweaks->getColour()->getRed();
      green = tweaks->getColour()->getGreen();
      blue = tweaks->getColour()->getBlue();
    }
    line(number(param.getValue()) + "|" + number(param.getMin()) + "|" + number(param.getMax()) +
         "|0|" + (tweaks && tweaks->getViewsEnabled() ? "1" : "0") + "|" + param.getName() + "|" +
         (param.isSmoothing() ? "1" : "0") + "|" + number(param.getSmoothingFactor()) + "|" +
         number(param.getMidiCurve()) + "|" + (param.isChaosTarget() ? "1" : "0") + "|" +
         number(static_cast<int>(param.getMidiController())) + "|" + number(red) + "|" +
         number(green) + "|" + number(blue));
  }

  template <class Pin>
  void writePins(CompoundModule& owner, const char* tag, const std::vector<Pin*>& pins) {
    line(std::string(tag) + "|" + number(static_cast<int>(pins.size())));
    for (const Pin* pin : pins) line((owner.isExposed(pin) ? "1|" : "0|") + pin->getName());
  }

  // Collects the lines first because each list is preceded by its count, mono before stereo.
  // Connections are followed from the output side only. Output "Out" of module 0 joined to input
  // "In" of module 2 gives "0|Out|2|In".
  void writeConnections(const std::vector<ADspModule*>& modules) {
    std::vector<std::string> mono, stereo;
    for (std::size_t i = 0; i < modules.size(); ++i) {
      const std::string from = number(static_cast<int>(i)) + "|";
      for (const OutputPinM* out : modules[i]->getMonoOutputs())
        for (const InputPinM* in : out->getConnectedInputs()) {
          const int to = indexOf(modules, in);
          // An input whose owner lies outside this compound has no index to write, so that
          // connection is left out and not counted.
          if (to >= 0) mono.push_back(from + out->getName() + "|" + number(to) + "|" + in->getName());
        }
      for (const OutputPinS* out : modules[i]->getStereoOutputs())
        for (const InputPinS* in : out->getConnectedInputs()) {
          const int to = indexOf(modules, in);
          if (to >= 0)
            stereo.push_back(from + out->getName() + "|" + number(to) + "|" + in->getName());
        }
    }
    for (const auto* list : {&mono, &stereo}) {
      line(number(static_cast<int>(list->size())));
      for (const std::string& l : *list) line(l);
    }
  }

  // Entries that differ from a fresh one; a line per parameter name.
  void writeTweaks(CompoundModule& compound) {
    // Gathered before output, since the count line must hold the number left after the skips
    // below.
    std::vector<std::string> lines;
    std::vector<std::string> seen;
    for (ADspParam* param : compound.getParamList()) {
      const ParamTweaks* t = compound.getParamTweaks(param);
      if (!t) continue;
      if (t->getHostValueA() == 0 && t->getHostValueB() == 0 && t->getKnobBitmap().empty() &&
          !t->getKnobFlagA() && !t->getKnobFlagB() && t->getMode() == 0)
        continue;
      // The reader applies a tweak line to every parameter of that name, so one line is enough.
      // Entries with default values were skipped before this test, so the first one that differs
      // supplies the line.
      if (std::find(seen.begin(), seen.end(), param->getName()) != seen.end()) continue;
      seen.push_back(param->getName());
      lines.push_back(number(t->getHostValueA()) + "|" + number(t->getHostValueB()) + "|" +
                      param->getName() + "|" + t->getKnobBitmap() + "|" +
                      (t->getKnobFlagA() ? "1" : "0") + "|" + (t->getKnobFlagB() ? "1" : "0") +
                      "|" + number(t->getMode()));
    }
    line(number(static_cast<int>(lines.size())));
    for (const std::string& l : lines) line(l);
  }

  void writePresets(CompoundModule& compound) {
    const std::vector<CmPreset*> presets = compound.getPresetList();
    line("FP|" + number(static_cast<int>(presets.size())));
    if (presets.empty()) return;
    // The yardstick for all presets below. readPresets starts each preset from a capture of the
    // graph, so an entry equal to the current one need not be listed.
    const CmPreset current = compound.capturePreset();
    for (const CmPreset* preset : presets) {
      std::vector<std::string> values, texts;
      for (const CmPresetParam& entry : preset->getParamEntries()) {
        const CmPresetParam* base = findEntry(current.getParamEntries(), entry.getName());
        // Value and controller must both match for an entry to be dropped; one unknown to the
        // current capture is written as well.
        if (base && base->getValue() == entry.getValue() &&
            base->getController() == entry.getController())
          continue;
        values.push_back(entry.getName() + "|" + number(entry.getValue()) + "|" +
                         static_cast<char>(entry.getController()));
      }
      for (const CmPresetStrParam& entry : preset->getStringEntries()) {
        const CmPresetStrParam* base = findEntry(current.getStringEntries(), entry.getName());
        if (base && base->getText() == entry.getText()) continue;
        texts.push_back(entry.getName() + "|" + entry.getText());
      }
      line(preset->getName() + "|" + number(static_cast<int>(values.size())) + "|" +
           number(static_cast<int>(texts.size())));
      for (const std::string& l : values) line(l);
      for (const std::string& l : texts) line(l);
    }
  }

  // First entry of that name, or null. The pointer leads into the given list and is valid only as
  // long as that list.
  template <class Entry>
  static const Entry* findEntry(const std::vector<Entry>& entries, const std::string& name) {
    for (const Entry& e : entries)
      if (e.getName() == name) return &e;
    return nullptr;
  }

  std::string& error_;
  // The section being built; emptied before each one.
  std::string out_;
  // Compounds with their section names, both written and waiting. Entries stay in place after use.
  std::vector<std::pair<CompoundModule*, std::string>> pending_;
};

}  // namespace

bool writeEffectText(CompoundModule& compound, const std::string& section, std::string& text,
                     std::string& error) {
  return Writer(error).write(compound, section, text);
}
