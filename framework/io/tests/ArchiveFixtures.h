// Helpers of the archive tests, robustness run and timing: files in a private temporary
// folder and a tree to pack (with QrfFixtures.h: the bytes and the crafted archives).
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "QrfFixtures.h"

namespace archive_fixtures {

inline std::string tempFolder(const char* prefix) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + prefix + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  if (!bytes.empty()) WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(file, nullptr));
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
  bytes.resize(got);
  CloseHandle(file);
  return bytes;
}

inline bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// source: a.txt, Sub/b.bin, Sub/Deep/c.txt, empty.txt and the empty folder Hollow.
inline std::string makeTree(const std::string& root) {
  std::string source = root + "source\\";
  CreateDirectoryA(source.c_str(), nullptr);
  CreateDirectoryA((source + "Sub").c_str(), nullptr);
  CreateDirectoryA((source + "Sub\\Deep").c_str(), nullptr);
  CreateDirectoryA((source + "Hollow").c_str(), nullptr);
  writeFile(source + "a.txt", textBytes(5000, 'a'));
  writeFile(source + "Sub\\b.bin", noiseBytes(3000, 99));
  writeFile(source + "Sub\\Deep\\c.txt", textBytes(70000, 'k'));
  writeFile(source + "empty.txt", {});
  return source;
}

}  // namespace archive_fixtures
