// Native builds: the critical section on a recursive POSIX mutex. The other wrappers are
// Windows objects and exist only in the Windows builds.
#include <pthread.h>
#include <time.h>

#include "framework/base/Locks.h"

namespace {
pthread_mutex_t* mutex(unsigned char* storage) { return reinterpret_cast<pthread_mutex_t*>(storage); }
}  // namespace

FLock::FLock(const char*) {
  static_assert(sizeof(section_) >= sizeof(pthread_mutex_t), "mutex storage");
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutex(section_), &attributes);
  pthread_mutexattr_destroy(&attributes);
}
FLock::~FLock() { pthread_mutex_destroy(mutex(section_)); }
void FLock::enter() { pthread_mutex_lock(mutex(section_)); }
void FLock::leave() { pthread_mutex_unlock(mutex(section_)); }
bool FLock::tryEnter() { return pthread_mutex_trylock(mutex(section_)) == 0; }

void sleepMilliseconds(uint32_t milliseconds) {
  timespec delay{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  nanosleep(&delay, nullptr);
}
