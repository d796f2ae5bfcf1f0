// Helpers of the skin description tests: reading a text, a printable form of a tree, fixture
// skins copied into a temporary folder (with their generated files), and file bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Path.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/DescriptionReader.h"

namespace skin_fixtures {

struct ReadResult {
  UIDescription* description = nullptr;  // one reference, or null
  int32_t error = 0;
  int32_t line = 0;
  ~ReadResult() {
    if (description) description->release();
  }
  UISkinElement& root() const { return *description->getRoot(); }
};

inline void readText(const std::string& text, ReadResult& out,
                     UIConditionEvaluator* evaluator = nullptr) {
  UIDescriptionReader reader(text.data(), int(text.size()));
  reader.parse(evaluator);
  out.error = reader.getError();
  out.line = reader.getLine() + 1;
  out.description = reader.detachDescription(false);
}

// Tag, attributes as written, text and children, one line per element.
inline void dump(const UIDescriptionElement& element, int depth, std::string& out) {
  out.append(size_t(depth), ' ');
  out += tagOfType(element.typeId());
  UIAttributeList attributes;
  element.writeAttributes(attributes);
  for (int i = 0; i < attributes.getCount(); ++i) {
    out += ' ';
    out += attributes.at(i)->getName().text();
    out += "='";
    out += attributes.at(i)->getValue().text();
    out += "'";
  }
  if (const char* text = element.getText()) {
    out += " text='";
    out += text;
    out += "'";
  }
  out += '\n';
  for (int i = 0; i < element.countChildren(); ++i) dump(*element.childAt(i), depth + 1, out);
}

inline std::string dump(const UIDescriptionElement& element) {
  std::string out;
  dump(element, 0, out);
  return out;
}

inline std::string writeToText(const UIDescription& description) {
  auto* stream = new FMemoryStream;
  description.writeDescription(*stream, nullptr);
  std::string text(reinterpret_cast<const char*>(stream->getBuffer()), size_t(stream->getSize()));
  stream->release();
  return text;
}

inline std::string readFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

inline bool writeFileText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  return bool(file);
}

inline std::string currentFolder() {
  char folder[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, folder);
  return std::string(folder) + "\\";
}

// Copies framework/skin/tests/skins/<name> (as the build placed it beside the tests) into a
// fresh temporary folder, with the generated files its manifest lists; answers the folder.
inline std::string copyFixture(const char* name, const char* into) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string target = std::string(temp) + into + std::to_string(GetCurrentProcessId()) + "\\";
  std::string source = currentFolder() + "skins\\" + name + "\\";
  CreateDirectoryA(target.c_str(), nullptr);
  struct Local {
    static void copyTree(const std::string& from, const std::string& to) {
      WIN32_FIND_DATAA found;
      HANDLE find = FindFirstFileA((from + "*").c_str(), &found);
      if (find == INVALID_HANDLE_VALUE) return;
      do {
        std::string entry = found.cFileName;
        if (entry == "." || entry == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          CreateDirectoryA((to + entry).c_str(), nullptr);
          copyTree(from + entry + "\\", to + entry + "\\");
        } else {
          CopyFileA((from + entry).c_str(), (to + entry).c_str(), FALSE);
        }
      } while (FindNextFileA(find, &found));
      FindClose(find);
    }
  };
  Local::copyTree(source, target);
  std::istringstream manifest(readFileText(source + "manifest.txt"));
  std::string line;
  while (std::getline(manifest, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string path, generated;
    fields >> path >> generated;
    for (char& c : path)
      if (c == '/') c = '\\';
    size_t slash = path.rfind('\\');
    if (slash != std::string::npos) CreateDirectoryA((target + path.substr(0, slash)).c_str(), nullptr);
    // A cursor by its name, any other generated file by its folder beside the tests.
    std::string from = generated.find('/') == std::string::npos ? "cursors\\" + generated : generated;
    for (char& c : from)
      if (c == '/') c = '\\';
    CopyFileA((currentFolder() + from).c_str(), (target + path).c_str(), FALSE);
  }
  return target;
}

// Rewrites the unpacked size a resource archive's directory records for the last entry called
// name (the field before the name, found by its real value in either width and byte order).
inline bool patchUnpackedSize(const std::string& path, const char* name, int64_t realSize,
                              int64_t lie) {
  std::string bytes = readFileText(path);
  size_t at = bytes.rfind(std::string(name) + '\0');
  if (at == std::string::npos || at < 8) return false;
  for (int width : {8, 4}) {
    for (bool bigEndian : {false, true}) {
      auto encode = [&](int64_t value) {
        std::string field(size_t(width), '\0');
        for (int i = 0; i < width; ++i)
          field[size_t(bigEndian ? width - 1 - i : i)] = char((uint64_t(value) >> (8 * i)) & 0xFF);
        return field;
      };
      if (bytes.compare(at - size_t(width), size_t(width), encode(realSize)) == 0) {
        bytes.replace(at - size_t(width), size_t(width), encode(lie));
        return writeFileText(path, bytes);
      }
    }
  }
  return false;
}

inline void removeTree(const std::string& folder) {
  FNPath path(folder.c_str(), FPath::kFolder);
  FNFileSystem::instance().deleteFolder(&path, true);
}

// Reads a skin file through a file system into a description told where it came from.
inline UIDescription* readThrough(CmObject* fileSystem, FPath* skinPath) {
  auto* system = static_cast<FFileSystem*>(fileSystem);
  FStream* stream = system->openFile(skinPath, FFileStream::kRead, nullptr);
  if (!stream) return nullptr;
  UIDescriptionReader reader(stream, skinPath);
  reader.getDescription()->setFileSystem(fileSystem, skinPath);
  bool ok = reader.parse(nullptr);
  if (!system->closeStream(stream)) stream->release();
  return ok ? reader.detachDescription(true) : nullptr;
}

}  // namespace skin_fixtures
