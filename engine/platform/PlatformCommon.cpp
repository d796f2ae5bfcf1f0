#include "engine/Platform.h"

#include <atomic>

namespace platform {

int systemMessageBox(const char* text, const char* caption, unsigned flags);

namespace {
std::atomic<MessageBoxHook> messageHook{nullptr};
}

MessageBoxHook setMessageBoxHook(MessageBoxHook hook) { return messageHook.exchange(hook); }

int messageBox(const char* text, const char* caption, unsigned flags) {
  if (MessageBoxHook hook = messageHook.load()) return hook(text ? text : "", caption ? caption : "", flags);
  return systemMessageBox(text ? text : "", caption ? caption : "", flags);
}

}  // namespace platform
