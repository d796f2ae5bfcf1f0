// Whole-file helpers for the file tests, straight on the system calls.
#pragma once

#include <windows.h>

#include <string>

#include "framework/io/FileSystem.h"

namespace test_files {

inline std::string readAll(const std::string& name) {
  std::string bytes;
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(file);
  return bytes;
}

inline bool writeAll(const std::string& name, const std::string& bytes) {
  HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &n, nullptr) && n == bytes.size();
  CloseHandle(file);
  return ok;
}

inline bool present(const std::string& name) {
  return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// While it lives, every native replace in one step fails and is counted with the target it
// was asked for: whatever was in place must survive whole.
class FailingReplace {
 public:
  FailingReplace() : previous_(setReplaceSeam(&refuse)) {
    calls() = 0;
    lastTarget().clear();
  }
  ~FailingReplace() { setReplaceSeam(previous_); }
  FailingReplace(const FailingReplace&) = delete;
  FailingReplace& operator=(const FailingReplace&) = delete;
  static int& calls() {
    static int count = 0;
    return count;
  }
  static std::string& lastTarget() {
    static std::string target;
    return target;
  }

 private:
  static bool refuse(const char*, const char* target) {
    ++calls();
    lastTarget() = target;
    return false;
  }
  FReplaceSeam previous_;
};

}  // namespace test_files
