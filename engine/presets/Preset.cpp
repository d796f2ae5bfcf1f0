/*
 * Keeps a preset's numeric and string entries in two lists that are searched by name from the
 * front. Adding appends without looking for the name, so duplicates can arise. Changing in place
 * treats them differently: the numeric setters update every match, while the string one stops at
 * the first.
 */
#include "engine/presets/Preset.h"

#include <utility>

CmPresetParam::CmPresetParam(std::string name, float value, uint8_t controller, bool applies)
    : name_(std::move(name)), value_(value), controller_(controller), applies_(applies) {}

// The numeric side is fixed at value 0 and controller 0; the content is the text.
CmPresetStrParam::CmPresetStrParam(std::string name, std::string text)
    : CmPresetParam(std::move(name), 0.0f, 0, true), text_(std::move(text)) {}

CmPreset::CmPreset(std::string name) : name_(std::move(name)) {}

void CmPreset::addParamEntry(const std::string& name, float value, uint8_t controller,
                             bool applies) {
  params_.emplace_back(name, value, controller, applies);
}

void CmPreset::addParamEntryCopy(const CmPresetParam& entry) {
  params_.emplace_back(entry.getName(), entry.getValue(), entry.getController(), true);
}

void CmPreset::setStringValue(const std::string& name, const std::string& text) {
  strings_.emplace_back(name, text);
}

void CmPreset::setParamValue(const std::string& name, float value) {
  for (CmPresetParam& entry : params_)
    if (entry.getName() == name) entry.setValue(value);
}

void CmPreset::setParamEntry(const std::string& name, float value, uint8_t controller) {
  for (CmPresetParam& entry : params_) {
    if (entry.getName() != name) continue;
    entry.setValue(value);
    entry.setController(controller);
  }
}

void CmPreset::setStringEntryValue(const std::string& name, const std::string& text) {
  for (CmPresetStrParam& entry : strings_) {
    if (entry.getName() != name) continue;
    entry.setValue(text);
    return;
  }
}

// Built on the first call; every caller then gets the same object by reference.
CmPreset& presetClipboard() {
  static CmPreset clipboard;
  return clipboard;
}
