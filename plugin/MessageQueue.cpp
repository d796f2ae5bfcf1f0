/*
 * Appends caption and message pairs to a list and replays them on request.
 */
#include "plugin/MessageQueue.h"

#include "plugin/PluginUtils.h"

void MessageQueue::add(std::string caption, std::string message) {
  entries_.emplace_back(std::move(caption), std::move(message));
}

// Removes nothing, so a second call repeats the boxes unless clear() came between.
int MessageQueue::showAll() const {
  for (const auto& e : entries_) showMessageBox(e.first.c_str(), e.second.c_str());
  return static_cast<int>(entries_.size());
}
