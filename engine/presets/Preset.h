// CmPresetParam, CmPresetStrParam, CmPreset: named parameter values of an engine graph,
// keyed by parameter name; presetClipboard: the editor's process-wide copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A numeric entry: a parameter's value in its own units and its learned controller.
class CmPresetParam {
 public:
  static constexpr uint8_t kNoController = 255;

  CmPresetParam(std::string name, float value, uint8_t controller, bool applies);
  CmPresetParam(const CmPresetParam&) = default;
  CmPresetParam& operator=(const CmPresetParam&) = default;
  CmPresetParam(CmPresetParam&&) noexcept = default;
  CmPresetParam& operator=(CmPresetParam&&) noexcept = default;
  // Not virtual: entries are held by value, never deleted through this type (a program's
  // preset holds hundreds, and the plug-in keeps two copies of every program's).
  ~CmPresetParam() = default;

  const std::string& getName() const { return name_; }
  float getValue() const { return value_; }
  void setValue(float value) { value_ = value; }
  uint8_t getController() const { return controller_; }
  void setController(uint8_t controller) { controller_ = controller; }
  // Clear only on the filler entries of CompoundModule::adaptPreset; applying skips them.
  bool getApplies() const { return applies_; }

 private:
  std::string name_;
  float value_;
  uint8_t controller_;
  bool applies_;
};

// A string entry: a text parameter's text, a user sample's file name, or the name of
// the stored preset that a compound (named by the entry) has selected.
class CmPresetStrParam : public CmPresetParam {
 public:
  CmPresetStrParam(std::string name, std::string text);
  CmPresetStrParam(const CmPresetStrParam&) = default;
  CmPresetStrParam& operator=(const CmPresetStrParam&) = default;
  CmPresetStrParam(CmPresetStrParam&&) noexcept = default;
  CmPresetStrParam& operator=(CmPresetStrParam&&) noexcept = default;

  std::string getValue() const { return text_; }
  const std::string& getText() const { return text_; }
  void setValue(const std::string& text) { text_ = text; }

 private:
  std::string text_;
};

class CmPreset {
 public:
  CmPreset() = default;
  explicit CmPreset(std::string name);
  CmPreset(const CmPreset&) = default;
  CmPreset& operator=(const CmPreset&) = default;
  CmPreset(CmPreset&&) noexcept = default;
  CmPreset& operator=(CmPreset&&) noexcept = default;
  virtual ~CmPreset() = default;

  const std::string& getName() const { return name_; }
  void setName(const std::string& name) { name_ = name; }
  // The compound whose state the preset holds.
  const std::string& getOwnerName() const { return ownerName_; }
  void setOwnerName(const std::string& name) { ownerName_ = name; }

  // In order of adding; names may repeat. Callers may change entries in place.
  std::vector<CmPresetParam>& getParamEntries() { return params_; }
  const std::vector<CmPresetParam>& getParamEntries() const { return params_; }
  std::vector<CmPresetStrParam>& getStringEntries() { return strings_; }
  const std::vector<CmPresetStrParam>& getStringEntries() const { return strings_; }

  void addParamEntry(const std::string& name, float value, uint8_t controller, bool applies);
  // Name, value and controller of the entry, always applying.
  void addParamEntryCopy(const CmPresetParam& entry);
  // Appends; never replaces.
  void setStringValue(const std::string& name, const std::string& text);
  // Every numeric entry of the name.
  void setParamValue(const std::string& name, float value);
  void setParamEntry(const std::string& name, float value, uint8_t controller);
  // The first string entry of the name; nothing when there is none.
  void setStringEntryValue(const std::string& name, const std::string& text);

 private:
  std::string name_;
  std::string ownerName_;
  std::vector<CmPresetParam> params_;
  std::vector<CmPresetStrParam> strings_;
};

// The editor's copy-and-paste preset, shared by every instance in the process; empty
// until the first copy.
CmPreset& presetClipboard();
