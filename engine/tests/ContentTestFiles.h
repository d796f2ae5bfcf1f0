// File helpers shared by the content tests. Paths are relative to the test's
// working folder, where the build puts the fixtures.
#pragma once

#include "engine/Platform.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline const std::string kFixtures = "content_fixtures";

inline std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A scratch folder of the test's own under the working folder.
inline std::string scratchFolder(const std::string& name) {
  platform::createFolder("content_scratch");
  std::string dir = "content_scratch/" + name;
  platform::createFolder(dir);
  return dir;
}

// An empty folder under the working folder (whatever an earlier run left there is removed).
inline std::string freshFolder(const std::string& root, const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(root) / name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path.generic_string();
}
