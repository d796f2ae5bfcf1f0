/*
 * Per-thread pointer kept under a pthread key, stored as the key plus one so that 0 can mean no
 * key was made: then get gives null and set gives false.
 */
#include "engine/Platform.h"

#include <pthread.h>

namespace platform {

ThreadSlot::ThreadSlot(Ended ended) noexcept : ended_(ended) {
  pthread_key_t key;
  if (pthread_key_create(&key, ended_) == 0) key_ = static_cast<std::uintptr_t>(key) + 1;
}

ThreadSlot::~ThreadSlot() {
  if (key_ == 0) return;
  pthread_key_delete(static_cast<pthread_key_t>(key_ - 1));
  key_ = 0;
}

void* ThreadSlot::get() const noexcept {
  return key_ ? pthread_getspecific(static_cast<pthread_key_t>(key_ - 1)) : nullptr;
}

bool ThreadSlot::set(void* value) noexcept {
  return key_ && pthread_setspecific(static_cast<pthread_key_t>(key_ - 1), value) == 0;
}

}  // namespace platform
