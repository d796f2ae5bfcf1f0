// Message boxes the plug-in could not show yet (no window); shown when the editor opens.
#pragma once

#include <string>
#include <utility>
#include <vector>

class MessageQueue {
 public:
  void add(std::string caption, std::string message);
  // Shows every entry in order, one message box each; the entries stay. Answers their number.
  int showAll() const;
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }
  const std::pair<std::string, std::string>& entry(size_t i) const { return entries_[i]; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;  // caption, message
};
