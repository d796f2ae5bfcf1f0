// EngineMessage, EngineMessages: messages for the user that the engine raises inside the
// host's calls (a missing sample while a program or chunk is applied). The engine never
// opens a modal box for them: the plug-in connects a sink that queues them for its
// editor; until then they are collected.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct EngineMessage {
  std::string caption;
  std::string text;
};

class EngineMessages {
 public:
  using Sink = std::function<void(const std::string& caption, const std::string& text)>;

  // Messages collected so far go to the new sink at once, in order; an empty sink
  // goes back to collecting.
  void setSink(Sink sink);
  void post(const std::string& caption, const std::string& text);
  // The collected messages, oldest first; the collection is emptied.
  std::vector<EngineMessage> takeCollected();
  const std::vector<EngineMessage>& getCollected() const { return collected_; }

 private:
  Sink sink_;
  std::vector<EngineMessage> collected_;
};
