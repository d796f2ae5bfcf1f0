// Helpers of the archive tests, robustness run and timing: files in a private temporary
// folder, a tree to pack, and a writer of raw resource-archive bytes for crafted archives.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// Text that compresses well, and noise that does not.
inline std::vector<uint8_t> textBytes(size_t size, char first) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(first + (i % 13));
  return bytes;
}

inline std::vector<uint8_t> noiseBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  return bytes;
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

// Raw version-1 archive bytes.
struct Record {
  int32_t flags;
  int32_t offset;
  int32_t size;
  std::string name;
};

class RawArchive {
 public:
  RawArchive() { append("Quorvanix Resource File\r\n", 25); }
  int32_t addData(const std::vector<uint8_t>& bytes) {
    int32_t at = int32_t(bytes_.size());
    append(bytes.data(), bytes.size());
    return at;
  }
  // count < 0: the number of records.
  std::vector<uint8_t> finish(const std::vector<Record>& records, int32_t count = -1,
                              int32_t directoryDelta = 0) {
    std::vector<uint8_t> out = bytes_;
    size_t start = out.size();
    for (const Record& record : records) {
      appendInt(out, record.flags);
      appendInt(out, record.offset);
      appendInt(out, record.size);
      out.insert(out.end(), record.name.begin(), record.name.end());
      out.push_back(0);
    }
    appendInt(out, int32_t(out.size() - start) + directoryDelta);
    appendInt(out, count < 0 ? int32_t(records.size()) : count);
    appendInt(out, 16);
    out.insert(out.end(), {'Q', 'R', 'F', 'F'});
    return out;
  }

 private:
  void append(const void* data, size_t n) {
    auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  static void appendInt(std::vector<uint8_t>& out, int32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(value) >> (8 * i)));
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace archive_fixtures
