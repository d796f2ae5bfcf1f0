// StringParam: a parameter whose content is a text (sampler status lines, user-sample
// file names). Its numeric side has range 0..1, stays 0 and is never smoothed.
#pragma once

#include "engine/kernel/Param.h"

#include <string>

class StringParam : public ADspParam {
 public:
  StringParam(ADspModule* owner, std::string name, std::string text, bool published = false);

  // Stores the text and notifies code 1, also when the text is unchanged.
  void setText(const std::string& text);
  const std::string& getText() const { return text_; }

  // The display text is the stored text; a numeric value formats as "".
  void formatValue(std::string& out, bool precise) const override;
  void formatEffective(std::string& out, bool precise) const override;
  void setFromText(const std::string& text) override;
  void format(std::string& out, float x, bool precise) const override;

 private:
  std::string text_;
};
