// The parameter kinds: RatioParam, DbParam, TimeParam, FreqParam, VolParam,
// PercentParam, IntegerParam, EnumParam, FilenameParam, ControlParam.
#pragma once

#include "engine/kernel/Param.h"

#include <string>
#include <vector>

// Stores the reciprocal of a ratio: the text "4" stores 0.25 and reads "4.0:1".
class RatioParam : public ADspParam {
 public:
  using ADspParam::ADspParam;
  float parse(const std::string& text) const override;
  void format(std::string& out, float x, bool precise) const override;
};

// Stores a linear gain; reads and writes decibels.
class DbParam : public ADspParam {
 public:
  using ADspParam::ADspParam;
  float parse(const std::string& text) const override;
  void format(std::string& out, float x, bool precise) const override;
};

// Milliseconds.
class TimeParam : public ADspParam {
 public:
  TimeParam(ADspModule* owner, std::string name, float min, float max, float initial,
            bool published, bool smoothingRegistered);
  float parse(const std::string& text) const override;
  void format(std::string& out, float x, bool precise) const override;
};

// Hertz.
class FreqParam : public ADspParam {
 public:
  FreqParam(ADspModule* owner, std::string name, float min, float max, float initial,
            bool published, bool smoothingRegistered);
  float parse(const std::string& text) const override;
  void format(std::string& out, float x, bool precise) const override;
};

// Decibels.
class VolParam : public ADspParam {
 public:
  VolParam(ADspModule* owner, std::string name, float min, float max, float initial,
           bool published, bool smoothingRegistered);
  float parse(const std::string& text) const override;
  void format(std::string& out, float x, bool precise) const override;
};

// Reads and writes the position within the range as a percentage.
class PercentParam : public ADspParam {
 public:
  PercentParam(ADspModule* owner, std::string name, float min, float max, float initial,
               bool published, bool smoothingRegistered);
  float parse(const std::string& text) const override;
  void format(std::string& out, float x, bool precise) const override;
};

// Whole numbers: every accepted value is truncated towards zero.
class IntegerParam : public ADspParam {
 public:
  IntegerParam(ADspModule* owner, std::string name, float min, float max, float initial,
               bool published, bool smoothingRegistered);
  // The base form, then truncation, then one more notification whether or not the
  // base form sent one.
  void setValue(float x, int code) override;
  float parse(const std::string& text) const override;
  void format(std::string& out, float x, bool precise) const override;
  float normalizedAt(int frame) const override;  // divided by the range size
};

// One of a list of texts; the value 0..1 selects the entry. Final: modules read the
// selection every block, and the calls then resolve at compile time.
class EnumParam final : public ADspParam {
 public:
  EnumParam(ADspModule* owner, std::string name, const char* const* entries, int count,
            bool published);
  EnumParam(ADspModule* owner, std::string name, std::vector<std::string> entries, bool published);

  void format(std::string& out, float x, bool precise) const override;

  int getEntryCount() const { return static_cast<int>(entries_.size()); }
  const std::vector<std::string>& getEntryList() const { return entries_; }
  int getSelectedIndex() const { return indexOf(valueAt(0)); }  // -1 without entries
  // The entry a value selects.
  int indexOf(float x) const {
    const int count = getEntryCount();
    if (x >= 1.0f) return count - 1;
    return static_cast<int>(x * static_cast<float>(count));
  }
  float normalisedValueOf(int index) const;
  void setSelectedIndex(int index);
  float valueForText(const std::string& text) const;  // entry 0 when no entry matches
  void setEntries(std::vector<std::string> entries);
  std::string getSelectedText() const;  // empty without entries
  void selectText(const std::string& text);
  // Makes the entries after this one unreachable.
  void limitToText(const std::string& text);

 private:
  std::vector<std::string> entries_;
};

// True when a two-way switch (OFF, ON) stands at ON.
inline bool isOn(const EnumParam* p) { return p && p->getSelectedIndex() == 1; }

// Carries a file name; its value text is empty.
class FilenameParam : public ADspParam {
 public:
  static constexpr size_t kPathSize = 260;

  FilenameParam(ADspModule* owner, std::string name, bool published);
  void format(std::string& out, float x, bool precise) const override;

  std::string getFileName() const { return fileName_; }
  void setFileName(const std::string& name);  // notifies code 1
  const std::string& getPath() const { return path_; }
  void setPath(const std::string& path);  // kept within kPathSize - 1 characters
  bool getFlag() const { return flag_; }
  void setFlag(bool on) { flag_ = on; }

 private:
  std::string fileName_;
  std::string path_;
  bool flag_ = false;
};

// Drives a list of other parameters (not owned).
class ControlParam : public ADspParam {
 public:
  ControlParam(ADspModule* owner, std::string name, float min, float max, float initial,
               bool published, bool smoothingRegistered);

  void setNormalized(float x) override;
  void setValue(float x, int code) override;
  float getValue() const override;
  float valueAt(int frame) const override;
  virtual void addControlled(ADspParam* param);

  bool controls(const ADspConnectable* connectable) const;
  // The targets themselves, not a copy: walked on the audio thread too.
  const std::vector<ADspParam*>& getControlled() const { return controlled_; }

 private:
  std::vector<ADspParam*> controlled_;
};
