// Helpers of the tests that load built libraries and programs.
#pragma once

#include <cstdio>
#include <string>

#include <windows.h>

// Build paths are Unix paths; Wine sees them on drive Z:.
inline std::string windowsPath(const std::string& path) { return !path.empty() && path[0] == '/' ? "Z:" + path : path; }

// A content folder with the four archives, or with all but "RX3System2.bin". The archives
// are copies of those in source (the generated default content) when it is given, else
// placeholders that pass the entry's check only.
inline void makeContentFolder(const std::string& dir, bool complete, const std::string& source = "") {
  CreateDirectoryA(dir.c_str(), nullptr);
  for (const char* name : {"RX3Base.bin", "RX3System1.bin", "RX3System2.bin", "RX3System3.bin"}) {
    std::string path = dir + "/" + name;
    std::remove(path.c_str());
    if (!complete && std::string(name) == "RX3System2.bin") continue;
    if (!source.empty()) {
      CopyFileA(windowsPath(source + "/" + name).c_str(), path.c_str(), FALSE);
      continue;
    }
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fputs("archive", f);
      std::fclose(f);
    }
  }
}
