// Writes content archives: "qelmoranthix data v1\0", two tables of (name\0, size)
// with 32-bit little-endian counts and sizes, then every entry's bytes in table order.
#pragma once

#include <string>
#include <vector>

struct ArchiveSource {
  std::string name;  // entry name as stored ("/" separators)
  std::string file;  // file whose bytes become the entry
};

struct ArchiveTables {
  std::vector<ArchiveSource> first;   // reachable by name
  std::vector<ArchiveSource> second;  // stored, not reachable by name
};

// Every file below folder, named by its path relative to folder with "/", in byte order.
bool collectFolder(const std::string& folder, std::vector<ArchiveSource>& out, std::string& error);

// Lines "NAME=FILE" or "FILE" (named as written); blank lines and lines starting
// with "#" are skipped; a relative FILE is taken from the list file's folder.
bool collectList(const std::string& listFile, std::vector<ArchiveSource>& out, std::string& error);

bool writeArchive(const std::string& output, const ArchiveTables& tables, std::string& error);
