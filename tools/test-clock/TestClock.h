// One clock for the logs of the test stand-ins (the ZEPO test driver's blocks, the DirectMusic
// stand-in's notes): microseconds of the performance counter (timingMicroseconds), which every
// process of one Wine session reads alike, so a test can line notes up with blocks.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "framework/base/tests/TimingClock.h"

namespace test_clock {

inline int64_t nowMicroseconds() { return timingMicroseconds(); }

// Appends lines to the file named by an environment variable (nothing when it is unset or the
// file cannot be opened). Each line is flushed at once, so a test reads it while the writer runs.
// Thread-safe; the file stays open for the life of the process.
class LineLog {
 public:
  explicit LineLog(const char* variable) {
    const char* path = std::getenv(variable);
    if (path && *path) file_ = std::fopen(path, "a");
  }
  ~LineLog() {
    if (file_) std::fclose(file_);
  }
  LineLog(const LineLog&) = delete;
  LineLog& operator=(const LineLog&) = delete;

  bool enabled() const { return file_ != nullptr; }
  void write(const char* line) {
    if (!file_) return;
    std::lock_guard<std::mutex> hold(mutex_);
    std::fputs(line, file_);
    std::fputc('\n', file_);
    std::fflush(file_);
  }

 private:
  std::FILE* file_ = nullptr;
  std::mutex mutex_;
};

}  // namespace test_clock

#endif  // _WIN32
