// The answer of a handler's notify to a command message: the message name with a GAction of
// category and name as its "Action".
#pragma once

#include "framework/app/Action.h"
#include "framework/io/Message.h"

namespace command_answers {

struct CommandCase {
  const char* message;
  const char* category;
  const char* name;
  int answer;
};

inline int answerOf(CmObject& handler, const char* message, const char* category,
                    const char* name) {
  GAction action(category, name);
  FMessage asked(message);
  asked.setObject("Action", &action, false);
  return handler.notify(asked);
}

}  // namespace command_answers
