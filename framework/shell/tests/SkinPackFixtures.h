// Skin files of the skin-pack tests: header texts, files and folders written on the fly,
// resource archives built from a folder, and a "Skins" tree under a temporary program folder
// installed as the program's standard folder.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/io/ResourceArchive.h"
#include "framework/skin/tests/SkinFixtures.h"

namespace skin_pack_fixtures {

// Installed for its life: records the alerts and answers them at once; the seam installed
// before comes back at the end.
class AlertSeam : public FModalSeam {
 public:
  AlertSeam() : previous_(&FModalSeam::instance()) { FModalSeam::install(this); }
  ~AlertSeam() { FModalSeam::install(previous_); }
  AlertSeam(const AlertSeam&) = delete;
  AlertSeam& operator=(const AlertSeam&) = delete;
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    alerts.push_back(message ? message : "");
    return 1;
  }
  std::vector<std::string> alerts;

 private:
  FModalSeam* previous_;
};

// A skin whose header names it (and the applications, when given); rest follows the header.
inline std::string skinText(const std::string& name, const char* application = nullptr,
                            const std::string& rest = "") {
  std::string text = "<skin><header><info name=\"Skin-Name\" value=\"" + name + "\"/>" +
                     "<info name=\"Author\" value=\"A. Author\"/>";
  if (application) text += std::string("<info name=\"Application\" value=\"") + application + "\"/>";
  return text + "</header>" + rest + "</skin>";
}

// Writes the file, making the folders on its way first.
inline bool writeSkinFile(const std::string& path, const std::string& text) {
  for (size_t slash = path.find('\\', 3); slash != std::string::npos; slash = path.find('\\', slash + 1))
    CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
  return skin_fixtures::writeFileText(path, text);
}

// A resource archive at archivePath of everything in sourceFolder (ending in a backslash).
inline bool buildArchive(const std::string& archivePath, const std::string& sourceFolder) {
  FNPath archiveFile(archivePath.c_str(), FPath::kFile);
  FNPath source(sourceFolder.c_str(), FPath::kFolder);
  auto* archive = new FResourceArchive(&archiveFile);
  const bool built = archive->build(&source, FResourceArchive::kRecurse, nullptr, nullptr);
  archive->release();
  return built;
}

inline std::string fullPath(const FPath& path) {
  CmText text;
  path.getFullPath(text);
  return text.text();
}

// "<temp><prefix><pid>\": a program folder four levels down ("a\b\c\program\") installed as
// the program's folder; removed with everything in it at the end.
class ProgramTree : public FStandardFolders {
 public:
  explicit ProgramTree(const char* prefix) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    root = std::string(temp) + prefix + std::to_string(GetCurrentProcessId()) + "\\";
    skin_fixtures::removeTree(root);
    std::string folder = root;
    CreateDirectoryA(folder.c_str(), nullptr);
    for (const char* level : {"a\\", "b\\", "c\\", "program\\"}) {
      folder += level;
      CreateDirectoryA(folder.c_str(), nullptr);
    }
    program = folder;
    FStandardFolders::install(this);
  }
  ~ProgramTree() {
    FStandardFolders::install(nullptr);
    skin_fixtures::removeTree(root);
  }
  ProgramTree(const ProgramTree&) = delete;
  ProgramTree& operator=(const ProgramTree&) = delete;
  bool getFolder(int location, CmTextBase& out) override {
    out.assign(location == 3 ? program.c_str() : root.c_str());
    return true;
  }
  // The folder levels up from the program folder (0: the program folder itself).
  std::string above(int levels) const {
    std::string folder = program;
    for (int i = 0; i < levels; ++i) folder = folder.substr(0, folder.find_last_of('\\', folder.size() - 2) + 1);
    return folder;
  }

  std::string root, program;
};

}  // namespace skin_pack_fixtures
