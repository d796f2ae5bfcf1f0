// The test plug-in as the player's tests drive it: its extra exports (log, reset, configure),
// and the program location that makes the manager find a library as "<name>.exe".
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "player/KzoPluginManager.h"
#include "plugin/tests/DllTestSupport.h"

namespace plugin_host_support {

// What a memory stream holds.
inline std::vector<unsigned char> bytesOf(const FMemoryStream& stream) {
  return std::vector<unsigned char>(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

// The bytes of a file; empty when it cannot be read.
inline std::string fileText(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
  }
  return bytes;
}

// A Windows folder (ending with a backslash) and a file name of a build path.
inline void splitPath(const std::string& unixPath, std::string& folder, std::string& name) {
  std::string path = windowsPath(unixPath);
  for (char& c : path)
    if (c == '/') c = '\\';
  const size_t slash = path.rfind('\\');
  folder = path.substr(0, slash + 1);
  name = path.substr(slash + 1);
}

// Makes the manager look for library as if the program were "<library's name>.exe".
inline void locateBeside(const std::string& library) {
  std::string folder, name;
  splitPath(library, folder, name);
  KzoPluginManager::setProgramLocation(folder.c_str(), (name.substr(0, name.rfind('.')) + ".exe").c_str());
}

// The test plug-in's library, held loaded by the test so that its settings and log stay
// while the player loads and frees it.
class TestPluginDll {
 public:
  explicit TestPluginDll(const std::string& path) : path_(path) {
    module_ = LoadLibraryA(windowsPath(path).c_str());
    if (!module_) return;
    log_ = reinterpret_cast<int (*)(char*, int)>(symbol("TestPluginLog"));
    reset_ = reinterpret_cast<void (*)()>(symbol("TestPluginReset"));
    configure_ = reinterpret_cast<void (*)(const char*, intptr_t)>(symbol("TestPluginConfigure"));
    if (reset_) reset_();
    locateBeside(path);
  }
  ~TestPluginDll() {
    if (module_) FreeLibrary(module_);
    KzoPluginManager::setProgramLocation(nullptr, nullptr);
  }
  TestPluginDll(const TestPluginDll&) = delete;
  TestPluginDll& operator=(const TestPluginDll&) = delete;

  bool loaded() const { return module_ && log_ && reset_ && configure_; }
  void configure(const char* key, intptr_t value) { configure_(key, value); }
  // The log since the last take.
  std::string takeLog() {
    std::string text(size_t(log_(nullptr, 0)) + 1, '\0');
    log_(&text[0], int(text.size()));
    text.resize(text.find('\0'));
    std::string fresh = text.substr(taken_ < text.size() ? taken_ : text.size());
    taken_ = text.size();
    return fresh;
  }
  // The log lines that begin with prefix.
  std::vector<std::string> takeLines(const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(takeLog());
    for (std::string line; std::getline(in, line);)
      if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    return lines;
  }
  // Drops the test's own reference; true when the library is then gone from the process.
  bool releaseAndCheckGone() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
    std::string folder, name;
    splitPath(path_, folder, name);
    return GetModuleHandleA(name.c_str()) == nullptr;
  }

 private:
  void* symbol(const char* name) { return reinterpret_cast<void*>(GetProcAddress(module_, name)); }

  std::string path_;
  HMODULE module_ = nullptr;
  int (*log_)(char*, int) = nullptr;
  void (*reset_)() = nullptr;
  void (*configure_)(const char*, intptr_t) = nullptr;
  size_t taken_ = 0;
};

}  // namespace plugin_host_support
