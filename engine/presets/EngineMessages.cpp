/*
 * Hands each message to the sink when one is set, and otherwise stores it until a sink arrives or
 * takeCollected fetches it.
 */
#include "engine/presets/EngineMessages.h"

#include <utility>

void EngineMessages::setSink(Sink sink) {
  sink_ = std::move(sink);
  if (!sink_) return;
  // Moved out first, so a sink that posts again cannot disturb the loop.
  std::vector<EngineMessage> pending = std::move(collected_);
  collected_.clear();
  for (const EngineMessage& message : pending) sink_(message.caption, message.text);
}

void EngineMessages::post(const std::string& caption, const std::string& text) {
  if (sink_)
    sink_(caption, text);
  else
    collected_.push_back({caption, text});
}

std::vector<EngineMessage> EngineMessages::takeCollected() {
  std::vector<EngineMessage> out = std::move(collected_);
  collected_.clear();
  return out;
}
