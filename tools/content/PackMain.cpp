// rxpack: writes a content archive from folders, lists and single files.
#include "tools/content/ArchiveWriter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const char kUsage[] =
    "usage: rxpack -o OUTPUT.bin [--first | --second | SOURCE]...\n"
    "  SOURCE is one of\n"
    "    FOLDER        every file below it, named by its path relative to FOLDER\n"
    "    --list FILE   the entries a list file names, one per line: NAME=FILE or FILE\n"
    "                  (relative FILEs from the list's folder; # starts a comment line)\n"
    "    NAME=FILE     one entry called NAME with the bytes of FILE\n"
    "    FILE          one entry named by the file's name\n"
    "  --first / --second  put the sources that follow into the first table (default;\n"
    "                  reachable by name) or the second table (stored only)\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "rxpack: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  ArchiveTables tables;
  // Sources go into whichever list this points at, so --first and --second affect just the
  // arguments that come after them.
  std::vector<ArchiveSource>* table = &tables.first;
  bool anySource = false;
  std::string error;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "-o" || arg == "--list") {
      if (i + 1 >= argc) return fail(arg + " needs a file name\n" + kUsage);
      const std::string value = argv[++i];
      if (arg == "-o") {
        output = value;
      } else {
        if (!collectList(value, *table, error)) return fail(error);
        anySource = true;
      }
      continue;
    }
    if (arg == "--first" || arg == "--second") {
      table = arg == "--first" ? &tables.first : &tables.second;
      continue;
    }
    // A lone "-" gets past this test because of the size check and is handled as a source.
    if (arg.size() > 1 && arg[0] == '-') return fail("unknown option " + arg + "\n" + kUsage);
    anySource = true;
    std::error_code ec;
    // The error_code form returns false for a path that cannot be examined instead of throwing.
    // The folder test comes before the '=' test, so an existing folder called a=b is walked and
    // not split into a name and a file.
    if (std::filesystem::is_directory(arg, ec)) {
      if (!collectFolder(arg, *table, error)) return fail(error);
    } else if (std::size_t eq = arg.find('='); eq != std::string::npos && eq > 0) {
      // The first '=' splits, so A=b=c gives the entry A with the file b=c. With '=' in front, as
      // in =x, there is no name and the whole argument is taken as a file.
      table->push_back({arg.substr(0, eq), arg.substr(eq + 1)});
    } else {
      table->push_back({std::filesystem::path(arg).filename().generic_string(), arg});
    }
  }
  // anySource records that a source was given, not how many entries it added to the tables.
  if (output.empty() || !anySource) return fail(std::string("nothing to do\n") + kUsage);
  if (!writeArchive(output, tables, error)) return fail(error);
  return 0;
}
