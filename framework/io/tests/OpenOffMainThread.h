// Opens a URL handler on a thread of its own while the calling (main) thread delivers the
// messages posted to it, as the login dialog needs.
#pragma once

#include <atomic>
#include <thread>

#include "framework/io/Messenger.h"
#include "framework/io/Url.h"

namespace io_test_support {

inline bool openOffMainThread(FUrlHandler* handler) {
  std::atomic<bool> done{false};
  bool result = false;
  std::thread opener([&] {
    result = handler->open();
    done.store(true);
  });
  while (!done.load()) {
    FMessenger::instance()->dispatch();
    std::this_thread::yield();
  }
  opener.join();
  return result;
}

}  // namespace io_test_support
