/*
 * Carries a text on a parameter whose numeric side stays 0. Later changes go through setText,
 * which stores before it notifies, so observers read the new text.
 */
#include "engine/presets/StringParam.h"

#include "engine/kernel/Observable.h"

#include <utility>

StringParam::StringParam(ADspModule* owner, std::string name, std::string text, bool published)
    : ADspParam(owner, std::move(name), 0.0f, 1.0f, 0.0f, published, false),
      text_(std::move(text)) {
  setHelpText("StringParam");
}

void StringParam::setText(const std::string& text) {
  text_ = text;
  notify(NotifyCode::ValueChanged);
}

void StringParam::formatValue(std::string& out, bool) const { out = text_; }

void StringParam::formatEffective(std::string& out, bool) const { out = text_; }

void StringParam::setFromText(const std::string& text) { setText(text); }

// Clears the buffer so that a reused one shows no old text.
void StringParam::format(std::string& out, float, bool) const { out.clear(); }
